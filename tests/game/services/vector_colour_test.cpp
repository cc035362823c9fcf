/*
 * Checks the vector, scalar and colour services, exactly where the result is exact and otherwise
 * to a few units in the last place. GameStateFixture supplies guest memory: Floats stores inputs
 * there and returns their address, the vector services read and write through such addresses, and
 * FloatAt reads the results back. Edge cases sit in tables, so a new one is usually one more row.
 * Two tests first plant values in the image's own data, because the services read or reuse words
 * there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/render/batch.h"
#include "game/render/render_access.h"
#include "game/services/colour.h"
#include "game/services/image_layout_services.h"
#include "game/services/vector.h"
#include "tests/support/game_state_fixture.h"

namespace {

using vell::GuestAddr;
using vell::test::GameStateFixture;

// 1 + 2^-12: its square, 1 + 2^-11 + 2^-24, is not a float, so a fused
// multiply-add keeps the 2^-24 that a rounded product loses.
const float kOnePlus = 1.0f + std::ldexp(1.0f, -12);
// Both rests are what remains once the leading 1 is cancelled. This sum spans 14 bits and is exact
// in a float, while the full square needs 25 and loses its last bit to the 24-bit significand.
const float kFusedRest = std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24);
const float kRoundedRest = std::ldexp(1.0f, -11);

struct Vec3 {
    float x, y, z;
};

// EXPECT_FLOAT_EQ allows 4 units in the last place, so a result that must be bit-exact needs
// EXPECT_EQ instead.
void ExpectVec(GameStateFixture& game, GuestAddr addr, Vec3 expected, const char* name)
{
    EXPECT_FLOAT_EQ(game.FloatAt(addr, 0), expected.x) << name;
    EXPECT_FLOAT_EQ(game.FloatAt(addr, 1), expected.y) << name;
    EXPECT_FLOAT_EQ(game.FloatAt(addr, 2), expected.z) << name;
}

TEST(Vector, DotAndCross)
{
    GameStateFixture game;
    GuestAddr a = game.Floats({1, 2, 3});
    GuestAddr b = game.Floats({4, 5, 6.5f});
    GuestAddr out = game.Floats({0, 0, 0});
    EXPECT_EQ(Vec3_Dot(a, b), 33.5f);
    Vec3_Cross(a, b, out);
    // x = 2 * 6.5 - 3 * 5, y = 3 * 4 - 1 * 6.5, z = 1 * 5 - 2 * 4.
    ExpectVec(game, out, {-2, 5.5f, -3}, "cross");
}

TEST(Vector, FusedOperationsKeepTheUnroundedProduct)
{
    GameStateFixture game;
    struct Case {
        const char* name;
        float result;
        float expected;
    };
    // The y product is -1 and cancels the leading 1 of z * z, leaving kFusedRest if z * z is added
    // unrounded and kRoundedRest if it is rounded first.
    GuestAddr dotA = game.Floats({0, -1, kOnePlus});
    GuestAddr dotB = game.Floats({0, 1, kOnePlus});
    GuestAddr crossA = game.Floats({0, kOnePlus, 1});
    GuestAddr crossB = game.Floats({0, 1, kOnePlus});
    GuestAddr crossOut = game.Floats({0, 0, 0});
    Vec3_Cross(crossA, crossB, crossOut);
    // For x the difference is 1 + 2^-12, so its product with t needs the extra bit. For y it is
    // exactly 1, and -1 + t gives 2^-12 with or without fusing.
    GuestAddr lerpA = game.Floats({-1, -1, -1});
    GuestAddr lerpB = game.Floats({std::ldexp(1.0f, -12), 0, 0});
    GuestAddr lerpOut = game.Floats({0, 0, 0});
    Vec3_Lerp(lerpOut, lerpA, lerpB, kOnePlus);
    const Case cases[] = {
        // z*z is fused onto y*y.
        {"Vec3_Dot", Vec3_Dot(dotA, dotB), kFusedRest},
        // x = a.y b.z - a.z b.y: the second product rounded, the first fused.
        {"Vec3_Cross x", game.FloatAt(crossOut, 0), kFusedRest},
        // a + (b - a) t with b - a = 1 + 2^-12 exactly and t = 1 + 2^-12.
        {"Math_Lerp", Math_Lerp(-1.0f, std::ldexp(1.0f, -12), kOnePlus), kFusedRest},
        {"Vec3_Lerp x", game.FloatAt(lerpOut, 0), kFusedRest},
        {"Vec3_Lerp y (no difference to round)", game.FloatAt(lerpOut, 1),
         std::fma(1.0f, kOnePlus, -1.0f)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
    // Were these equal, the cases above could not tell a fused routine from a rounding one.
    EXPECT_NE(kFusedRest, kRoundedRest);
}

TEST(Vector, LengthAndNormalize)
{
    GameStateFixture game;
    EXPECT_EQ(Vec3_Length(game.Floats({3, 4, 12})), 13.0f);

    struct Case {
        const char* name;
        Vec3 in;
        Vec3 out;
    };
    const Case cases[] = {
        {"3 0 4", {3, 0, 4}, {0.6f, 0, 0.8f}},
        {"zero stays zero", {0, 0, 0}, {0, 0, 0}},
        {"negative", {0, -2, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        GuestAddr v = game.Floats({c.in.x, c.in.y, c.in.z});
        // The 9s show that a zero vector is written out as zeros and not just skipped.
        GuestAddr out = game.Floats({9, 9, 9});
        Vec3_Normalize(v, out);
        ExpectVec(game, out, c.out, c.name);
        Vec3_Normalize(v, v); // in place gives the same
        ExpectVec(game, v, c.out, c.name);
    }
}

TEST(Vector, NormalizeZeroGuardComparesWithTheRestValue)
{
    GameStateFixture game;
    // With a rest value of 25 a vector of squared length 25 is scaled by 25.
    game.memory.write<float>(img::RestValue.addr, 25.0f);
    GuestAddr v = game.Floats({3, 0, 4});
    Vec3_Normalize(v, v);
    ExpectVec(game, v, {75, 0, 100}, "squared length equals the rest value");
}

TEST(Vector, ComponentWiseRoutinesMayWriteOverAnInput)
{
    GameStateFixture game;
    GuestAddr a = game.Floats({1, 2, 3});
    GuestAddr b = game.Floats({10, 20, 30});
    // The steps feed each other: a becomes (11, 22, 33), subtracting b from it leaves (1, 2, 3) in
    // b, and that is what gets scaled.
    Vec3_Add(a, b, a);
    ExpectVec(game, a, {11, 22, 33}, "add into a");
    Vec3_Sub(a, b, b);
    ExpectVec(game, b, {1, 2, 3}, "sub into b");
    Vec3_Scale(b, b, -2.0f);
    ExpectVec(game, b, {-2, -4, -6}, "scale in place");
}

TEST(Vector, LerpFolded)
{
    GameStateFixture game;
    struct Case {
        float t;
        float out[4];
    };
    // b - a is 4 in each component, so t = 0.25 adds 1. The fold starts above 1: t = 1 still gives
    // b, while 1.25 becomes -0.25 and subtracts 1.
    const Case cases[] = {
        {0.25f, {2, 3, 4, 5}},
        {1.0f, {5, 6, 7, 8}},
        {1.25f, {0, 1, 2, 3}}, // t' = 1 - 1.25: back to a and beyond
        {0.0f, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        GuestAddr a = game.Floats({1, 2, 3, 4});
        GuestAddr b = game.Floats({5, 6, 7, 8});
        GuestAddr out = game.Floats({0, 0, 0, 0});
        Vec4_LerpFolded(a, b, out, c.t);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(game.FloatAt(out, i), c.out[i]) << "t " << c.t << " component " << i;
    }
}

TEST(Scalar, SignSineCosine)
{
    GameStateFixture game;
    struct Case {
        int32_t x;
        int32_t sign;
    };
    const Case cases[] = {{0, 1}, {-5, -1}, {7, 1}, {INT32_MIN, -1}, {INT32_MAX, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(Math_SignInt(c.x), c.sign) << c.x;
    EXPECT_EQ(Math_Sin(0.0f), 0.0f);
    EXPECT_EQ(Math_Cos(0.0f), 1.0f);
    // The sine of the float nearest pi, rounded from double precision.
    EXPECT_EQ(Math_Sin(3.14159274f), float(std::sin(double(3.14159274f))));
    EXPECT_FLOAT_EQ(Math_Cos(3.14159274f), -1.0f);
}

TEST(Scalar, FloatConstantIsRegisterFourOfTheNextBatch)
{
    GameStateFixture game;
    // Leftovers: four constants from register 0 in the batcher, and stale
    // words in the vector the call hands over.
    Batch_SetExtraConstants(game.Floats({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}), 4, 0);
    for (uint32_t i = 0; i < 4; ++i)
        game.memory.write<float>(img::FloatConstantVector.at(i), 7.0f);

    // The call has to replace the batcher's count and first register, not add to them, and clear
    // the three words that still hold 7.
    Batch_SetFloatConstant(2.5f);
    const render::TextStateBatch& batch = render::TextBatch();
    EXPECT_EQ(batch.extraCount, 1);
    EXPECT_EQ(batch.extraFirstRegister, 4);
    // Entries count from the batch's first register, so register 4 is entry 0.
    const render::Float4& c = batch.extraConstants[0];
    EXPECT_EQ(c.x, 2.5f);
    EXPECT_EQ(c.y, 0.0f);
    EXPECT_EQ(c.z, 0.0f);
    EXPECT_EQ(c.w, 0.0f);
}

TEST(Colour, Lerp)
{
    GameStateFixture game;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        uint32_t a;
        uint32_t b;
        float t;
        uint32_t out;
    };
    // A channel is a + (b - a) * t, truncated and shifted into place without clamping. In the
    // lowest byte 16 + 16 * 20 = 336 = 0x150 spills upward; in the top byte 240 + 15 * 3 = 285 =
    // 0x11D loses its high bit. With infinite t, channels of zero difference give 0 * inf = NaN,
    // whose integer 0x80000000 has its one set bit shifted out, so just the lowest channel shows.
    const Case cases[] = {
        {"half way", 0x11223344, 0x55667788, 0.5f, 0x33445566},
        {"black to white", 0x00000000, 0xFFFFFFFF, 0.5f, 0x7F7F7F7F},
        {"t = 2 overshoots", 0x10203040, 0x20304050, 2.0f, 0x30405060},
        {"alpha overflow carries into blue", 0x00000010, 0x00000020, 20.0f, 0x00000150},
        {"truncation toward zero", 0x000000FF, 0x000000FE, 0.999f, 0x000000FE},
        {"fused: 3 - 3 * (2/3) stays below 1", 0x03000000, 0x00000000, 2.0f / 3.0f, 0x00000000},
        {"negative channel sets the higher bits", 0x00000010, 0x00000020, -2.0f, 0xFFFFFFF0},
        {"red keeps its low 8 bits", 0xF0000000, 0xFF000000, 3.0f, 0x1D000000},
        {"NaN gives the lowest integer in each channel", 0x00000000, 0x000000FF, nan, 0x80000000},
        {"infinity saturates", 0x00000000, 0x000000FF, inf, 0x7FFFFFFF},
        {"minus infinity saturates", 0x00000000, 0x000000FF, -inf, 0x80000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Colour_Lerp(c.a, c.b, c.t), c.out)
            << c.name << std::hex << " got 0x" << Colour_Lerp(c.a, c.b, c.t);
}

TEST(Colour, LerpInverse)
{
    GameStateFixture game;
    struct Case {
        const char* name;
        uint32_t a;
        uint32_t b;
        float d;
        int16_t out[4];
    };
    // The step is (b - a) / d, truncated and cut to 16 bits: 255 / 4 = 63.75 gives 63. With d = 0,
    // 255 / 0 is infinite and converts to 0x7FFFFFFF, whose low half is -1, while 0 / 0 is NaN and
    // converts to 0x80000000, whose low half is 0.
    const Case cases[] = {
        {"red to green in 4 steps", 0xFF000000, 0x00FF0000, 4.0f, {-63, 63, 0, 0}},
        {"fractional steps", 0x00000000, 0x0A141E28, 2.5f, {4, 8, 12, 16}},
        {"zero steps saturate", 0x00000000, 0xFF00FF00, 0.0f, {-1, 0, -1, 0}},
        {"no change", 0x12345678, 0x12345678, 3.0f, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Two floats are 8 bytes, room for the four int16 steps.
        GuestAddr out = game.Floats({0, 0});
        Colour_LerpInverse(c.a, c.b, c.d, out);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(game.memory.read<int16_t>(out + 2 * i), c.out[i])
                << c.name << " channel " << i;
    }
}

TEST(Colour, UnpackToFloats)
{
    GameStateFixture game;
    const float kc = img::ColourChannelScale();
    GuestAddr out = game.Floats({0, 0, 0, 0});
    Colour_UnpackToFloats(out, 0x11223344);
    // The top byte goes to component 0: 0x11 = 17, 0x22 = 34 and so on.
    const float expected[4] = {17 * kc, 34 * kc, 51 * kc, 68 * kc};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(game.FloatAt(out, i), expected[i]) << i;
    Colour_UnpackToFloats(out, 0xFF0000FF);
    EXPECT_EQ(game.FloatAt(out, 0), 255 * kc);
    EXPECT_EQ(game.FloatAt(out, 1), 0.0f);
    EXPECT_EQ(game.FloatAt(out, 3), 255 * kc);
}

} // namespace
