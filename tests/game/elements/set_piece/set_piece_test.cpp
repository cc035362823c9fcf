#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/core/front_end_context.h"
#include "game/core/game_mem.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/elements/set_piece/set_piece.h"
#include "tests/support/render_fixture.h"

namespace {

using namespace set_piece;
using vell::GuestAddr;
namespace k = img::set_piece_layout;

struct SetPieceFixture : vell::test::RenderFixture {
    // retain = false keeps only the back end's counters, for long stretches of play.
    explicit SetPieceFixture(bool retain = true) : RenderFixture(retain)
    {
        ElementType_ClearAll();
        SetPiece_RegisterElementTypes();
        State() = SetPieceState{};
        FrontEnd_Context()->worldReadyOverride = 0;
        FrontEnd_Context()->interludesCompleted = 0;
        FrontEnd_Context()->activeUser = 0;
        main = NewElement(24);
        Main().FloatValue[12] = 0.5f;
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        view = Matrix(identity);
    }
    ~SetPieceFixture() { ElementType_ClearAll(); }
    GuestAddr NewElement(int32_t type)
    {
        GuestAddr e = memory.heap().alloc(kElementSize, 16);
        std::memset(memory.translate(e), 0, kElementSize);
        memory.as<Element>(e)->Type = type;
        memory.as<Element>(e)->SetupState = 1;
        return e;
    }
    Element& Main() { return *memory.as<Element>(main); }
    // One call of type 24 (with the element) or 34 (without).
    void Call(int32_t type)
    {
        ElementType_Handlers(type).run(ElementCall{type == 24 ? main : 0u, 0, view, 0});
    }
    // A frame of the scene: the type-24 element, then four type-34 elements.
    void Frame(int frames = 1)
    {
        for (int i = 0; i < frames; ++i) {
            Call(24);
            for (int j = 0; j < 4; ++j)
                Call(34);
        }
    }
    int32_t Status() { return FrontEnd_Context()->worldReadyOverride; }
    GuestAddr main = 0, view = 0;
};

TEST(SetPiece, SetUpBuildsTheTrackAndTheFirstCallDrawsThePointField)
{
    SetPieceFixture f;
    f.Call(24);
    EXPECT_EQ(int32_t(f.Main().SetupState), 0);
    EXPECT_NE(uint32_t(f.Main().Private[1]), 0u);
    EXPECT_NE(uint32_t(f.Main().Private[2]), 0u);
    EXPECT_EQ(f.Status(), 1);
    EXPECT_EQ(int32_t(State().pass), 1);
    EXPECT_EQ(int32_t(State().hotLanes), 4);
    EXPECT_EQ(int32_t(State().level), 1);
    EXPECT_EQ(float(State().depth), k::StartingDepth());
    EXPECT_EQ(uint32_t(State().trackBlock), uint32_t(f.Main().Private[1]));
    ASSERT_EQ(f.Draws().size(), 1u); // the point field
    EXPECT_EQ(f.Draws()[0].vertexCount, 832u);
    // Re-centred: the middle of the control points' box is the origin.
    const TrackPoint* track = Track();
    float minX = 1e9f, maxX = -1e9f;
    for (int i = 0; i < kControlPoints; ++i)
        minX = std::min(minX, float(track[16 * i].x)),
        maxX = std::max(maxX, float(track[16 * i].x));
    EXPECT_NEAR(minX + maxX, 0.0f, 1e-3f);
    // Interpolated points lie between their control points.
    EXPECT_FLOAT_EQ(float(track[8].x), 0.5f * (float(track[0].x) + float(track[16].x)));
}

TEST(SetPiece, MirroredAndOutOfRangeShapes)
{
    SetPieceFixture f;
    auto build = [&](int32_t shape, int32_t flags) {
        f.Main().IntValue[0] = shape;
        f.Main().IntValue[8] = flags;
        f.Main().SetupState = 1;
        f.Call(24);
        return std::vector<TrackPoint>(Track(), Track() + kTrackPoints);
    };
    const std::vector<TrackPoint> plain = build(0, 0);
    const std::vector<TrackPoint> mirrored = build(0, 0x40);
    const std::vector<TrackPoint> outside = build(1000, 0); // past the table: the first shape
    for (size_t i : {16u, 200u, 512u}) {
        EXPECT_NEAR(float(mirrored[i].x), -float(plain[i].x), 1e-3f) << i;
        EXPECT_NEAR(float(mirrored[i].y), float(plain[i].y), 1e-3f) << i;
        EXPECT_EQ(float(outside[i].x), float(plain[i].x)) << i;
    }
}

TEST(SetPiece, PassesCycleOverTheTypeTwentyFourAndThirtyFourCalls)
{
    SetPieceFixture f;
    f.Call(24);
    for (int32_t expected : {2, 3, 4, 0}) {
        f.Call(34);
        EXPECT_EQ(int32_t(State().pass), expected);
    }
    // A type-34 call while the pass is 0 draws the creature and leaves the pass at 0.
    f.Call(34);
    EXPECT_EQ(int32_t(State().pass), 0);
    f.Call(24);
    EXPECT_EQ(int32_t(State().pass), 1);
    // Pass 1 created the creature's four trails.
    for (const Trail& trail : Creature()->trails)
        EXPECT_NE(uint32_t(trail.points), 0u);
}

TEST(SetPiece, TypeThirtyFourWithoutASetUpAndAfterTheDestroyDoesNothing)
{
    SetPieceFixture f;
    f.Call(34); // no set-up yet: no blocks
    EXPECT_TRUE(f.Draws().empty());
    f.Frame(2);
    ElementType_Handlers(24).destroy(f.main);
    EXPECT_EQ(uint32_t(f.Main().Private[1]), 0u);
    EXPECT_EQ(uint32_t(f.Main().Private[2]), 0u);
    EXPECT_EQ(uint32_t(State().creatureBlock), 0u);
    EXPECT_EQ(int32_t(State().pass), -1);
    EXPECT_EQ(f.Status(), 0);
    const size_t draws = f.Draws().size();
    f.Call(34); // the model pass finds no creature
    EXPECT_EQ(f.Draws().size(), draws);
    ElementType_Handlers(24).destroy(f.main);
    ElementType_Handlers(34).destroy(f.main);
    EXPECT_EQ(int32_t(f.state[gs::ErrorCode]), 0);
}

TEST(SetPiece, ARepeatedSetUpFreesTheOldBlocksAndTrails)
{
    SetPieceFixture f;
    f.Frame(2);
    const GuestAddr trail = Creature()->trails[3].points;
    ASSERT_NE(trail, 0u);
    f.Main().SetupState = 2;
    f.Call(24);
    EXPECT_EQ(uint32_t(Creature()->trails[3].points), 0u);
    EXPECT_EQ(int32_t(f.state[gs::ErrorCode]), 0);
    // The old tail buffer was returned: freeing it again is a free of nothing.
    GameMem_Free(trail);
    EXPECT_EQ(int32_t(f.state[gs::ErrorCode]), 32);
}

TEST(SetPiece, SteeringMovesTheCreatureAlongTheClosedRim)
{
    SetPieceFixture f;
    f.Frame();
    ClawRecord& c0 = State().claws[0];
    ClawRecord& c1 = State().claws[1];
    c0.control = 1020.7f;
    c1.control = 10.2f;
    f.Call(24);
    f.Call(34); // pass 1
    EXPECT_EQ(int32_t(c0.trackIndex), 1010);
    EXPECT_EQ(int32_t(c1.trackIndex), 6);

    const GuestAddr claw = VELL_GLOBAL_ADDR(StateBlock, claws);
    c0.control = 100.0f;
    c0.velocity = 0.0f;
    Element24_Step(claw, 5.0f); // far past the velocity maximum
    EXPECT_FLOAT_EQ(float(c0.control), 100.0f + k::VelocityMax() * k::TrackLength());
    Element24_Step(claw, 0.01f); // inside the dead zone: the velocity decays
    EXPECT_FLOAT_EQ(float(c0.velocity), k::VelocityMax() * k::Damping());
    c0.control = 5.0f;
    Element24_Step(claw, -5.0f); // wraps below the rest value
    EXPECT_FLOAT_EQ(float(c0.control),
                    5.0f + k::VelocityMin() * k::TrackLength() + k::TrackLength());

    // A position equal to the track length places the core at point 0.
    c0.control = k::TrackLength();
    c0.velocity = 0.0f;
    f.state[gs::WorldPaused] = 1;
    State().pass = 1;
    f.Call(34);
    EXPECT_FLOAT_EQ(float(Creature()->core[0]),
                    float(Track()[0].x) + float(Track()[0].nx) * k::FallAcceleration());
}

// Places the item that stands at the catching position of lane 0, live, with
// the given stored heat, and the claw tips at (x, y).
void ArmCatch(int32_t storedHeat, float x, float y)
{
    SetPieceState& s = State();
    LaneItem& item = s.laneItems[(48 + int32_t(s.laneRotation)) & 127];
    item.live = 1;
    item.framesLeft = 50;
    item.heat = storedHeat;
    const LaneVertex& v = s.laneVertices[48];
    (void)v;
    SetPieceCreature& c = *Creature();
    c.tipA[0] = x, c.tipA[1] = y;
    c.tipB[0] = 1e6f, c.tipB[1] = 1e6f;
}

TEST(SetPiece, CatchesScoreHeatAndLaunchAPieceWhileMissesCool)
{
    SetPieceFixture f;
    f.Frame(2);
    f.state[gs::WorldPaused] = 1; // keep the rotation and the items where they are
    f.Call(24);
    f.Call(34); // pass 1: the lanes are laid out
    SetPieceState& s = State();
    s.lanes[0].heat = 30.0f;
    const LaneVertex v = s.laneVertices[48];
    ArmCatch(30, v.x, v.y);
    const float cooling = s.lanes[0].cooling;
    const int32_t hits = s.hits;
    f.Call(34); // pass 2
    EXPECT_EQ(int32_t(s.hits), hits + 1);
    EXPECT_EQ(float(s.lanes[0].heat), std::min(30.0f + k::HeatUnit(), k::HeatMaximum()));
    EXPECT_EQ(float(s.lanes[0].cooling), cooling * k::CoolingCut());
    EXPECT_EQ(int32_t(s.pieces[0].framesLeft), 64);

    // A miss while the world runs cools the lane; an item fed below heat 17 never does.
    f.state[gs::WorldPaused] = 0;
    f.Frame();
    f.Call(24);
    f.Call(34);
    s.lanes[0].heat = 30.0f;
    s.lanes[0].cooling = 4.0f;
    ArmCatch(30, 1e6f, 1e6f);
    f.Call(34);
    EXPECT_EQ(float(s.lanes[0].heat), 26.0f);
    EXPECT_EQ(float(s.lanes[0].cooling), 4.0f * k::CoolingGrowth());
    f.Call(34), f.Call(34);
    f.Call(24);
    f.Call(34);
    s.lanes[0].heat = 30.0f;
    ArmCatch(16, 1e6f, 1e6f);
    f.Call(34);
    EXPECT_EQ(float(s.lanes[0].heat), 30.0f);
}

TEST(SetPiece, TenAbsorbedPiecesRaiseTheLevel)
{
    SetPieceFixture f;
    f.Frame();
    SetPieceState& s = State();
    for (int i = 0; i < 10; ++i)
        s.pieces[i].framesLeft = 1, s.pieces[i].t = 0.1f, s.pieces[i].dt = 0.1f;
    f.Call(24), f.Call(34), f.Call(34);
    f.Call(34); // pass 3
    EXPECT_EQ(int32_t(s.level), 2);
    EXPECT_EQ(int32_t(s.absorbCountdown), 10);
    EXPECT_EQ(int32_t(s.absorbQuota), 11);
}

TEST(SetPiece, WithOneLitLaneTheCreatureFallsOutAndTheStageEnds)
{
    SetPieceFixture f;
    f.Frame();
    for (int lane = 1; lane < kLanes; ++lane)
        State().lanes[lane].heat = 0.0f;
    int frames = 0;
    while (f.Status() != 3 && frames < 200)
        f.Frame(), ++frames;
    EXPECT_EQ(f.Status(), 3);
    EXPECT_GT(float(State().depth), k::FallLimit());
    EXPECT_EQ(float(f.state[gs::GameValues][4]), k::CapValue());
}

// Left alone, every item passes uncaught and the lanes go dark one after
// another: the sample data's stage lasts 15 to 20 seconds at 60 frames a
// second, time for a player to find the claws.
TEST(SetPiece, WithoutInputTheLanesCoolAndTheStagePlaysToItsEnd)
{
    SetPieceFixture f(false);
    int frames = 0;
    while (f.Status() != 3 && frames < 2400)
        f.Frame(), ++frames;
    EXPECT_EQ(f.Status(), 3);
    EXPECT_GE(frames, 15 * 60);
    EXPECT_LT(frames, 20 * 60);
}

// The rim of the sample data's first interlude: the circle three times as
// wide as high, its lanes half way round from its first point.
void SampleRim(SetPieceFixture& f)
{
    f.Main().FloatValue[param::kWidth] = 2.0f;
    f.Main().FloatValue[param::kHeight] = 0.0f;
    f.Main().FloatValue[param::kStartHeading] = 3.0f;
}

// A player who puts the controller down wherever the creature stands, also
// where the lanes pass its claws most often, sees the stage end within a
// minute: catches by a claw at rest keep no lane lit for ever. (The lanes wave
// about rim point 512; the creature's rim positions here put one claw's tip
// within their reach.)
TEST(SetPiece, WithTheCreatureAtRestWhereTheLanesPassTheStageEndsWithinAMinute)
{
    for (float rim = 480.0f; rim <= 544.0f; rim += 32.0f) {
        SCOPED_TRACE(rim);
        SetPieceFixture f(false);
        SampleRim(f);
        f.Frame();
        State().claws[0].control = rim;
        int frames = 0;
        while (f.Status() != 3 && frames < 3600)
            f.Frame(), ++frames;
        EXPECT_EQ(f.Status(), 3) << int32_t(State().hits) << " items caught";
    }
}

// A lane lit however little above the heat unit feeds items that a claw can
// catch and that cool the lane when missed, so it goes dark.
TEST(SetPiece, ALaneLitJustAboveTheHeatUnitStillCoolsAndTheStageEnds)
{
    for (float above : {0.01f, 0.5f, 0.99f}) {
        SCOPED_TRACE(above);
        SetPieceFixture f(false);
        SampleRim(f);
        f.Frame();
        for (LaneRecord& lane : State().lanes)
            lane.heat = k::HeatUnit() + above;
        State().claws[0].control = 0.0f; // the claws on the far side of the rim
        int frames = 0;
        while (f.Status() != 3 && frames < 1800)
            f.Frame(), ++frames;
        EXPECT_EQ(f.Status(), 3);
        for (const LaneRecord& lane : State().lanes)
            EXPECT_LT(float(lane.heat), k::HeatUnit());
    }
}

} // namespace
