// Controller-to-player input mapping: the four polled PadState records become the
// per-player input block PlayerInput of the GameState (smoothed stick axes,
// triggers, shoulder and face-button values, button words and newly-pressed
// words), with the front end's menu navigation steps; four queries read the
// block for the active player on behalf of the player element.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// Once per frame while no error is recorded; pads is the address of four
// PadState records, or 0 to reset the input block and map nothing.
void MapControllerInput(vell::GuestAddr pads);

// The active player's axis 0 (with the stick swap: axis 2 negated), or the rest
// value without an active player.
float Input_GetActiveAxisA();
// The active player's axis 2 (with the stick swap: axis 0 negated).
float Input_GetActiveAxisB();
// The bit of the action's control that changed since the previous call, or 0.
// One saved mask serves every action, so a second call in a frame sees nothing.
uint32_t Input_GetActiveButtonEdges(uint32_t action);
// The current value of the action's control: the pressed value or the rest
// value for a button, the trigger value for a trigger.
float Input_IsActionDown(uint32_t action);

// Control codes of the actions: buttons A, B, X, Y, then the two triggers.
enum ControlCode : uint32_t {
    kControlA = 0,
    kControlB = 1,
    kControlX = 2,
    kControlY = 3,
    kControlLeftTrigger = 4,
    kControlRightTrigger = 5,
};
