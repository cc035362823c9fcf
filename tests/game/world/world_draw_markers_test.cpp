// Marking points of the world draw pass on the recording back end: incoming
// objects with their queue colours and landing points, fading dots, and the
// tips of the player's streamer trails.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>

#include "game/render/batch.h"
#include "game/services/trail.h"
#include "tests/game/world/draw_fixture.h"

namespace {

using namespace draw_test;
using vell::GuestAddr;

// A point's colour as the recording back end holds it, from the batcher's
// 0xRRGGBBAA.
uint32_t Argb(uint32_t rgba)
{
    // For example 0x102030FF becomes 0xFF302010. Alpha ends up in the top byte, which is why the
    // tests below read it with a shift by 24.
    return __builtin_bswap32(rgba);
}

// Runs one marking function inside a point batch of its own and counts the points it added.
struct MarkTest : testing::Test, DrawFixture {
    uint32_t Colour(uint32_t v) { return Points().WordAt(v, 12); }
    // The extra point at the end keeps the batch from being empty, so there is a draw to inspect
    // even when f adds nothing. It comes last, so the points of f keep the indices from 0 up.
    template <class F> void InBatch(F&& f)
    {
        backend->draws.clear();
        Batch_Begin(render::kPoints, 1, 1);
        f();
        Batch_PointVertex(0u, 0.0f, 0.0f, 0.0f);
        Batch_End();
    }
    // Relies on Take putting the object at the head of the active list, so the head is the one
    // just taken.
    GuestAddr NewIncoming()
    {
        Take(&WorldHeader::incomingFree, &WorldHeader::incomingActive);
        return H().incomingActive;
    }
    // Leaves out the extra point from InBatch. The tests that call WorldDraw_Run use the same
    // count, as the pass's own point batch also holds one point beyond the marks.
    size_t Drawn() { return Points().vertexCount - 1; }
};

// An object's place is its serial less nextLaunchSerial. In mode 0 the alpha is the low byte of
// (64 - place) * 4: place 1 gives 0xFC, place 63 gives 0x04, and places 0 and 64 both give 0.
// Place 65 is not drawn in mode 0 or 2. In mode 1 the letter picks the colour, and letters 14 and
// 255 have none. Mode 2 at place 20 takes the world colour with full alpha.
TEST_F(MarkTest, IncomingObjectsTakeTheColourOfTheirPlaceInTheQueue)
{
    state[gs::WorldPalette][4] = 0x12345600u; // the world colour
    World_Globals().nextLaunchSerial = 100;
    struct Case {
        int32_t serial, letter, markMode;
        std::optional<uint32_t> colour; // none: not drawn
    } cases[] = {
        {100, 0, 0, 0xFFFFFF00u},   {101, 0, 0, 0xFFFFFFFCu},  {163, 0, 0, 0xFFFFFF04u},
        {164, 0, 0, 0xFFFFFF00u},   {165, 0, 0, std::nullopt}, {99, 2, 1, 0x00FFFFFFu},
        {50, 11, 1, 0x000000FFu},   {99, 13, 1, 0x00FF00FFu},  {99, 14, 1, std::nullopt},
        {99, 255, 1, std::nullopt}, {120, 14, 2, 0x123456FFu}, {165, 2, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        const GuestAddr addr = NewIncoming();
        WorldObject& o = *World_Object(addr);
        o.subState = c.serial;
        o.variant = c.letter;
        o.markMode = c.markMode;
        // Two trail points make the expected counts 2 in mode 0 and 2 + 4 in the other modes,
        // where the landing points are added.
        o.trailPoints = 2;
        InBatch([&] { WorldDraw_SurfacePoints(addr, Vertices(), Record()); });
        if (!c.colour) {
            EXPECT_EQ(Drawn(), 0u) << c.serial << " " << c.letter;
            continue;
        }
        // An assertion that stops the test, because the colour check after it needs point 0 to
        // exist.
        ASSERT_EQ(Drawn(), c.markMode == 0 ? 2u : 6u) << c.serial << " " << c.letter;
        EXPECT_EQ(Colour(0), Argb(*c.colour)) << c.serial << " " << c.letter;
    }
}

TEST_F(MarkTest, TheTrailIsDrawnNewestFirstAndTheLandingPlaceWithFourPoints)
{
    World_Globals().nextLaunchSerial = 10;
    const GuestAddr addr = NewIncoming();
    WorldObject& o = *World_Object(addr);
    o.subState = 5;
    o.markMode = 1;
    o.markLevel = 1.0f;
    World_Store(o.destination, {0.5f, 0.25f, 0.0f});
    // Each ring entry holds its own index as x, so the x of a drawn point tells which entry it
    // came from.
    for (int i = 0; i < 16; ++i)
        World_Store(o.trail[i], {float(i), 0.0f, 0.0f});
    o.trailPoints = 15;
    // The newest entry is the one before trailIndex, so drawing starts at 2, wraps from 0 to 15
    // and ends at 4 after 15 points. Entry 3 is left out.
    o.trailIndex = 3;
    InBatch([&] { WorldDraw_SurfacePoints(addr, Vertices(), Record()); });
    ASSERT_EQ(Drawn(), 19u);
    const int want[15] = {2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4};
    for (uint32_t i = 0; i < 15; ++i)
        EXPECT_EQ(PointAt(i).x, float(want[i])) << i;
    // Landing points: white, the first two together, then 1 and 3 spacings on.
    const float rows[4] = {0.25f, 0.25f, 0.27f, 0.31f};
    // One spacing is 0.02 here, which puts the last two rows at 0.25 + 0.02 and 0.25 + 0.06. White
    // reads the same in either byte order, so the colour needs no Argb.
    for (uint32_t i = 0; i < 4; ++i) {
        const WorldVec p = World_SurfacePointOf({0.5f, rows[i], 0.0f}, Vertices(), Record());
        EXPECT_NEAR(PointAt(15 + i).y, p.y, 1e-4f) << i;
        EXPECT_NEAR(PointAt(15 + i).z, p.z, 1e-4f) << i;
        EXPECT_EQ(Colour(15 + i), 0xFFFFFFFFu);
    }
    // A ring count beyond the ring draws the ring once.
    o.markMode = 0;
    o.trailPoints = 100000;
    InBatch([&] { WorldDraw_SurfacePoints(addr, Vertices(), Record()); });
    EXPECT_EQ(Drawn(), 16u);
}

TEST_F(MarkTest, FadingDotsRunFromAByTheChargeAndFade)
{
    PlayerAvatar& p = *memory.as<PlayerAvatar>(state[gs::PlayerAvatarPtr]);
    p.power = 3.0f; // charge 3: dots 0.03 apart
    InBatch([] {
        WorldDraw_FadingDots(0x102030FFu, {1.0f, 0.0f, 0.0f}, {1.0f, 5.0f, 0.0f}, 1.0f);
    });
    ASSERT_EQ(Drawn(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(PointAt(i).y, 0.03f * float(i), 1e-5f);
        // The alpha is masked out because it differs from dot to dot; the other three channels
        // must stay as given.
        EXPECT_EQ(Colour(i) & 0x00FFFFFFu, Argb(0x102030FFu) & 0x00FFFFFFu);
    }
    EXPECT_EQ(Colour(0) >> 24, 0xFFu);
    EXPECT_LT(Colour(3) >> 24, Colour(2) >> 24);
    // A colour with alpha 0 draws every dot with alpha 0.
    InBatch([] { WorldDraw_FadingDots(0x10203000u, {}, {1.0f, 0.0f, 0.0f}, 2.0f); });
    ASSERT_EQ(Drawn(), 8u);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(Colour(i) >> 24, 0u);
    // No dots without charge, without an amount or without a published player.
    p.power = 0.5f;
    InBatch([] { WorldDraw_FadingDots(0x102030FFu, {}, {1.0f, 0.0f, 0.0f}, 1.0f); });
    EXPECT_EQ(Drawn(), 0u);
    // The charge is put back so that the small amount alone accounts for the missing dots.
    p.power = 3.0f;
    InBatch([] { WorldDraw_FadingDots(0x102030FFu, {}, {1.0f, 0.0f, 0.0f}, 0.1f); });
    EXPECT_EQ(Drawn(), 0u);
    state[gs::PlayerAvatarPtr] = 0u;
    InBatch([] { WorldDraw_FadingDots(0x102030FFu, {}, {1.0f, 0.0f, 0.0f}, 1.0f); });
    EXPECT_EQ(Drawn(), 0u);
}

TEST_F(MarkTest, TheLitStreamerTrailsShowTheirTips)
{
    const GuestAddr avatar = state[gs::PlayerAvatarPtr];
    PlayerAvatar& p = *memory.as<PlayerAvatar>(avatar);
    auto trail = [&](uint32_t k) {
        // Trail_Create needs a guest address, so this steps through the avatar's trail array by
        // hand, 52 bytes to a trail.
        return avatar + uint32_t(offsetof(PlayerAvatar, trails)) + 52u * k;
    };
    state[gs::WorldPalette][1] = 0x11223300u;
    struct Case {
        int32_t pickupLevel;
        float breakLevel;
        size_t tips;
    } cases[] = {{0, 0.0f, 0}, {3, 0.0f, 3}, {5, 0.0f, 5}, {9, 0.0f, 5}, {3, 0.5f, 0}};
    // Before the trails are made: nothing.
    p.specialCount = 3;
    InBatch([&] { WorldDraw_Marker(avatar); });
    EXPECT_EQ(Drawn(), 0u);
    Trail_Create(trail(0), 6, Floats({0.0f, 0.0f, 0.0f}));
    for (uint32_t k = 4; k < 9; ++k)
        Trail_Create(trail(k), 30, Floats({float(k), 0.0f, 0.0f}));
    for (const Case& c : cases) {
        p.specialCount = c.pickupLevel;
        p.downTimer = c.breakLevel;
        InBatch([&] { WorldDraw_Marker(avatar); });
        ASSERT_EQ(Drawn(), c.tips) << c.pickupLevel;
        for (uint32_t i = 0; i < c.tips; ++i) {
            EXPECT_EQ(PointAt(i).x, float(4 + i));
            // The palette entry has alpha 0; the tips take its colour with alpha 0xCF.
            EXPECT_EQ(Colour(i), Argb(0x112233CFu));
        }
    }
    // The pass draws them with their bit.
    p.specialCount = 2;
    p.downTimer = 0.0f;
    WorldDraw_Run(world_draw::kTrailEnds);
    EXPECT_EQ(Drawn(), 2u);
}

TEST_F(MarkTest, ThePassDrawsTheIncomingObjectsWithTheirBit)
{
    // Serials 0 to 2 are then places 0 to 2 in the queue, all within the drawn range, and two
    // points each make six.
    World_Globals().nextLaunchSerial = 0;
    for (int i = 0; i < 3; ++i) {
        WorldObject& o = *World_Object(NewIncoming());
        o.subState = i;
        o.trailPoints = 2;
    }
    WorldDraw_Run(0);
    EXPECT_EQ(Drawn(), 0u);
    WorldDraw_Run(world_draw::kIncoming);
    EXPECT_EQ(Drawn(), 6u);
}

} // namespace
