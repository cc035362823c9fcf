// The world draw pass on the recording back end: what each flag bit draws for
// small worlds on a real playfield grid.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/render/batch.h"
#include "game/world/image_layout_world.h"
#include "tests/game/world/draw_fixture.h"

namespace {

using namespace draw_test;
using vell::GuestAddr;
namespace gpu = vell::gpu;

TEST(WorldDraw, TheWorldRegistersThePassAndAnEmptyWordDrawsOnlyTheClosingPoint)
{
    // The word 0 sets no flag bit, so the single draw checked below owes nothing to a flag: the
    // pass adds its closing point by itself. This is why the vertex counts in the later tests are
    // one higher than the number of models or cells.
    DrawFixture f;
    EXPECT_EQ(ElementType_WorldDraw(), &WorldDraw_Run);
    WorldDraw_Run(0);
    ASSERT_EQ(f.Draws().size(), 1u);
    EXPECT_EQ(f.Points().topology, gpu::Topology::Points);
    EXPECT_EQ(f.Points().vertexCount, 1u);

    // Not ready: nothing at all.
    f.state[gs::RegisteredType14Element] = 0u;
    // The recording back end keeps draws from earlier runs, so the draw of the first run must be
    // dropped before an empty record can prove anything.
    f.backend->draws.clear();
    // The word -1 has all bits set, so the empty record comes from the missing element and not
    // from a flag that was left out.
    WorldDraw_Run(-1);
    EXPECT_TRUE(f.Draws().empty());
}

TEST(WorldDraw, ModelsAreGatheredBySlotAndTheirPointsDrawnOnlyWithTheGatherBit)
{
    // Five objects cover the paths of the gather: an accepted shot, a shot with a variant out of
    // range, dying targets of type 1 and type 2, and a live target that must wait for its own bit.
    DrawFixture f;
    WorldObject& shot = f.Take(&WorldHeader::shotsFree, &WorldHeader::shotsActive);
    // The higher bit of 0x103 does not matter to the choice of slot: this shot shares slot 3 with
    // the dying target whose variant is plain 3, which gives the count of 2 below.
    shot.variant = 0x103; // slot 3
    shot.position[0] = 0.25f;
    shot.colourA = 0x11223344u;
    shot.drawnPoint[0] = 1.0f;
    shot.drawnPoint[1] = 2.0f;
    shot.drawnPoint[2] = 3.0f;
    WorldObject& refused = f.Take(&WorldHeader::shotsFree, &WorldHeader::shotsActive);
    refused.variant = 16; // beyond the slot table
    WorldObject& straight = f.Take(&WorldHeader::targetsFree, &WorldHeader::targetsDying);
    straight.type = 1;
    straight.variant = 3;
    straight.position[0] = 5.0f;
    straight.onSurface = 1;
    WorldObject& snapping = f.Take(&WorldHeader::targetsFree, &WorldHeader::targetsDying);
    snapping.type = 2;
    snapping.variant = 4;
    snapping.position[0] = 7.0f;
    snapping.contactPosition[0] = 0.5f;
    WorldObject& live = f.Take(&WorldHeader::targetsFree, &WorldHeader::targetsActive);
    live.variant = 4;
    live.onSurface = 0;

    // This bit takes shots and dying targets. Slot 3 gets `shot` and `straight`, slot 4 gets
    // `snapping`, and `refused` and `live` are left out, so three models and the closing point
    // make four vertices.
    WorldDraw_Run(world_draw::kGatherObjects);
    EXPECT_EQ(WorldDraw_ModelCount(3), 2);
    EXPECT_EQ(WorldDraw_ModelCount(4), 1) << "live targets only with their own bit";
    // Gathering writes to the objects too. A shot gets its surface flag set and its position
    // copied to the contact position, here 0.25.
    EXPECT_EQ(int32_t(shot.onSurface), 1);
    EXPECT_EQ(float(shot.contactPosition[0]), 0.25f);
    // For dying targets the type decides. Type 1 loses its surface flag and stays at 5.0, while
    // type 2 is put at its contact position, so its 7.0 becomes 0.5.
    EXPECT_EQ(int32_t(straight.onSurface), 0);
    EXPECT_EQ(float(straight.position[0]), 5.0f);
    EXPECT_EQ(float(snapping.position[0]), 0.5f);
    EXPECT_EQ(int32_t(refused.onSurface), 0);
    // One point per gathered model, then the closing point.
    ASSERT_EQ(f.Points().vertexCount, 4u);

    // The counts start afresh with each run: slot 3 falls from 2 to 0 and slot 4 now holds `live`
    // alone. Its model adds no vertex, because the points go with the other gather bit.
    WorldDraw_Run(world_draw::kGatherTargets);
    EXPECT_EQ(WorldDraw_ModelCount(3), 0);
    EXPECT_EQ(WorldDraw_ModelCount(4), 1);
    EXPECT_EQ(int32_t(live.onSurface), 0) << "live targets keep their flag";
    EXPECT_EQ(f.Points().vertexCount, 1u);
}

TEST(WorldDraw, ASlotHoldsTwoHundredModelsAndRefusesTheRest)
{
    DrawFixture f;
    // Slot 0 holds no retained model: the models are gathered and draw nothing.
    for (int i = 0; i < 201; ++i)
        f.Take(&WorldHeader::shotsFree, &WorldHeader::shotsActive).variant = 0;
    WorldDraw_Run(world_draw::kGatherObjects);
    EXPECT_EQ(WorldDraw_ModelCount(0), 200);
    // The 200 accepted models and the closing point make 201. That this equals the number of shots
    // taken is chance: the last shot adds neither a model nor a point.
    EXPECT_EQ(f.Points().vertexCount, 201u);
}

TEST(WorldDraw, TargetSquareSizeFollowsTheAge)
{
    struct Case {
        int32_t type, life, trailPoints;
        float lifeFrames, size;
    } cases[] = {
        {1, 1, 3, 0.0f, 58.0f},
        {1, 32, 3, 0.0f, 306.0f},
        {1, 9, 40, 0.0f, 50.0f},
        {2, 2, 0, 10.0f, 58.0f},
        {2, 2, 1, 10.9f, 66.0f},
        {2, 0, 0, 1e20f, -2147483648.0f + 50.0f},
        {1, -1, 31, 0.0f, -2147483648.0f + 50.0f},
    };
    for (const Case& c : cases) {
        WorldObject o{};
        o.type = c.type;
        o.life = c.life;
        o.trailPoints = c.trailPoints;
        o.lifeFrames = c.lifeFrames;
        // Exact comparison works even in the extreme rows: floats near -2147483648 lie more than
        // 100 apart, so adding 50 rounds back to the same value on both sides.
        EXPECT_EQ(WorldDraw_TargetSize(o), c.size)
            << c.type << " " << c.life << " " << c.trailPoints;
    }
}

TEST(WorldDraw, ProjectilesAndEverySpentShotAreQuadsOfTheirOwnTransform)
{
    DrawFixture f;
    WorldObject& p = f.Take(&WorldHeader::projectilesFree, &WorldHeader::projectilesActive);
    // Type 4 keeps the projectile out of the models although its variant 0 names a valid slot. It
    // is drawn as a quad instead.
    p.type = 4;
    p.variant = 0;
    p.onSurface = 1;
    p.colourA = 0xFF0000FFu;
    p.colourB = 0xFF0000FFu;
    // The two shots differ in x alone, so a difference in their vertex constants can only come
    // from their positions.
    for (float x : {0.25f, 0.75f}) {
        WorldObject& s = f.Take(&WorldHeader::shotsFree, &WorldHeader::shotsSpent);
        s.type = 1;
        s.life = 1;
        s.trailPoints = 3;
        s.variant = 10;
        s.position[0] = x;
        s.position[1] = 0.5f;
    }
    WorldDraw_Run(world_draw::kGatherObjects | world_draw::kSpentShots);
    EXPECT_EQ(WorldDraw_ModelCount(0), 0) << "a type-4 projectile is no model";
    // The projectile, two spent shots, the points.
    ASSERT_EQ(f.Draws().size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.Draws()[size_t(i)].vertexCount, 4u) << i;
        EXPECT_EQ(f.Draws()[size_t(i)].topology, gpu::Topology::Quads) << i;
    }
    // Each spent shot is drawn with its own matrix: the vertex constants of the
    // two draws differ.
    int differing = 0;
    // Draw 0 is the projectile, so draws 1 and 2 are the spent shots. The number of differing
    // registers is left open, since one is enough to show separate transforms.
    for (uint32_t r = 0; r < 32; ++r)
        differing += vell::test::Reg(f.Draws()[1].vertexConstants, r) !=
                     vell::test::Reg(f.Draws()[2].vertexConstants, r);
    EXPECT_GT(differing, 0);
}

TEST(WorldDraw, MarkersAgeAndLeaveAndArePaintedOnTheGrid)
{
    DrawFixture f;
    // A 5 x 5 picture, one pixel set per row at its column j = row.
    const GuestAddr picture = f.memory.heap().alloc(27);
    uint8_t* bytes = f.memory.as<uint8_t>(picture);
    std::memset(bytes, 0, 27);
    // Two size bytes come first and the pixels follow row by row, which makes 2 + 25 = 27 bytes.
    // Pixels left at 0 give no point.
    bytes[0] = 5;
    bytes[1] = 5;
    for (int i = 0; i < 5; ++i)
        bytes[2 + i * 5 + i] = 3;
    f.state[gs::WorldPalette][3] = 0x10203000u;
    // The table entry is a guest pointer and so is stored big-endian. Index 2 matches the `type`
    // given to the markers below.
    vell::StoreBE<uint32_t>(f.memory.translate(img::MarkerPictures.at(2)), picture);

    // At (63, 64) the rows run from y - 2 up to y + 2 while the columns run down from x + 1, so
    // the picture appears mirrored. At x = 1 that would give columns 2 to -2. The expected 5 to 1
    // show that the picture is shifted inwards whole, not cut.
    struct Case {
        float x, y;
        std::vector<std::pair<int, int>> cells; // (row, column) in drawing order
    } cases[] = {
        {63.0f, 64.0f, {{62, 64}, {63, 63}, {64, 62}, {65, 61}, {66, 60}}},
        {1.0f, 64.0f, {{62, 5}, {63, 4}, {64, 3}, {65, 2}, {66, 1}}},
        {10.0f, 3.0f, {{5, 8}}},
    };
    for (const Case& c : cases) {
        WorldObject& m = f.Take(&WorldHeader::markersFree, &WorldHeader::markersActive);
        m.type = 2;
        m.position[0] = c.x;
        m.position[1] = c.y;
        m.colourPhase = 2.0f; // on the grid: no pull yet
        f.backend->draws.clear();
        WorldDraw_Run(world_draw::kMarkers);
        ASSERT_EQ(f.Points().vertexCount, c.cells.size() + 1) << c.x;
        for (size_t i = 0; i < c.cells.size(); ++i) {
            const WorldVec want = f.GridPoint(c.cells[i].first, c.cells[i].second);
            const WorldVec got = f.PointAt(uint32_t(i));
            EXPECT_NEAR(got.x, want.x, 1e-4f) << c.x << " " << i;
            EXPECT_NEAR(got.y, want.y, 1e-4f) << c.x << " " << i;
            EXPECT_NEAR(got.z, want.z, 1e-4f) << c.x << " " << i;
        }
        // The marker is still active after its draw. Left there, its points would be counted with
        // those of the next case.
        World_ListMove(f.H().markersActive,
                       World_HeadAddress(f.header, &WorldHeader::markersActive),
                       World_HeadAddress(f.header, &WorldHeader::markersFree));
    }

    // Ageing: a paused world holds the age, phase 3 neither draws nor ages, and a
    // marker below the fade step goes back to the free list.
    WorldObject& m = f.Take(&WorldHeader::markersFree, &WorldHeader::markersActive);
    m.type = 2;
    m.colourPhase = 1.0f;
    f.state[gs::WorldPaused] = 1;
    WorldDraw_Run(world_draw::kMarkers);
    EXPECT_EQ(float(m.colourPhase), 1.0f);
    f.state[gs::WorldPaused] = 0;
    // The pause is lifted before the phase is set, so each of the two conditions is seen to stop
    // the ageing by itself.
    f.state[gs::GamePhase] = 3;
    WorldDraw_Run(world_draw::kMarkers);
    EXPECT_EQ(float(m.colourPhase), 1.0f);
    f.state[gs::GamePhase] = 0;
    WorldDraw_Run(world_draw::kMarkers);
    // Three runs have passed since the phase was set to 1.0, but only the last one aged it, by one
    // step of 0.02.
    EXPECT_FLOAT_EQ(float(m.colourPhase), 0.98f);
    // One step leaves about 0.01, less than another step, so the marker is released in this run.
    // It was the only active one, which is why the list head becomes 0.
    m.colourPhase = 0.03f;
    WorldDraw_Run(world_draw::kMarkers);
    EXPECT_EQ(f.H().markersActive, 0u);
    // Types beyond the picture table draw nothing.
    WorldObject& odd = f.Take(&WorldHeader::markersFree, &WorldHeader::markersActive);
    odd.type = 25;
    odd.colourPhase = 1.0f;
    WorldDraw_Run(world_draw::kMarkers);
    EXPECT_EQ(f.Points().vertexCount, 1u);
}

TEST(WorldDraw, DashedLinesCrawlWithTheFrameCounterAndLinesTakeTheirEnds)
{
    DrawFixture f;
    // Only the low three bits of the counter count, so frames 0 and 8 give the same picture, as do
    // 3 and 11. Frame 11 gives 3 * 0.125 = 0.375, which puts point 9 at (9.375, 18.75), still
    // short of the end at (10, 20).
    for (int32_t frame : {0, 3, 8, 11}) {
        f.state[gs::FrameCounter] = frame;
        const GuestAddr segment = f.Floats({0.0f, 0.0f, 0.0f, 10.0f, 20.0f, 0.0f});
        // The line only adds vertices to the batch that is open, so the caller must begin one
        // first and end it before the draw can be read back.
        Batch_Begin(render::kPoints, 1, 1);
        WorldDraw_DashedLine(segment, 10, 0x000000FFu, 0xFFFFFFFFu);
        Batch_End();
        const float offset = 0.125f * float(frame & 7);
        ASSERT_EQ(f.Points().vertexCount, 10u);
        for (uint32_t i = 0; i < 10; ++i) {
            EXPECT_NEAR(f.PointAt(i).x, (float(i) + offset) * 1.0f, 1e-4f) << frame;
            EXPECT_NEAR(f.PointAt(i).y, (float(i) + offset) * 2.0f, 1e-4f) << frame;
        }
    }
    Batch_Begin(render::kProjectedSegments, 1, 2);
    WorldDraw_Line(f.Floats({1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}), 0xFF0000FFu, 0x00FF00FFu);
    Batch_End();
    EXPECT_FALSE(f.Draws().empty());
}

} // namespace
