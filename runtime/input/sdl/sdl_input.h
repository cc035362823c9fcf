// The input system on SDL2: game controllers in the four slots, hot-plugged,
// with rumble; and the keyboard as controller 0 while no pad holds slot 0
// (key map in keyboard_pad.h; keys are read by position, whatever the layout).
#pragma once

#include <memory>

#include "runtime/input/input_system.h"

namespace vell::input {

// The program's input system. With controllers_only the keyboard plays no
// part; otherwise it is controller 0 whenever no pad is in that slot. SDL's
// controller subsystem starts here (UI thread).
std::unique_ptr<InputSystem> CreateDefaultInputSystem(bool controllers_only);

} // namespace vell::input
