// The player's side of the world draw pass on the recording back end: the lane
// overlay, the beam, the streamer trails, the line list and the trail ends, for
// a player record on a real playfield grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "game/services/trail.h"
#include "game/world/world_draw_player.h"
#include "game/world/world_player.h"
#include "tests/game/world/draw_fixture.h"

namespace {

using namespace draw_test;
using namespace world_draw;

// A colour as the recorded vertices hold it: bytes R, G, B, A in memory.
uint32_t Stored(uint32_t rgba)
{
    return __builtin_bswap32(rgba);
}

struct PlayerDrawFixture : DrawFixture {
    PlayerAvatar& p;

    PlayerDrawFixture() : p(*memory.as<PlayerAvatar>(Element_At(player)->Private[0]))
    {
        WorldDraw_ClearStepCounts();
        state[gs::GamePhase] = 0;                  // playing: the charge is the player's own
        state[gs::WorldPalette][4] = 0x11223300u;  // world colour
        state[gs::WorldPalette][26] = 0x44556600u; // lane colour
        state[gs::WorldPalette][1] = 0x77000000u;  // colour of type 0
    }
    GuestAddr Avatar() const { return Element_At(player)->Private[0]; }
    // Makes trail i with `count` points along z from (x, 0, 0).
    void MakeTrail(int32_t i, int32_t count, float x)
    {
        const GuestAddr trail =
            Avatar() + uint32_t(offsetof(PlayerAvatar, trails)) + 52u * uint32_t(i);
        Trail_Create(trail, count, Floats({x, 0.0f, 0.0f}));
        ASSERT_NE(uint32_t(p.trails[i].points), 0u);
    }
    WorldVec TrailPoint(int32_t i, int32_t j)
    {
        return World_Load(memory.as<::TrailPoint>(p.trails[i].points)[j].position);
    }
    const gpu::RecordedDraw* DrawWith(gpu::Topology topology, size_t nth = 0)
    {
        for (const gpu::RecordedDraw& d : Draws())
            if (d.topology == topology && nth-- == 0)
                return &d;
        return nullptr;
    }
    std::set<uint32_t> Colours(const gpu::RecordedDraw& d, uint32_t offset, uint32_t first,
                               uint32_t count)
    {
        std::set<uint32_t> colours;
        for (uint32_t v = first; v < first + count; ++v)
            colours.insert(d.WordAt(v, offset));
        return colours;
    }
    void Run(int32_t flags)
    {
        backend->draws.clear();
        WorldDraw_ClearStepCounts();
        WorldDraw_Run(flags);
    }
};

constexpr uint32_t kBatchColour = 24; // colour offset of a batch vertex
constexpr uint32_t kPointColour = 12; // of a point vertex

TEST(WorldDrawPlayer, LaneLinesFillWithTheChargeAndShowTheirEndsOnlyInStartedLevels)
{
    struct Case {
        const char* name;
        float charge;
        int32_t level, surfaceMode;
        uint32_t segments;
    } cases[] = {
        // Per lane: boundary, two end caps, charge line; the closing boundary.
        {"charged", 2.0f, 0, 0, 16 * 4 + 1},
        {"surface mode 3 has no closing boundary", 2.0f, 0, 3, 16 * 4},
        {"no charge, no charge lines", 0.0f, 0, 0, 16 * 3 + 1},
        {"a level not yet started shows boundaries only", 2.0f, 1, 0, 16 + 1},
    };
    PlayerDrawFixture f;
    for (const Case& c : cases) {
        avatar::Charge(f.p) = c.charge;
        f.state[gs::LevelNumber] = c.level;
        f.state[gs::SurfaceMode] = c.surfaceMode;
        f.Run(kLines);
        EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::LaneLines), 1) << c.name;
        const gpu::RecordedDraw* lines = f.DrawWith(gpu::Topology::Quads);
        ASSERT_NE(lines, nullptr) << c.name;
        EXPECT_EQ(lines->vertexCount, 4 * c.segments) << c.name;
        // The first boundary runs from the near colour (lane colour, full fade)
        // to the far colour (world colour, a quarter of the fade).
        EXPECT_EQ(f.Colours(*lines, kBatchColour, 0, 4),
                  (std::set<uint32_t>{Stored(0x445566FFu), Stored(0x112233FFu)}))
            << c.name;
    }

    // Without the bit the width is set but nothing is drawn.
    f.Run(0);
    EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::LaneLines), 0);
    EXPECT_EQ(f.Draws().size(), 1u) << "only the point batch";
}

TEST(WorldDrawPlayer, StreamersLinkTheBodyPointToTheirPointsAsFarAsTheTrailsReach)
{
    struct Case {
        const char* name;
        int32_t pickupLevel;
        float progress;
        int32_t links;
    } cases[] = {
        {"two streamers", 2, 0.0f, 15 + 15},
        {"no pickup", 0, 0.0f, 0},
        // Only five streamer trails exist: a level beyond them draws five.
        {"pickup level beyond the trails", 9, 0.0f, 15 + 15 + 5 + 15 + 15},
        {"past the cut-off", 2, 1.5f, 0},
    };
    PlayerDrawFixture f;
    f.MakeTrail(4, 30, 1.0f);
    f.MakeTrail(5, 30, 2.0f);
    f.MakeTrail(6, 6, 3.0f); // a short trail draws the 5 links it has
    f.MakeTrail(7, 30, 4.0f);
    f.MakeTrail(8, 30, 5.0f);
    for (const Case& c : cases) {
        avatar::PickupLevel(f.p) = c.pickupLevel;
        avatar::Progress(f.p) = c.progress;
        f.state[gs::LevelNumber] = 1; // boundaries only: 17 segments before the links
        f.Run(kLines);
        EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::Trails), c.links) << c.name;
        const gpu::RecordedDraw* lines = f.DrawWith(gpu::Topology::Quads);
        ASSERT_NE(lines, nullptr);
        EXPECT_EQ(lines->vertexCount, 4u * uint32_t(17 + c.links)) << c.name;
        if (c.links > 0) {
            EXPECT_EQ(f.Colours(*lines, kBatchColour, 4 * 17, 4),
                      (std::set<uint32_t>{Stored(0x112233CFu)}));
        }
    }
}

TEST(WorldDrawPlayer,
     TheBeamCountsDownOncePerLinePassUnlessPausedAndDrawsThreeLinesAndFourteenSparks)
{
    PlayerDrawFixture f;
    f.state[gs::LevelNumber] = 1;
    avatar::BeamTimer(f.p) = 1;
    f.p.chargeBeamPoint = {0.0f, 0.0f, 1.0f};
    f.state[gs::WorldPaused] = 1;
    f.Run(kLines);
    EXPECT_EQ(int32_t(avatar::BeamTimer(f.p)), 1) << "a paused world holds the beam";
    EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::Beam), 1);
    const gpu::RecordedDraw* beam = f.DrawWith(gpu::Topology::Quads, 1);
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->vertexCount, 4u * (3 + 14));
    f.state[gs::WorldPaused] = 0;

    // Timer 1: drawn once more as lines; the dotted beam later in the same pass
    // sees 0 and is not drawn.
    f.Run(kLines | kGatherObjects);
    EXPECT_EQ(int32_t(avatar::BeamTimer(f.p)), 0);
    EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::Beam), 1);
    EXPECT_EQ(f.Points().vertexCount, 1u);
    f.Run(kLines);
    EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::Beam), 0);

    // The dotted beam only reads the timer: ten dots per line.
    avatar::BeamTimer(f.p) = 5;
    f.Run(kGatherObjects);
    EXPECT_EQ(int32_t(avatar::BeamTimer(f.p)), 5);
    EXPECT_EQ(f.Points().vertexCount, 3u * 10 + 1);
    // Past the outro mark the countdown runs but no line is drawn.
    avatar::Progress(f.p) = 1.0f;
    f.Run(kLines);
    EXPECT_EQ(int32_t(avatar::BeamTimer(f.p)), 4);
    EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::Beam), 0);
}

TEST(WorldDrawPlayer, TheLineListIsDrawnLastFirstAndNeverPastItsCapacity)
{
    struct Case {
        int32_t count;
        uint32_t drawn;
    } cases[] = {
        {3, 3}, {0, 0}, {-4, 0}, {world::kWorldLineCapacity + 50, world::kWorldLineCapacity}};
    PlayerDrawFixture f;
    f.state[gs::LevelNumber] = 1;
    for (int32_t i = 0; i < world::kWorldLineCapacity; ++i) {
        WorldLine& line = World_Globals().worldLines[i];
        line.start[0] = 0.25f;
        line.end[0] = 0.75f;
        line.end[1] = 0.5f;
        line.lineColourStart = 0x01000000u * uint32_t(i + 1) | 0xFFu;
        line.lineColourEnd = line.lineColourStart;
        line.dotColourStart = 0xFFu;
        line.dotColourEnd = 0xFFu;
    }
    for (const Case& c : cases) {
        World_Globals().worldLineCount = c.count;
        f.Run(kLines | kGatherObjects);
        // A count other than 0 opens and closes the batch, even when it draws nothing.
        EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::LineList), c.count != 0 ? 1 : 0) << c.count;
        EXPECT_EQ(f.Points().vertexCount, 10u * c.drawn + 1) << "ten dots per line";
        if (c.drawn == 0)
            continue;
        const gpu::RecordedDraw* list = f.DrawWith(gpu::Topology::Quads, 1);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->vertexCount, 4u * c.drawn) << c.count;
        EXPECT_EQ(list->WordAt(0, kBatchColour), Stored(0x01000000u * c.drawn | 0xFFu))
            << "the last record first";
    }
}

TEST(WorldDrawPlayer, LanePointsMarkTheFillTheLitLanesAndTheChargedCorners)
{
    PlayerDrawFixture f;
    avatar::Charge(f.p) = 2.0f; // half filled
    f.state[gs::LaneMarksA][3] = -1;
    f.state[gs::LaneMarksA][4] = int32_t(0xFFFFFFFEu); // not lit: only the exact word counts
    f.Run(kLaneRows | kLaneCorners);
    // Per lane the fill point and four corners; 15 rows of two on lane 3; the
    // closing fill point; the pass's closing point.
    EXPECT_EQ(f.Points().vertexCount, 16u * 5 + 30 + 1 + 1);
    // Lane 0: its fill point halfway along column 0.
    const WorldVec near = f.GridPoint(32, 0), far = f.GridPoint(95, 0);
    EXPECT_NEAR(f.PointAt(0).y, near.y + (far.y - near.y) * 0.5f, 1e-4f);
    EXPECT_EQ(f.Points().WordAt(0, kPointColour), 0xFFFFFFFFu);
    // Lane 3: fill, then its rows from row 32 in steps of 4, on columns 12 and 16.
    const uint32_t lane3 = 5 * 3 + 1;
    for (uint32_t j = 0; j < 15; ++j) {
        EXPECT_NEAR(f.PointAt(lane3 + 2 * j).y, f.GridPoint(32 + 4 * int32_t(j), 12).y, 1e-4f) << j;
        EXPECT_NEAR(f.PointAt(lane3 + 2 * j + 1).x, f.GridPoint(32 + 4 * int32_t(j), 16).x, 1e-4f)
            << j;
    }

    // Charge dots: amount 1 gives four dots per lane while the charge is whole.
    f.p.dotsAmount = 1.0f;
    f.Run(kLaneCorners);
    EXPECT_EQ(f.Points().vertexCount, 16u * (5 + 4) + 1 + 1);
    // No charge: only the fill points.
    avatar::Charge(f.p) = 0.0f;
    f.Run(kLaneRows | kLaneCorners);
    EXPECT_EQ(f.Points().vertexCount, 16u + 30 + 1 + 1);
}

TEST(WorldDrawPlayer, LaneWallsSparkAndStripsShareOneQuadBatch)
{
    PlayerDrawFixture f;
    f.state[gs::LaneMarksA][2] = -1;
    f.state[gs::LaneMarksB][5] = -1;
    avatar::BeamTimer(f.p) = 3;
    f.Run(kLaneWalls | kLaneStrips | kSparkQuad);
    EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::LaneQuads), 1);
    const gpu::RecordedDraw& quads = f.Draws().back();
    EXPECT_EQ(quads.topology, gpu::Topology::Quads);
    // Near wall, far wall, spark, 64 strip quads.
    ASSERT_EQ(quads.vertexCount, 4u * (2 + 1 + 64));
    // The near wall stands on row 32 between columns 8 and 12.
    const WorldVec a = f.GridPoint(32, 8);
    const SurfaceVertex& va = f.memory.as<SurfaceVertex>(f.Vertices())[32 * 65 + 8];
    EXPECT_NEAR(quads.FloatAt(0, 0), a.x + float(va.normal[0]) * 1.5f, 1e-4f);
    EXPECT_NEAR(quads.FloatAt(1, 4), a.y - float(va.normal[1]) * 1.5f, 1e-4f);
    EXPECT_EQ(quads.WordAt(0, kBatchColour), 0xFFFFFFFFu);
    EXPECT_EQ(quads.WordAt(8, kBatchColour), Stored(0x112233FFu)) << "the spark";
    EXPECT_EQ(quads.WordAt(12, kBatchColour), Stored(0xFF4400CFu)) << "the strips";
    EXPECT_NEAR(quads.FloatAt(12, 4), f.GridPoint(32, 20).y, 1e-4f);

    // Phase 3 keeps none of them.
    f.state[gs::GamePhase] = 3;
    f.Run(kLaneWalls | kLaneStrips | kSparkQuad);
    EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::LaneQuads), 0);
}

TEST(WorldDrawPlayer, TheOverlayAndTheChargeMarkerFollowTheirBitsAndTheCharge)
{
    struct Case {
        const char* name;
        float charge;
        int32_t levelTimer, inputHold;
        int32_t markers;
    } cases[] = {
        {"charged", 2.0f, 0, 0, 1},
        {"untimed level without input hold", 2.0f, -1, 0, 0},
        {"untimed level with input hold", 2.0f, -1, 1, 1},
        {"charge below the fade step", 0.04f, 0, 0, 0},
    };
    PlayerDrawFixture f;
    for (const Case& c : cases) {
        avatar::Charge(f.p) = c.charge;
        f.state[gs::LevelTimer] = c.levelTimer;
        f.state[gs::InputHold] = c.inputHold;
        f.Run(kOverlayQuad | kChargeQuad);
        EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::Overlay), 1) << c.name;
        EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::ChargeMarker), c.markers) << c.name;
        ASSERT_EQ(f.Draws().size(), size_t(2 + c.markers)) << c.name;
        EXPECT_EQ(f.Draws()[1].WordAt(0, kBatchColour), Stored(0xFFFFFFAFu));
        if (c.markers == 0)
            continue;
        // Its far edge takes the world colour with the second fade, its near
        // edge the lane colour with the first, both by the filled fraction 0.5.
        const gpu::RecordedDraw& marker = f.Draws()[2];
        EXPECT_EQ(marker.WordAt(0, kBatchColour), Stored(0x11223300u | 48u));
        EXPECT_EQ(marker.WordAt(2, kBatchColour), Stored(0x44556600u | 127u));
        const WorldVec q = World_SurfacePointOf({0.5f, 0.5f, 0.0f}, f.Vertices(), f.Record());
        EXPECT_NEAR(marker.FloatAt(0, 0), q.x + 24.0f, 1e-4f);
        EXPECT_NEAR(marker.FloatAt(0, 4), q.y - 1.0f - 6.0f, 1e-4f);
    }
}

TEST(WorldDrawPlayer, PhasesOneAndThreeShowTheChargeFullOrEmpty)
{
    PlayerDrawFixture f;
    f.memory.write<float>(img::ChargeMaximum.addr, 4.0f);
    f.state[gs::GamePhase] = 1;
    f.Run(0);
    EXPECT_EQ(float(avatar::Charge(f.p)), 4.0f);
    f.state[gs::GamePhase] = 3;
    f.state[gs::LevelNumber] = 1; // beyond the levels started
    f.Run(0);
    EXPECT_EQ(float(avatar::Charge(f.p)), 0.0f);
    f.state[gs::LevelNumber] = 0;
    f.Run(0);
    EXPECT_EQ(float(avatar::Charge(f.p)), 4.0f);
}

} // namespace

namespace {

// The player's pieces, drawn straight by their drawer: slots 2 and 7 hold a
// quad each, the player stands mid-field with its points either side.
struct PieceFixture : PlayerDrawFixture {
    PieceFixture()
    {
        for (int32_t s : {2, 7}) {
            Batch_Begin(render::kQuads, 7, s);
            for (float x : {0.0f, 1.0f, 1.0f, 0.0f})
                Batch_ColourVertex(0xFFFFFFFFu, x, x, 0.0f);
            Batch_End();
        }
        for (int k = 0; k < 2; ++k) {
            avatar::Point(p, k).x = 0.4f + 0.2f * float(k);
            avatar::Point(p, k).y = 0.2f;
        }
        avatar::Position(p) = {0.5f, 0.1f, 0.0f};
        avatar::BodyPoint(p) = {1.0f, 2.0f, 3.0f};
        avatar::TetherFlags(p) = 3;
        for (uint32_t i = 0; i < 16; ++i)
            state[gs::LaneMarksA][i] = -1;
        backend->draws.clear();
    }
    void Draw()
    {
        backend->draws.clear();
        WorldDraw_ClearStepCounts();
        WorldDraw_Player(Avatar(), Vertices(), Record(), Identity(), 2);
    }
    WorldVec Surface(const PlayerVec3& at)
    {
        return World_SurfacePointOf({at.x, at.y, 0.0f}, Vertices(), Record());
    }
    int32_t Count(vell::be<uint32_t> WorldHeader::*list)
    {
        int32_t n = 0;
        for (GuestAddr o = H().*list; o != 0u; o = World_Object(o)->next)
            ++n;
        return n;
    }
};

void ExpectAt(WorldVec got, WorldVec want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

TEST(WorldDrawPieces, ANewPlayerGetsItsTrailsThenAWarmUpThenOneStepAFrame)
{
    PieceFixture f;
    f.Draw();
    EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::Pieces), 3) << "two side pieces and the body";
    EXPECT_EQ(f.Draws().size(), 3u);
    const int32_t counts[9] = {6, 6, 4, 16, 30, 30, 30, 30, 30};
    for (int32_t i = 0; i < 9; ++i) {
        ASSERT_NE(uint32_t(f.p.trails[i].points), 0u) << i;
        EXPECT_EQ(int32_t(reinterpret_cast<const Trail&>(f.p.trails[i]).count), counts[i]) << i;
    }
    EXPECT_EQ(int32_t(World_Globals().playerTrailWarmup), 1);
    const WorldVec body{1.0f, 2.0f, 3.0f};
    ExpectAt(f.TrailPoint(0, 0), f.Surface(avatar::Point(f.p, 0)),
             "trail 0 hangs from side piece 0");
    ExpectAt(f.TrailPoint(1, 0), f.Surface(avatar::Point(f.p, 1)),
             "trail 1 hangs from side piece 1");
    ExpectAt(f.TrailPoint(2, 0), f.Surface(avatar::Position(f.p)),
             "trail 2 stands under the player");
    ExpectAt(f.TrailPoint(2, 3), body, "and reaches the body");
    ExpectAt(f.TrailPoint(0, 5), body, "both tethers end at the body");
    ExpectAt(f.TrailPoint(1, 5), body, "both tethers end at the body");
    for (int32_t i = 3; i < 9; ++i)
        ExpectAt(f.TrailPoint(i, 0), body, "trails 3..8 hang from the body");

    // The second frame warms the trails up with 400 steps: the far end moves.
    const WorldVec before = f.TrailPoint(4, 29);
    f.Draw();
    EXPECT_EQ(int32_t(World_Globals().playerTrailWarmup), 0);
    const WorldVec warmed = f.TrailPoint(4, 29);
    EXPECT_GT(std::fabs(warmed.x - before.x) + std::fabs(warmed.y - before.y) +
                  std::fabs(warmed.z - before.z),
              1e-3f);
    // From the third on only the pinned points move (the player element steps the trails).
    avatar::BodyPoint(f.p) = {4.0f, 5.0f, 6.0f};
    f.Draw();
    ExpectAt(f.TrailPoint(4, 29), warmed, "no step of its own");
    ExpectAt(f.TrailPoint(4, 0), {4.0f, 5.0f, 6.0f}, "pinned to the body");

    // One tether: trail 1's end follows trail 0's and its first point stays.
    avatar::TetherFlags(f.p) = 1;
    const WorldVec first1 = f.TrailPoint(1, 0);
    avatar::Point(f.p, 1).x = 0.9f;
    f.Draw();
    ExpectAt(f.TrailPoint(1, 5), f.TrailPoint(0, 5), "trail 1's end follows trail 0's");
    ExpectAt(f.TrailPoint(1, 0), first1, "an untethered piece lets its trail go");
}

TEST(WorldDrawPieces, OnlyMissingTrailsAreMadeAndMissingOnesAreNotPinned)
{
    PieceFixture f;
    const GuestAddr trails = f.Avatar() + uint32_t(offsetof(PlayerAvatar, trails));
    for (uint32_t i = 1; i < 9; ++i)
        Trail_Create(trails + 52u * i, 30, f.Floats({0.0f, 0.0f, 0.0f}));
    uint32_t kept[9];
    for (uint32_t i = 0; i < 9; ++i)
        kept[i] = f.p.trails[i].points;
    f.Draw();
    EXPECT_NE(uint32_t(f.p.trails[0].points), 0u);
    for (uint32_t i = 1; i < 9; ++i)
        EXPECT_EQ(uint32_t(f.p.trails[i].points), kept[i]) << "trail " << i << " is not made twice";
    // A trail that lost its buffer is skipped by the pinning, and a shorter
    // trail 2 than the leg needs keeps its own points.
    f.p.trails[3].points = 0u;
    reinterpret_cast<Trail&>(f.p.trails[2]).count = 2;
    f.Draw();
    f.Draw();
    EXPECT_EQ(uint32_t(f.p.trails[3].points), 0u);
}

TEST(WorldDrawPieces, ARisingBreakLevelBreaksTheNamedPieceOnceAndClearsTheLanes)
{
    struct Case {
        const char* name;
        float breakLevel;
        int32_t broken; // piece number, or -1
        int32_t drawn, particles, spawned;
        bool lanesCleared;
    } cases[] = {
        {"exactly zero", 0.0f, -1, 3, 0, 0, false},
        {"side piece 0", 0.5f, 1, 2, 150, 1, true},
        {"side piece 1", 1.5f, 3, 2, 150, 1, true},
        {"the body: a burst, no spawn", 2.0f, 4, 2, 200, 0, true},
        {"a number beyond the pieces", 1000.0f, -1, 3, 0, 0, true},
    };
    for (const Case& c : cases) {
        PieceFixture f;
        avatar::BreakLevel(f.p) = c.breakLevel;
        f.Draw();
        f.Draw(); // the burst is shown once
        EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::Pieces), c.drawn) << c.name;
        for (int32_t piece = 0; piece < 8; ++piece) {
            EXPECT_EQ(int32_t(avatar::PieceBroken(f.p)[piece]), piece == c.broken ? 1 : 0)
                << c.name << piece;
            EXPECT_EQ(int32_t(avatar::PieceExploded(f.p)[piece]), piece == c.broken ? 1 : 0)
                << c.name << piece;
        }
        EXPECT_EQ(f.Count(&WorldHeader::particlesActive), c.particles) << c.name;
        EXPECT_EQ(f.Count(&WorldHeader::projectilesActive), c.spawned) << c.name;
        EXPECT_EQ(int32_t(f.state[gs::LaneMarksA][7]), c.lanesCleared ? 0 : -1) << c.name;
    }
}

TEST(WorldDrawPieces, NoPlayerAPlayerPastTheOutroOrPhaseThreeDrawNothingAndMakeNoTrails)
{
    PieceFixture f;
    World_Globals().playerTrailWarmup = 2;
    WorldDraw_Player(0u, f.Vertices(), f.Record(), f.Identity(), 2);
    avatar::Progress(f.p) = 0.8f;
    f.Draw();
    avatar::Progress(f.p) = 0.0f;
    f.state[gs::GamePhase] = 3;
    f.Draw();
    EXPECT_TRUE(f.Draws().empty());
    EXPECT_EQ(uint32_t(f.p.trails[0].points), 0u);
    EXPECT_EQ(int32_t(World_Globals().playerTrailWarmup), 2);
    // The pass draws the pieces and the bead chains with the player's bit.
    f.state[gs::GamePhase] = 0;
    f.Run(kPlayer);
    EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::Pieces), 3);
}

} // namespace
