/*
 * Checks the 4x4 matrix routines and the matrix slots of the game state against hand-worked
 * results, against each other and against the platform maths library. Matrices live in guest
 * memory as 16 row-major floats, so each test writes its inputs there, calls a routine on the
 * addresses and reads the result back into a host array. Points are row vectors: the translation
 * sits in elements 12 to 14, and the left operand of a product is applied first. Results that must
 * match to the last bit are compared exactly, the others within a tolerance. Every test builds its
 * own fixture, so changed image constants do not carry over.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "game/core/game_state.h"
#include "game/render/image_layout_render.h"
#include "game/render/matrix.h"
#include "game/services/image_layout_services.h"
#include "game/services/vector.h"
#include "platform/gfx/gfx_tex.h"
#include "tests/support/game_state_fixture.h"

namespace {

using vell::GuestAddr;
using vell::test::GameStateFixture;
using Mat = std::array<float, 16>;

// Each call allocates a new 64-byte block aligned to 16, so operands passed inline never overlap.
// Overlap arises only where a test passes the same address twice.
GuestAddr Put(GameStateFixture& game, const Mat& m)
{
    GuestAddr addr = game.memory.heap().alloc(64, 16);
    for (uint32_t i = 0; i < 16; ++i)
        game.memory.write<float>(addr + 4 * i, m[i]);
    return addr;
}

// The result is a host copy, so it keeps its values when the same guest block is later
// overwritten.
Mat Get(GameStateFixture& game, GuestAddr addr)
{
    Mat m;
    for (uint32_t i = 0; i < 16; ++i)
        m[i] = game.memory.read<float>(addr + 4 * i);
    return m;
}

void ExpectNear(const Mat& actual, const Mat& expected, const char* name, float tolerance = 1e-6f)
{
    // A failure names the row and column, so index 6 is shown as 1,2. A NaN also fails, because no
    // comparison with it holds.
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance)
            << name << " element " << i / 4 << "," << i % 4;
}

const Mat kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// No two entries are equal, so a swapped or misplaced element shows. It also serves as old content
// for outputs, where an element a routine forgets to write would keep its sample value.
const Mat kSample = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST(MatrixSlots, SetAndSelectIgnoreSlotsAboveNine)
{
    GameStateFixture game;
    GuestAddr sample = Put(game, kSample);
    // 0 and 9 are the two ends of the valid range. Each slot takes 64 bytes, so slot 9 starts 576
    // bytes after slot 0.
    for (int32_t slot : {0, 9})
        Mat_SetSlot(sample, slot);
    EXPECT_EQ(Get(game, game.state.addressOf(gs::SlotMatrices)), kSample);
    EXPECT_EQ(Get(game, game.state.addressOf(gs::SlotMatrices) + 9 * 64), kSample);

    // Slots 10 and -1 (taken unsigned) change nothing, neither a slot nor the
    // screen matrix or the current slot that lie after the slots.
    const std::vector<uint8_t> before(game.state.host() + gs::SlotMatrices.offset,
                                      game.state.host() + gs::CurrentMatrixSlot.offset + 4);
    // The identity differs from the sample held in slots 0 and 9, so a stray write there would
    // change the snapshot.
    GuestAddr other = Put(game, kIdentity);
    // INT32_MIN times 64 wraps to 0 in 32-bit arithmetic, so without a range check it could land
    // on slot 0. Slot 10 would fall directly after the last slot.
    for (int32_t slot : {10, -1, INT32_MIN})
        Mat_SetSlot(other, slot);
    Mat_SelectSlot(4);
    EXPECT_EQ(game.state[gs::CurrentMatrixSlot], 4);
    for (int32_t slot : {10, -1})
        Mat_SelectSlot(slot);
    EXPECT_EQ(game.state[gs::CurrentMatrixSlot], 4);
    // The snapshot includes the current slot, which the valid selection of 4 has changed on
    // purpose. It goes back to 0 so that only unwanted writes can make the two copies differ.
    game.state[gs::CurrentMatrixSlot] = 0;
    const std::vector<uint8_t> after(game.state.host() + gs::SlotMatrices.offset,
                                     game.state.host() + gs::CurrentMatrixSlot.offset + 4);
    EXPECT_EQ(before, after);

    Mat_SetScreenMatrix(sample);
    EXPECT_EQ(Get(game, game.state.addressOf(gs::ScreenMatrix)), kSample);
}

TEST(Matrix, MultiplyAppliesTheFirstOperandFirst)
{
    GameStateFixture game;
    GuestAddr scale = game.memory.heap().alloc(64, 16);
    GuestAddr move = game.memory.heap().alloc(64, 16);
    GuestAddr out = game.memory.heap().alloc(64, 16);
    Mat_Scaling(scale, 2, 3, 4);
    Mat_Translation(move, 10, 20, 30);
    Mat_Multiply(scale, move, out);
    ExpectNear(Get(game, out), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1},
               "scale then move");

    // The point (1, 1, 1) scaled, then moved.
    GuestAddr point = game.Floats({1, 1, 1});
    GuestAddr moved = game.Floats({0, 0, 0});
    Vec_TransformCoord(out, point, moved);
    // Scaling first gives 1 * 2 + 10 = 12, 1 * 3 + 20 = 23 and 1 * 4 + 30 = 34. In the opposite
    // order x would be (1 + 10) * 2 = 22.
    EXPECT_EQ(game.FloatAt(moved, 0), 12.0f);
    EXPECT_EQ(game.FloatAt(moved, 1), 23.0f);
    EXPECT_EQ(game.FloatAt(moved, 2), 34.0f);

    GuestAddr a = Put(game, kSample);
    GuestAddr b =
        Put(game, {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}); // swaps columns 0/1 and 2/3
    // With the permutation on the right the columns change places and the rows stay, so the first
    // row 1, 2, 3, 4 becomes 2, 1, 4, 3.
    Mat_Multiply(a, b, out);
    EXPECT_EQ(Get(game, out), (Mat{2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11, 14, 13, 16, 15}));
}

TEST(Matrix, MultiplyMayWriteOverAnOperand)
{
    GameStateFixture game;
    const Mat left = {1, 2, 0, 0, 0, 1, 3, 0, 4, 0, 1, 0, 5, 6, 7, 1};
    const Mat right = {2, 0, 1, 0, 0, 3, 0, 1, 1, 0, 2, 0, 0, 1, 0, 2};
    GuestAddr separate = game.memory.heap().alloc(64, 16);
    Mat_Multiply(Put(game, left), Put(game, right), separate);
    // The product written to a separate block is the reference for the overlapping calls that
    // follow. A multiply that stored elements while still reading its operands would differ from
    // it.
    const Mat expected = Get(game, separate);

    GuestAddr a = Put(game, left);
    Mat_Multiply(a, Put(game, right), a);
    EXPECT_EQ(Get(game, a), expected);
    GuestAddr b = Put(game, right);
    Mat_Multiply(Put(game, left), b, b);
    EXPECT_EQ(Get(game, b), expected);
    // Here both operands and the output are one block, so the result has to be the square of the
    // matrix.
    GuestAddr both = Put(game, left);
    Mat_Multiply(both, both, both);
    GuestAddr square = game.memory.heap().alloc(64, 16);
    Mat_Multiply(Put(game, left), Put(game, left), square);
    EXPECT_EQ(Get(game, both), Get(game, square));
}

TEST(Matrix, BuildingBlocks)
{
    GameStateFixture game;
    // The block starts with the sample values, so each routine must write all 16 elements, zeros
    // included, to pass.
    GuestAddr out = Put(game, kSample);
    Mat_Identity(out);
    EXPECT_EQ(Get(game, out), kIdentity);
    Mat_Scaling(out, 2, -3, 0.5f);
    EXPECT_EQ(Get(game, out), (Mat{2, 0, 0, 0, 0, -3, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1}));
    Mat_Translation(out, 1, 2, 3);
    EXPECT_EQ(Get(game, out), (Mat{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
    // The w of a translation is the image's EdgeHigh.
    game.memory.write<float>(img::EdgeHigh.addr, 0.5f);
    // The constant is read on each call: the same translation gave 1 in element 15 above and gives
    // 0.5 now.
    Mat_Translation(out, 1, 2, 3);
    EXPECT_EQ(Get(game, out)[15], 0.5f);
    GuestAddr copy = game.memory.heap().alloc(64, 16);
    Mat_Copy(Put(game, kSample), copy);
    EXPECT_EQ(Get(game, copy), kSample);
}

TEST(Matrix, RotationAboutANamedAxis)
{
    GameStateFixture game;
    const float a = 0.5f;
    const float c = std::cos(a), s = std::sin(a);
    struct Case {
        uint8_t axis;
        Mat expected;
    };
    // Under the row-vector layout the sine above the diagonal is positive for X and Z and negative
    // for Y. Upper and lower case mean the same axis, and any other letter tried here, or 0, gives
    // the identity instead of leaving the output untouched.
    const Case cases[] = {
        {'X', {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}},
        {'x', {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}},
        {'Y', {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}},
        {'y', {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}},
        {'Z', {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {'z', {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {'q', kIdentity},
        {0, kIdentity},
    };
    for (const Case& k : cases) {
        GuestAddr out = Put(game, kSample);
        Mat_RotationAxis(out, k.axis, a);
        ExpectNear(Get(game, out), k.expected, "named axis");
    }

    // The named rotations are the platform maths library's, to the last bit.
    struct Platform {
        uint8_t axis;
        GuestAddr (*build)(GuestAddr, float);
    };
    const Platform platform[] = {{'x', GfxTex_MatrixRotationX},
                                 {'Y', GfxTex_MatrixRotationY},
                                 {'z', GfxTex_MatrixRotationZ}};
    for (const Platform& k : platform) {
        GuestAddr ours = game.memory.heap().alloc(64, 16);
        GuestAddr theirs = game.memory.heap().alloc(64, 16);
        Mat_RotationAxis(ours, k.axis, 1.234f);
        k.build(theirs, 1.234f);
        EXPECT_EQ(Get(game, ours), Get(game, theirs)) << k.axis;
    }

    // A quarter turn about z takes x to y.
    GuestAddr out = game.memory.heap().alloc(64, 16);
    Mat_RotationAxis(out, 'z', float(std::numbers::pi / 2));
    GuestAddr p = game.Floats({1, 0, 0});
    // The point (1, 0, 0) picks out the first row, (c, s, 0), which is (0, 1, 0) at a quarter
    // turn. The output overwrites the input point, so the routine must read all coordinates before
    // it stores. The cosine of a rounded pi / 2 is not quite 0, hence the tolerance.
    Vec_TransformCoord(out, p, p);
    EXPECT_NEAR(game.FloatAt(p, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(game.FloatAt(p, 1), 1.0f, 1e-6f);
}

TEST(Matrix, RotationAboutAVector)
{
    GameStateFixture game;
    for (float angle : {0.3f, -1.2f, 2.5f}) {
        GuestAddr named = game.memory.heap().alloc(64, 16);
        GuestAddr fromVector = game.memory.heap().alloc(64, 16);
        Mat_RotationAxis(named, 'Y', angle);
        // The axis has length 2, so this matches the named rotation only if the vector is
        // normalised first.
        Mat_RotationFromVector(fromVector, game.Floats({0, 2, 0}), angle);
        ExpectNear(Get(game, fromVector), Get(game, named), "axis (0, 2, 0) against Y");
    }

    // A zero axis: c on the 3x3 diagonal, 0 elsewhere in it.
    GuestAddr out = Put(game, kSample);
    // The zero vector has no direction to normalise, yet the result must stay finite. The terms
    // built from the axis vanish and the cosine, about 0.54, is left.
    Mat_RotationFromVector(out, game.Floats({0, 0, 0}), 1.0f);
    const float c = std::cos(1.0f);
    ExpectNear(Get(game, out), {c, 0, 0, 0, 0, c, 0, 0, 0, 0, c, 0, 0, 0, 0, 1}, "zero axis");

    // A turn about the diagonal axis permutes the axes.
    Mat_RotationFromVector(out, game.Floats({1, 1, 1}), float(2 * std::numbers::pi / 3));
    ExpectNear(Get(game, out), {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}, "diagonal axis",
               1e-5f);
}

TEST(Matrix, LookAt)
{
    GameStateFixture game;
    GuestAddr out = game.memory.heap().alloc(64, 16);
    // The arguments are eye, up and target. The look direction is (3, 4, 0) / 5 = (0.6, 0.8, 0),
    // which forms the third column. The last row holds the negated dot products of the eye with
    // the columns, such as -(0.6 * 1 + 0.8 * 2) = -2.2.
    Mat_LookAt(out, game.Floats({1, 2, 3}), game.Floats({0, 1, 0}), game.Floats({4, 6, 3}));
    ExpectNear(Get(game, out),
               {0, -0.8f, 0.6f, 0, 0, 0.6f, 0.8f, 0, -1, 0, 0, 0, 3, -0.4f, -2.2f, 1}, "look-at");

    // The eye maps to the origin, the target onto +z at its distance.
    GuestAddr p = game.Floats({4, 6, 3});
    Vec_TransformCoord(out, p, p);
    EXPECT_NEAR(game.FloatAt(p, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(game.FloatAt(p, 1), 0.0f, 1e-6f);
    // The target is (3, 4, 0) away from the eye, so its depth is the square root of 9 + 16, which
    // is 5.
    EXPECT_NEAR(game.FloatAt(p, 2), 5.0f, 1e-5f);

    // The view is the platform maths library's, which takes the target before
    // the up vector.
    GuestAddr platform = game.memory.heap().alloc(64, 16);
    GfxTex_MatrixView(platform, game.Floats({1, 2, 3}), game.Floats({4, 6, 3}),
                      game.Floats({0, 1, 0}));
    EXPECT_EQ(Get(game, out), Get(game, platform));

    // A look direction along the up vector has no defined side: non-finite.
    Mat_LookAt(out, game.Floats({0, 0, 0}), game.Floats({0, 1, 0}), game.Floats({0, 5, 0}));
    EXPECT_FALSE(std::isfinite(Get(game, out)[0]));
}

TEST(Matrix, PlatformInverseOfTheTransforms)
{
    GameStateFixture game;
    // Each case builds a matrix and, from the same routines, the inverse it must
    // have; the platform maths library's general inverse has to agree, so both
    // sides must share the row-major, row-vector layout.
    struct Case {
        const char* name;
        // Fills both the matrix and its expected inverse. The fixture is passed in because the
        // lambdas capture nothing, as conversion to a plain function pointer requires.
        void (*build)(GameStateFixture& g, GuestAddr m, GuestAddr inverse);
        float determinant;
    };
    const Case cases[] = {
        {"translation",
         [](GameStateFixture&, GuestAddr m, GuestAddr inv) {
             Mat_Translation(m, 5, -6, 7);
             Mat_Translation(inv, -5, 6, -7);
         },
         1.0f},
        {"scaling",
         [](GameStateFixture&, GuestAddr m, GuestAddr inv) {
             // The determinant of a scaling is the product of its factors, 2 * 4 * 8 = 64.
             // Rotations and translations contribute a factor of 1, so the combined case below has
             // 64 as well.
             Mat_Scaling(m, 2, 4, 8);
             Mat_Scaling(inv, 0.5f, 0.25f, 0.125f);
         },
         64.0f},
        {"rotation about z",
         [](GameStateFixture&, GuestAddr m, GuestAddr inv) {
             Mat_RotationAxis(m, 'z', 0.6f);
             Mat_RotationAxis(inv, 'z', -0.6f);
         },
         1.0f},
        {"rotation about a vector",
         [](GameStateFixture& g, GuestAddr m, GuestAddr inv) {
             GuestAddr axis = g.Floats({1, 2, 3});
             Mat_RotationFromVector(m, axis, 1.1f);
             Mat_RotationFromVector(inv, axis, -1.1f);
         },
         1.0f},
        {"scale, rotate about y, then move",
         [](GameStateFixture& g, GuestAddr m, GuestAddr inv) {
             GuestAddr step = g.memory.heap().alloc(64, 16);
             Mat_Scaling(m, 2, 4, 8);
             Mat_RotationAxis(step, 'y', 0.7f);
             // The product accumulates in m, which is both operand and output, while the step
             // block is reused for the next factor.
             Mat_Multiply(m, step, m);
             Mat_Translation(step, 5, -6, 7);
             Mat_Multiply(m, step, m);
             // Undone in the opposite order.
             Mat_Translation(inv, -5, 6, -7);
             Mat_RotationAxis(step, 'y', -0.7f);
             Mat_Multiply(inv, step, inv);
             Mat_Scaling(step, 0.5f, 0.25f, 0.125f);
             Mat_Multiply(inv, step, inv);
         },
         64.0f},
        {"look-at view: its inverse places the camera at the eye",
         [](GameStateFixture& g, GuestAddr m, GuestAddr inv) {
             Mat_LookAt(m, g.Floats({1, 2, 3}), g.Floats({0, 1, 0}), g.Floats({4, 6, 3}));
             // The first three rows are the camera's axes in world space, the transpose of the
             // view's 3x3 part, and the last row is the eye (1, 2, 3).
             const Mat camera = {0, 0, -1, 0, -0.8f, 0.6f, 0, 0, 0.6f, 0.8f, 0, 0, 1, 2, 3, 1};
             for (uint32_t i = 0; i < 16; ++i)
                 g.memory.write<float>(inv + 4 * i, camera[i]);
         },
         1.0f},
    };
    for (const Case& c : cases) {
        GuestAddr m = game.memory.heap().alloc(64, 16);
        GuestAddr expected = game.memory.heap().alloc(64, 16);
        GuestAddr inverse = game.memory.heap().alloc(64, 16);
        GuestAddr determinant = game.Floats({0});
        c.build(game, m, expected);
        // The inverse routine returns the output address on success. The assertion stops the test
        // otherwise, before the output is compared.
        ASSERT_EQ(GfxTex_MatrixInverse(inverse, determinant, m), inverse) << c.name;
        ExpectNear(Get(game, inverse), Get(game, expected), c.name, 1e-5f);
        EXPECT_NEAR(game.FloatAt(determinant), c.determinant, 1e-4f) << c.name;
    }
}

TEST(Matrix, PerspectiveOffCenter)
{
    GameStateFixture game;
    GuestAddr out = game.memory.heap().alloc(64, 16);
    // ProjectionScale 2 and EdgeHigh 1 give the textbook matrix.
    Mat_PerspectiveOffCenter(out, 1, -1, -2, 2, 1, 101);
    ExpectNear(Get(game, out), {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0},
               "symmetric");
    // The extents come in the order top, bottom, left, right, near, far. Here the width is 4 and
    // the height 2, so the scales are 2 * 2 / 4 = 1 and 2 * 2 / 2 = 2. The offsets are -(0 + 4) /
    // 4 = -1 and -(3 + 1) / 2 = -2, and the depth terms are 6 / 4 = 1.5 and -2 * 1.5 = -3.
    Mat_PerspectiveOffCenter(out, 3, 1, 0, 4, 2, 6);
    ExpectNear(Get(game, out), {1, 0, 0, 0, 0, 2, 0, 0, -1, -2, 1.5f, 1, 0, 0, -3, 0},
               "off centre");

    // Zero extents are widened by the minimum extent e on both sides.
    const float e = img::MinProjectionExtent();
    Mat_PerspectiveOffCenter(out, 1, -1, 0, 0, 1, 100);
    Mat m = Get(game, out);
    EXPECT_TRUE(std::isfinite(m[0]));
    // Left and right are both 0 and become -e and e, so the width is 2e and the divisor is not
    // zero.
    EXPECT_FLOAT_EQ(m[0], 2.0f / (2 * e));
    Mat_PerspectiveOffCenter(out, 0, 0, -1, 1, 5, 5);
    m = Get(game, out);
    // Near and far are both 5 and move to 5 - e and 5 + e. The moved near distance also enters the
    // x and y scales, so it appears in the numerator here.
    EXPECT_FLOAT_EQ(m[5], 2.0f * (5 - e) / (2 * e));
    EXPECT_FLOAT_EQ(m[10], (5 + e) / (2 * e));
    for (float v : m)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(Matrix, TransformCoordDoesNotDivideByW)
{
    GameStateFixture game;
    // The fourth column makes w = 1 * 2 + 2 * 3 + 3 * 4 + 5 = 25 for the point (1, 2, 3). A
    // division by it would turn the expected x of 1 + 10 = 11 into 0.44.
    GuestAddr m = Put(game, {1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 4, 10, 20, 30, 5});
    GuestAddr out = game.Floats({0, 0, 0, 99});
    Vec_TransformCoord(m, game.Floats({1, 2, 3}), out);
    EXPECT_EQ(game.FloatAt(out, 0), 11.0f);
    EXPECT_EQ(game.FloatAt(out, 1), 22.0f);
    EXPECT_EQ(game.FloatAt(out, 2), 33.0f);
    EXPECT_EQ(game.FloatAt(out, 3), 99.0f); // the fourth word is not written
}

TEST(Matrix, RotateScaledAngleUsesTheTwoImageScales)
{
    GameStateFixture game;
    GuestAddr scaled = game.memory.heap().alloc(64, 16);
    GuestAddr direct = game.memory.heap().alloc(64, 16);
    // With Ka1 = pi / 180 and Ka2 = 1 the angle is in degrees.
    Mat_RotateScaledAngle(scaled, 'z', 90.0f);
    // The comparison is exact, so the rounding has to be repeated step by step: the scale is
    // rounded to float, the product is formed in double, and the result is narrowed once.
    Mat_RotationAxis(direct, 'z', float(90.0 * double(float(std::numbers::pi / 180.0))));
    EXPECT_EQ(Get(game, scaled), Get(game, direct));
    // A zero second scale makes the angle 0 whatever the first one is. The sine is then 0 and the
    // cosine 1, so the identity can be compared exactly.
    game.memory.write<float>(img::AngleScaleB.addr, 0.0f);
    Mat_RotateScaledAngle(scaled, 'z', 90.0f);
    EXPECT_EQ(Get(game, scaled), kIdentity);
}

} // namespace
