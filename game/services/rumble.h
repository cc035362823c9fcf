// Rumble: short scripted patterns on the two vibration motors of the active
// player's controller, one tick per frame. One pattern plays at a time; a
// pattern offered while another plays (or while a stop is pending) is dropped.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// Offers the RumblePattern at pattern (services_globals.h), or, with 0, runs one
// tick of the playing pattern and sends the motors' speeds to the controller.
void Input_SetRumble(vell::GuestAddr pattern);
// Both motors, motor A starting ten ticks later.
void Input_RumbleBoth(float strength);
// Both motors at once, each with its own scale.
void Input_RumbleMixed(float strength);
// Motor B only.
void Input_RumbleSecondMotor(float strength);
