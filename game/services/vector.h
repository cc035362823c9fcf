// Vector and scalar routines shared by the whole game code. Vectors are three or
// four consecutive big-endian floats in guest memory, passed by guest address;
// single precision throughout, fused multiply-adds exactly where the game fuses.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

using vell::GuestAddr;

// Component-wise routines may write over an input.
void Vec3_Add(GuestAddr a, GuestAddr b, GuestAddr out);
void Vec3_Sub(GuestAddr a, GuestAddr b, GuestAddr out);
void Vec3_Scale(GuestAddr v, GuestAddr out, float s);
float Vec3_Dot(GuestAddr a, GuestAddr b);
// The inputs are read again after each output component is written: out must not
// overlap a or b.
void Vec3_Cross(GuestAddr a, GuestAddr b, GuestAddr out);
float Vec3_Length(GuestAddr v);
// A vector whose squared length equals the rest value is scaled by that squared
// length instead of being divided by its length.
void Vec3_Normalize(GuestAddr v, GuestAddr out);
void Vec3_Lerp(GuestAddr out, GuestAddr a, GuestAddr b, float t);
float Math_Lerp(float a, float b, float t);
// t above the unit value is replaced by unit - t.
void Vec4_LerpFolded(GuestAddr a, GuestAddr b, GuestAddr out, float t);
int32_t Math_SignInt(int32_t x);
float Math_Sin(float x);
float Math_Cos(float x);
// Mat_RotationAxis with the angle scaled by the two angle scales of the image.
void Mat_RotateScaledAngle(GuestAddr out, uint8_t axis, float angle);
// One extra vertex constant for the next batch: register 4 = (x, 0, 0, 0).
void Batch_SetFloatConstant(float x);
