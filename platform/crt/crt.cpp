/*
 * Gives guest code its random numbers, integer division and heap blocks. A zero divisor raises a
 * trap through one helper, and the division yields 0 if that returns.
 */
#include "platform/crt/crt.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "generated/default/quorvandelle_pch.h"
#include "runtime/memory/guest_memory.h"

namespace crt {
namespace {
thread_local uint32_t t_randState = 1;

void ReportDivideByZero()
{
    GuestContext ctx{};
    vell::RaiseTrap(ctx, 0);
}
} // namespace

void srand(uint32_t seed)
{
    t_randState = seed;
}

int32_t rand()
{
    t_randState = t_randState * 214013u + 2531011u;
    // With the initial state 1 the next state is 2745024, and its bits 16 to 30 give 41.
    return int32_t((t_randState >> 16) & 0x7FFF);
}

int32_t div(int32_t a, int32_t b)
{
    if (b == 0) {
        ReportDivideByZero();
        return 0;
    }
    // The true quotient, 2147483648, does not fit, and the C++ division would be undefined.
    if (a == std::numeric_limits<int32_t>::min() && b == -1)
        return a;
    return a / b;
}

uint32_t divu(uint32_t a, uint32_t b)
{
    if (b == 0) {
        ReportDivideByZero();
        return 0;
    }
    return a / b;
}

int32_t mod(int32_t a, int32_t b)
{
    if (b == 0) {
        ReportDivideByZero();
        return 0;
    }
    if (b == -1)
        return 0;
    return a % b;
}

vell::GuestAddr malloc(uint32_t size)
{
    return vell::Memory().heap().alloc(size, 16);
}

vell::GuestAddr calloc(uint32_t count, uint32_t size)
{
    // In 32 bits, 0x10000 * 0x10000 would wrap to 0 and pass as a tiny block.
    uint64_t total = uint64_t(count) * size;
    if (total > 0xFFFFFFFFu)
        return 0;
    vell::GuestAddr block = malloc(uint32_t(total));
    if (block)
        std::memset(vell::Memory().translate(block), 0, size_t(total));
    return block;
}

void free(vell::GuestAddr block)
{
    vell::Memory().heap().free(block);
}

} // namespace crt
