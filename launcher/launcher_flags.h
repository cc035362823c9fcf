// The program's own flags: the window title and the GPU plugin.
#pragma once

#include <string>

namespace vell::launcher {

std::string window_title();
bool window_title_build_stamp();
std::string gpu_plugin();

} // namespace vell::launcher
