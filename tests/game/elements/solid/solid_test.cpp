// The procedural solid's frame (type 16): when it builds, the per-slot
// settings, the fixed seed around a build, the slot's draw under the tilt; and
// the vertex and piece builders.
#include <gtest/gtest.h>

#include "game/render/batch.h"
#include "game/render/batch_records.h"
#include "game/render/matrix.h"
#include "platform/crt/crt.h"
#include "tests/game/elements/playfield_fixture.h"

namespace playfield_test {
namespace {

// Holds a registered type-14 element, without which a solid's run does nothing, and a default
// solid of style 3 in slot 4. Tests change that solid or make others with NewSolid, run them, and
// inspect the slot's vertex count, mode, texture and draws.
struct SolidFixture : ElementsFixture {
    GuestAddr solid = 0;

    SolidFixture()
    {
        state[gs::RegisteredType14Element] = NewElement(14);
        solid = NewSolid(3, 4);
    }
    // A style-3 model (darts: 12 vertices each) in the slot.
    GuestAddr NewSolid(int32_t style, int32_t slot, int32_t flags = 0xF)
    {
        const GuestAddr e = NewElement(16);
        Element& s = At(e);
        s.IntValue[12] = style;
        s.IntValue[13] = flags;
        s.IntValue[14] = slot;
        // This value ends up as the slot's texture, so a reading of 7 shows that the run wrote the
        // slot's settings.
        s.IntValue[15] = 7;
        for (int k = 4; k < 8; ++k)
            s.FloatValue[k] = 0.5f;
        for (int k = 8; k < 11; ++k)
            s.FloatValue[k] = 0.9f;
        return e;
    }
    int32_t ModelMode(int32_t slot) { return state[gs::ModelMode][uint32_t(slot)]; }
    // An entry reads -1 until a run writes it, which the tests use as the sign of an untouched
    // slot.
    int32_t ModelTexture(int32_t slot) { return state[gs::ModelTexture][uint32_t(slot)]; }
};

TEST(SolidFrame, NothingHappensWithoutARegisteredWorld)
{
    SolidFixture game;
    game.state[gs::RegisteredType14Element] = 0u;
    game.Run(game.solid);
    EXPECT_EQ(int32_t(game.At(game.solid).Built), 0);
    // The set-up request stays pending, because the run stopped before it could be consumed.
    EXPECT_EQ(int32_t(game.At(game.solid).SetupState), 1);
    EXPECT_EQ(game.RetainedCount(4), 0);
    EXPECT_TRUE(game.Draws().empty());
}

TEST(SolidFrame, AStaticModelRecordsOnceAndDrawsWithModeZeroThenTwentySix)
{
    SolidFixture game;
    // 0x40F joins the four face bits, 0xF, with 0x400, the bit that makes the model static.
    game.At(game.solid).IntValue[13] = 0x40F;
    game.Run(game.solid);
    // A style-3 model has 12 x (IntValue[0] + 1) vertices: 12 for the default 0, and 72 for the 5
    // set further down.
    EXPECT_EQ(game.RetainedCount(4), 12);
    EXPECT_EQ(game.ModelMode(4), 0);
    EXPECT_EQ(game.ModelTexture(4), 7);
    ASSERT_EQ(game.Draws().size(), 1u);
    // Later runs reuse the slot: no recording, mode 26.
    game.At(game.solid).IntValue[0] = 5; // would record 72 vertices
    game.Run(game.solid);
    EXPECT_EQ(game.RetainedCount(4), 12);
    EXPECT_EQ(game.ModelMode(4), 26);
    EXPECT_EQ(game.Draws().size(), 2u);
    // A set-up request forces one new build.
    game.At(game.solid).SetupState = 1;
    game.Run(game.solid);
    EXPECT_EQ(game.RetainedCount(4), 72);
    EXPECT_EQ(game.ModelMode(4), 0);
}

TEST(SolidFrame, WithoutTheStaticBitEveryRunRecordsAgain)
{
    SolidFixture game;
    game.Run(game.solid);
    EXPECT_EQ(game.RetainedCount(4), 12);
    // No set-up request is made here, so the growth from 12 to 24 vertices can only come from the
    // run recording again by itself.
    game.At(game.solid).IntValue[0] = 1;
    game.Run(game.solid);
    EXPECT_EQ(game.RetainedCount(4), 24);
    EXPECT_EQ(game.ModelMode(4), 0);
}

TEST(SolidFrame, FlagsWithoutAnyFaceBitBuildNothingButCountAsBuilt)
{
    SolidFixture game;
    game.At(game.solid).IntValue[13] = 0x400;
    game.Run(game.solid);
    EXPECT_EQ(int32_t(game.At(game.solid).Built), 1);
    EXPECT_EQ(game.RetainedCount(4), 0);
    EXPECT_EQ(game.ModelTexture(4), -1) << "the slot's settings are left";
    EXPECT_TRUE(game.Draws().empty());
}

TEST(SolidFrame, AStyleOutsideTheEightRecordsNothingButWritesAndDrawsTheSlot)
{
    SolidFixture game;
    game.Run(game.solid); // the slot holds darts
    // 8 and -1 lie just outside the valid styles 0 to 7. The 12 vertices found afterwards are
    // still the darts of the first run, while texture 0 replaces 7 and so proves that the settings
    // were written.
    for (int32_t style : {8, -1}) {
        const GuestAddr other = game.NewSolid(style, 4);
        game.At(other).IntValue[15] = 0;
        game.backend->draws.clear();
        game.Run(other);
        EXPECT_EQ(game.RetainedCount(4), 12) << style;
        EXPECT_EQ(game.ModelTexture(4), 0) << style;
        EXPECT_EQ(game.ModelMode(4), 0) << style;
        EXPECT_EQ(game.Draws().size(), 1u) << style;
    }
}

TEST(SolidFrame, AnInvisibleModelIsBuiltButNotDrawnAndSlotZeroGetsTheViewBack)
{
    SolidFixture game;
    game.At(game.solid).Visible = 0;
    game.Run(game.solid);
    EXPECT_EQ(game.RetainedCount(4), 12);
    EXPECT_TRUE(game.Draws().empty());

    // A scale of 2 with a translation of (1, 2, 3) cannot be mistaken for the identity. Slot 0
    // must hold exactly this matrix after the run, without the tilt used for the model's own draw.
    const float view[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    const GuestAddr v = game.Matrix(view);
    game.At(game.solid).Visible = 1;
    game.Run(game.solid, v);
    ASSERT_EQ(game.Draws().size(), 1u);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(float(game.state[gs::SlotMatrices][i]), view[i]) << i;
}

TEST(SolidFrame, SlotNumbersOutsideTheBatchersSlotsTouchNothing)
{
    SolidFixture game;
    game.Run(game.solid);
    // 0 and 17 sit just outside the valid slots 1 to 16. 0x10004 equals 4 in its low 16 bits, so a
    // slot number cut to 16 bits would hit the slot that already holds darts.
    for (int32_t slot : {0, 17, 0x10004, -3}) {
        const GuestAddr other = game.NewSolid(3, slot);
        // A build with 3 would record 48 vertices, so a stray write to slot 4 would change its
        // count of 12.
        game.At(other).IntValue[0] = 3;
        game.backend->draws.clear();
        game.Run(other);
        EXPECT_EQ(game.RetainedCount(4), 12) << slot;
        EXPECT_EQ(game.ModelTexture(0), -1) << slot;
        EXPECT_EQ(game.ModelTexture(16), -1) << slot;
        EXPECT_TRUE(game.Draws().empty()) << slot;
    }
    // Slot 16 is the batcher's last slot and has its own table entry.
    const GuestAddr last = game.NewSolid(3, 16);
    game.Run(last);
    EXPECT_EQ(game.RetainedCount(16), 12);
    EXPECT_EQ(game.ModelTexture(16), 7);
}

TEST(SolidFrame, ASeededBuildLeavesTheSequenceOnTheValueDrawnBeforeIt)
{
    SolidFixture game;
    crt::srand(1234);
    const int32_t before = crt::rand();
    // This repeats what a seeded build does to the sequence: it draws one value, builds under its
    // own seed, then seeds with the value it drew. The next number is therefore the first one
    // after srand(before).
    crt::srand(uint32_t(before));
    const int32_t expected = crt::rand();

    const GuestAddr seeded = game.NewSolid(0, 5);
    crt::srand(1234);
    game.Run(seeded);
    EXPECT_GT(game.RetainedCount(5), 0);
    EXPECT_EQ(crt::rand(), expected);

    crt::srand(1234);
    // Style 3 has no seed of its own, so the first number after srand(1234) must still be waiting
    // once the run is over.
    const int32_t untouched = crt::rand();
    crt::srand(1234);
    game.Run(game.solid); // style 3 draws nothing
    EXPECT_EQ(crt::rand(), untouched);
}

TEST(SolidPieces, SquareQuadAndBipyramidEmitTheirVerticesAndDraws)
{
    SolidFixture game;
    const GuestAddr identity = game.identity;
    // The builders take different arguments, so lambdas without captures wrap them in one function
    // pointer type. The draws column counts calls to rand, one per face: the square's 6 vertices
    // form 2 triangles, the quad is 1 face, and the bipyramid's 24 vertices form 8 triangles.
    struct Case {
        const char* name;
        void (*build)(GuestAddr);
        render::BatchKind kind;
        int32_t vertices, draws;
    };
    const Case cases[] = {
        {"square", [](GuestAddr) { solid::Element16_BuildFlatSquare(0x11223344u, 2.0f); },
         render::kTriangleList, 6, 2},
        {"quad",
         [](GuestAddr m) { solid::Element16_BuildTurnedQuad(0x11223344u, m, 5.0f, 2.0f, 1.0f); },
         render::kQuads, 4, 1},
        {"bipyramid",
         [](GuestAddr m) {
             solid::Element16_BuildBipyramid(m, 0x11223344u, 1, 3.0f, 1.0f, 2.0f, -2.0f);
         },
         render::kTriangleList, 24, 8},
    };
    for (const Case& c : cases) {
        crt::srand(99);
        Batch_Begin(c.kind, 7, 6);
        c.build(identity);
        Batch_End();
        EXPECT_EQ(game.RetainedCount(6), c.vertices) << c.name;
        // One draw per face, all from the sequence.
        crt::srand(99);
        // Skips as many numbers as the builder should use. A builder that drew one more or one
        // fewer would leave a different number next in the sequence than the one kept here.
        for (int i = 0; i < c.draws; ++i)
            crt::rand();
        const int32_t next = crt::rand();
        crt::srand(99);
        Batch_Begin(c.kind, 7, 6);
        c.build(identity);
        Batch_End();
        EXPECT_EQ(crt::rand(), next) << c.name;
    }
    // The bipyramid with the y/z swap stands on the y axis: apexes at y = 5 and 1.
    EXPECT_FLOAT_EQ(float(game.Staged(2).y), 5.0f);
    // The staged vertices are those of the latest batch, so these checks need the bipyramid to
    // stay the last case in the table and to run before the quad below is built.
    EXPECT_FLOAT_EQ(float(game.Staged(2).z), 0.0f);
    // Vertex 14 closes the fifth triangle, the first of the lower half. Its apex lies at 3 + (-2)
    // = 1, and the upper one at 3 + 2 = 5.
    EXPECT_FLOAT_EQ(float(game.Staged(14).y), 1.0f);
    EXPECT_FLOAT_EQ(float(game.Staged(0).u0), float(game.Staged(0).u1));
    // The quad carries its offset in attribute 0 and sits at y = b + d.
    Batch_Begin(render::kQuads, 7, 6);
    solid::Element16_BuildTurnedQuad(0x11223344u, identity, 5.0f, 2.0f, 1.0f);
    Batch_End();
    // The offset 5 plus the last argument 1 gives 6, while attribute 0 carries the offset 5 alone.
    EXPECT_FLOAT_EQ(float(game.Staged(0).y), 6.0f);
    EXPECT_FLOAT_EQ(float(game.Staged(0).attribute0[1]), 5.0f);
    // The first and last corners agree because the quad draws a single random value for its whole
    // face.
    EXPECT_EQ(float(game.Staged(0).attribute1[0]), float(game.Staged(3).attribute1[0]));
}

} // namespace
} // namespace playfield_test
