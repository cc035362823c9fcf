/*
 * Checks how World_EmitParticles fills the active list for general bursts, single sparks, surface
 * bursts and the spelled signal, and what World_DrawParticle then does to a particle. A burst
 * takes records from particlesFree and puts them on particlesActive, so a test emits first and
 * then reads the active list, newest first. ParticleFixture emits without a surface;
 * SurfaceParticleFixture adds a grid whose vertices and record place the burst on the playfield.
 * The random numbers come from one shared sequence, which tests reseed when they compare draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/core/front_end_context.h"
#include "game/core/player_avatar.h"
#include "game/world/image_layout_world.h"
#include "game/world/particles.h"
#include "game/world/world_lists.h"
#include "platform/crt/crt.h"
#include "tests/game/world/grid_fixture.h"

namespace {

using vell::GuestAddr;

struct ParticleFixture : world_test::WorldFixture {
    ParticleFixture()
    {
        FrontEnd_Context()->speedOption = 1.0f;
        FrontEnd_Context()->speedRatio = 1.0f;
        // The pool size bounds a burst: with 400 records, an amount of 500 makes 400 particles.
        header = SmallWorld(400);
        state[gs::FrameCounter] = 1;
    }
    std::vector<WorldObject*> Active() { return List(Header(header).particlesActive); }
    // The emit call takes the address of the position, so the three floats are placed in guest
    // memory first.
    GuestAddr Position(float x, float y, float z) { return Floats({x, y, z}); }
    GuestAddr header = 0;
};

TEST(ParticleBursts, CountsLivesAndDampingOfTheGeneralBursts)
{
    struct Case {
        int32_t kind;
        int32_t amount;
        size_t count;
        int32_t minSteps, maxSteps;
        bool flagged;
    };
    // The sign of the amount picks the damping and not the count: -50 makes 50 particles as 50
    // does, but they are damped from DampingDF instead of DampingDN. Kind 10 takes 8 to 15
    // sub-steps where kinds 0 and 2 take 4 to 7.
    const Case cases[] = {
        {0, 50, 50, 4, 7, false},   {0, -50, 50, 4, 7, true}, {0, 0, 0, 0, 0, false},
        {10, 20, 20, 8, 15, false}, {2, 30, 30, 4, 7, false}, {0, 500, 400, 4, 7, false},
    };
    for (const Case& c : cases) {
        ParticleFixture f;
        World_EmitParticles(f.Position(0.1f, 0.2f, 0.3f), f.header, 0, 0, c.kind, 0, c.amount);
        auto active = f.Active();
        ASSERT_EQ(active.size(), c.count) << c.kind << " " << c.amount;
        for (WorldObject* p : active) {
            EXPECT_GE(p->subSteps, c.minSteps);
            EXPECT_LE(p->subSteps, c.maxSteps);
            EXPECT_EQ(p->trailPoints, p->subSteps);
            EXPECT_GE(p->life, 32);
            EXPECT_LE(p->life, 47);
            EXPECT_EQ(float(p->position[0]), 0.1f);
            // Entry 15 of the trail already holds the start position, although the particle has
            // not moved yet.
            EXPECT_EQ(float(p->trail[15][2]), 0.3f);
            EXPECT_EQ(p->trailIndex, 0);
            // The phase step spreads one full unit over the life: a life of 32 gives 1 / 32 =
            // 0.03125.
            EXPECT_FLOAT_EQ(float(p->colourPhaseStep), 1.0f / float(int32_t(p->life)));
            double base = c.flagged ? img::DampingDF() : img::DampingDN();
            // The damping may differ from its base by up to 2048 units scaled by KD and DG; the
            // 1e-6 covers rounding.
            EXPECT_NEAR(float(p->damping), base, 2048.0 * img::BurstKD() * img::DampingDG() + 1e-6);
            if (c.kind == 10) {
                EXPECT_LT(float(p->velocity[2]), 0.0f);
            }
        }
    }
}

TEST(ParticleBursts, SingleSparksAndTheirColours)
{
    struct Case {
        int32_t amount;
        int32_t life;
        float headToRed;
    };
    // Amounts below 10 live 2 frames with colour pair 1; 10..50 their amount.
    const Case cases[] = {{6, 2, 0.0f}, {10, 10, 1.0f}, {51, 51, -1.0f}};
    for (const Case& c : cases) {
        ParticleFixture f;
        World_EmitParticles(f.Position(0.0f, 0.0f, 0.0f), f.header, 0, 0, 4, 0, c.amount);
        auto active = f.Active();
        ASSERT_EQ(active.size(), 1u);
        EXPECT_EQ(active[0]->life, c.life) << c.amount;
        EXPECT_EQ(active[0]->subSteps, 1);
        // A headToRed of -1 is a marker and not a colour: the expected red is then
        // BurstColourC[2].
        float red = c.headToRed < 0 ? img::BurstColourC[2] : c.headToRed;
        EXPECT_EQ(float(active[0]->headColourTo[0]), red) << c.amount;
    }
}

TEST(ParticleBursts, EmptyPoolDrawsNoRandomNumber)
{
    ParticleFixture f;
    WorldHeader& h = f.Header(f.header);
    // With no free record a burst must end before its first draw. A draw at this point would shift
    // the sequence for whoever asks for the next number.
    h.particlesFree = 0u;
    crt::srand(1234);
    World_EmitParticles(f.Position(0, 0, 0), f.header, 0, 0, 0, 0, 30);
    World_EmitParticles(f.Position(0, 0, 0), f.header, 0, 0, 4, 0, 30);
    // Taken after both bursts, so that a single draw by either of them would make this a later
    // number than the first one of the seed.
    int32_t next = crt::rand();
    crt::srand(1234);
    EXPECT_EQ(next, crt::rand());
    // Kinds beyond 14 are ignored.
    ParticleFixture g;
    // The valid kinds run from 0 to 14, so 15 and -1 are the nearest values outside the range.
    World_EmitParticles(g.Position(0, 0, 0), g.header, 0, 0, 15, 0, 30);
    World_EmitParticles(g.Position(0, 0, 0), g.header, 0, 0, -1, 0, 30);
    EXPECT_TRUE(g.Active().empty());
}

TEST(ParticleBursts, KindTwoIsKindZeroOutsideWordFrames)
{
    // The same draws give the same particles.
    ParticleFixture a;
    // Seeded after the fixture is built, so the burst starts at the first number of the sequence
    // whatever the setup did.
    crt::srand(99);
    World_EmitParticles(a.Position(0, 0, 0), a.header, 0, 0, 0, 0, 5);
    ParticleFixture b;
    crt::srand(99);
    World_EmitParticles(b.Position(0, 0, 0), b.header, 0, 0, 2, 0, 5);
    auto pa = a.Active();
    auto pb = b.Active();
    ASSERT_EQ(pa.size(), pb.size());
    // Both lists have the same order, so index i names the same particle of the burst in each.
    for (size_t i = 0; i < pa.size(); ++i) {
        EXPECT_EQ(float(pa[i]->velocity[0]), float(pb[i]->velocity[0]));
        EXPECT_EQ(pa[i]->life, pb[i]->life);
    }
}

// Particles that start on the playfield: kind 12 flies along the surface's
// direction at its place (mode 2), kind 8 spells the signal message from the
// far edge above the player, a letter every fourth frame.
struct SurfaceParticleFixture : world_test::GridFixture {
    SurfaceParticleFixture()
    {
        FrontEnd_Context()->speedOption = 1.0f;
        FrontEnd_Context()->speedRatio = 1.0f;
        header = SmallWorld(64);
        // The state holds the same vertices and record that the tests pass to the emit call, so
        // both routes lead to one surface.
        state[gs::SurfaceVerticesPtr] = vertices;
        state[gs::SurfaceRecordPtr] = record;
    }
    std::vector<WorldObject*> Active() { return List(Header(header).particlesActive); }
    GuestAddr header = 0;
};

TEST(ParticleBursts, KindTwelveFliesAlongTheSurfaceFromItsPlace)
{
    world_test::WorldFixture image;
    // The grid maps (x, y) to (64 x, 32 + 62 y): one step of the burst's
    // direction (in y) is that many rows.
    const float step = float(img::BurstDirectionStep()) * world_test::GridFixture::kRowScale;
    const float speed = float(img::ThrowSpeedDD());
    // Tolerance for the spread of the throw: 8192 units scaled by KE and KSN, plus a little for
    // rounding.
    const float spread = 8192.0f * img::ThrowSpreadKE() * img::SparkSpeedKSN() + 1e-6f;
    struct Case {
        int32_t mode;
        float x, y; // where it starts
        float vy;   // its speed along the surface
    };
    // Mode 2 maps the start (0.25, 0.5) through the grid: 64 * 0.25 = 16 and 32 + 62 * 0.5 = 63.
    // Mode 0 keeps the position as given and has no speed along the surface, so its vy is 0 within
    // the spread.
    const Case cases[] = {{2, 16.0f, 63.0f, step * speed}, {0, 0.25f, 0.5f, 0.0f}};
    for (const Case& c : cases) {
        SurfaceParticleFixture f;
        World_EmitParticles(f.Floats({0.25f, 0.5f, 0.0f}), f.header, f.vertices, f.record, 12,
                            c.mode, 20);
        auto active = f.Active();
        ASSERT_EQ(active.size(), 1u) << "mode " << c.mode;
        const WorldObject& p = *active[0];
        EXPECT_FLOAT_EQ(float(p.position[0]), c.x) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(float(p.position[1]), c.y) << "mode " << c.mode;
        EXPECT_EQ(p.life, 20);
        EXPECT_EQ(p.subSteps, 1);
        EXPECT_NEAR(float(p.velocity[0]), 0.0f, spread);
        EXPECT_NEAR(float(p.velocity[1]), c.vy, spread) << "mode " << c.mode;
        // White, turning red.
        EXPECT_EQ(float(p.headColourFrom[1]), 1.0f);
        EXPECT_EQ(float(p.headColourTo[1]), 0.0f);
    }
}

TEST(ParticleBursts, KindEightSpellsTheSignalFromTheFarEdgeAboveThePlayer)
{
    SurfaceParticleFixture f;
    const GuestAddr avatar = f.memory.heap().alloc(sizeof(PlayerAvatar), 16);
    *f.memory.as<PlayerAvatar>(avatar) = PlayerAvatar{};
    // Half the surface width puts the player's column at 64 * 0.5 = 32, the x expected of the
    // letters below.
    f.memory.as<PlayerAvatar>(avatar)->displayed.x = 0.5f;
    const std::string message = img::ParticleMessage();
    ASSERT_GE(message.size(), 5u);
    // Sets the frame, emits and returns how many particles are active so far. The position address
    // is 0 because kind 8 starts from the player's column. Nothing here gives particles back to
    // the pool of 64, so the count adds up over the calls and the letters other than spaces must
    // fit in that pool.
    auto emit = [&](int32_t frame) {
        f.state[gs::FrameCounter] = frame;
        World_EmitParticles(0, f.header, f.vertices, f.record, 8, 0, 1);
        return f.Active().size();
    };
    EXPECT_EQ(emit(4), 0u) << "no player, no signal";
    f.state[gs::PlayerAvatarPtr] = avatar;
    // The call without a player ran on a letter frame too, so the index is set here to begin the
    // message at its first letter.
    World_Globals().particleMessageIndex = 0;
    size_t count = 0;
    // Four frames belong to a letter: frame 4 is letter 0 and frame 8 is letter 1. The loop ends
    // just before the letter frame that follows the last one.
    for (int32_t frame = 4; frame < 4 + 4 * int32_t(message.size()); ++frame) {
        const size_t now = emit(frame);
        const int32_t letter = (frame - 4) / 4;
        if (frame % 4 != 0) {
            EXPECT_EQ(now, count) << "only every fourth frame";
            continue;
        }
        const char c = message[size_t(letter)];
        EXPECT_EQ(now, count + (c == ' ' ? 0u : 1u)) << "letter " << letter;
        // A space uses up its letter frame without making a particle, so there is nothing new to
        // inspect.
        if (now == count)
            continue;
        count = now;
        // The letter just emitted is at the head of the list.
        const WorldObject& p = *f.Active()[0];
        EXPECT_EQ(p.trailPoints, c == '.' ? 2 : 8) << "letter " << letter;
        // At the far edge (row 94) above the player's column, flying on
        // from the 0.9 line toward it.
        EXPECT_FLOAT_EQ(float(p.position[0]), 32.0f);
        EXPECT_FLOAT_EQ(float(p.position[1]), 94.0f);
        // With the reference line at 0.9 the distance is 94 - (32 + 55.8) = 6.2 rows, and the
        // speed is that distance times SignalSpeed.
        EXPECT_NEAR(float(p.velocity[1]),
                    (94.0f - (32.0f + float(img::SignalReferenceY()) * 62.0f)) *
                        float(img::SignalSpeed()),
                    1e-4);
        EXPECT_EQ(float(p.velocity[0]), 0.0f);
    }
    // After the last letter the index rests at the message length. It goes back on the next letter
    // frame, which takes the first letter and so leaves 1.
    EXPECT_EQ(World_Globals().particleMessageIndex, int32_t(message.size()));
    emit(4 + 4 * int32_t(message.size()));
    EXPECT_EQ(World_Globals().particleMessageIndex, 1) << "past its end the message starts again";
}
} // namespace

namespace {

TEST(ParticleDrawing, ColourPhaseAdvancesUnlessPaused)
{
    struct Case {
        int32_t paused;
        int32_t trailPoints;
        float phaseAfter;
    };
    // Eighths are exact in binary, so 0.125 + 0.125 = 0.25 can be compared without a tolerance.
    // The first case shows that the phase advances even with no trail points.
    const Case cases[] = {{0, 0, 0.25f}, {0, 3, 0.25f}, {1, 3, 0.125f}};
    for (const Case& c : cases) {
        ParticleFixture f;
        f.state[gs::WorldPaused] = c.paused;
        World_EmitParticles(f.Position(0, 0, 0), f.header, 0, 0, 4, 0, 20);
        WorldObject& p = *f.Active()[0];
        // These values replace what the burst chose, so that the result depends on the case alone.
        p.trailPoints = c.trailPoints;
        p.colourPhase = 0.125f;
        p.colourPhaseStep = 0.125f;
        World_DrawParticle(f.Header(f.header).particlesActive);
        EXPECT_EQ(float(p.colourPhase), c.phaseAfter) << c.paused << " " << c.trailPoints;
    }
}

// The points a particle hands the batch count for the kind of the burst that
// took it last, also once its record serves a burst of another kind.
TEST(ParticleDrawing, PointsDrawnCountForTheKindOfTheBurstThatTookTheParticle)
{
    ParticleFixture f;
    auto drawn = [] {
        std::vector<uint64_t> points;
        for (int32_t kind = 0; kind < 15; ++kind)
            points.push_back(World_ParticlePointsDrawnOfKind(kind));
        return points;
    };
    // The counters are not reset here and may hold points from earlier drawing, so the test
    // compares with this snapshot instead of with zero.
    const std::vector<uint64_t> before = drawn();
    World_EmitParticles(f.Position(0, 0, 0), f.header, 0, 0, 4, 0, 20);
    const GuestAddr spark = f.Header(f.header).particlesActive;
    World_DrawParticle(spark);
    std::vector<uint64_t> after = drawn();
    EXPECT_EQ(after[4], before[4] + 1) << "a kind-4 spark is one point";
    // With the entry of the kind that drew put back, comparing the whole vectors shows that the
    // other fourteen stood still.
    after[4] = before[4];
    EXPECT_EQ(after, before) << "no other kind drew";

    // Moving the record to the free list by hand makes it the next one that a burst takes. The
    // kind it carried from the first burst must then give way to 12, or the second point would be
    // counted for kind 4.
    World_ListMove(spark, World_HeadAddress(f.header, &WorldHeader::particlesActive),
                   World_HeadAddress(f.header, &WorldHeader::particlesFree));
    World_EmitParticles(f.Position(0, 0, 0), f.header, 0, 0, 12, 0, 20);
    ASSERT_EQ(f.Header(f.header).particlesActive, spark) << "the record freed is taken again";
    World_DrawParticle(spark);
    EXPECT_EQ(World_ParticlePointsDrawnOfKind(4), before[4] + 1);
    EXPECT_EQ(World_ParticlePointsDrawnOfKind(12), before[12] + 1);
    // Kinds outside 0 to 14 have no counter and read as zero.
    EXPECT_EQ(World_ParticlePointsDrawnOfKind(-1), 0u);
    EXPECT_EQ(World_ParticlePointsDrawnOfKind(15), 0u);
}

} // namespace
