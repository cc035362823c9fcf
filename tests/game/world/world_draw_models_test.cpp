// World object models and the player's bead chains on the recording back end:
// how many copies each model kind draws, where, how large, and what the chains
// draw and break.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/services/trail.h"
#include "game/world/world_draw_models.h"
#include "game/world/world_draw_surface.h"
#include "game/world/world_player.h"
#include "tests/game/world/draw_fixture.h"

namespace {

using namespace draw_test;
using vell::GuestAddr;
using vell::test::Reg;

// Readies the drawing world for models: retained slots 3, 5 and 8 hold one quad each, and the
// screen matrix is the identity, so a draw's constants show the model matrix alone.
struct ModelWorld : DrawFixture {
    ModelWorld()
    {
        for (int32_t s : {3, 5, 8})
            FillSlot(s);
        Mat_SetScreenMatrix(Identity());
        // Tests index the draws from 0, so anything recorded while the slots were filled has to
        // go.
        backend->draws.clear();
    }
    // One quad recorded into retained slot s.
    void FillSlot(int32_t s)
    {
        Batch_Begin(render::kQuads, 7, s);
        Batch_ColourVertex(0xFFFFFFFFu, 0.0f, 0.0f, 0.0f);
        Batch_ColourVertex(0xFFFFFFFFu, 1.0f, 0.0f, 0.0f);
        Batch_ColourVertex(0xFFFFFFFFu, 1.0f, 1.0f, 0.0f);
        Batch_ColourVertex(0xFFFFFFFFu, 0.0f, 1.0f, 0.0f);
        Batch_End();
        // Slots are numbered from 1 and their counts from 0, hence s - 1. An empty slot would make
        // the tests fail for reasons unrelated to the models.
        ASSERT_GT(int32_t(state[gs::RetainedCounts][uint32_t(s - 1)]), 0);
    }
    // Returns the head of the active list, which relies on Take putting the new target there.
    GuestAddr NewTarget()
    {
        Take(&WorldHeader::targetsFree, &WorldHeader::targetsActive);
        return H().targetsActive;
    }
    // The model matrix of draw i: its translation and the length of its x axis
    // (the camera matrices are identities).
    WorldVec Origin(size_t i) const
    {
        // Each register holds one row of the matrix, so the translation is the fourth value of the
        // first three.
        const auto& c = Draws()[i].vertexConstants;
        return {Reg(c, 0)[3], Reg(c, 1)[3], Reg(c, 2)[3]};
    }
    float Size(size_t i) const
    {
        const auto& c = Draws()[i].vertexConstants;
        // The x axis is the first column, taken across the three rows. Its length is the scale,
        // and a rotation does not change it.
        return std::hypot(Reg(c, 0)[0], Reg(c, 1)[0], Reg(c, 2)[0]);
    }
    // Expected places come from the game's own surface lookup, so the tests check which x and y a
    // copy is given, not the lookup itself.
    WorldVec Surface(float x, float y)
    {
        return World_SurfacePointOf({x, y, 0.0f}, Vertices(), Record());
    }
};
struct ModelTest : testing::Test, ModelWorld {};

void ExpectNear(WorldVec got, WorldVec want, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// The kind is the upper half of variant, and kinds without a shape of their own, such as 9 and -1,
// fall back to the single default copy. Kind 2 draws one copy per split, but none for a single
// split and at most eight. With onSurface 0 the kind is ignored and one copy is drawn.
TEST_F(ModelTest, EachKindDrawsItsCopies)
{
    struct Case {
        const char* name;
        int32_t kind;
        void (*setup)(WorldObject&, ModelWorld&);
        size_t copies;
    } cases[] = {
        {"default", 0, nullptr, 1},
        {"kind 9 as the default", 9, nullptr, 1},
        {"a negative kind as the default", -1, nullptr, 1},
        {"kind 1", 1, nullptr, 6},
        {"kind 2 with one split", 2, [](WorldObject& o, ModelWorld&) { o.splitsLeft = 1; }, 0},
        {"kind 2 with three", 2, [](WorldObject& o, ModelWorld&) { o.splitsLeft = 3; }, 3},
        {"kind 2 with twelve", 2, [](WorldObject& o, ModelWorld&) { o.splitsLeft = 12; }, 8},
        {"kind 3", 3, nullptr, 1},
        {"kind 4", 4, nullptr, 1},
        {"kind 5 on the playfield", 5, nullptr, 1},
        {"kind 5 beyond the far edge", 5, [](WorldObject& o, ModelWorld&) { o.position[1] = 1.2f; },
         0},
        {"kind 5 beyond it once the level is cleared", 5,
         [](WorldObject& o, ModelWorld& f) {
             // The word stays set for the cases after this one, since they share the player. A
             // kind 5 case that needs it clear has to come earlier in the table.
             o.position[1] = 1.2f;
             f.memory.as<PlayerAvatar>(f.state[gs::PlayerAvatarPtr])->levelEndWord = 1;
         },
         1},
        {"kind 6", 6, nullptr, 4},
        {"kind 7", 7, nullptr, 1},
        {"kind 7 sliding", 7, [](WorldObject& o, ModelWorld&) { o.countdown = 40; }, 2},
        {"flat, whatever the kind", 2, [](WorldObject& o, ModelWorld&) { o.onSurface = 0; }, 1},
    };
    for (const Case& c : cases) {
        // A new target for each case keeps one case's setup out of the next.
        const GuestAddr addr = NewTarget();
        WorldObject& o = *World_Object(addr);
        // The shift is done unsigned so that kind -1 is well defined: it gives 0xFFFF0003.
        o.variant = int32_t(uint32_t(c.kind) << 16 | 3u);
        o.onSurface = 1;
        // Position and contact position start out equal, and setup runs afterwards, so a case may
        // move just one of them. The far edge cases change only position.
        o.position[0] = o.contactPosition[0] = 0.4f;
        o.position[1] = o.contactPosition[1] = 0.5f;
        if (c.setup != nullptr)
            c.setup(o, *this);
        backend->draws.clear();
        WorldDraw_Geometry(addr, Vertices(), Record(), Identity(), 3);
        EXPECT_EQ(Draws().size(), c.copies) << c.name;
        for (size_t i = 0; i < Draws().size(); ++i) {
            // A copy with vertices shows that it came from a filled slot, and a finite size that
            // its matrix holds no NaN.
            EXPECT_GT(Draws()[i].vertexCount, 0u) << c.name;
            EXPECT_TRUE(std::isfinite(Size(i))) << c.name;
        }
    }
}

TEST_F(ModelTest, CopiesStandWhereTheirKindPutsThem)
{
    const GuestAddr addr = NewTarget();
    WorldObject& o = *World_Object(addr);
    o.onSurface = 1;
    // x and y differ, so a swapped pair would show up in the expected points.
    o.contactPosition[0] = 0.3f;
    o.contactPosition[1] = 0.6f;
    o.position[1] = 0.6f;

    // The default: one copy at the contact position, which drawnPoint records.
    o.variant = 3;
    WorldDraw_Geometry(addr, Vertices(), Record(), Identity(), 3);
    ExpectNear(Origin(0), Surface(0.3f, 0.6f), "default");
    ExpectNear(World_Load(o.drawnPoint), Surface(0.3f, 0.6f), "drawnPoint");

    // Kind 1: two at the spot, two a half size nearer, two further.
    o.variant = 1 << 16 | 3;
    backend->draws.clear();
    WorldDraw_Geometry(addr, Vertices(), Record(), Identity(), 3);
    ASSERT_EQ(Draws().size(), 6u);
    // The half size is 0.03, so the rows are 0.6, 0.6 - 0.03 and 0.6 + 0.03, two copies on each.
    const float rows[6] = {0.6f, 0.6f, 0.57f, 0.57f, 0.63f, 0.63f};
    for (size_t i = 0; i < 6; ++i)
        ExpectNear(Origin(i), Surface(0.3f, rows[i]), "kind 1 copy " + std::to_string(i));

    // Kind 6: copies on the near and far rows, whatever the object's own.
    o.variant = 6 << 16 | 3;
    backend->draws.clear();
    WorldDraw_Geometry(addr, Vertices(), Record(), Identity(), 3);
    // Only the first and last of the four copies are checked. The object's own row is 0.6, which
    // neither of them uses.
    ExpectNear(Origin(0), Surface(0.3f, 0.05f), "kind 6 near");
    ExpectNear(Origin(3), Surface(0.3f, 0.95f), "kind 6 far");

    // Flat: at the position itself.
    o.onSurface = 0;
    // The z of 3 must come through unchanged, which shows that a flat object skips the surface
    // lookup.
    World_Store(o.position, {1.0f, 2.0f, 3.0f});
    backend->draws.clear();
    WorldDraw_Geometry(addr, Vertices(), Record(), Identity(), 3);
    ExpectNear(Origin(0), {1.0f, 2.0f, 3.0f}, "flat");
    ExpectNear(World_Load(o.drawnPoint), {1.0f, 2.0f, 3.0f}, "flat drawnPoint");
}

// The flash falls by 0.03 with each draw of the object: 0.05 becomes 0.02, and the next step,
// which would give -0.01, stops at 0.
TEST_F(ModelTest, TheRingShrinksItsFlashAndGrowsInSlotEight)
{
    const GuestAddr addr = NewTarget();
    WorldObject& o = *World_Object(addr);
    o.onSurface = 1;
    // The lower half of variant is 0 here while the calls pass slot 3 or 8, so the slot drawn is
    // the argument and not the one in variant.
    o.variant = 2 << 16;
    o.splitsLeft = 4;
    o.contactPosition[1] = 0.5f;
    o.flash = 0.05f;
    WorldDraw_Geometry(addr, Vertices(), Record(), Identity(), 3);
    EXPECT_NEAR(float(o.flash), 0.02f, 1e-6f);
    // Taken from the first draw, while the flash is still running. Despite the name it is the
    // larger size, as the check against plain shows.
    const float small = Size(0);
    WorldDraw_Geometry(addr, Vertices(), Record(), Identity(), 3);
    EXPECT_EQ(float(o.flash), 0.0f) << "not below the zero constant";
    o.flash = 0.0f;
    // The ratio needs a ring without flash, so the recording restarts and the size is read again
    // with the flash at 0.
    backend->draws.clear();
    WorldDraw_Geometry(addr, Vertices(), Record(), Identity(), 3);
    const float plain = Size(0);
    backend->draws.clear();
    WorldDraw_Geometry(addr, Vertices(), Record(), Identity(), 8);
    EXPECT_NEAR(Size(0) / plain, 1.5f, 1e-3f);
    EXPECT_GT(small, plain) << "a flash enlarges the ring";
    // The copies share one spot: the same surface point under each.
    ExpectNear(World_Load(o.drawnPoint), Surface(0.0f, 0.5f), "ring drawnPoint");
}

// The second copy's share of the way to the far row is (100 - countdown) / 100. At 100 it lies on
// the first copy, and at 50 it has gone half of the remaining 0.8, from 0.2 to 0.6.
TEST_F(ModelTest, TheSecondCopySlidesTowardTheFarRow)
{
    const GuestAddr addr = NewTarget();
    WorldObject& o = *World_Object(addr);
    o.onSurface = 1;
    o.variant = 7 << 16 | 3;
    o.contactPosition[0] = 0.5f;
    o.contactPosition[1] = 0.2f;
    o.countdown = 100;
    WorldDraw_Geometry(addr, Vertices(), Record(), Identity(), 3);
    ASSERT_EQ(Draws().size(), 2u);
    ExpectNear(Origin(1), Origin(0), "at the start, on the first copy");
    EXPECT_NEAR(Size(1), 0.03f * Size(0) / Size(0), 0.03f) << "size DS";
    o.countdown = 50;
    WorldDraw_Geometry(addr, Vertices(), Record(), Identity(), 3);
    // The draw writes the row it reached back into contactPosition, so a further draw would start
    // from 0.6. That is why the row is set to 0.2 again below.
    EXPECT_NEAR(float(o.contactPosition[1]), 0.2f + 0.5f * 0.8f, 1e-5f);
    // A count far outside 0..100 draws somewhere without overflowing.
    o.countdown = INT32_MIN;
    o.contactPosition[1] = 0.2f;
    // Nothing is compared afterwards: the call only has to return. 100 - INT32_MIN does not fit in
    // 32 bits, so plain signed arithmetic would overflow here.
    WorldDraw_Geometry(addr, Vertices(), Record(), Identity(), 3);
}

// In the pass the slot comes from variant, 3 for the shot and 8 for the target. The shot is placed
// by its position and the target by its contact position, and shots are drawn before targets.
TEST_F(ModelTest, ThePassDrawsTheGatheredObjectsFromTheirSlots)
{
    WorldObject& shot = Take(&WorldHeader::shotsFree, &WorldHeader::shotsActive);
    shot.variant = 3;
    shot.position[0] = 0.25f;
    shot.position[1] = 0.5f;
    shot.fade = 0.75f;
    WorldObject& target = Take(&WorldHeader::targetsFree, &WorldHeader::targetsActive);
    target.variant = 8;
    target.onSurface = 1;
    target.contactPosition[1] = 0.5f;
    WorldDraw_Run(world_draw::kGatherObjects | world_draw::kGatherTargets);
    // The shot from slot 3, the target from slot 8, then the point batch.
    ASSERT_EQ(Draws().size(), 3u);
    ExpectNear(Origin(0), Surface(0.25f, 0.5f), "the shot on the surface");
    // Register 20 carries the fade. 0.75 is exact in binary, so the values can be compared for
    // equality.
    EXPECT_EQ(Reg(Draws()[0].vertexConstants, 20)[0], 0.75f) << "the object's fade";
    ExpectNear(World_Load(shot.drawnPoint), Surface(0.25f, 0.5f), "its point");
    ExpectNear(Origin(1), Surface(0.0f, 0.5f), "the target");
    EXPECT_EQ(Draws()[2].topology, gpu::Topology::Points);
}

// The player with all nine trails made, standing mid-field.
struct ChainWorld : ModelWorld {
    uint32_t kept = 0; // a trail's points while a case takes them away
    PlayerAvatar& P() { return *memory.as<PlayerAvatar>(state[gs::PlayerAvatarPtr]); }
    // Trail_Create takes this address, while T views the same memory as a struct. The 52 is the
    // size of one trail in bytes.
    GuestAddr TrailAddr(uint32_t k)
    {
        return state[gs::PlayerAvatarPtr] + uint32_t(offsetof(PlayerAvatar, trails)) + 52u * k;
    }
    Trail& T(uint32_t k) { return *memory.as<Trail>(TrailAddr(k)); }
    // The base constructor has already filled the slots, so this one adds only what the chains
    // read: nine trails, the gun positions, the displayed position and the player element's
    // values.
    ChainWorld()
    {
        const int32_t counts[9] = {6, 6, 4, 16, 30, 30, 30, 30, 30};
        for (uint32_t k = 0; k < 9; ++k)
            Trail_Create(TrailAddr(k), counts[k], Floats({0.1f * float(k), 1.0f, 2.0f}));
        PlayerAvatar& p = P();
        for (int k = 0; k < 2; ++k) {
            p.gunPosition[k].x = 0.4f + 0.2f * float(k);
            p.gunPosition[k].y = 0.1f;
        }
        // With a limit of 0 the tether beads all come out one size, so the growth test needs this
        // to be set.
        p.liveShotLimit = 120;
        p.displayed.x = 0.5f;
        p.displayed.y = 0.1f;
        // These two values are the size range that the tether beads grow through, from 1 to 2.
        Element_At(player)->FloatValue[0] = 1.0f;
        Element_At(player)->FloatValue[1] = 2.0f;
        backend->draws.clear();
    }
    void Chains()
    {
        WorldDraw_PlayerExtras(state[gs::PlayerAvatarPtr], Vertices(), Record(), Identity());
    }
    // Counts by walking the active list from its head until the next address is 0.
    int32_t Particles()
    {
        int32_t n = 0;
        for (GuestAddr o = H().particlesActive; o != 0u; o = World_Object(o)->next)
            ++n;
        return n;
    }
};
struct ChainTest : testing::Test, ChainWorld {};

// 26 beads are drawn without a streak. The streak adds one bead per hit up to 16: a streak of 15
// gives 41, and a streak of 40 gives 42.
TEST_F(ChainTest, TethersLegAndTailBeads)
{
    struct Case {
        int32_t hitStreak;
        size_t beads;
    } cases[] = {{0, 26}, {15, 41}, {40, 42}};
    for (const Case& c : cases) {
        P().chargeCount = c.hitStreak; // the hit streak
        backend->draws.clear();
        Chains();
        EXPECT_EQ(Draws().size(), c.beads) << c.hitStreak;
    }
    // The tether beads grow along the chain by the element's size range.
    EXPECT_GT(Size(9), Size(0));
    // Without the shot limit they all have one size.
    P().liveShotLimit = 0;
    // Cleared so that indices 0 and 9 refer to the new draws and not to those of the last case.
    backend->draws.clear();
    Chains();
    EXPECT_NEAR(Size(9), Size(0), 1e-6f);
    // Trails 3 and 4 are pulled along the surface normal, 5 to 8 turned from it.
    EXPECT_EQ(float(T(3).gravity[1]), float(T(4).gravity[1]));
    // The pull is read from the trails themselves, because drawing the chains also sets each
    // trail's gravity.
    EXPECT_NE(float(T(5).gravity[0]), float(T(3).gravity[0]));
}

TEST_F(ChainTest, ThePassDrawsTheChainsWithThePlayerBit)
{
    WorldDraw_Run(world_draw::kPlayer);
    EXPECT_EQ(Draws().size(), 27u) << "26 beads and the point batch";
    // Phase 3 hides the player, so the one draw left is the pass's point batch.
    state[gs::GamePhase] = 3;
    backend->draws.clear();
    WorldDraw_Run(world_draw::kPlayer);
    EXPECT_EQ(Draws().size(), 1u);
}

// The second half of each case matters as much as the first: drawing again once the change is
// undone shows that this change alone had stopped the beads.
TEST_F(ChainTest, NothingWithoutTrailsOrWhileThePlayerIsAway)
{
    // Each case changes one thing and puts it back.
    struct Case {
        const char* name;
        void (*set)(ChainWorld&, bool away);
    } cases[] = {
        {"phase 3", [](ChainWorld& f, bool away) { f.state[gs::GamePhase] = away ? 3 : 0; }},
        {"progress beyond the drawn range",
         [](ChainWorld& f, bool away) { f.P().transitionOffset = away ? 2.0f : 0.0f; }},
        {"no trails yet",
         [](ChainWorld& f, bool away) {
             // The points address is kept in the fixture because a lambda that captures could not
             // be stored as a plain function pointer. One field is enough, as each case restores
             // it before the next begins.
             if (away)
                 f.kept = f.T(0).points, f.T(0).points = 0u;
             else
                 f.T(0).points = f.kept;
         }},
        {"a trail that could not be made",
         [](ChainWorld& f, bool away) {
             // Trail 3 is only one of the nine, yet without its points no bead of any chain is
             // drawn.
             if (away)
                 f.kept = f.T(3).points, f.T(3).points = 0u;
             else
                 f.T(3).points = f.kept;
         }},
        {"no player element",
         [](ChainWorld& f, bool away) {
             // Here the player record and its trails are still in place; only the element that
             // supplies the sizes is gone.
             f.state[gs::RegisteredType13Element] = away ? 0u : f.player;
         }},
    };
    for (const Case& c : cases) {
        c.set(*this, true);
        backend->draws.clear();
        Chains();
        EXPECT_TRUE(Draws().empty()) << c.name;
        c.set(*this, false);
        Chains();
        EXPECT_FALSE(Draws().empty()) << c.name << " put back";
    }
}

TEST_F(ChainTest, BeadsBreakOnceWithABurstAndTheChainCloses)
{
    // The broken bead is missing from the draws, 26 - 1, and its burst adds 20 particles.
    P().downTimer = 0.4f; // break level: bead 3
    Chains();
    EXPECT_EQ(int32_t(P().drawFlags[3]), 1);
    EXPECT_EQ(int32_t(P().clearedWords[3]), 1);
    EXPECT_EQ(Draws().size(), 25u);
    EXPECT_EQ(Particles(), 20);
    // With the level back at 0 the bead stays away, because its draw flag is kept, and no second
    // burst is added.
    P().downTimer = 0.0f;
    backend->draws.clear();
    Chains();
    EXPECT_EQ(Particles(), 20) << "the break is shown once";
    EXPECT_EQ(Draws().size(), 25u);

    // Break levels whose bead number lies outside the breakable beads break none.
    for (float level : {5.0f, 1e30f, -1.0f, std::nanf("")}) {
        // Flags from the level before would hide a wrong break, so all 40 are cleared before each
        // try.
        for (int b = 0; b < 40; ++b)
            P().drawFlags[b] = 0;
        // 1e30 and NaN have no int value, so the level has to be checked before it is turned into
        // a bead number.
        P().downTimer = level;
        Chains();
        for (int b = 0; b < 40; ++b)
            EXPECT_EQ(int32_t(P().drawFlags[b]), 0) << level << " bead " << b;
    }
}

TEST_F(ChainTest, SteepNormalsGiveFiniteBeads)
{
    // Normals longer than a unit would take acos outside its domain.
    for (uint32_t i = 0; i < kSurfaceVertexCount; ++i) {
        // Every vertex is changed, so the beads meet a steep normal wherever they stand on the
        // surface.
        SurfaceVertex& v = memory.as<SurfaceVertex>(Vertices())[i];
        v.normal[0] = -3.0f;
        v.normal[2] = 3.0f;
    }
    Chains();
    // Without the count the loop below would also pass on an empty recording. One NaN from acos
    // would spread through the matrix, so every value of the first four registers is checked.
    ASSERT_EQ(Draws().size(), 26u);
    for (size_t i = 0; i < Draws().size(); ++i)
        for (uint32_t r = 0; r < 4; ++r)
            for (float v : Reg(Draws()[i].vertexConstants, r))
                EXPECT_TRUE(std::isfinite(v)) << i;
}

} // namespace
