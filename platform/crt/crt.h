// The C runtime that game code calls, on this program's own terms: the game's
// random generator, saturating conversions, guarded division and the guest heap.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/memory/be.h"

// Marks a function whose inner loop calls std::fma to be compiled twice: once
// for processors with FMA instructions, where std::fma is one instruction
// rather than a library call, and once for the rest; the program picks the
// copy at load time. Both give the same results: the build contracts no other
// arithmetic (-ffp-contract=off) and fma rounds once either way. The functions
// it calls are inlined into each copy only when marked CRT_INLINE_INTO_CLONES.
// The sanitizer builds keep one copy: the loader runs the copy-picking
// resolvers before the sanitizer runtime is set up, and an instrumented
// resolver crashes the program there (the thread sanitizer does so at once).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) &&                             \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define CRT_FMA_CLONES __attribute__((target_clones("fma", "default")))
#define CRT_INLINE_INTO_CLONES __attribute__((always_inline)) inline
#else
#define CRT_FMA_CLONES
#define CRT_INLINE_INTO_CLONES inline
#endif

namespace crt {

// The game's linear congruential generator, one state per thread:
// state = state * 214013 + 2531011, result (state >> 16) & 0x7FFF.
void srand(uint32_t seed);
int32_t rand();
inline constexpr int32_t RAND_MAX_VALUE = 0x7FFF;

// Truncates toward zero and saturates at the 32-bit limits; NaN gives INT32_MIN.
// Inline: colour and coordinate conversions call these per vertex.
inline int32_t trunc_sat(double v)
{
    if (std::isnan(v))
        return std::numeric_limits<int32_t>::min();
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}
inline int32_t trunc_sat(float v)
{
    return trunc_sat(double(v));
}
// The same for unsigned results: negative values and NaN give 0.
inline uint32_t trunc_sat_u32(float v)
{
    if (std::isnan(v) || v <= 0.0f)
        return 0;
    if (double(v) >= 4294967295.0)
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(v);
}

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
