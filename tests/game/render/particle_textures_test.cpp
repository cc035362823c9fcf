// Particle-trace textures: placement, the simulation's deposits and the list
// of textures (sample constants: centring factor 0.5, diagonal factor 0.25).
#include <gtest/gtest.h>

#include <vector>

#include "game/core/game_state_fields.h"
#include "game/render/image_layout_render.h"
#include "game/render/particle_textures.h"
#include "platform/crt/crt.h"
#include "tests/support/render_fixture.h"

namespace vell::test {
namespace {

// A zero sine table makes every deposit gain * 1; a descriptor, the colour
// buffer and the particle buffer with guards behind them.
struct ParticleFixture : RenderFixture {
    ParticleFixture()
    {
        descriptor = memory.heap().alloc(sizeof(ParticleDescriptor));
        colour = memory.heap().alloc(kTexelBufferBytes);
        // The 64 extra bytes hold sixteen guard words, so a record written past the 256th shows up
        // as a changed guard.
        particles = memory.heap().alloc(kParticleBufferBytes + 64);
        for (uint32_t i = 0; i < 16; ++i)
            memory.write<uint32_t>(particles + kParticleBufferBytes + 4 * i, 0xDEADBEEF);
        // The tests compare whole texels with the sum of their deposits, so the colours have to
        // start from zero.
        for (uint32_t i = 0; i < kTexelBufferBytes / 4; ++i)
            memory.write<uint32_t>(colour + 4 * i, 0);
        D() = ParticleDescriptor{};
        D().count = 1;
        // Group -1 selects no colour table, which leaves the deposits white unless a test sets a
        // group.
        D().colourGroup = -1;
        D().gain = 8.0f;
        D().phaseStep = 1.0f;
    }
    ParticleDescriptor& D() { return *memory.as<ParticleDescriptor>(descriptor); }
    ParticleRecord& P(uint32_t l) { return *memory.as<ParticleRecord>(particles + 36 * l); }
    // Wraps both coordinates to the 64 x 64 texture, so a test can name a neighbour across an
    // edge: column -1 reads column 63, and column 64 reads column 0.
    uint32_t Texel(int32_t x, int32_t y) const
    {
        return memory.read<uint32_t>(colour + 4 * (uint32_t(x & 63) + 64 * uint32_t(y & 63)));
    }
    bool Draw() { return Tex_DrawParticleDescriptor(descriptor, colour, particles); }

    GuestAddr descriptor = 0, colour = 0, particles = 0;
};

TEST(ParticleTextures, DepositsUntilThePhasePassesItsLimit)
{
    struct Case {
        float step, limit;
        uint32_t deposits; // floor(limit / step) + 1
    };
    // A particle deposits, advances its phase and dies once the phase is greater than the limit;
    // reaching the limit exactly still earns a deposit. Step 0.25 with limit 1.0 deposits at 0,
    // 0.25, 0.5, 0.75 and 1.0, so 5 times; step 0.3 deposits at 0, 0.3, 0.6 and 0.9, so 4 times.
    const Case cases[] = {{0.25f, 1.0f, 5}, {0.3f, 1.0f, 4}, {1.0f, 0.0f, 1}, {0.5f, 2.9f, 6}};
    for (const Case& c : cases) {
        // Deposits add up in the colour buffer, so each case needs a fixture of its own.
        ParticleFixture game;
        game.D().xCentre = 10.0f;
        game.D().yCentre = 20.0f;
        game.D().phaseStep = c.step;
        game.D().phaseLimit = c.limit;
        ASSERT_TRUE(game.Draw());
        // gain 8: centre and sides get b = 4 (white 0x04030303), diagonals b = 2.
        const uint32_t k = c.deposits;
        // Builds the sum byte by byte. The largest k is 6, giving 24 and 18, so no byte carries
        // into the next or reaches the cap. For k = 5 a side texel is 0x140F0F0F.
        const uint32_t side = (4 * k) << 24 | (3 * k) << 16 | (3 * k) << 8 | 3 * k;
        const uint32_t corner = (2 * k) << 24 | k << 16 | k << 8 | k;
        SCOPED_TRACE(testing::Message() << "step " << c.step << " limit " << c.limit);
        EXPECT_EQ(game.Texel(10, 20), side);
        EXPECT_EQ(game.Texel(9, 20), side);
        EXPECT_EQ(game.Texel(11, 20), side);
        EXPECT_EQ(game.Texel(10, 19), side);
        EXPECT_EQ(game.Texel(10, 21), side);
        EXPECT_EQ(game.Texel(9, 19), corner);
        EXPECT_EQ(game.Texel(11, 21), corner);
        // A deposit covers 3 x 3 texels, so two columns from the centre nothing may change.
        EXPECT_EQ(game.Texel(12, 20), 0u);
        EXPECT_EQ(game.P(0).alive, 0u);
    }
}

TEST(ParticleTextures, PositionsTruncateAndWrap)
{
    struct Case {
        float x, y;
        int32_t column, row;
    };
    // Positions are cut towards zero before they wrap: -0.5 becomes column 0, where rounding down
    // would give 63, while -1.5 becomes -1 and wraps to 63. 64.7 becomes 64 and wraps to 0.
    const Case cases[] = {{-0.5f, 5.0f, 0, 5}, {-1.5f, 5.0f, 63, 5}, {64.7f, 63.9f, 0, 63}};
    for (const Case& c : cases) {
        ParticleFixture game;
        game.D().xCentre = c.x;
        game.D().yCentre = c.y;
        game.Draw();
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(game.Texel(c.column, c.row), 0x04030303u);
        // The neighbours wrap like the centre: for column 0 this one lies in column 63, and for
        // column 63 the next one lies in column 0.
        EXPECT_EQ(game.Texel(c.column - 1, c.row), 0x04030303u);
        EXPECT_EQ(game.Texel(c.column + 1, c.row), 0x04030303u);
        EXPECT_EQ(game.Texel(c.column - 1, c.row - 1), 0x02010101u);
        EXPECT_EQ(game.Texel(c.column + 2, c.row), 0u);
    }
}

TEST(ParticleTextures, BrightnessAndTint)
{
    struct Case {
        float gain, diagonal;
        int32_t group;
        uint32_t centre, corner;
    };
    // The centre brightness is gain * 0.5 and the corner brightness gain * diagonal, each cut to a
    // whole number and used as the top byte. Each colour byte is brightness * tint / 256, cut
    // again. For gain 200 and tint 0x06FB08 the centre is 100: 100 * 6 / 256 gives 2, 100 * 251 /
    // 256 gives 0x62 and 100 * 8 / 256 gives 3. In the first row the corner comes from the gain
    // itself, 1.5 * 0.9 = 1.35, and not from the centre's already cut 0.
    const Case cases[] = {
        {1.5f, 0.9f, -1, 0, 0x01000000},            // b1 = 0, b2 = 1
        {200.0f, 0.25f, 0, 0x64026203, 0x32013101}, // table A colour 0: 0x06FB08
        {200.0f, 0.25f, 1, 0x64320063, 0x32190031}, // table B colour 0: 0x8000FF
        {200.0f, 0.25f, 2, 0x64636363, 0x32313131}, // table C colour 0: white
        {200.0f, 0.25f, 7, 0x64636363, 0x32313131}, // no such group: white
    };
    for (const Case& c : cases) {
        ParticleFixture game;
        // The diagonal factor is read from the image and not from the descriptor, so it has to be
        // replaced there before the draw.
        game.memory.write<float>(img::ParticleDiagonal.addr, c.diagonal);
        game.D().gain = c.gain;
        game.D().colourGroup = c.group;
        game.D().xCentre = 30.0f;
        game.D().yCentre = 30.0f;
        game.D().phaseLimit = -1.0f; // one step
        game.Draw();
        EXPECT_EQ(game.Texel(30, 30), c.centre) << c.gain << " group " << c.group;
        EXPECT_EQ(game.Texel(31, 31), c.corner) << c.gain << " group " << c.group;
    }
}

TEST(ParticleTextures, PlacementByIndexAndMirrors)
{
    struct Case {
        uint32_t flags;
        float x[4];
    };
    // x centre 32, spread 16: C - S * H, then steps of S / 4.
    const Case cases[] = {{0x0F, {24, 28, 32, 36}}, {0x1F, {24, 36, 32, 28}}};
    // Flag 0x10 reflects the odd particles about the centre: 28 becomes 64 - 28 = 36 and 36
    // becomes 28, while the even ones keep 24 and 32.
    for (const Case& c : cases) {
        ParticleFixture game;
        game.D().count = 4;
        game.D().flags = c.flags;
        game.D().xCentre = 32.0f;
        game.D().xSpread = 16.0f;
        game.D().yCentre = 8.0f;
        // The phase is tested after the deposit, so even a limit below the starting phase gives
        // one step.
        game.D().phaseLimit = -1.0f;
        game.Draw();
        for (uint32_t l = 0; l < 4; ++l) {
            // The velocities have centre and spread zero, so after the step the record still holds
            // the position it was placed at.
            EXPECT_EQ(float(game.P(l).x), c.x[l]) << "flags " << c.flags << " particle " << l;
            EXPECT_EQ(float(game.P(l).y), 8.0f);
        }
    }
}

TEST(ParticleTextures, VelocitiesAndTheirNegation)
{
    ParticleFixture game;
    game.D().count = 4;
    // The two high flags negate the velocities of the odd particles. The random y velocity stays
    // predictable because its spread is zero.
    game.D().flags = 0x04 | 0x40 | 0x80; // x velocity by index; y velocity random
    game.D().xVelocityCentre = 1.0f;
    game.D().xVelocitySpread = 2.0f; // 1 + 2l/4 - 1: 0, 0.5, 1, 1.5
    game.D().yVelocityCentre = 3.0f; // spread 0: always 3
    game.D().phaseLimit = -1.0f;
    game.Draw();
    const float vx[] = {0.0f, -0.5f, 1.0f, -1.5f};
    const float vy[] = {3.0f, -3.0f, 3.0f, -3.0f};
    for (uint32_t l = 0; l < 4; ++l) {
        EXPECT_EQ(float(game.P(l).xVelocity), vx[l]) << l;
        EXPECT_EQ(float(game.P(l).yVelocity), vy[l]) << l;
        // The x centre and spread are zero, so the position after one step is the velocity itself,
        // sign included.
        EXPECT_EQ(float(game.P(l).x), vx[l]) << l; // moved once
    }
}

TEST(ParticleTextures, RandomDrawsOnlyForRandomValues)
{
    struct Case {
        uint32_t flags;
        int32_t count;
        int draws;
    };
    // Four values are placed per particle, and each of the four low flags that is set takes one of
    // them from the index instead of the generator. 0x05 leaves two random values, so 3 particles
    // draw 6 times. The high flags change signs only and save no draws: 2 * 4 = 8. A zero or
    // negative count draws nothing.
    const Case cases[] = {
        {0x00, 3, 12}, {0x05, 3, 6},  {0x0F, 3, 0},        {0xF0, 2, 8},
        {0x00, 0, 0},  {0x00, -4, 0}, {0x00, 300, 256 * 4}}; // the buffer holds 256 particles
    for (const Case& c : cases) {
        ParticleFixture game;
        game.D().count = c.count;
        game.D().flags = c.flags;
        game.D().xSpread = 4.0f;
        game.D().phaseLimit = -1.0f;
        // The number of draws is found through the generator's state: the value following the draw
        // must equal the one that follows c.draws calls from the same seed.
        crt::srand(77);
        game.Draw();
        const int32_t after = crt::rand();
        crt::srand(77);
        for (int i = 0; i < c.draws; ++i)
            crt::rand();
        EXPECT_EQ(after, crt::rand()) << "flags " << c.flags << " count " << c.count;
        // With a count of 300, storing a 257th record would overwrite these words.
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(game.memory.read<uint32_t>(game.particles + kParticleBufferBytes + 4 * i),
                      0xDEADBEEFu);
    }
}

TEST(ParticleTextures, APhaseThatNeverPassesItsLimitStops)
{
    ParticleFixture game;
    // With a zero step the phase stays at 0 and never passes 1, so the simulation has to end by a
    // bound of its own. The draw still succeeds and leaves the particle alive.
    game.D().phaseStep = 0.0f;
    game.D().phaseLimit = 1.0f;
    EXPECT_TRUE(game.Draw());
    // The colour bytes gain 3 per step, so a full 255 takes at least 85 steps, after which they
    // must stay there and not wrap.
    EXPECT_EQ(game.Texel(0, 0), 0xFFFFFFFFu); // capped at 255 per byte
    EXPECT_EQ(game.P(0).alive, 1u);
}

TEST(ParticleTextures, TheListDecidesTheTextures)
{
    struct Case {
        std::vector<int32_t> counts; // descriptors per entry, ended by the list's end mark
        int32_t usedRecords;         // records of the sequence already taken
        uint32_t textures;
    };
    // Each entry makes one texture, however many descriptors it counts. A negative count ends the
    // list just as zero does, so the 1 behind -3 is not reached. From 30 used records, two
    // textures take records 30 to 37, four each, and the two left over are too few for a third.
    const Case cases[] = {{{0}, 0, 0},
                          {{-3, 1}, 0, 0},
                          {{1, 2, 1}, 0, 3},
                          {{1, 1, 1}, 30, 2}}; // records 38 and 39 are left
    for (const Case& c : cases) {
        ParticleFixture game;
        // One white particle per descriptor, one step each.
        game.D().phaseLimit = -1.0f;
        GuestAddr list = img::ParticleTextureList;
        for (size_t e = 0; e < c.counts.size(); ++e) {
            // An entry is 8 bytes: the descriptor count, then the address of the descriptors.
            game.memory.write<int32_t>(list + 8 * uint32_t(e), c.counts[e]);
            game.memory.write<uint32_t>(list + 8 * uint32_t(e) + 4, game.descriptor);
        }
        game.memory.write<int32_t>(list + 8 * uint32_t(c.counts.size()), 0);
        render::StaticRecordSequence records;
        for (int32_t r = 0; r < c.usedRecords; ++r)
            records.Next();
        crt::srand(5);
        render::BuildParticleTextures(game.colour, records);
        EXPECT_EQ(game.CallCount("Gfx_CreateTexture"), c.textures);
        // As many unlocks as creations: no texture may stay locked after it is filled.
        EXPECT_EQ(game.CallCount("Gfx_UnlockTextureRect"), c.textures);
        if (c.textures == 0) {
            // The seed was set just before the build, so an untouched generator shows that no
            // particle was placed.
            const int32_t after = crt::rand();
            crt::srand(5);
            EXPECT_EQ(after, crt::rand()); // no draws
        }
    }
}

} // namespace
} // namespace vell::test
