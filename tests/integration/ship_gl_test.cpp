// The ship and what it does as a player sees it, drawn by the gl back end in
// a hidden window (run under Xvfb): runs from the process's first frame driven
// by the controller alone into level 1, where the ship's pieces stand on the
// near rim of the playfield. The world's layers draw over one another with
// additive blending; a layer's picture is compared with the same layer's
// picture in the next frame with a piece of its drawing switched off (the
// world draw flags its last element carries): the player, the particles, or
// the world's objects.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <optional>

#include <gmock/gmock.h>

#include "game/core/game_state_fields.h"
#include "game/core/player_avatar.h"
#include "game/core/surface_grid.h"
#include "game/display/element_record.h"
#include "game/display/layer_records.h"
#include "game/flow/phase_machine.h"
#include "game/services/trail.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_draw.h"
#include "game/world/world_records.h"
#include "tests/integration/gl_drawing.h"
#include "tests/integration/level_view.h"

namespace vell::test {
namespace {

class ShipGl : public LaunchFixture {
  protected:
    ShipGl() { dummyVideo_ = false; }
};

// The first element that matches among the layers the main set draws (and
// resolves) in order, and the place of its layer among them.
struct FoundElement {
    Element* element = nullptr;
    size_t index = 0;
};

template <class Match> FoundElement FindElement(PlaySession& play, Match&& match)
{
    const LayerSet* set = LayerSet_At(play.State().address() + gs::MainLayerSet);
    size_t drawn = 0;
    for (uint32_t slot = 0; set && slot < kLayerSlotCount; ++slot) {
        const Layer* layer = Layer_At(set->Layers[slot]);
        if (layer == nullptr)
            continue;
        for (int32_t e = 0; e < std::min<int32_t>(layer->ElementCount, kLayerElementCapacity); ++e)
            if (Element* element = Element_At(layer->Elements[e]); element && match(*element))
                return {element, drawn};
        ++drawn;
    }
    return {};
}

// The type-7 element whose world draw flags draw the player.
FoundElement FindPlayerLayer(PlaySession& play)
{
    return FindElement(play, [](const Element& e) {
        return e.Type == 7 && (int32_t(e.IntValue[9]) & world_draw::kPlayer) != 0;
    });
}

WorldVec OnSurface(PlaySession& play, const PlayerVec3& v)
{
    return World_SurfacePointOf({v.x, v.y, v.z}, play.State()[gs::SurfaceVerticesPtr],
                                play.State()[gs::SurfaceRecordPtr]);
}

// The most a pixel's channels rose and fell from one picture to the other.
struct PixelChange {
    int32_t rise = 0, fall = 0;
};

// How many pixels within r of a point (inside the pictures) a test counts.
template <class Counts>
int32_t CountNear(const Picture& after, const Picture& before, std::array<float, 2> at, int32_t r,
                  Counts counts)
{
    int32_t n = 0;
    for (int32_t y = int32_t(at[1]) - r; y <= int32_t(at[1]) + r; ++y)
        for (int32_t x = int32_t(at[0]) - r; x <= int32_t(at[0]) + r; ++x) {
            if (x < 0 || y < 0 || x >= int32_t(after.width) || y >= int32_t(after.height))
                continue;
            const size_t i = (size_t(y) * after.width + size_t(x)) * 4;
            PixelChange change;
            for (size_t c = 0; c < 3; ++c) {
                const int32_t d = int32_t(after.rgba[i + c]) - int32_t(before.rgba[i + c]);
                change.rise = std::max(change.rise, d);
                change.fall = std::max(change.fall, -d);
            }
            n += counts(change);
        }
    return n;
}

// How many pixels within r of a point a layer brightened by more than 60 in
// some channel over the picture of the layer before it.
int32_t BrightenedNear(const Picture& after, const Picture& before, std::array<float, 2> at,
                       int32_t r)
{
    return CountNear(after, before, at, r, [](PixelChange c) { return c.rise > 60; });
}

// How many pixels within r of a point a draw brightened: by more than 60 in
// some channel and by no more than 60 darker in any (an object of another
// colour drawn there as well, such as a cyan target beside the ship over the
// warm backdrop, takes a channel far down).
int32_t AddedNear(const Picture& after, const Picture& before, std::array<float, 2> at, int32_t r)
{
    return CountNear(after, before, at, r,
                     [](PixelChange c) { return c.rise > 60 && c.fall <= 60; });
}

// How many pixels within r of a point differ between two pictures by more
// than 60 in some channel.
int32_t DifferingNear(const Picture& a, const Picture& b, std::array<float, 2> at, int32_t r)
{
    return CountNear(a, b, at, r, [](PixelChange c) { return std::max(c.rise, c.fall) > 60; });
}

// Where the ship's body and guns are in the player's layer, and how many of
// the pixels around each differ from the same layer drawn without the player.
struct ShipSeen {
    std::array<float, 2> body{}, gun0{}, gun1{}, rimMiddle{};
    int32_t bodyPixels = 0, gunPixels[2] = {0, 0};
    float surfaceX = 0;
};

ShipSeen LookAtTheShip(PlaySession& play)
{
    ShipSeen seen;
    const FoundElement layer = FindPlayerLayer(play);
    EXPECT_NE(layer.element, nullptr) << "a layer draws the player";
    if (layer.element == nullptr)
        return seen;
    const int32_t flags = layer.element->IntValue[9];
    EXPECT_TRUE(play.RunFrame());
    const DrawnFrame with = play.LastDrawn();
    const PlayerAvatar* p = Avatar(play);
    EXPECT_NE(p, nullptr);
    if (p == nullptr || layer.index >= with.resolved.size())
        return seen;
    seen.surfaceX = p->displayed.x;
    const WorldVec body = OnSurface(play, p->displayed);
    const WorldVec gun0 = OnSurface(play, p->gunPosition[0]);
    const WorldVec gun1 = OnSurface(play, p->gunPosition[1]);
    const WorldVec rim = GridPoint(play, 32, 32);
    layer.element->IntValue[9] = flags & ~world_draw::kPlayer;
    EXPECT_TRUE(play.RunFrame());
    const DrawnFrame without = play.LastDrawn();
    layer.element->IntValue[9] = flags;
    const Picture& a = with.resolved[layer.index];
    const Picture& b = without.resolved[layer.index];
    const auto bodyAt = Project(play.State(), body, a), gun0At = Project(play.State(), gun0, a),
               gun1At = Project(play.State(), gun1, a), rimAt = Project(play.State(), rim, a);
    EXPECT_TRUE(bodyAt && gun0At && gun1At && rimAt);
    if (!bodyAt || !gun0At || !gun1At || !rimAt)
        return seen;
    seen.body = *bodyAt;
    seen.gun0 = *gun0At;
    seen.gun1 = *gun1At;
    seen.rimMiddle = *rimAt;
    seen.bodyPixels = DifferingNear(a, b, *bodyAt, 6);
    seen.gunPixels[0] = DifferingNear(a, b, *gun0At, 4);
    seen.gunPixels[1] = DifferingNear(a, b, *gun1At, 4);
    return seen;
}

// The ship is drawn where its body and guns stand: around each, most pixels
// differ clearly from the frame drawn without it. The layers are 512 x 512: a
// box of 13 x 13 pixels around the body is about a lane wide at the rim, one
// of 9 x 9 about a gun half as wide. (Models of a few units, specks of two or
// three pixels, leave about a quarter of the gun's box and of the body's.)
void ExpectTheShipAtItsPlace(const ShipSeen& s, const char* when)
{
    EXPECT_GT(s.bodyPixels, 120) << when << ": the body at (" << s.body[0] << ", " << s.body[1]
                                 << ")";
    for (int k = 0; k < 2; ++k)
        EXPECT_GT(s.gunPixels[k], 30) << when << ": gun " << k;
}

TEST_F(ShipGl, TheShipStandsAtTheRimAndFollowsTheStick)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(0);
    auto before = std::make_shared<ShipSeen>();
    script.push_back(
        Step("the gl back end draws the level").Check([](PlaySession& play) { play.Draw(true); }));
    script.push_back(
        Step("the ship where the player is").Frames(2).Check([before](PlaySession& play) {
            *before = LookAtTheShip(play);
            ExpectTheShipAtItsPlace(*before, "at the start");
            // It stands on the near rim of the playfield: about as low in the
            // picture as the rim's middle.
            EXPECT_LT(std::fabs(before->body[1] - before->rimMiddle[1]), 40.0f);
            play.Draw(false);
        }));
    // The left stick held to the left (A on the keyboard) for a second.
    script.push_back(Step("the player steers left").Stick(-32767).Frames(60));
    script.push_back(
        Step("the gl back end draws again").Check([](PlaySession& play) { play.Draw(true); }));
    script.push_back(Step("the ship where it went").Frames(2).Check([before](PlaySession& play) {
        const ShipSeen after = LookAtTheShip(play);
        ExpectTheShipAtItsPlace(after, "after steering");
        EXPECT_LT(after.surfaceX, before->surfaceX - 0.1f)
            << "more than a lane and a half to the left";
        // The camera follows the ship; the playfield moves under it: the ship
        // stands further left of the rim's middle than it did.
        const float was = before->body[0] - before->rimMiddle[0],
                    is = after.body[0] - after.rimMiddle[0];
        EXPECT_LT(is, was - 20.0f) << "the ship moved left over the playfield: from " << was
                                   << " to " << is << " pixels beside the rim's middle";
        play.Draw(false);
    }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

class ShipAtTheEndGl : public ShipGl, public ::testing::WithParamInterface<int16_t> {};

// Level 1's playfield is open at its sides: a player who holds the stick to
// one side until the ship stops at the last lane still finds the ship well
// inside the picture, a fifth of its width or more from that side, drawn
// whole, and not hidden at the edge under the targets crawling along the rim.
TEST_P(ShipAtTheEndGl, AtTheEndOfTheOpenPlayfieldTheShipStaysWellInsideThePicture)
{
    const int16_t stick = GetParam();
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(0);
    struct Travel {
        float start = 1e9f, last = 1e9f;
    };
    auto travel = std::make_shared<Travel>();
    // The ship has stopped at the end: it went more than a quarter of the
    // playfield and stands where it stood the frame before.
    script.push_back(Step("the player steers to the end")
                         .Stick(stick)
                         .Frames(600)
                         .Until([travel](PlaySession& play) {
                             const PlayerAvatar* p = Avatar(play);
                             if (p == nullptr)
                                 return false;
                             const float x = p->displayed.x;
                             if (travel->start > 1e8f)
                                 travel->start = x;
                             const bool stopped = std::fabs(x - travel->last) < 1e-4f &&
                                                  std::fabs(x - travel->start) > 0.25f;
                             travel->last = x;
                             return stopped;
                         }));
    script.push_back(
        Step("the gl back end draws the level").Stick(stick).Check([](PlaySession& play) {
            play.Draw(true);
        }));
    script.push_back(
        Step("the ship at the end").Stick(stick).Frames(2).Check([stick](PlaySession& play) {
            const FoundElement layer = FindPlayerLayer(play);
            const ShipSeen seen = LookAtTheShip(play);
            ExpectTheShipAtItsPlace(seen, "at the end");
            ASSERT_LT(layer.index, play.LastDrawn().resolved.size());
            const float width = float(play.LastDrawn().resolved[layer.index].width);
            const float fromSide = stick < 0 ? seen.body[0] : width - seen.body[0];
            EXPECT_GT(fromSide, width / 5) << "the body at " << seen.body[0];
            play.Draw(false);
        }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothEnds, ShipAtTheEndGl,
                         ::testing::Values(int16_t(-32767), int16_t(32767)),
                         [](const auto& info) { return info.param < 0 ? "Left" : "Right"; });

// The level's particle field streams its sparks past the play, not through
// it: over the ship and the middle of the playfield its layer adds next to
// nothing, frame after frame (a field streaming along the eye's axis piles its
// sprites up there into a bright blob over the ship).
TEST_F(ShipGl, TheParticleFieldLeavesThePlayClear)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(0);
    for (int32_t look = 0; look < 3; ++look)
        script.push_back(Step("a while of play").Frames(20).Check([](PlaySession& play) {
            play.Draw(true);
            ASSERT_TRUE(play.RunFrame());
            play.Draw(false);
            const FoundElement field =
                FindElement(play, [](const Element& e) { return e.Type == 1; });
            ASSERT_NE(field.element, nullptr) << "the level has a particle field";
            const DrawnFrame& frame = play.LastDrawn();
            ASSERT_TRUE(field.index > 0 && field.index < frame.resolved.size());
            const Picture& after = frame.resolved[field.index];
            const Picture& before = frame.resolved[field.index - 1];
            const PlayerAvatar* p = Avatar(play);
            ASSERT_NE(p, nullptr);
            const auto ship = Project(play.State(), OnSurface(play, p->displayed), after);
            const auto middle = Project(play.State(), GridPoint(play, 64, 32), after);
            ASSERT_TRUE(ship && middle);
            // Boxes of 41 x 41 pixels (1681): a few sparks cross them.
            EXPECT_LT(BrightenedNear(after, before, *ship, 20), 40) << "over the ship";
            EXPECT_LT(BrightenedNear(after, before, *middle, 20), 40)
                << "over the playfield's middle";
        }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// The places of the live targets within reach of the charge weapon: less than
// a fifth of the playfield from the player in surface coordinates (it reaches
// a quarter).
std::vector<WorldVec> TargetsInReach(PlaySession& play)
{
    std::vector<WorldVec> places;
    const uint32_t header = play.State()[gs::WorldHeaderPtr];
    const PlayerAvatar* p = Avatar(play);
    if (header == 0 || p == nullptr)
        return places;
    uint32_t at = Memory().as<WorldHeader>(header)->targetsActive;
    for (int32_t guard = 0; at != 0 && guard < 256; ++guard) {
        const WorldObject* o = Memory().as<WorldObject>(at);
        const float dx = float(o->contactPosition[0]) - float(p->displayed.x);
        const float dy = float(o->contactPosition[1]) - float(p->displayed.y);
        if (int32_t(o->hitFlag) == 0 && std::sqrt(dx * dx + dy * dy) < 0.2f)
            places.push_back(World_SurfacePointOf(
                {o->contactPosition[0], o->contactPosition[1], o->contactPosition[2]},
                play.State()[gs::SurfaceVerticesPtr], play.State()[gs::SurfaceRecordPtr]));
        at = o->next;
    }
    return places;
}

// The flash a charge hit leaves where the target stood (a projectile of type 1
// in the charge's colours, at the target's surface position), if one is alive.
std::optional<WorldVec> ChargeFlash(PlaySession& play)
{
    const uint32_t header = play.State()[gs::WorldHeaderPtr];
    if (header == 0)
        return std::nullopt;
    uint32_t at = Memory().as<WorldHeader>(header)->projectilesActive;
    for (int32_t guard = 0; at != 0 && guard < 256; ++guard) {
        const WorldObject* o = Memory().as<WorldObject>(at);
        if (int32_t(o->type) == 1 && uint32_t(o->colourA) == 0xFF00FFFFu) {
            return World_SurfacePointOf({o->position[0], o->position[1], o->position[2]},
                                        play.State()[gs::SurfaceVerticesPtr],
                                        play.State()[gs::SurfaceRecordPtr]);
        }
        at = o->next;
    }
    return std::nullopt;
}

// The player's layer drawn in two frames, with its particles and then
// without them, and the camera of the first (the camera moves little in a
// frame). Of the rest of the world's drawing both frames keep what `keep`
// leaves of the layer's flags.
struct ParticlesSeen {
    Picture with, without;
    CameraMatrices camera;
};

ParticlesSeen LookAtTheParticles(PlaySession& play, int32_t keep = ~0,
                                 int32_t drop = world_draw::kParticles)
{
    ParticlesSeen seen;
    const FoundElement layer = FindPlayerLayer(play);
    EXPECT_NE(layer.element, nullptr);
    if (layer.element == nullptr)
        return seen;
    const int32_t flags = layer.element->IntValue[9];
    layer.element->IntValue[9] = flags & keep;
    EXPECT_TRUE(play.RunFrame());
    if (layer.index < play.LastDrawn().resolved.size())
        seen.with = play.LastDrawn().resolved[layer.index];
    seen.camera = CameraOf(play.State());
    layer.element->IntValue[9] = flags & keep & ~drop;
    EXPECT_TRUE(play.RunFrame());
    if (layer.index < play.LastDrawn().resolved.size())
        seen.without = play.LastDrawn().resolved[layer.index];
    layer.element->IntValue[9] = flags;
    EXPECT_GT(seen.with.width, 0u) << "the player's layer drawn with its particles";
    EXPECT_GT(seen.without.width, 0u) << "and without them";
    return seen;
}

bool BothDrawn(const ParticlesSeen& seen)
{
    return seen.with.width != 0 && seen.without.width == seen.with.width &&
           seen.without.height == seen.with.height;
}

// How many pixels within r of each point the layer drew with its particles
// that it did not draw without them, the most at any of the points.
int32_t ParticlesNear(const ParticlesSeen& seen, const std::vector<WorldVec>& points, int32_t r)
{
    if (!BothDrawn(seen))
        return 0;
    int32_t most = 0;
    for (const WorldVec& p : points)
        if (const auto at = Project(seen.camera, p, seen.with))
            most = std::max(most, DifferingNear(seen.with, seen.without, *at, r));
    return most;
}

// How many pixels within r of a point the particles added to the picture:
// brighter by more than 60 in some channel and darker in none by more than
// 20. The particles add their colour to what lies under them; a colour of
// the scene that changed between the two frames (the rim's and the lanes'
// cycle through hues) is darker in some channel.
int32_t ParticlesAddedNear(const ParticlesSeen& seen, const WorldVec& point, int32_t r)
{
    const auto at = BothDrawn(seen) ? Project(seen.camera, point, seen.with) : std::nullopt;
    if (!at)
        return 0;
    const Picture &a = seen.with, &b = seen.without;
    int32_t n = 0;
    for (int32_t y = int32_t((*at)[1]) - r; y <= int32_t((*at)[1]) + r; ++y)
        for (int32_t x = int32_t((*at)[0]) - r; x <= int32_t((*at)[0]) + r; ++x) {
            if (x < 0 || y < 0 || x >= int32_t(a.width) || y >= int32_t(a.height))
                continue;
            const size_t i = (size_t(y) * a.width + size_t(x)) * 4;
            int32_t rise = INT32_MIN, fall = 0;
            for (size_t c = 0; c < 3; ++c) {
                const int32_t d = int32_t(a.rgba[i + c]) - int32_t(b.rgba[i + c]);
                rise = std::max(rise, d), fall = std::max(fall, -d);
            }
            n += rise > 60 && fall <= 20;
        }
    return n;
}

// Two looks at the particles alone (four frames): the rest of the world's
// drawing is left out of both frames of each.
std::vector<ParticlesSeen> TwoLooksAtTheParticlesAlone(PlaySession& play)
{
    std::vector<ParticlesSeen> looks;
    for (int32_t look = 0; look < 2; ++look)
        looks.push_back(LookAtTheParticles(play, world_draw::kParticles));
    return looks;
}

// What particles both looks saw added around a point: the fewer pixels of
// the two. Sparks last for many frames; a flash of the scene (the lanes
// light up in a frame) that falls between the two frames of one look does
// not stand in the other.
int32_t SteadyParticlesAddedNear(const std::vector<ParticlesSeen>& looks, const WorldVec& point,
                                 int32_t r)
{
    int32_t fewest = INT32_MAX;
    for (const ParticlesSeen& look : looks)
        fewest = std::min(fewest, ParticlesAddedNear(look, point, r));
    return looks.empty() ? 0 : fewest;
}

// The same over the next two frames.
int32_t ParticlesNear(PlaySession& play, const std::vector<WorldVec>& points, int32_t r)
{
    return ParticlesNear(LookAtTheParticles(play), points, r);
}

// Where a charge has just hit a target, as the player's record keeps it: the
// frame's charge was spent (fewer charges than the frame before), its flash
// stands where the target stood, and the beam's end is the target's point on
// the playfield, where the charge's burst starts.
struct ChargeHit {
    int32_t lastCharges = -1;
    std::optional<WorldVec> at;
};

bool ChargeHitThisFrame(PlaySession& play, ChargeHit& hit)
{
    const PlayerAvatar* p = Avatar(play);
    if (p == nullptr)
        return false;
    const int32_t charges = p->chargeCount;
    const bool spent = hit.lastCharges >= 0 && charges < hit.lastCharges;
    hit.lastCharges = charges;
    if (!spent || !ChargeFlash(play))
        return false;
    hit.at = WorldVec{p->chargeBeamPoint.x, p->chargeBeamPoint.y, p->chargeBeamPoint.z};
    return true;
}

// The charge weapon (A, Enter on the keyboard) as a player sees it, fired
// once a target has come within its reach: a charge destroys the target with
// a burst of sparks where it stood, far brighter than the sparks the same
// place of the picture showed before it (those of the guns' shots about the
// targets), and a flash that still glows there a sixth of a second later. A press spends the
// charges one after another, a hit or not; on a frame whose counter is a multiple of 64 the world
// writes a word in place of a burst's ring, so the test looks at the first hit on another frame.
// The sparks are seen alone: the rest of the world's drawing (the ship, the
// targets swelling as they die, the flash, the shots), which moves between
// the two frames of a look, is left out of both; and then over the whole
// scene.
TEST_F(ShipGl, TheChargeWeaponBurstsWhereItHits)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(0);
    script.push_back(Step("a target comes within reach").Frames(900).Until([](PlaySession& play) {
        return !TargetsInReach(play).empty();
    }));
    auto before = std::make_shared<std::vector<ParticlesSeen>>();
    script.push_back(
        Step("the gl back end draws the level").Check([](PlaySession& play) { play.Draw(true); }));
    script.push_back(
        Step("the particles before the charge").Frames(1).Check([before](PlaySession& play) {
            const PlayerAvatar* p = Avatar(play);
            ASSERT_NE(p, nullptr);
            ASSERT_GT(int32_t(p->chargeCount), 0) << "a new player holds charges";
            EXPECT_FALSE(ChargeFlash(play)) << "no charge has hit yet";
            *before = TwoLooksAtTheParticlesAlone(play);
            play.Draw(false);
        }));
    auto hit = std::make_shared<ChargeHit>();
    script.push_back(Step("A fires the charge weapon").Press(input::kButtonA).Frames(1));
    // Each charge takes a third of a second; the player holds fifteen.
    script.push_back(
        Step("a charge hits a target and bursts").Frames(400).Until([hit](PlaySession& play) {
            return ChargeHitThisFrame(play, *hit) &&
                   (uint32_t(play.State()[gs::FrameCounter]) & 63u) != 0;
        }));
    script.push_back(
        Step("the gl back end draws again").Check([](PlaySession& play) { play.Draw(true); }));
    script.push_back(
        Step("the burst where it hit").Frames(1).Check([before, hit](PlaySession& play) {
            ASSERT_TRUE(hit->at);
            // A ring of some thirty sparks 25 pixels across and more, each of
            // a few pixels, in a box of 61 x 61 pixels (3721).
            const int32_t burst =
                SteadyParticlesAddedNear(TwoLooksAtTheParticlesAlone(play), *hit->at, 30);
            const int32_t was = SteadyParticlesAddedNear(*before, *hit->at, 30);
            EXPECT_GT(burst, 60) << "pixels of sparks around the hit";
            EXPECT_GT(burst, 4 * was) << "the same place before the charge: " << was;
            // And over the pale playfield and the targets, as a player sees it:
            // the sparks add their light there too (the scene's own light leaves
            // them little room over the brightest lanes).
            EXPECT_GT(ParticlesAddedNear(LookAtTheParticles(play), *hit->at, 30), 60)
                << "pixels of sparks around the hit over the drawn playfield";
        }));
    // A sixth of a second on, the flash where the target stood still stands
    // out: the world's objects (the flash, drawn with them) add their light
    // over a good part of a box of 61 x 61 pixels about the hit.
    script.push_back(Step("the flash a moment later").Frames(6).Check([hit](PlaySession& play) {
        ASSERT_TRUE(ChargeFlash(play)) << "the flash still stands";
        const ParticlesSeen flash =
            LookAtTheParticles(play, world_draw::kGatherObjects, world_draw::kGatherObjects);
        EXPECT_GT(ParticlesAddedNear(flash, *hit->at, 30), 600) << "pixels of the flash";
        play.Draw(false);
    }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// The point of the ship's tail (trail 3) the next charge bursts out of: the
// charge weapon spends the tail from its far end inwards, point n for the
// n-th charge left.
std::optional<WorldVec> TailPoint(const PlayerAvatar& p, int32_t n)
{
    const Trail* tail = reinterpret_cast<const Trail*>(&p.trails[3]);
    if (tail->points == 0 || n < 0 || n >= int32_t(tail->count))
        return std::nullopt;
    const TrailPoint& point = Memory().as<TrailPoint>(tail->points)[n];
    return WorldVec{point.position[0], point.position[1], point.position[2]};
}

// Whether every point of the tail the player's charges would burst out of
// lies within the player's layer, not behind the eye nor past its rim.
bool TailInThePicture(PlaySession& play)
{
    const PlayerAvatar* p = Avatar(play);
    if (p == nullptr || play.LastDrawn().resolved.empty())
        return false;
    const Picture& picture = play.LastDrawn().resolved.front();
    for (int32_t n = 1; n <= int32_t(p->chargeCount); ++n) {
        const std::optional<WorldVec> point = TailPoint(*p, n);
        const auto at = point ? Project(play.State(), *point, picture) : std::nullopt;
        if (!at || (*at)[0] < 0 || (*at)[1] < 0 || (*at)[0] >= float(picture.width) ||
            (*at)[1] >= float(picture.height))
            return false;
    }
    return true;
}

// A player presses A (Enter) in play, with no target near: each charge the
// weapon spends bursts into sparks out of the ship's tail, in the picture and
// close by the ship, so the key shows what it did (the tail trails the ship by
// some tens of pixels; it does not stream back behind the eye).
TEST_F(ShipGl, EachChargeBurstsOutOfTheTailBesideTheShip)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(0);
    script.push_back(
        Step("the gl back end draws the level").Check([](PlaySession& play) { play.Draw(true); }));
    // The tail settles behind the ship within a moment of its arrival.
    script.push_back(
        Step("the tail trails the ship in the picture").Frames(120).Until(TailInThePicture));
    auto charges = std::make_shared<int32_t>(0);
    script.push_back(Step("the player holds charges").Check([charges](PlaySession& play) {
        const PlayerAvatar* p = Avatar(play);
        ASSERT_NE(p, nullptr);
        *charges = p->chargeCount;
        ASSERT_GT(*charges, 1) << "a new player holds charges";
        EXPECT_TRUE(TargetsInReach(play).empty())
            << "no target near yet: what bursts is the charge itself";
    }));
    script.push_back(Step("A fires the charge weapon").Press(input::kButtonA).Frames(1));
    script.push_back(Step("a charge is spent").Frames(60).Until([charges](PlaySession& play) {
        const PlayerAvatar* p = Avatar(play);
        return p != nullptr && int32_t(p->chargeCount) < *charges;
    }));
    script.push_back(Step("the burst out of the tail").Check([](PlaySession& play) {
        const PlayerAvatar* p = Avatar(play);
        ASSERT_NE(p, nullptr);
        // The charge just spent burst out of the point one past those left.
        const std::optional<WorldVec> burst = TailPoint(*p, int32_t(p->chargeCount) + 1);
        ASSERT_TRUE(burst);
        const WorldVec body = OnSurface(play, p->displayed);
        const Picture& picture = play.LastDrawn().resolved.front();
        const auto burstAt = Project(play.State(), *burst, picture);
        const auto bodyAt = Project(play.State(), body, picture);
        ASSERT_TRUE(burstAt && bodyAt) << "the burst and the ship are in front of the eye";
        EXPECT_GE((*burstAt)[1], 0.0f);
        EXPECT_LT((*burstAt)[1], float(picture.height)) << "the burst is not below the picture";
        EXPECT_LT(std::hypot((*burstAt)[0] - (*bodyAt)[0], (*burstAt)[1] - (*bodyAt)[1]), 80.0f)
            << "the burst at (" << (*burstAt)[0] << ", " << (*burstAt)[1] << ") is by the ship at ("
            << (*bodyAt)[0] << ", " << (*bodyAt)[1] << ")";
        // Fifty sparks in a box of 61 x 61 pixels (3721) about the tail point.
        EXPECT_GT(ParticlesNear(play, {*burst}, 30), 120)
            << "pixels of sparks around the tail point";
        play.Draw(false);
    }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// The white-to-lime flash the world spawns where a piece of the ship breaks
// away when a life is lost (and where a target reaches the player): a
// projectile of type 1, white at its start, that grows by 512 units a frame.
const WorldObject* BreakFlash(PlaySession& play)
{
    const uint32_t header = play.State()[gs::WorldHeaderPtr];
    if (header == 0)
        return nullptr;
    uint32_t at = Memory().as<WorldHeader>(header)->projectilesActive;
    for (int32_t guard = 0; at != 0 && guard < 256; ++guard) {
        const WorldObject* o = Memory().as<WorldObject>(at);
        if (int32_t(o->type) == 1 && uint32_t(o->colourA) == 0xFFFFFFFFu &&
            int32_t(o->trailPoints) == 9)
            return o;
        at = o->next;
    }
    return nullptr;
}

// An idle player loses a life within the first level; the flash where its
// gun breaks away grows to several times the ship's width in front of the
// eye. The world adds a quad's colour whatever its alpha, so it shows the
// sprite's shape (a cross) and leaves the quad's corners, clear in the
// sprite, as they were: it is no flat square over the picture.
TEST_F(ShipGl, TheFlashOfALostLifeShowsItsShapeNotASquare)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(0);
    script.push_back(
        Step("the idle player is hit and a flash grows").Frames(1800).Until([](PlaySession& play) {
            const WorldObject* flash = BreakFlash(play);
            return flash != nullptr && int32_t(flash->life) >= 8;
        }));
    script.push_back(
        Step("the flash with and without the world's objects").Check([](PlaySession& play) {
            play.Draw(true);
            const FoundElement layer = FindPlayerLayer(play);
            ASSERT_NE(layer.element, nullptr);
            const int32_t flags = layer.element->IntValue[9];
            ASSERT_TRUE(play.RunFrame());
            const DrawnFrame with = play.LastDrawn();
            const WorldObject* flash = BreakFlash(play);
            ASSERT_NE(flash, nullptr);
            const WorldVec centre = World_SurfacePointOf(
                {flash->position[0], flash->position[1], flash->position[2]},
                play.State()[gs::SurfaceVerticesPtr], play.State()[gs::SurfaceRecordPtr]);
            const float half = float((int32_t(flash->life) << 9) + 50) * 0.004f;
            layer.element->IntValue[9] = flags & ~world_draw::kGatherObjects;
            ASSERT_TRUE(play.RunFrame());
            const DrawnFrame without = play.LastDrawn();
            layer.element->IntValue[9] = flags;
            play.Draw(false);
            ASSERT_LT(layer.index, with.resolved.size());
            const Picture& a = with.resolved[layer.index];
            const Picture& b = without.resolved[layer.index];
            const auto at = Project(play.State(), centre, a);
            const auto side = Project(play.State(), {centre.x + half, centre.y, centre.z}, a);
            const auto up = Project(play.State(), {centre.x, centre.y + half, centre.z}, a);
            ASSERT_TRUE(at && side && up);
            const float h =
                std::max({std::fabs((*side)[0] - (*at)[0]), std::fabs((*up)[1] - (*at)[1]),
                          std::fabs((*side)[1] - (*at)[1]), std::fabs((*up)[0] - (*at)[0])});
            ASSERT_GT(h, 8.0f) << "the flash is some pixels across";
            // The quad's four corners, half-way between its middle and its edge
            // and off the cross's arms: how many pixels the flash brightened.
            int32_t seen = 0, brightened = 0;
            for (const float sx : {-1.0f, 1.0f})
                for (const float sy : {-1.0f, 1.0f}) {
                    const std::array<float, 2> corner{(*at)[0] + sx * 0.55f * h,
                                                      (*at)[1] + sy * 0.55f * h};
                    const int32_t r = std::max(1, int32_t(0.2f * h));
                    for (int32_t y = int32_t(corner[1]) - r; y <= int32_t(corner[1]) + r; ++y)
                        for (int32_t x = int32_t(corner[0]) - r; x <= int32_t(corner[0]) + r; ++x)
                            seen +=
                                x >= 0 && y >= 0 && x < int32_t(a.width) && y < int32_t(a.height);
                    brightened += AddedNear(a, b, corner, r);
                }
            ASSERT_GT(seen, 16) << "the corners are in the picture";
            EXPECT_LT(double(brightened), 0.3 * double(seen))
                << brightened << " of " << seen << " pixels at the corners of a flash " << 2 * h
                << " pixels across";
        }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

} // namespace
} // namespace vell::test
