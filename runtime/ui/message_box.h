// A simple modal message box for failures the player must see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vell {

enum class MessageBoxKind : uint32_t {
    Information = 0,
    Warning = 1,
    Error = 2,
};

// Shows the text in a message box titled with the kind and waits until it is
// dismissed. Where no box can be shown (no display), the text is logged
// instead and the call returns at once.
void ShowSimpleMessageBox(MessageBoxKind kind, std::string_view text);

// The text as a box shows it: a box draws each line as one row however wide,
// so lines longer than the given bytes are broken at their last space within
// it (a word longer than that keeps a row of its own); the text's own line
// breaks stay, the spaces where a line is broken go.
std::string WrapForMessageBox(std::string_view text, size_t columns = 72);

} // namespace vell
