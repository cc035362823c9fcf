// The surface camera (type 18): eye and target on the grid, the player's
// lifts, the progress transition, the phase-3 sway and spin, the published
// matrices; and the surface's drawing passes for the world draw pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/core/player_avatar.h"
#include "game/core/surface_grid.h"
#include "game/elements/elements_b_globals.h"
#include "game/render/texture_globals.h"
#include "game/text/text_records.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_context.h"
#include "tests/game/elements/playfield_fixture.h"

namespace playfield_test {
namespace {

// Sample constants: eye back 0.2, target ahead 0.3, target scale 0.5, ease 2,
// sway radius 10, near 100, phase-3 eye z -300 and target z 20, steps 0.01,
// widescreen x scale 0.75, scroll rate 0.01.
struct CameraFixture : ElementsFixture {
    GuestAddr surface = 0;
    GuestAddr camera = 0;

    // Running the surface here gives it the record and vertex blocks that Point and Record read.
    // The camera is only created, so a test can still set up the player, phase or flags before its
    // first run.
    CameraFixture()
    {
        auto rotation = state[gs::PlayfieldRotation];
        // Indices 0, 5, 10 and 15 are the diagonal, so the rotation is the identity and leaves the
        // expected points unturned.
        for (uint32_t i = 0; i < 16; ++i)
            rotation[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        surface = NewElement(10);
        At(surface).IntValue[3] = 10;
        At(surface).IntValue[6] = 10;
        At(surface).FloatValue[14] = 10.0f;
        Run(surface);
        camera = NewElement(18);
        // Sway, spin and scroll add up from run to run; expected sums such as 0.02 hold only when
        // they start from zero.
        elements_b::Globals_Get() = elements_b::Globals{};
        auto published = state[gs::PlayerSlotPositions];
        published[0] = 0.5f;
        published[1] = 0.5f;
        published[2] = 0.0f;
    }
    // Expected positions go through the game's own grid mapping, so the tests check which grid
    // point the camera picks, not the mapping itself. The vertex block is passed before the
    // record.
    WorldVec Point(float x, float y)
    {
        const Element& s = At(surface);
        return World_SurfacePointOf({x, y, 0.0f}, s.Private[1], s.Private[0]);
    }
    // Looks the block up on each call; a reference kept from it is good only while the surface
    // keeps that block.
    SurfaceRecord& Record() { return *memory.as<SurfaceRecord>(At(surface).Private[0]); }
    // A registered player and world, and a published avatar.
    PlayerAvatar& AddPlayer()
    {
        // The player and world are registered by writing the state words directly; neither element
        // is run.
        const GuestAddr player = NewElement(13);
        At(player).FloatValue[2] = 1.0f;
        At(player).FloatValue[3] = 1.0f;
        state[gs::RegisteredType13Element] = player;
        state[gs::RegisteredType14Element] = NewElement(14);
        const GuestAddr avatar = memory.heap().alloc(sizeof(PlayerAvatar));
        // Zeroed so that timers start at 0 and trails without assigned points have a null address.
        std::memset(memory.translate(avatar), 0, sizeof(PlayerAvatar));
        state[gs::PlayerAvatarPtr] = avatar;
        return *memory.as<PlayerAvatar>(avatar);
    }
    float View(uint32_t i) { return state[gs::CameraView][i]; }
};

TEST(SurfaceCamera, WithoutAPlayerEyeAndTargetFollowThePublishedPosition)
{
    CameraFixture game;
    World_SetWorldIdleMode(1); // ready through the front end's world flag
    game.Run(game.camera);
    EXPECT_EQ(uint32_t(game.state[gs::RegisteredType18Element]), game.camera);
    // The published y is 0.5: the eye lies 0.2 behind it at 0.3, and the point ahead 0.3 beyond it
    // at 0.8.
    const WorldVec eye = game.Point(0.5f, 0.3f);
    const WorldVec ahead = game.Point(0.5f, 0.8f);
    const SurfaceRecord& r = game.Record();
    EXPECT_NEAR(float(r.eye[0]), eye.x, 1e-3f);
    EXPECT_NEAR(float(r.eye[1]), eye.y, 1e-3f);
    EXPECT_NEAR(float(r.eye[2]), eye.z, 1e-3f);
    // The target's x and y are the eye's own, halved by the target scale; only its z comes from
    // the point ahead.
    EXPECT_NEAR(float(r.target[0]), eye.x * 0.5f, 1e-3f);
    EXPECT_NEAR(float(r.target[1]), eye.y * 0.5f, 1e-3f);
    EXPECT_NEAR(float(r.target[2]), ahead.z, 1e-3f);
    // The look direction runs from target to eye, hence eye minus target.
    EXPECT_NEAR(float(game.state[gs::CameraLookDirection][2]), eye.z - ahead.z, 1e-3f);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(float(game.state[gs::CameraProjection][i]),
                  float(game.state[gs::ScreenMatrix][i]))
            << i;
    // Nonzero entries show that a view matrix was published at all; its exact values are not
    // checked here.
    EXPECT_NE(game.View(0), 0.0f);
    EXPECT_NE(game.View(15), 0.0f);
    World_SetWorldIdleMode(0);
}

TEST(SurfaceCamera, ProgressAboveOneMovesTargetAndEyeOntoTheAvatarAndMotionRunsTheDownTimer)
{
    CameraFixture game;
    PlayerAvatar& avatar = game.AddPlayer();
    avatar.displayed = {0.25f, 0.5f, 0.0f};
    avatar.transitionOffset = 5.0f;
    avatar.downRate = 0.5f;
    // Room for two points of 24 bytes each. The y of the first point is the float at offset 4,
    // which is what the reads below look at.
    const GuestAddr points = game.memory.heap().alloc(2 * 24);
    std::memset(game.memory.translate(points), 0, 2 * 24);
    avatar.trails[0].points = points;
    avatar.trailDrift[0] = {1.0f, 2.0f, 3.0f};
    avatar.trailDrift[1] = {9.0f, 9.0f, 9.0f}; // trail 1 has no points: nothing is written
    game.state[gs::WorldMotionFlag] = 1;
    game.Run(game.camera);

    const WorldVec q = game.Point(0.25f, 0.5f);
    const SurfaceRecord& r = game.Record();
    EXPECT_NEAR(float(r.target[0]), q.x, 1e-3f);
    EXPECT_NEAR(float(r.target[1]), q.y, 1e-3f);
    EXPECT_NEAR(float(r.target[2]), q.z, 1e-3f);
    EXPECT_NEAR(float(r.eye[0]), q.x, 1e-3f);
    // The eye takes the avatar's x, like the target, but stands 10 lower in z.
    EXPECT_NEAR(float(r.eye[2]), q.z - 10.0f, 1e-3f);
    // The timer starts at 0 in the zeroed avatar, so one run at rate 0.5 leaves exactly 0.5.
    EXPECT_FLOAT_EQ(float(avatar.downTimer), 0.5f);
    EXPECT_FLOAT_EQ(game.memory.read<float>(points + 4), 2.0f);

    // Pausing separates two updates made by the same run: the timer keeps 0.5, while the drift
    // adds its y of 2 again and reaches 4.
    game.state[gs::WorldPaused] = 1;
    game.Run(game.camera);
    EXPECT_FLOAT_EQ(float(avatar.downTimer), 0.5f) << "paused: the timer stands";
    EXPECT_FLOAT_EQ(game.memory.read<float>(points + 4), 4.0f) << "the drift goes on";
}

TEST(SurfaceCamera, PhaseThreeSwaysAndSpinsFromTheStoredAngles)
{
    CameraFixture game;
    game.AddPlayer();
    game.state[gs::GamePhase] = 3;
    game.Run(game.camera);
    // Two runs at a step of 0.01 bring both angles to 0.02.
    game.Run(game.camera);
    const elements_b::Globals& g = elements_b::Globals_Get();
    EXPECT_NEAR(float(g.cameraSwayAngle), 0.02f, 1e-6f);
    EXPECT_NEAR(float(g.cameraSpinAngle), 0.02f, 1e-6f);
    const SurfaceRecord& r = game.Record();
    EXPECT_FLOAT_EQ(float(r.eye[2]), -300.0f);
    // The height is the sine of the sway angle times the radius of 10, about 0.2 here.
    EXPECT_NEAR(float(r.eye[1]), std::sin(0.02f) * 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(float(r.target[2]), 20.0f);
    // A run in another phase neither advances nor resets the angle: the next phase-3 run continues
    // from 0.02 to 0.03.
    game.state[gs::GamePhase] = 0;
    game.Run(game.camera);
    game.state[gs::GamePhase] = 3;
    game.Run(game.camera);
    EXPECT_NEAR(float(g.cameraSwayAngle), 0.03f, 1e-6f);
}

TEST(SurfaceCamera, WidescreenScalesTheViewsFirstColumnOnly)
{
    CameraFixture game;
    game.AddPlayer();
    game.Run(game.camera);
    // Copies are needed because the second run overwrites both published matrices.
    float narrow[16], projection[16];
    for (uint32_t i = 0; i < 16; ++i) {
        narrow[i] = game.View(i);
        projection[i] = game.state[gs::CameraProjection][i];
    }
    const GuestAddr text = game.state[gs::TextState];
    // The widescreen flag lives inside the text state block, so the write below needs a real
    // address.
    ASSERT_NE(text, 0u);
    game.memory.write<uint32_t>(text + text::kWidescreenOffset, 1);
    game.Run(game.camera);
    // Element 4 * row is the first column of a row and 4 * row + 1 the second, which must keep its
    // value.
    for (uint32_t row = 0; row < 4; ++row) {
        EXPECT_NEAR(game.View(4 * row), 0.75f * narrow[4 * row], 1e-4f) << row;
        EXPECT_NEAR(game.View(4 * row + 1), narrow[4 * row + 1], 1e-4f) << row;
    }
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(float(game.state[gs::CameraProjection][i]), projection[i]);
}

TEST(SurfaceCamera, ReadyWithoutASurfaceRegistersTheCameraAndPlacesNothing)
{
    CameraFixture game;
    game.Destroy(game.surface);
    // The idle mode supplies readiness, so the missing surface is the one thing that stops
    // placement.
    World_SetWorldIdleMode(1);
    game.Run(game.camera);
    EXPECT_EQ(uint32_t(game.state[gs::RegisteredType18Element]), game.camera);
    // A placed camera leaves a nonzero value here, as the first test shows; 0 means no view was
    // written.
    EXPECT_EQ(game.View(15), 0.0f);
    World_SetWorldIdleMode(0);
    // Not ready: not even registered.
    game.state[gs::RegisteredType18Element] = 0u;
    // The registration from the earlier run was cleared by hand, so 0 afterwards proves this run
    // did not register.
    game.Run(game.camera);
    EXPECT_EQ(uint32_t(game.state[gs::RegisteredType18Element]), 0u);
}

TEST(SurfacePasses, TheWorldDrawPassDrawsPassAThenPassBOnlyWithCameraAndSurface)
{
    CameraFixture game;
    game.AddPlayer();
    // Bit 0x8000 asks for pass A and bit 0x20 for pass B. The element address is 0 because the
    // draw pass works from the registered camera.
    Element18_Run(0, game.identity, 0x8020);
    EXPECT_TRUE(game.Draws().empty()) << "no camera registered";

    Element& c = game.At(game.camera);
    // The stored value is added to 1, so 1.0 gives scale 2. The offsets are scaled too: 3 becomes
    // 6 in y and 4 becomes 8 in z.
    c.FloatValue[10] = 1.0f; // model scale 2
    c.FloatValue[11] = 3.0f; // model offset y
    c.IntValue[13] = 4;      // model offset z
    c.IntValue[9] = 2;
    c.FloatValue[12] = 1.0f; // pass B scroll of texture 0
    c.FloatValue[14] = 2.0f; // pass A scroll of texture 0
    // This run registers the camera, without which the passes draw nothing.
    game.Run(game.camera);
    Element18_Run(0, game.identity, 0x8000);
    ASSERT_EQ(game.Draws().size(), 1u);
    EXPECT_EQ(game.Draws()[0].vertexCount, uint32_t(64 * 64 * 4));
    auto slot0 = game.state[gs::SlotMatrices];
    EXPECT_FLOAT_EQ(float(slot0[13]), 6.0f);
    EXPECT_FLOAT_EQ(float(slot0[14]), 8.0f);
    EXPECT_FLOAT_EQ(float(slot0[0]), 2.0f);
    const elements_b::Globals& g = elements_b::Globals_Get();
    // Pass A keeps its scroll in row 1: 2.0 times the rate 0.01 is 0.02. Row 0 belongs to pass B
    // and stays 0 because that pass was not asked for.
    EXPECT_NEAR(float(g.surfaceScroll[1][0]), 0.02f, 1e-6f);
    EXPECT_EQ(float(g.surfaceScroll[0][0]), 0.0f);

    game.backend->draws.clear();
    Element18_Run(0, game.identity, 0x8020);
    ASSERT_EQ(game.Draws().size(), 2u);
    EXPECT_FLOAT_EQ(float(slot0[0]), 1.0f) << "pass B ends with the pass's own matrix";
    EXPECT_FLOAT_EQ(float(slot0[13]), 0.0f);
    // Only one pass B has run so far, so its scroll is 1.0 x 0.01.
    EXPECT_NEAR(float(g.surfaceScroll[0][0]), 0.01f, 1e-6f);
    // Shader matrices are identities again after each pass.
    EXPECT_EQ(float(game.state[gs::ShaderMatrixSlots][12]), 0.0f);
    EXPECT_EQ(float(game.state[gs::ShaderMatrixSlots][0]), 1.0f);

    game.state[gs::WorldPaused] = 1;
    // Without the pause this second pass B would bring the scroll to 0.02.
    Element18_Run(0, game.identity, 0x20);
    EXPECT_NEAR(float(g.surfaceScroll[0][0]), 0.01f, 1e-6f) << "the scroll stands while paused";
}

TEST(SurfacePasses, ZeroTextureNumbersLeaveTheSamplersAndADestroyedCameraDrawsNothing)
{
    CameraFixture game;
    game.AddPlayer();
    game.Run(game.camera);
    // Marks in the bind cache stay while nothing is bound.
    for (uint32_t slot = 0; slot < 3; ++slot)
        render::Textures().bindCache[slot] = 0x1000u + slot;
    Element18_Run(0, game.identity, 0x20); // pass B's texture numbers are all 0
    // The pass still draws its mesh; a texture number of 0 skips only the binding.
    ASSERT_EQ(game.Draws().size(), 1u);
    for (uint32_t slot = 0; slot < 3; ++slot)
        EXPECT_EQ(uint32_t(render::Textures().bindCache[slot]), 0x1000u + slot) << slot;

    game.Destroy(game.camera);
    EXPECT_EQ(uint32_t(game.state[gs::RegisteredType18Element]), 0u);
    // Removes the pass B draw from above, so an empty list speaks for the call after the destroy.
    game.backend->draws.clear();
    Element18_Run(0, game.identity, 0x8020);
    EXPECT_TRUE(game.Draws().empty());
}

} // namespace
} // namespace playfield_test
