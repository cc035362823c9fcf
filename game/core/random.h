// Random numbers from the C runtime's generator: each call draws exactly one
// value of rand(), whatever its arguments.
#pragma once

#include <cstdint>

// x * W, with x the 15-bit draw and W the image's 15-bit scale.
float Rand_Unit();
// max * (x * W): the inner product in single, the outer in double precision.
float Rand_Float(float max);
// The low 16 bits of trunc((x * W) * n); only the low 16 bits of n count.
uint16_t Rand_Int(uint32_t n);
