// The C runtime that game code calls, on this program's own terms: the game's
// random generator, saturating conversions, guarded division and the guest heap.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

namespace crt {

// The game's linear congruential generator, one state per thread:
// state = state * 214013 + 2531011, result (state >> 16) & 0x7FFF.
void srand(uint32_t seed);
int32_t rand();
inline constexpr int32_t RAND_MAX_VALUE = 0x7FFF;

// Truncates toward zero and saturates at the 32-bit limits; NaN gives INT32_MIN.
int32_t trunc_sat(float v);
int32_t trunc_sat(double v);
// The same for unsigned results: negative values and NaN give 0.
uint32_t trunc_sat_u32(float v);

// Integer division as guest code does it: a zero divisor is reported through the
// trap entry (type 0) and the result is 0. INT32_MIN / -1 gives INT32_MIN.
int32_t div(int32_t a, int32_t b);
uint32_t divu(uint32_t a, uint32_t b);
int32_t mod(int32_t a, int32_t b);

// malloc and free of the guest C runtime, over the guest heap. 16-byte aligned;
// 0 on failure.
vell::GuestAddr malloc(uint32_t size);
vell::GuestAddr calloc(uint32_t count, uint32_t size);
void free(vell::GuestAddr block);

} // namespace crt
