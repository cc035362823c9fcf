// The matrix helpers of the texture and maths library, in single precision.
#include <array>
#include <cmath>

#include "platform/gfx/gfx_tex.h"
#include "runtime/gpu/gpu_log.h"
#include "runtime/memory/guest_memory.h"

using vell::GuestAddr;
using vell::Memory;

namespace {

using Matrix = std::array<float, 16>;
using Vec3 = std::array<float, 3>;

// Asks for the whole 64-byte range before writing, so a refused address leaves no half-written
// matrix behind. The name is that of the public operation, for the log.
bool Store(GuestAddr out, const Matrix& m, const char* name)
{
    auto bytes = Memory().span(out, 64);
    if (!bytes.data()) {
        vell::gpu::LogErrorOnce("{}: output matrix outside guest memory", name);
        return false;
    }
    for (int i = 0; i < 16; ++i)
        vell::StoreBE<float>(bytes.data() + 4 * i, m[i]);
    return true;
}

// Copies N big-endian floats to the host: 12 bytes for a vector, 64 for a matrix. On failure v is
// untouched and nothing is logged, which leaves the message to the caller.
template <size_t N> bool Load(GuestAddr addr, std::array<float, N>& v)
{
    auto bytes = Memory().span(addr, 4 * N);
    if (!bytes.data())
        return false;
    for (size_t i = 0; i < N; ++i)
        v[i] = vell::LoadBE<float>(bytes.data() + 4 * i);
    return true;
}

GuestAddr Rotation(GuestAddr out, float angle, int axis, const char* name)
{
    float s = std::sin(angle), c = std::cos(angle);
    Matrix m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The two axes other than the rotation axis, in cyclic order.
    int a = (axis + 1) % 3, b = (axis + 2) % 3;
    // For axis 0, a is 1 and b is 2: the cosines land in floats 5 and 10, s in 6 and -s in 9. With
    // row vectors a positive angle therefore turns y towards z.
    m[4 * a + a] = c;
    m[4 * a + b] = s;
    m[4 * b + a] = -s;
    m[4 * b + b] = c;
    return Store(out, m, name) ? out : 0;
}

Vec3 Sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float Dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 Normalize(const Vec3& v)
{
    float n = 1.0f / std::sqrt(Dot(v, v));
    return {v[0] * n, v[1] * n, v[2] * n};
}

} // namespace

GuestAddr GfxTex_MatrixRotationX(GuestAddr out, float angle)
{
    return Rotation(out, angle, 0, "GfxTex_MatrixRotationX");
}

// Axis 1 gives a = 2 and b = 0, so z turns towards x: s lands in float 8 and -s in float 2.
GuestAddr GfxTex_MatrixRotationY(GuestAddr out, float angle)
{
    return Rotation(out, angle, 1, "GfxTex_MatrixRotationY");
}

GuestAddr GfxTex_MatrixRotationZ(GuestAddr out, float angle)
{
    return Rotation(out, angle, 2, "GfxTex_MatrixRotationZ");
}

GuestAddr GfxTex_MatrixView(GuestAddr out, GuestAddr eye, GuestAddr at, GuestAddr up)
{
    Vec3 e, t, u;
    if (!Load(eye, e) || !Load(at, t) || !Load(up, u)) {
        vell::gpu::LogErrorOnce("GfxTex_MatrixView: a vector outside guest memory");
        return 0;
    }
    Vec3 z = Normalize(Sub(t, e));
    // The operand order sets the handedness: up (0, 1, 0) and z (0, 0, 1) give x = (1, 0, 0). The
    // next cross product needs no Normalize, because z and x are already perpendicular unit
    // vectors.
    Vec3 x = Normalize(Cross(u, z));
    Vec3 y = Cross(z, x);
    // The axes form the columns, and the last row moves the eye to the origin: e times the x
    // column gives Dot(x, e), which -Dot(x, e) cancels.
    Matrix m{x[0], y[0], z[0], 0, x[1],       y[1],       z[1],       0,
             x[2], y[2], z[2], 0, -Dot(x, e), -Dot(y, e), -Dot(z, e), 1};
    return Store(out, m, "GfxTex_MatrixView") ? out : 0;
}

GuestAddr GfxTex_MatrixInverse(GuestAddr out, GuestAddr outDeterminant, GuestAddr m)
{
    Matrix a;
    if (!Load(m, a)) {
        vell::gpu::LogErrorOnce("GfxTex_MatrixInverse: matrix outside guest memory");
        return 0;
    }
    // Cofactors from the 2x2 minors of the upper and lower row pairs.
    float s0 = a[0] * a[5] - a[4] * a[1];
    // Minors s0 to s5 and c0 to c5 take the column pairs 01, 02, 03, 12, 13, 23 in that order, so
    // s(i) and c(5 - i) cover complementary columns. The determinant below relies on this pairing.
    float s1 = a[0] * a[6] - a[4] * a[2];
    float s2 = a[0] * a[7] - a[4] * a[3];
    float s3 = a[1] * a[6] - a[5] * a[2];
    float s4 = a[1] * a[7] - a[5] * a[3];
    float s5 = a[2] * a[7] - a[6] * a[3];
    float c5 = a[10] * a[15] - a[14] * a[11];
    float c4 = a[9] * a[15] - a[13] * a[11];
    float c3 = a[9] * a[14] - a[13] * a[10];
    float c2 = a[8] * a[15] - a[12] * a[11];
    float c1 = a[8] * a[14] - a[12] * a[10];
    float c0 = a[8] * a[13] - a[12] * a[9];
    // For a diagonal of 2, 4, 5, 1 only s0 = 8 and c5 = 5 count, so det is 40 and r[0] becomes 4 *
    // 5 / 40 = 0.5.
    float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Written before the singularity test, so the caller receives the value even when 0 is
    // returned. A failed write is logged but does not stop the inversion.
    if (outDeterminant && !Memory().write<float>(outDeterminant, det))
        vell::gpu::LogErrorOnce("GfxTex_MatrixInverse: determinant outside guest memory");
    if (det == 0.0f || !std::isfinite(det))
        return 0;
    float k = 1.0f / det;
    Matrix r{
        (a[5] * c5 - a[6] * c4 + a[7] * c3) * k,     (-a[1] * c5 + a[2] * c4 - a[3] * c3) * k,
        (a[13] * s5 - a[14] * s4 + a[15] * s3) * k,  (-a[9] * s5 + a[10] * s4 - a[11] * s3) * k,
        (-a[4] * c5 + a[6] * c2 - a[7] * c1) * k,    (a[0] * c5 - a[2] * c2 + a[3] * c1) * k,
        (-a[12] * s5 + a[14] * s2 - a[15] * s1) * k, (a[8] * s5 - a[10] * s2 + a[11] * s1) * k,
        (a[4] * c4 - a[5] * c2 + a[7] * c0) * k,     (-a[0] * c4 + a[1] * c2 - a[3] * c0) * k,
        (a[12] * s4 - a[13] * s2 + a[15] * s0) * k,  (-a[8] * s4 + a[9] * s2 - a[11] * s0) * k,
        (-a[4] * c3 + a[5] * c1 - a[6] * c0) * k,    (a[0] * c3 - a[1] * c1 + a[2] * c0) * k,
        (-a[12] * s3 + a[13] * s1 - a[14] * s0) * k, (a[8] * s3 - a[9] * s1 + a[10] * s0) * k,
    };
    return Store(out, r, "GfxTex_MatrixInverse") ? out : 0;
}

void GfxTex_SinCos(float angle, GuestAddr outSin, GuestAddr outCos)
{
    // The sine goes first; if its write fails, the cosine is not attempted.
    if (!Memory().write<float>(outSin, std::sin(angle)) ||
        !Memory().write<float>(outCos, std::cos(angle)))
        vell::gpu::LogErrorOnce("GfxTex_SinCos: result outside guest memory");
}
