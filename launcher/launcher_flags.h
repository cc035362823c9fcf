// The program's own flags: the window title and the GPU plugin.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vell::launcher {

// The longest window title shown, in bytes: plenty for a title, and far below
// what the display takes in one request (it refuses a title of about 16 MB).
constexpr size_t kLongestWindowTitle = 4096;

std::string window_title();
// The title as the window shows it: a longer one is cut to
// kLongestWindowTitle bytes, on a character's boundary, with a warning.
std::string ShownWindowTitle(std::string_view title);
bool window_title_build_stamp();
std::string gpu_plugin();

} // namespace vell::launcher
