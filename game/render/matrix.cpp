/*
 * Moves matrices between big-endian guest memory and host floats and does the arithmetic on the
 * host side. The builders fill a local matrix and write it out with one Store at the end, while
 * the axis rotations and the view matrix are left to the platform library. The slot calls copy
 * matrices into the GameState block and do nothing when that block is absent. Inputs are read
 * completely before a result is written, which is what lets an output address overlap an input in
 * the multiply, copy and point transform.
 */
#include "game/render/matrix.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/render/image_layout_render.h"
#include "platform/gfx/gfx_tex.h"
#include "runtime/memory/guest_memory.h"

namespace {

// Holds a matrix in host byte order. at() does not check its arguments, so row and column must
// both be 0..3; at(3, 1) is m[13].
struct Mat4 {
    float m[16];
    float& at(uint32_t r, uint32_t c) { return m[4 * r + c]; }
    float at(uint32_t r, uint32_t c) const { return m[4 * r + c]; }
};

struct Vec3 {
    float x, y, z;
};

Mat4 Load(GuestAddr addr)
{
    const uint8_t* host = vell::Memory().translate(addr);
    Mat4 out;
    for (uint32_t i = 0; i < 16; ++i)
        out.m[i] = vell::LoadBE<float>(host + 4 * i);
    return out;
}

void Store(GuestAddr addr, const Mat4& matrix)
{
    uint8_t* host = vell::Memory().translate(addr);
    for (uint32_t i = 0; i < 16; ++i)
        vell::StoreBE<float>(host + 4 * i, matrix.m[i]);
}

Vec3 Load3(GuestAddr addr)
{
    const uint8_t* host = vell::Memory().translate(addr);
    return {vell::LoadBE<float>(host), vell::LoadBE<float>(host + 4),
            vell::LoadBE<float>(host + 8)};
}

Mat4 Identity()
{
    // The braces clear all 16 elements, since the loop writes only the diagonal.
    Mat4 out{};
    for (uint32_t i = 0; i < 4; ++i)
        out.at(i, i) = 1.0f;
    return out;
}

float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

bool SlotInRange(int32_t slot)
{
    // One unsigned comparison covers both ends of the range: -1 becomes 0xFFFFFFFF and fails like
    // any slot that is too large.
    return uint32_t(slot) < gs::kMatrixSlotCount;
}

} // namespace

void Mat_SetSlot(GuestAddr source, int32_t slot)
{
    vell::GuestBlock state = Game_State();
    if (!state || !SlotInRange(slot))
        return;
    // A slot is 16 floats of 4 bytes, so slot 3 starts 192 bytes into SlotMatrices.
    Mat_Copy(source, state.addressOf(gs::SlotMatrices) + uint32_t(slot) * 64);
}

void Mat_SelectSlot(int32_t slot)
{
    vell::GuestBlock state = Game_State();
    if (!state || !SlotInRange(slot))
        return;
    // A rejected slot returns before this write, so the earlier selection stays in force.
    state[gs::CurrentMatrixSlot] = slot;
}

void Mat_SetScreenMatrix(GuestAddr source)
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    Mat_Copy(source, state.addressOf(gs::ScreenMatrix));
}

void Mat_Multiply(GuestAddr a, GuestAddr b, GuestAddr out)
{
    // Both operands are copied to the host first; Store may then overwrite either of them.
    const Mat4 left = Load(a);
    const Mat4 right = Load(b);
    // The second operand transposed once; each element is then a row of a dotted
    // with a row of the transpose.
    Mat4 columns;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            columns.at(c, r) = right.at(r, c);
    Mat4 product;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            product.at(r, c) = left.at(r, 0) * columns.at(c, 0) + left.at(r, 1) * columns.at(c, 1) +
                               left.at(r, 2) * columns.at(c, 2) + left.at(r, 3) * columns.at(c, 3);
    Store(out, product);
}

void Mat_Copy(GuestAddr source, GuestAddr destination)
{
    Store(destination, Load(source));
}

void Mat_Identity(GuestAddr out)
{
    Store(out, Identity());
}

void Mat_Translation(GuestAddr out, float x, float y, float z)
{
    Mat4 m = Identity();
    m.at(3, 0) = x;
    m.at(3, 1) = y;
    m.at(3, 2) = z;
    // The corner element comes from the image constant, unlike the literal 1.0f that Identity put
    // there.
    m.at(3, 3) = img::EdgeHigh();
    Store(out, m);
}

void Mat_Scaling(GuestAddr out, float x, float y, float z)
{
    Mat4 m{};
    m.at(0, 0) = x;
    m.at(1, 1) = y;
    m.at(2, 2) = z;
    m.at(3, 3) = 1.0f;
    Store(out, m);
}

void Mat_RotationAxis(GuestAddr out, uint8_t axis, float angle)
{
    // The platform's maths library builds the three named rotations.
    switch (axis) {
    case 'X':
    case 'x':
        GfxTex_MatrixRotationX(out, angle);
        break;
    case 'Y':
    case 'y':
        GfxTex_MatrixRotationY(out, angle);
        break;
    case 'Z':
    case 'z':
        GfxTex_MatrixRotationZ(out, angle);
        break;
    default:
        Mat_Identity(out);
        break;
    }
}

void Mat_RotationFromVector(GuestAddr out, GuestAddr axisAddr, float angle)
{
    Vec3 axis = Load3(axisAddr);
    // The axis need not have unit length: (0, 3, 4) gives 25, so n is 0.2 and the axis becomes (0,
    // 0.6, 0.8). The test against zero avoids dividing by a zero length.
    float lengthSquared = Dot(axis, axis);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (lengthSquared != 0.0f) {
        float n = 1.0f / std::sqrt(lengthSquared);
        x = axis.x * n;
        y = axis.y * n;
        z = axis.z * n;
    }
    // Sine and cosine come from the platform's maths library, through two
    // words of guest memory.
    GfxTex_SinCos(angle, img::MatrixSinCos.at(0), img::MatrixSinCos.at(1));
    const float s = img::MatrixSinCos[0];
    const float c = img::MatrixSinCos[1];
    float t = 1.0f - c;

    // The signs of the sine terms follow the row-vector convention. For the axis (0, 0, 1), row 0
    // becomes (c, s, 0), so the point (1, 0, 0) turns towards +y for a small positive angle.
    Mat4 m{};
    m.at(0, 0) = t * x * x + c;
    m.at(0, 1) = t * x * y + s * z;
    m.at(0, 2) = t * x * z - s * y;
    m.at(1, 0) = t * x * y - s * z;
    m.at(1, 1) = t * y * y + c;
    m.at(1, 2) = t * y * z + s * x;
    m.at(2, 0) = t * x * z + s * y;
    m.at(2, 1) = t * y * z - s * x;
    m.at(2, 2) = t * z * z + c;
    m.at(3, 3) = 1.0f;
    Store(out, m);
}

void Mat_LookAt(GuestAddr out, GuestAddr eye, GuestAddr up, GuestAddr target)
{
    // The platform's view routine takes the target before the up vector.
    GfxTex_MatrixView(out, eye, target, up);
}

void Mat_PerspectiveOffCenter(GuestAddr out, float top, float bottom, float left, float right,
                              float near, float far)
{
    const float e = img::MinProjectionExtent();
    // For a positive e, widening also settles the sign of a narrow extent: a difference of -0.5e
    // becomes 1.5e. This must come before the divisions below.
    if (std::fabs(right - left) < e) {
        left -= e;
        right += e;
    }
    if (std::fabs(top - bottom) < e) {
        top += e;
        bottom -= e;
    }
    if (std::fabs(far - near) < e) {
        // The moved near value is also the one used in the x and y scales.
        near -= e;
        far += e;
    }
    const float scale = img::ProjectionScale();
    Mat4 m{};
    m.at(0, 0) = scale * near / (right - left);
    m.at(1, 1) = scale * near / (top - bottom);
    m.at(2, 0) = (left + right) / (left - right);
    m.at(2, 1) = (top + bottom) / (bottom - top);
    // Together with element (3, 2) this maps depth near to 0 and depth far to far, before any
    // division by w. With near 1 and far 101 the two elements are 1.01 and -1.01, so z = 101 gives
    // 102.01 - 1.01 = 101.
    m.at(2, 2) = far / (far - near);
    m.at(2, 3) = img::EdgeHigh();
    m.at(3, 2) = near * far / (near - far);
    Store(out, m);
}

void Vec_TransformCoord(GuestAddr matrix, GuestAddr in, GuestAddr out)
{
    const Mat4 m = Load(matrix);
    // The point is copied before the loop writes, so out may be the same address as in.
    const Vec3 p = Load3(in);
    uint8_t* host = vell::Memory().translate(out);
    for (uint32_t c = 0; c < 3; ++c)
        vell::StoreBE<float>(host + 4 * c,
                             p.x * m.at(0, c) + p.y * m.at(1, c) + p.z * m.at(2, c) + m.at(3, c));
}
