// The button bits of a controller's buttons word (PadState::buttons, and the
// newly-pressed and held words the phase bodies and the front end test), and the
// pairs of buttons the menus take as one.
#pragma once

#include <cstdint>

namespace pad {

inline constexpr uint32_t kUp = 0x0001; // d-pad
inline constexpr uint32_t kDown = 0x0002;
inline constexpr uint32_t kLeft = 0x0004;
inline constexpr uint32_t kRight = 0x0008;
inline constexpr uint32_t kStart = 0x0010;
inline constexpr uint32_t kBack = 0x0020;
inline constexpr uint32_t kLeftThumb = 0x0040;
inline constexpr uint32_t kRightThumb = 0x0080;
inline constexpr uint32_t kLeftShoulder = 0x0100;
inline constexpr uint32_t kRightShoulder = 0x0200;
inline constexpr uint32_t kA = 0x1000;
inline constexpr uint32_t kB = 0x2000;
inline constexpr uint32_t kX = 0x4000;
inline constexpr uint32_t kY = 0x8000;

// A menu's choice: A or Start.
inline constexpr uint32_t kAccept = kA | kStart;
// A menu's way back: B or Back.
inline constexpr uint32_t kCancel = kB | kBack;

} // namespace pad
