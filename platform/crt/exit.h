// Ending the title: the C runtime's exit, on this program's terms. The game
// runs on a thread of its own, and ending the title ends that thread, not the
// process: exit unwinds the game's thread back to its entry, which returns the
// code, and the program then shuts down through its normal path.
#pragma once

#include <cstdint>
#include <functional>

namespace crt {

// What exit throws. Deliberately not derived from std::exception, so that no
// handler for ordinary errors on the way up swallows it; only RunTitleMain
// catches it.
struct TitleExit {
    int32_t code;
};

// Ends the title with code. Only the game's thread calls it, inside RunTitleMain.
[[noreturn]] void exit(int32_t code);

// The game's thread entry: runs the game's main function and returns its
// result, or the code handed to exit when the title ended that way.
int32_t RunTitleMain(const std::function<int32_t()>& titleMain);

} // namespace crt
