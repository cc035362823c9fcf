// Colour ramps of the packed colour table ColourRamps and the colour lookup by
// number that element handlers use.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// Writes ColourRamps[first .. first + 7]: eight colours from the start colour in
// steps of (end - start) >> 3 per channel; the last is start + 7 * step, not
// the end colour. first must leave room for the eight entries (0..248).
void ColourRamp_Build(int32_t r0, int32_t g0, int32_t b0, int32_t a0, int32_t r1, int32_t g1,
                      int32_t b1, int32_t a1, int32_t first);
// The thirteen ramps of start-up, entries 24..127, in their order.
void ColourRamp_BuildStartupRamps();
// A packed colour by number: from bank `bank` of the layer's colour banks,
// walking one entry per frame, or InverseColours[index & 0xFF] when the layer
// has no banks.
uint32_t ValueTable_Get(int32_t index, int32_t bank, vell::GuestAddr layer);
