// Input channels: per player 36 float values that carry values between elements
// and from frame to frame, recorded once per layer-set run into a 512-frame
// history that the input taps and channel bindings read.
#pragma once

#include <cstdint>

#include "runtime/memory/guest_memory.h"

using vell::GuestAddr;

inline constexpr int32_t kInputChannelCount = 36; // codes 1..36
inline constexpr uint32_t kInputHistoryMask = 511;

// Records the live channels into the history row of this frame, clears them and
// keeps the per-player mix words.
void LayerSet_RecordInputChannels();
// Writes the element's own normalised values into the live channels and every
// history row of its channel bindings (first group of every slot).
void Element_SeedInputChannels(GuestAddr element);

// Live channel code 1..36 of player 0..3 (codes and players outside are ignored).
void InputChannel_Set(vell::GuestBlock& state, int32_t code, int32_t player, float value);
// The history value of code 1..36, player 0..3 at a row (masked into 0..511).
float InputChannel_History(vell::GuestBlock& state, uint32_t row, int32_t code, int32_t player);
