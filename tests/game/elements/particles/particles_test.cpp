// The particle sprite field (type 1): set-up with its pre-run, spawn waves, the
// band, the paused world, the fade, and the two drawing styles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/display/layer_records.h"
#include "game/render/batch_records.h"
#include "tests/game/elements/playfield_fixture.h"

namespace playfield_test {
namespace {

// Sample constants: span scale 2, fade span 4, unit to byte 255 / -255,
// sprite scale 1, half 0.5.
struct ParticleFixture : ElementsFixture {
    GuestAddr field = 0;

    // The sine table is filled before the element is made. NewElement zeroes the element and asks
    // for its set-up, so parameters not assigned here are 0, and a test can still change them
    // before the first Run acts on them.
    ParticleFixture()
    {
        FillSineTable();
        field = NewElement(1);
        Element& e = At(field);
        e.IntValue[0] = 16;  // records in use
        e.IntValue[1] = 4;   // per wave
        e.IntValue[2] = 2;   // countdown reload
        e.IntValue[3] = 40;  // box width
        e.IntValue[4] = 20;  // box height
        e.IntValue[8] = 256; // alpha = fade
        e.IntValue[12] = 0x80;
        e.FloatValue[2] = -100.0f; // band -100..100
        e.FloatValue[3] = e.FloatValue[4] = e.FloatValue[5] = 2.0f;
        e.FloatValue[10] = 5.0f; // z speed
    }
    // Usable only between the first Run and Destroy, because Private[0] is 0 outside that span.
    // The address is looked up on each call and not cached.
    ParticleRecord* Records() { return memory.as<ParticleRecord>(At(field).Private[0]); }
    int32_t Countdown() { return memory.read<int32_t>(At(field).Private[1]); }
    // Scans the whole table, not just the int 0 records in use, so a particle spawned past the
    // configured count would show in the total. A negative state marks a free record.
    int32_t Live()
    {
        int32_t n = 0;
        for (int32_t i = 0; i < kParticleRecords; ++i)
            n += Records()[i].state >= 0;
        return n;
    }
};

TEST(ParticleField, SetUpPreRunsTheFieldInWavesAndDrawsEveryLiveParticleInOneBatch)
{
    ParticleFixture game;
    game.Run(game.field);
    Element& e = game.At(game.field);
    EXPECT_EQ(int32_t(e.SetupState), 0);
    EXPECT_EQ(int32_t(game.state[gs::ParticleCount]), 16);
    EXPECT_EQ(float(game.state[gs::ParticleDepthBound]), -100.0f);
    EXPECT_EQ(float(game.state[gs::ParticleDepthBoundNeg]), 100.0f);
    const int32_t live = game.Live();
    // A wave adds at most 4 particles, so more than 4 live ones means that at least two waves have
    // spawned.
    EXPECT_GT(live, 4);
    EXPECT_LE(live, 16);
    for (int32_t i = 16; i < kParticleRecords; ++i)
        ASSERT_LT(int32_t(game.Records()[i].state), 0) << "only the first int 0 records are used";
    // Every live particle is inside the band, flying toward -z, coloured by the ramp and blue 0x80.
    for (int32_t i = 0; i < 16; ++i) {
        const ParticleRecord& p = game.Records()[i];
        if (p.state < 0)
            continue;
        // The limit is 100 plus two steps of 5, or 110, which leaves room for a particle that has
        // passed the edge but is not yet freed.
        EXPECT_LE(std::fabs(float(p.position[2])), 100.0f + 5.0f * 2.0f) << i;
        EXPECT_LT(float(p.velocity[2]), 0.0f) << i;
        EXPECT_EQ((uint32_t(p.colour) >> 8) & 0xFFu, 0x80u) << i;
    }
    // The frame drew a quad per live particle (freed ones of this frame included).
    ASSERT_EQ(game.Draws().size(), 1u);
    EXPECT_GE(game.Draws()[0].vertexCount, uint32_t(4 * live));
}

TEST(ParticleField, CountsAndBandEdges)
{
    struct Case {
        const char* name;
        int32_t count, perWave, reload;
        float bound;
        int32_t minLive, maxLive;
    };
    // A reload of -5 leaves no wait between waves, so spawning one at a time still fills all 16
    // records. Asking for 5000 records must raise no error. Equal minimum and maximum values pin
    // the count exactly.
    const Case cases[] = {
        {"no records", 0, 4, 2, -100.0f, 0, 0},
        {"no spawns", 16, 0, 2, -100.0f, 0, 0},
        {"every step may spawn", 16, 1, -5, -100.0f, 16, 16},
        {"a positive bound frees at once", 16, 4, 0, 100.0f, 0, 0},
        {"more records than the table", 5000, 64, 0, -100.0f, 1, kParticleRecords},
    };
    for (const Case& c : cases) {
        // A fresh fixture is needed per case, because the set-up and its pre-run happen in the
        // first Run and must see the case's own parameters.
        ParticleFixture game;
        Element& e = game.At(game.field);
        e.IntValue[0] = c.count;
        e.IntValue[1] = c.perWave;
        e.IntValue[2] = c.reload;
        e.FloatValue[2] = c.bound;
        game.Run(game.field);
        EXPECT_GE(game.Live(), c.minLive) << c.name;
        EXPECT_LE(game.Live(), c.maxLive) << c.name;
        EXPECT_EQ(int32_t(game.state[gs::ErrorCode]), 0) << c.name;
    }
}

TEST(ParticleField, APausedWorldFreezesMotionAndSpawnsButKeepsDrawing)
{
    ParticleFixture game;
    game.Run(game.field);
    const int32_t countdown = game.Countdown();
    int32_t live = -1;
    for (int32_t i = 0; i < 16 && live < 0; ++i)
        if (game.Records()[i].state >= 0)
            live = i;
    ASSERT_GE(live, 0);
    const float z = game.Records()[live].position[2];
    const float roll = game.Records()[live].roll;
    game.state[gs::WorldPaused] = 1;
    // Drops the first frame's batch, so the single draw counted below belongs to the paused frame.
    game.backend->draws.clear();
    game.Run(game.field);
    EXPECT_EQ(float(game.Records()[live].position[2]), z);
    EXPECT_EQ(float(game.Records()[live].roll), roll);
    EXPECT_EQ(game.Countdown(), countdown) << "the countdown does not run";
    EXPECT_EQ(game.Draws().size(), 1u);
}

TEST(ParticleField, FadeRampsOverTheSpanAtTheNearEnd)
{
    ParticleFixture game;
    game.Run(game.field);
    ParticleRecord& p = game.Records()[0];
    // A particle at z = 95 flying -5 per step: span -20, 5 units into the ramp after its step.
    p.state = 0;
    p.position[2] = 95.0f;
    p.velocity[0] = p.velocity[1] = 0.0f;
    p.velocity[2] = -5.0f;
    game.At(game.field).IntValue[1] = 0;
    game.Run(game.field);
    EXPECT_FLOAT_EQ(float(p.position[2]), 90.0f);
    // The near edge is at 100 and the particle ends its step at 90, so it is 10 units in. The span
    // is 4 x -5 = -20, giving a ratio of -0.5, and -0.5 x -255 = 127.5.
    EXPECT_FLOAT_EQ(float(p.fade), (10.0f / -20.0f) * -255.0f);
    // Converting to an integer drops the fraction, so the low byte of the colour holds 127.
    EXPECT_EQ(uint32_t(p.colour) & 0xFFu, uint32_t(int32_t(127.5f)));
}

TEST(ParticleField, AnErrorStopsTheFrameAndDestroyFreesBothBlocks)
{
    ParticleFixture game;
    // The error stands before the element's first frame. Once it is cleared, the same element must
    // still get its blocks, so a frame stopped by an error may not leave the field stuck without
    // them.
    game.state[gs::ErrorCode] = 9;
    game.Run(game.field);
    EXPECT_TRUE(game.Draws().empty());
    game.state[gs::ErrorCode] = 0;
    game.Run(game.field);
    EXPECT_NE(uint32_t(game.At(game.field).Private[0]), 0u);
    game.Destroy(game.field);
    EXPECT_EQ(uint32_t(game.At(game.field).Private[0]), 0u);
    EXPECT_EQ(uint32_t(game.At(game.field).Private[1]), 0u);
    EXPECT_EQ(int32_t(game.state[gs::ErrorCode]), 0);
}

TEST(ParticleDrawing, FlatSpritesAreTurnedQuadsWithFullTexels)
{
    ParticleFixture game;
    game.Run(game.field);
    game.backend->draws.clear();
    const float position[3] = {1.0f, 2.0f, 3.0f};
    Batch_Begin(render::kQuads, 1, 4);
    // The half extents are 2 and 1, so the unturned first corner is (1 - 2, 2 - 1) = (-1, 1). A
    // call stages four vertices, which puts the second quad's first corner at index 4.
    Element01_EmitSpriteQuad(4.0f, 2.0f, 0.0f, 0x102030FFu, position);
    Element01_EmitSpriteQuad(4.0f, 2.0f, float(M_PI / 2), 0x102030FFu, position);
    EXPECT_FLOAT_EQ(float(game.Staged(0).x), -1.0f);
    EXPECT_FLOAT_EQ(float(game.Staged(0).y), 1.0f);
    EXPECT_FLOAT_EQ(float(game.Staged(2).u0), 1.0f);
    EXPECT_FLOAT_EQ(float(game.Staged(2).v1), 1.0f);
    // Adding the centre gives (1 + 1, 2 - 2) = (2, 0). A tolerance is used because a quarter turn
    // is not exact in float.
    EXPECT_NEAR(float(game.Staged(4).x), 2.0f, 1e-5f) << "turned a quarter: (-2,-1) goes to (1,-2)";
    EXPECT_NEAR(float(game.Staged(4).y), 0.0f, 1e-5f);
    Batch_End();
}

TEST(ParticleDrawing, SolidStyleDrawsADoubleConeWhenNoLayerHoldsGeometry)
{
    ParticleFixture game;
    Element& e = game.At(game.field);
    e.IntValue[14] = 1;
    e.IntValue[13] = 2; // mirrored
    game.Run(game.field);
    const int32_t live = game.Live();
    ASSERT_GT(live, 0);
    ASSERT_GE(game.Draws().size(), size_t(2 * live));
    EXPECT_EQ(game.Draws()[0].vertexCount, 32u * 8u);
    // Untwisted: heights 0, W, W and 2W, mirrored in the second pass.
    EXPECT_FLOAT_EQ(game.Draws()[0].FloatAt(0, 8), 0.0f);
    // Byte offset 8 is the third float of a vertex, its z. With W at 2, vertex 5 is at 2 in the
    // first draw and at -2 in the mirrored one.
    EXPECT_FLOAT_EQ(game.Draws()[0].FloatAt(5, 8), 2.0f);
    EXPECT_FLOAT_EQ(game.Draws()[1].FloatAt(5, 8), -2.0f);
}

TEST(ParticleDrawing, SolidStyleDrawsTheLayersShapesPushedOutByTheDetailUnturned)
{
    ParticleFixture game;
    // One quad whose first corner is (2, 0, 0), in the shape of main-set slot 3.
    const float corners[4][3] = {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 1}};
    auto zeroed = [&](uint32_t bytes) {
        const GuestAddr a = game.memory.heap().alloc(bytes);
        std::memset(game.memory.translate(a), 0, bytes);
        return a;
    };
    const GuestAddr shapeAddr = zeroed(sizeof(LayerShape));
    LayerShape& shape = *game.memory.as<LayerShape>(shapeAddr);
    shape.Vertices = zeroed(4 * sizeof(ShapeVertex));
    shape.CornerIndices = zeroed(16);
    shape.TexCoords = zeroed(32);
    shape.FaceKinds = zeroed(4);
    shape.CornerCount = 4;
    shape.FaceCount = 1;
    for (uint32_t i = 0; i < 4; ++i) {
        ShapeVertex& v = game.memory.as<ShapeVertex>(shape.Vertices)[i];
        for (int c = 0; c < 3; ++c)
            v.Position[c] = corners[i][c];
        v.Colour[0] = v.Colour[1] = v.Colour[3] = 1.0f;
        game.memory.write<uint32_t>(shape.CornerIndices + 4 * i, i);
    }
    const GuestAddr layerAddr = zeroed(sizeof(Layer));
    game.memory.as<Layer>(layerAddr)->Shape = shapeAddr;
    game.state[gs::MainLayerSlots][3] = layerAddr;

    Element& e = game.At(game.field);
    e.IntValue[14] = 1;
    e.IntValue[15] = 10; // twist 10 x 0.1: each face moves by its first corner
    game.Run(game.field);
    const int32_t live = game.Live();
    ASSERT_GT(live, 0);
    // These point into the recorded draws, so no frame may run between collecting and reading
    // them.
    std::vector<const gpu::RecordedDraw*> quads;
    for (const auto& d : game.Draws())
        if (d.vertexCount == 4u)
            quads.push_back(&d);
    ASSERT_EQ(quads.size(), size_t(live)) << "one copy of the shape a particle, no cone";
    // Corner 1 at (3, 0, 0) moves by (2, 0, 0) to (5, 0, 0), and corner 3 at (2, 1, 1) moves to
    // (4, 1, 1).
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(quads[0]->FloatAt(j, 4 * c), corners[j][c] + corners[0][c])
                << j << "," << c;
}

} // namespace
} // namespace playfield_test
