// Packed colours: 0xRRGGBBAA words (red in the top byte), as game code passes
// and stores them.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// out (four floats): red, green, blue, alpha, each times the channel scale.
void Colour_UnpackToFloats(vell::GuestAddr out, uint32_t colour);
// Per channel trunc(a + (b - a) * t), fused; the channels are packed by shifts
// and ORs without masks, so a channel outside 0..255 spills into its neighbours.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t);
// out (four signed 16-bit words): the per-step change from a to b in d steps.
void Colour_LerpInverse(uint32_t a, uint32_t b, float d, vell::GuestAddr out);
