// A simple modal message box for failures the player must see.
#pragma once

#include <cstdint>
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

} // namespace vell
