// The maths library's matrices, row-major with row vectors on the left.
#include <cmath>

#include <gtest/gtest.h>

#include "platform/gfx/gfx_tex.h"
#include "tests/platform/gfx/gfx_fixture.h"

using namespace vell;
using vell::test::GfxFixture;

namespace {

std::vector<float> Matrix(GfxFixture& fx, GuestAddr m)
{
    std::vector<float> out(16);
    for (int i = 0; i < 16; ++i)
        out[i] = fx.memory.read<float>(m + 4 * i);
    return out;
}

void ExpectNear(const std::vector<float>& a, const std::vector<float>& b, float tolerance = 1e-5f)
{
    // A fatal failure only leaves this helper, but that is enough to keep the loop from reading
    // past the shorter vector.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

} // namespace

TEST(GfxMath, RotationsAboutTheNamedAxes)
{
    const float angle = 0.3f, c = std::cos(angle), s = std::sin(angle);
    struct Case {
        GuestAddr (*rotate)(GuestAddr, float);
        std::vector<float> expected;
    };
    // With row vectors, row 1 of the X case is where the y axis goes: (0, c, s), turned towards z.
    // Y turns z towards x, and Z turns x towards y.
    const Case cases[] = {
        {GfxTex_MatrixRotationX, {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}},
        {GfxTex_MatrixRotationY, {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}},
        {GfxTex_MatrixRotationZ, {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const Case& k : cases) {
        GfxFixture fx;
        GuestAddr out = fx.Alloc(64);
        EXPECT_EQ(k.rotate(out, angle), out);
        ExpectNear(Matrix(fx, out), k.expected);
        EXPECT_EQ(k.rotate(0, angle), 0u);
    }
}

TEST(GfxMath, ViewLooksAlongZFromTheEye)
{
    GfxFixture fx;
    GuestAddr out = fx.Alloc(64);
    GuestAddr eye = fx.Floats({1, 2, 3}), at = fx.Floats({4, 6, 3}), up = fx.Floats({0, 1, 0});
    EXPECT_EQ(GfxTex_MatrixView(out, eye, at, up), out);
    // The view direction is (3, 4, 0) / 5 = (0.6, 0.8, 0), which fills the third column. The
    // bottom row holds minus the eye's dot product with each axis: for z, -(0.6 + 1.6) = -2.2.
    ExpectNear(Matrix(fx, out),
               {0, -0.8f, 0.6f, 0, 0, 0.6f, 0.8f, 0, -1, 0, 0, 0, 3, -0.4f, -2.2f, 1});
}

TEST(GfxMath, InverseTimesMatrixIsTheIdentity)
{
    GfxFixture fx;
    GuestAddr m = fx.Floats({2, 0, 0, 0, 0, 0, 3, 0, 0, -1, 0, 0, 5, 6, 7, 1});
    GuestAddr inv = fx.Alloc(64), det = fx.Alloc(4);
    ASSERT_EQ(GfxTex_MatrixInverse(inv, det, m), inv);
    // Expanding along the first row gives 2 * (0 * 0 - 3 * -1) = 6.
    EXPECT_FLOAT_EQ(fx.memory.read<float>(det), 6.0f);
    std::vector<float> a = Matrix(fx, m), b = Matrix(fx, inv), product(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                product[4 * r + c] += a[4 * r + k] * b[4 * k + c];
    ExpectNear(product, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // In place, and without a determinant word.
    ASSERT_EQ(GfxTex_MatrixInverse(m, 0, m), m);
    // The source is overwritten here, so the check is against b, saved from the separate-output
    // call.
    ExpectNear(Matrix(fx, m), b);
}

TEST(GfxMath, ASingularMatrixLeavesTheOutputAlone)
{
    GfxFixture fx;
    // The second row is twice the first, so the determinant is 0.
    GuestAddr m = fx.Floats({1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1});
    GuestAddr out = fx.Floats({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    GuestAddr det = fx.Floats({5});
    EXPECT_EQ(GfxTex_MatrixInverse(out, det, m), 0u);
    // The word started at 5, so reading 0 shows that the determinant is stored even when the
    // inverse fails and out keeps its nines.
    EXPECT_EQ(fx.memory.read<float>(det), 0.0f);
    EXPECT_EQ(Matrix(fx, out), std::vector<float>(16, 9.0f));
}

TEST(GfxMath, SinCos)
{
    GfxFixture fx;
    GuestAddr s = fx.Alloc(4), c = fx.Alloc(4);
    GfxTex_SinCos(1.0f, s, c);
    EXPECT_FLOAT_EQ(fx.memory.read<float>(s), std::sin(1.0f));
    EXPECT_FLOAT_EQ(fx.memory.read<float>(c), std::cos(1.0f));
}
