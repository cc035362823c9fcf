/*
 * Does small vector and scalar arithmetic on big-endian floats in guest memory. Get and Put
 * translate the address and swap the bytes for each component, so the routines keep no host copy
 * of a whole output vector, and the order of reads and writes matters when arguments overlap.
 * Length and normalisation share SquaredLength. The order of terms and the fused steps fix how
 * results round, so rearranging them can change the last bits.
 */
#include "game/services/vector.h"

#include <cmath>

#include "game/core/image_layout.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/services/image_layout_services.h"
#include "platform/crt/crt.h"
#include "runtime/memory/guest_memory.h"

namespace {

// The index counts floats, not bytes.
float Get(GuestAddr addr, uint32_t i)
{
    return vell::LoadBE<float>(vell::Memory().translate(addr + 4 * i));
}

void Put(GuestAddr addr, uint32_t i, float v)
{
    vell::StoreBE<float>(vell::Memory().translate(addr + 4 * i), v);
}

// y*y, then + x*x fused, then + z*z fused.
CRT_INLINE_INTO_CLONES float SquaredLength(GuestAddr v)
{
    float x = Get(v, 0), y = Get(v, 1), z = Get(v, 2);
    float s = y * y;
    s = std::fma(x, x, s);
    return std::fma(z, z, s);
}

} // namespace

void Vec3_Add(GuestAddr a, GuestAddr b, GuestAddr out)
{
    // Component i is read before it is written, so out may equal a or b; an overlap shifted by a
    // component would feed written values into later reads.
    for (uint32_t i = 0; i < 3; ++i)
        Put(out, i, Get(a, i) + Get(b, i));
}

void Vec3_Sub(GuestAddr a, GuestAddr b, GuestAddr out)
{
    for (uint32_t i = 0; i < 3; ++i)
        Put(out, i, Get(a, i) - Get(b, i));
}

void Vec3_Scale(GuestAddr v, GuestAddr out, float s)
{
    for (uint32_t i = 0; i < 3; ++i)
        Put(out, i, Get(v, i) * s);
}

CRT_FMA_CLONES float Vec3_Dot(GuestAddr a, GuestAddr b)
{
    // The y product is rounded first, then z and x are fused in; another order can round
    // differently.
    float d = Get(a, 1) * Get(b, 1);
    d = std::fma(Get(a, 2), Get(b, 2), d);
    return std::fma(Get(a, 0), Get(b, 0), d);
}

CRT_FMA_CLONES void Vec3_Cross(GuestAddr a, GuestAddr b, GuestAddr out)
{
    // Each component: the second product rounded, then a fused multiply-subtract.
    Put(out, 0, std::fma(Get(a, 1), Get(b, 2), -(Get(a, 2) * Get(b, 1))));
    Put(out, 1, std::fma(Get(a, 2), Get(b, 0), -(Get(a, 0) * Get(b, 2))));
    Put(out, 2, std::fma(Get(a, 0), Get(b, 1), -(Get(a, 1) * Get(b, 0))));
}

CRT_FMA_CLONES float Vec3_Length(GuestAddr v)
{
    return std::sqrt(SquaredLength(v));
}

CRT_FMA_CLONES void Vec3_Normalize(GuestAddr v, GuestAddr out)
{
    float s = SquaredLength(v);
    // For (3, 4, 0) with a unit of 1, s is 25 and k is 0.2, giving (0.6, 0.8, 0). The equality
    // test comes first to keep such a vector out of the division.
    float k = s == img::RestValue() ? s : img::UnitValue() / std::sqrt(s);
    for (uint32_t i = 0; i < 3; ++i)
        Put(out, i, Get(v, i) * k);
}

void Vec3_Lerp(GuestAddr out, GuestAddr a, GuestAddr b, float t)
{
    for (uint32_t i = 0; i < 3; ++i)
        Put(out, i, Math_Lerp(Get(a, i), Get(b, i), t));
}

float Math_Lerp(float a, float b, float t)
{
    // At t = 0 this returns a for finite inputs; at t = 1 it can miss b slightly, because b - a is
    // already rounded.
    return std::fma(b - a, t, a);
}

void Vec4_LerpFolded(GuestAddr a, GuestAddr b, GuestAddr out, float t)
{
    const float unit = img::UnitValue();
    if (t > unit)
        t = unit - t;
    // Component 3 is handled first, and each is read from both inputs before its own write, so out
    // may be a or b itself.
    for (uint32_t i : {3u, 0u, 1u, 2u}) {
        float from = Get(a, i);
        Put(out, i, from + (Get(b, i) - from) * t);
    }
}

int32_t Math_SignInt(int32_t x)
{
    // Zero counts as positive, so the result is never 0.
    return x < 0 ? -1 : 1;
}

float Math_Sin(float x)
{
    return float(std::sin(double(x)));
}

float Math_Cos(float x)
{
    return float(std::cos(double(x)));
}

void Mat_RotateScaledAngle(GuestAddr out, uint8_t axis, float angle)
{
    // The first product is rounded to single precision before the second scale is applied; merging
    // the two scales could change the angle.
    float scaled = float(double(angle) * double(img::AngleScaleA()));
    Mat_RotationAxis(out, axis, scaled * img::AngleScaleB());
}

void Batch_SetFloatConstant(float x)
{
    // Only the first component carries a value; the batcher copies the vector
    // at once, so one vector of the image serves every call.
    const img::ImageTable<float, 4> vector = img::FloatConstantVector;
    vell::StoreBE<float>(vell::Memory().translate(vector.at(0)), x);
    for (uint32_t i = 1; i < 4; ++i)
        vell::StoreBE<float>(vell::Memory().translate(vector.at(i)), 0.0f);
    Batch_SetExtraConstants(vector.addr, 1, 4);
}
