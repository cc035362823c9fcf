// The runtime's own flags. Each accessor returns the flag's current value; the
// flag is created and registered on first use.
#pragma once

#include <cstdint>
#include <string>

namespace vell::cvar {

// Registers every flag below, so that the command line can name them; Init
// calls it before it parses.
void RegisterRuntimeFlags();

std::string game_data_root();
std::string user_data_root();
std::string update_data_root();
std::string cache_root();
std::string metadata_root();

std::string log_file();
std::string log_level();
bool log_verbose();

bool fullscreen();
bool show_debug_overlay();

uint32_t vellcrt_heap_size_mb();

} // namespace vell::cvar
