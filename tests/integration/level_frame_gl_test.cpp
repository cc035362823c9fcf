// Level 1 drawn by the gl back end in a hidden window (run under Xvfb): the
// title is played into the level as scripted play does, the gl back end draws
// a few frames of the level, and the pictures it drew are read back: the frame
// it presented and each layer's picture. The world's layers draw over the
// backdrop with additive blending, so what a layer added is its picture less
// the picture of the layer before it.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <gmock/gmock.h>

#include "game/core/front_end_context.h"
#include "game/core/game_state_fields.h"
#include "game/core/player_avatar.h"
#include "game/core/surface_grid.h"
#include "game/display/element_record.h"
#include "game/display/layer_records.h"
#include "game/elements/hud_panel/hud_panel.h"
#include "game/elements/set_piece/set_piece.h"
#include "game/flow/phase_machine.h"
#include "game/frontend/frontend.h"
#include "game/render/batch_records.h"
#include "game/world/image_layout_world.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_draw.h"
#include "game/world/world_records.h"
#include "platform/gfx/image_decode.h"
#include "tests/integration/front_end_projection.h"
#include "tests/integration/gl_drawing.h"
#include "tests/integration/level_view.h"
#include "tests/integration/phase_message_check.h"
#include "tests/integration/play_bot.h"
#include "tests/support/game_fixture.h"

namespace vell::test {
namespace {

class LevelFrameGl : public LaunchFixture {
  protected:
    LevelFrameGl() { dummyVideo_ = false; }
    // Plays into the level with the given index and checks its picture, once
    // a target has landed when one is asked for.
    void CheckLevel(int32_t index, bool target);
};

// The layers of the main set in the order they draw (and resolve), with the
// element types of each.
std::vector<const Layer*> DrawnLayers(PlaySession& play)
{
    std::vector<const Layer*> layers;
    const LayerSet* set = LayerSet_At(play.State().address() + gs::MainLayerSet);
    for (uint32_t slot = 0; set && slot < kLayerSlotCount; ++slot)
        if (const Layer* layer = Layer_At(set->Layers[slot]))
            layers.push_back(layer);
    return layers;
}

// The place among the drawn layers of the first layer with an element that
// matches, if any.
template <class Match> std::optional<size_t> LayerWith(PlaySession& play, Match&& match)
{
    const std::vector<const Layer*> layers = DrawnLayers(play);
    for (size_t i = 0; i < layers.size(); ++i)
        for (int32_t e = 0; e < std::min<int32_t>(layers[i]->ElementCount, kLayerElementCapacity);
             ++e)
            if (const Element* element = Element_At(layers[i]->Elements[e]);
                element && match(*element))
                return i;
    return std::nullopt;
}

bool Inside(const Picture& p, int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && x < int32_t(p.width) && y < int32_t(p.height);
}

// What a layer added to the picture before it at a pixel: the largest rise of
// a colour channel.
int32_t Added(const Picture& after, const Picture& before, int32_t x, int32_t y)
{
    const size_t at = (size_t(y) * after.width + size_t(x)) * 4;
    int32_t rise = 0;
    for (size_t c = 0; c < 3; ++c)
        rise = std::max(rise, int32_t(after.rgba[at + c]) - int32_t(before.rgba[at + c]));
    return rise;
}

// The most a layer added within r pixels of a point.
int32_t AddedNear(const Picture& after, const Picture& before, std::array<float, 2> point,
                  int32_t r)
{
    int32_t most = 0;
    for (int32_t y = int32_t(point[1]) - r; y <= int32_t(point[1]) + r; ++y)
        for (int32_t x = int32_t(point[0]) - r; x <= int32_t(point[0]) + r; ++x)
            if (Inside(after, x, y))
                most = std::max(most, Added(after, before, x, y));
    return most;
}

double MeanBrightness(const Picture& p)
{
    double sum = 0;
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
        sum += (p.rgba[i] + p.rgba[i + 1] + p.rgba[i + 2]) / 3.0;
    return p.rgba.empty() ? 0.0 : sum / double(p.rgba.size() / 4);
}

std::vector<Step> IntoLevelOne()
{
    return IntoLevel(0);
}

TEST_F(LevelFrameGl, TheLevelShowsItsSurfaceLaneOverlayAndPlayerOverTheBackdrop)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevelOne();
    script.push_back(GlDrawsTheLevel());
    auto first = std::make_shared<Picture>();
    script.push_back(Step("a frame of the level").Frames(2).Check([first](PlaySession& play) {
        const DrawnFrame& frame = play.LastDrawn();
        ASSERT_EQ(frame.presented.width, 1280u);
        ASSERT_EQ(frame.presented.height, 720u);
        ASSERT_EQ(frame.presented.rgba.size(), size_t(1280 * 720 * 4));
        EXPECT_GT(MeanBrightness(frame.presented), 30.0) << "the frame is far from black";
        *first = frame.presented;

        // The surface's layer and the layer of the player's world draw.
        const std::optional<size_t> world =
            LayerWith(play, [](const Element& e) { return e.Type == 10; });
        const std::optional<size_t> player = LayerWith(play, [](const Element& e) {
            return e.Type == 7 && (int32_t(e.IntValue[9]) & world_draw::kPlayer) != 0;
        });
        ASSERT_TRUE(world && player && *world > 0 && *player > 0);
        ASSERT_LT(*player, frame.resolved.size());
        const Picture& backdrop = frame.resolved[*world - 1];
        const Picture& surface = frame.resolved[*world];
        ASSERT_EQ(surface.rgba.size(), backdrop.rgba.size());
        ASSERT_GT(surface.width, 0u);

        // The lane overlay: the lanes' boundaries start on the near edge (row
        // 32) and end on the far edge (row 95), where lines and points are drawn.
        for (int32_t row : {32, 95}) {
            int32_t lit = 0, seen = 0;
            for (int32_t column = 0; column <= 64; column += 4) {
                const auto at = Project(play.State(), GridPoint(play, row, column), surface);
                if (!at || !Inside(surface, int32_t((*at)[0]), int32_t((*at)[1])))
                    continue;
                ++seen;
                lit += AddedNear(surface, backdrop, *at, 2) > 40;
            }
            EXPECT_GE(seen, 5) << "row " << row << ": lane boundaries in the picture";
            EXPECT_GE(lit, seen * 3 / 4)
                << "row " << row << ": the overlay draws where the lanes are";
        }
        // The surface fills the part of the picture between its edges and
        // adds little elsewhere.
        const auto nearMid = Project(play.State(), GridPoint(play, 32, 32), surface);
        const auto farMid = Project(play.State(), GridPoint(play, 95, 32), surface);
        ASSERT_TRUE(nearMid && farMid);
        const int32_t top = int32_t(std::min((*nearMid)[1], (*farMid)[1]));
        const int32_t bottom = int32_t(std::max((*nearMid)[1], (*farMid)[1]));
        double inside = 0, outside = 0;
        int64_t in = 0, out = 0;
        for (int32_t y = 0; y < int32_t(surface.height); ++y)
            for (int32_t x = 0; x < int32_t(surface.width); ++x) {
                const int32_t a = Added(surface, backdrop, x, y);
                if (y >= top && y <= bottom) {
                    inside += a;
                    ++in;
                } else {
                    outside += a;
                    ++out;
                }
            }
        ASSERT_GT(in, 0);
        EXPECT_GT(inside / double(in), 20.0) << "the surface between its near and far edge";
        if (out > 0) {
            EXPECT_LT(outside / double(out), inside / double(in) / 2)
                << "little beside the surface";
        }

        // The player is drawn where its surface position maps to.
        const PlayerAvatar* avatar = Avatar(play);
        ASSERT_NE(avatar, nullptr);
        const WorldVec place = World_SurfacePointOf(
            {avatar->displayed.x, avatar->displayed.y, avatar->displayed.z},
            play.State()[gs::SurfaceVerticesPtr], play.State()[gs::SurfaceRecordPtr]);
        const Picture& withPlayer = frame.resolved[*player];
        const auto at = Project(play.State(), place, withPlayer);
        ASSERT_TRUE(at);
        ASSERT_TRUE(Inside(withPlayer, int32_t((*at)[0]), int32_t((*at)[1])));
        EXPECT_GT(AddedNear(withPlayer, frame.resolved[*player - 1], *at, 6), 40)
            << "the player at its place";
        // It draws more there than anywhere else on average: its layer also
        // draws the world's objects, which are spread over the surface.
        auto meanAdded = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
            double sum = 0;
            int64_t n = 0;
            for (int32_t y = std::max(y0, 0); y <= std::min(y1, int32_t(withPlayer.height) - 1);
                 ++y)
                for (int32_t x = std::max(x0, 0); x <= std::min(x1, int32_t(withPlayer.width) - 1);
                     ++x, ++n)
                    sum += Added(withPlayer, frame.resolved[*player - 1], x, y);
            return n > 0 ? sum / double(n) : 0.0;
        };
        const int32_t px = int32_t((*at)[0]), py = int32_t((*at)[1]);
        const double around = meanAdded(px - 8, py - 8, px + 8, py + 8);
        const double everywhere =
            meanAdded(0, 0, int32_t(withPlayer.width), int32_t(withPlayer.height));
        EXPECT_GT(around, 4 * everywhere)
            << around << " around the player, " << everywhere << " on average";
    }));
    script.push_back(Step("the next frame moves on").Check([first](PlaySession& play) {
        const Picture& next = play.LastDrawn().presented;
        ASSERT_EQ(next.rgba.size(), first->rgba.size());
        double change = 0;
        for (size_t i = 0; i < next.rgba.size(); ++i)
            change += std::abs(int32_t(next.rgba[i]) - int32_t(first->rgba[i]));
        EXPECT_GT(change / double(next.rgba.size()), 0.5)
            << "the picture changes from frame to frame";
        play.Draw(false);
    }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// The first element of the main set's layers with a type, if any.
Element* FirstElementOfType(PlaySession& play, int32_t type)
{
    for (const Layer* layer : DrawnLayers(play))
        for (int32_t e = 0; e < std::min<int32_t>(layer->ElementCount, kLayerElementCapacity); ++e)
            if (Element* element = Element_At(layer->Elements[e]); element && element->Type == type)
                return element;
    return nullptr;
}

// The type-7 element whose world draw flags draw the world's objects.
Element* ObjectsLayerEnd(PlaySession& play)
{
    for (const Layer* layer : DrawnLayers(play))
        for (int32_t e = 0; e < std::min<int32_t>(layer->ElementCount, kLayerElementCapacity); ++e)
            if (Element* element = Element_At(layer->Elements[e]);
                element && element->Type == 7 &&
                (int32_t(element->IntValue[9]) & world_draw::kPlayer) != 0)
                return element;
    return nullptr;
}

// The next frame drawn without the ship, the world's objects and its targets
// (the layer's flags as they were afterwards), to compare a frame with them.
DrawnFrame FrameWithoutShipAndTargets(PlaySession& play, Element& objects)
{
    constexpr int32_t kShipAndTargets =
        world_draw::kPlayer | world_draw::kGatherObjects | world_draw::kGatherTargets;
    const int32_t flags = objects.IntValue[9];
    objects.IntValue[9] = flags & ~kShipAndTargets;
    const bool ran = play.RunFrame();
    objects.IntValue[9] = flags;
    EXPECT_TRUE(ran);
    return play.LastDrawn();
}

// How many pixels of a rectangle of two pictures differ by more than 60 in
// some channel.
int64_t Differing(const Picture& a, const Picture& b, int32_t x0, int32_t y0, int32_t x1,
                  int32_t y1)
{
    int64_t n = 0;
    for (int32_t y = std::max(y0, 0); y < std::min(y1, int32_t(a.height)); ++y)
        for (int32_t x = std::max(x0, 0); x < std::min(x1, int32_t(a.width)); ++x) {
            const size_t at = (size_t(y) * a.width + size_t(x)) * 4;
            int32_t most = 0;
            for (size_t c = 0; c < 3; ++c)
                most = std::max(most, std::abs(int32_t(a.rgba[at + c]) - int32_t(b.rgba[at + c])));
            n += most > 60;
        }
    return n;
}

// The share of the picture that its most common colour covers, leaving out
// colours no brighter than `dark` in every channel (-1: none left out).
double LargestFlatShare(const Picture& p, int32_t dark = -1)
{
    std::map<uint32_t, int64_t> counts;
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
        if (std::max({p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]}) > dark)
            ++counts[uint32_t(p.rgba[i]) << 16 | uint32_t(p.rgba[i + 1]) << 8 | p.rgba[i + 2]];
    int64_t most = 0;
    for (const auto& [colour, n] : counts)
        most = std::max(most, n);
    return p.rgba.empty() ? 1.0 : double(most) / double(p.rgba.size() / 4);
}

// Levels whose backdrop is a grid of lines over black show that black
// between the lines: a flat colour that covers much of a level's picture is
// a fault (a shape or a flash over the play) only when it is brighter.
constexpr int32_t kDarkBackdrop = 24;

// A live target's place in the world, if the level has one on the near three
// fifths of the playfield, in front of the eye. Nearer the far edge (row 1)
// a target is a speck of a few pixels, in some levels along the playfield's
// bright far rim. A gate (type 11) is left out: its cloud of quads stands
// beside its contact point, some pixels off where the lane's middle projects.
std::optional<WorldVec> TargetPlace(PlaySession& play)
{
    const uint32_t header = play.State()[gs::WorldHeaderPtr];
    if (header == 0)
        return std::nullopt;
    uint32_t at = Memory().as<WorldHeader>(header)->targetsActive;
    for (int32_t guard = 0; at != 0 && guard < 256; ++guard) {
        const WorldObject* o = Memory().as<WorldObject>(at);
        const WorldVec p{o->position[0], o->position[1], o->position[2]};
        if (int32_t(o->type) == 11) {
            at = o->next;
            continue;
        }
        if (int32_t(o->onSurface) == 0)
            return p;
        // Models are drawn at the contact point: the lane's middle, tilted.
        const WorldVec contact{o->contactPosition[0], o->contactPosition[1], o->contactPosition[2]};
        if (p.y >= 0.0f && p.y < 0.6f)
            return World_SurfacePointOf(contact, play.State()[gs::SurfaceVerticesPtr],
                                        play.State()[gs::SurfaceRecordPtr]);
        at = o->next;
    }
    return std::nullopt;
}

// The draws of the last frame into the target the layers share that sample, on
// their first sampler, a picture the layers resolve (each layer's, the kept one
// among them): such a draw lays a copy of the picture inside the picture, a
// small square of it that a player reads as a thing in play, or a model
// textured with the picture under it instead of a texture of its own.
std::vector<size_t> DrawsSamplingTheLayersPictures(const gpu::RecordingBackend& frame)
{
    std::set<uint32_t> layerTargets, pictures;
    for (const gpu::RecordedResolve& r : frame.resolves) {
        layerTargets.insert(r.surface);
        pictures.insert(r.texture);
    }
    std::vector<size_t> found;
    for (size_t i = 0; i < frame.draws.size(); ++i) {
        const gpu::RecordedDraw& d = frame.draws[i];
        if (layerTargets.count(d.target) != 0 && pictures.count(d.textures[0]) != 0)
            found.push_back(i);
    }
    return found;
}

// What a player sees in a level: the HUD panel's digits at the top of the
// picture (they change when the score does), the ship and a target where they
// are, nothing in the level textured with the level's own picture, and no flat
// colour over a large part of the picture. "Without" frames are the next frame
// with that piece switched off.
void CheckLevelPicture(PlaySession& play, bool target)
{
    ASSERT_FALSE(play.LastFrame().resolves.empty()) << "the layers' pictures are resolved";
    EXPECT_THAT(DrawsSamplingTheLayersPictures(play.LastFrame()), ::testing::IsEmpty())
        << "draws of the level that sample the layers' own pictures";
    const DrawnFrame drawn = play.LastDrawn();
    const Picture& with = drawn.presented;
    ASSERT_EQ(with.width, 1280u);
    EXPECT_LT(LargestFlatShare(with, kDarkBackdrop), 0.2)
        << "no single colour covers a fifth of the picture";

    Element* panel = FirstElementOfType(play, 20);
    ASSERT_NE(panel, nullptr);
    panel->Enabled = 0;
    ASSERT_TRUE(play.RunFrame());
    const Picture withoutPanel = play.LastDrawn().presented;
    panel->Enabled = 1;
    const int32_t hudBottom = int32_t(with.height) / 10;
    EXPECT_GT(Differing(with, withoutPanel, 0, 0, int32_t(with.width), hudBottom), 300)
        << "the panel's digits at the top of the picture";
    // The score's digits stand in one row: in the HUD layer's picture, the
    // rows where it adds much to the counter's columns span no more than one
    // digit is tall.
    const std::optional<size_t> hud =
        LayerWith(play, [](const Element& e) { return e.Type == 20; });
    ASSERT_TRUE(hud && *hud > 0 && *hud < drawn.resolved.size());
    const Picture& panelAdded = drawn.resolved[*hud];
    const Picture& under = drawn.resolved[*hud - 1];
    const int32_t pw = int32_t(panelAdded.width), ph = int32_t(panelAdded.height);
    int32_t firstRow = -1, lastRow = -1;
    for (int32_t y = 0; y < ph; ++y) {
        int32_t lit = 0;
        for (int32_t x = pw / 40; x < pw * 3 / 10; ++x)
            lit += Added(panelAdded, under, x, y) > 60;
        if (lit > 4) {
            firstRow = firstRow < 0 ? y : firstRow;
            lastRow = y;
        }
    }
    ASSERT_GE(firstRow, 0) << "the counter's digits in the HUD layer";
    EXPECT_LT(lastRow - firstRow, ph / 12) << "rows " << firstRow << " to " << lastRow;

    // A hit pays points: the digits change.
    ASSERT_TRUE(play.RunFrame());
    const Picture before = play.LastDrawn().presented;
    play.State()[gs::Score] = int32_t(play.State()[gs::Score]) + 98765;
    // The counter runs up to the new score over the frames; only the last is drawn.
    play.Draw(false);
    for (int32_t i = 0; i < 11; ++i)
        ASSERT_TRUE(play.RunFrame());
    play.Draw(true);
    ASSERT_TRUE(play.RunFrame());
    const Picture after = play.LastDrawn().presented;
    EXPECT_GT(Differing(before, after, 0, 0, int32_t(with.width), hudBottom), 300)
        << "the score's digits change after a hit";

    // The ship and a target in the kept layer's picture, with and without them.
    Element* objects = ObjectsLayerEnd(play);
    ASSERT_NE(objects, nullptr);
    ASSERT_TRUE(play.RunFrame());
    const DrawnFrame shown = play.LastDrawn();
    const PlayerAvatar* avatar = Avatar(play);
    ASSERT_NE(avatar, nullptr);
    const WorldVec ship = World_SurfacePointOf(
        {avatar->displayed.x, avatar->displayed.y, avatar->displayed.z},
        play.State()[gs::SurfaceVerticesPtr], play.State()[gs::SurfaceRecordPtr]);
    const std::optional<WorldVec> aim = TargetPlace(play);
    const DrawnFrame hidden = FrameWithoutShipAndTargets(play, *objects);
    // The picture of the objects' layer (the HUD's layer draws over it).
    const std::optional<size_t> at = LayerWith(play, [](const Element& e) {
        return e.Type == 7 && (int32_t(e.IntValue[9]) & world_draw::kPlayer) != 0;
    });
    ASSERT_TRUE(at && *at < shown.resolved.size() && *at < hidden.resolved.size());
    const Picture& a = shown.resolved[*at];
    const Picture& b = hidden.resolved[*at];
    const auto shipAt = Project(play.State(), ship, a);
    ASSERT_TRUE(shipAt);
    EXPECT_GT(AddedNear(a, b, *shipAt, 4), 60) << "the ship at the rim";
    if (target) {
        ASSERT_TRUE(aim) << "a target on the playfield";
        const auto targetAt = Project(play.State(), *aim, a);
        ASSERT_TRUE(targetAt);
        // Which target lands first follows the random numbers the scenes'
        // elements share; the dimmest of the sample targets adds about 50.
        EXPECT_GT(AddedNear(a, b, *targetAt, 4), 40) << "the target where it is";
    }
}

void LevelFrameGl::CheckLevel(int32_t index, bool target)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(index);
    if (target)
        script.push_back(Step("a target lands").Frames(600).Until([](PlaySession& play) {
            return TargetPlace(play).has_value();
        }));
    script.push_back(GlDrawsTheLevel());
    script.push_back(Step("what the player sees").Frames(2).Check([target](PlaySession& play) {
        CheckLevelPicture(play, target);
        play.Draw(false);
    }));
    runner.Run(script);
}

TEST_F(LevelFrameGl, LevelOneShowsTheHudTheShipAndATarget)
{
    CheckLevel(0, true);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

TEST_F(LevelFrameGl, LevelNineShowsTheHudAndTheShip)
{
    CheckLevel(8, false);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// The multiplier's picture as the frame drew it: the quad of the HUD's draws
// centred where the panel puts the multiplier for the timer the frame read (one
// step of it either side), narrower than its frame around it, as a box in the
// picture's pixels (left, top, right, bottom; row 0 at the top).
std::optional<std::array<float, 4>> MultiplierBox(PlaySession& play, const Picture& picture)
{
    namespace k = img::hud_panel_layout;
    const float timer = play.State()[gs::MultiplierTimer];
    for (const gpu::RecordedDraw& d : play.LastFrame().draws) {
        const gpu::VertexElement* pos = FindElement(d, gpu::kUsagePosition);
        if (d.vertexCount != 4 || pos == nullptr)
            continue;
        float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
        for (uint32_t i = 0; i < 4; ++i) {
            const float x = d.FloatAt(i, pos->offset), y = d.FloatAt(i, pos->offset + 4u);
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        const float tolerance = k::MultHalfW() * 0.1f;
        for (const float t :
             {timer, timer + img::MultiplierTimerStep(), timer - img::MultiplierTimerStep()}) {
            const float cx = k::MultX() - (t * k::MultA() - k::MultC());
            const float cy = -(t * k::MultB() - k::MultA());
            if (std::fabs((x0 + x1) / 2 - cx) > tolerance ||
                std::fabs((y0 + y1) / 2 - cy) > tolerance ||
                (x1 - x0) / 2 > k::FrameHalfW() * (1 + t) * 0.8f)
                continue;
            float left = 1e30f, right = -1e30f, top = 1e30f, bottom = -1e30f;
            for (uint32_t i = 0; i < 4; ++i) {
                const ScreenVertex v = Project(d, i);
                if (v.behind)
                    return std::nullopt;
                const float px = (v.x + 1.0f) * 0.5f * float(picture.width),
                            py = (1.0f - v.y) * 0.5f * float(picture.height);
                left = std::min(left, px), right = std::max(right, px);
                top = std::min(top, py), bottom = std::max(bottom, py);
            }
            return std::array<float, 4>{left, top, right, bottom};
        }
    }
    return std::nullopt;
}

// How a drawn box reads against a picture, as the correlation of what the
// panel added at each pixel of the box with the picture's brightness at the
// same place, the picture upright and flipped top to bottom. Only the part of
// the box where the picture is not clear counts: the multiplier's frame
// crosses the box's corners.
struct Reading {
    double upright = 0, flipped = 0;
};

Reading ReadAgainst(const Picture& added, const Picture& under, const std::array<float, 4>& box,
                    const gfx::DecodedImage& picture)
{
    auto brightness = [&](double fu, double fv) {
        const uint32_t x = std::min(uint32_t(fu * picture.width), picture.width - 1),
                       y = std::min(uint32_t(fv * picture.height), picture.height - 1);
        const uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
        return double(std::max({p[0], p[1], p[2]})) * p[3] / 255.0;
    };
    // The picture's shape, as fractions of its width and height.
    double u0 = 1, v0 = 1, u1 = 0, v1 = 0;
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x)
            if (picture.rgba[(size_t(y) * picture.width + x) * 4 + 3] != 0) {
                u0 = std::min(u0, double(x) / picture.width);
                u1 = std::max(u1, double(x + 1) / picture.width);
                v0 = std::min(v0, double(y) / picture.height);
                v1 = std::max(v1, double(y + 1) / picture.height);
            }
    std::vector<double> drawn, up, down;
    for (int32_t y = int32_t(box[1]); y < int32_t(std::ceil(box[3])); ++y)
        for (int32_t x = int32_t(box[0]); x < int32_t(std::ceil(box[2])); ++x) {
            const double fu = (x + 0.5 - box[0]) / (box[2] - box[0]),
                         fv = (y + 0.5 - box[1]) / (box[3] - box[1]);
            if (fu < u0 || fu > u1 || fv < v0 || fv > v1 || !Inside(added, x, y))
                continue;
            drawn.push_back(Added(added, under, x, y));
            up.push_back(brightness(fu, fv));
            down.push_back(brightness(fu, 1.0 - fv));
        }
    auto correlation = [&](const std::vector<double>& a) {
        const double n = double(a.size());
        double ma = 0, mb = 0;
        for (size_t i = 0; i < a.size(); ++i)
            ma += a[i] / n, mb += drawn[i] / n;
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            ab += (a[i] - ma) * (drawn[i] - mb);
            aa += (a[i] - ma) * (a[i] - ma);
            bb += (drawn[i] - mb) * (drawn[i] - mb);
        }
        return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
    };
    return {correlation(up), correlation(down)};
}

// Reads the multiplier's digit in the ring of the frame just drawn: what the
// panel added in the multiplier's box matches the value's picture, not its
// picture upside down. The box, for its size.
std::optional<std::array<float, 4>> RingReadsUpright(PlaySession& play, const std::string& what)
{
    const int32_t multiplier = play.State()[gs::Multiplier];
    const DrawnFrame drawn = play.LastDrawn();
    const std::optional<size_t> hud =
        LayerWith(play, [](const Element& e) { return e.Type == 20; });
    EXPECT_TRUE(hud && *hud > 0 && *hud < drawn.resolved.size()) << what;
    if (!hud || *hud == 0 || *hud >= drawn.resolved.size())
        return std::nullopt;
    const Picture& added = drawn.resolved[*hud];
    const std::optional<std::array<float, 4>> box = MultiplierBox(play, added);
    EXPECT_TRUE(box) << what << ": the multiplier's quad among the frame's draws";
    const auto file =
        SampleData().files.find("Media/Qiv/picture" + std::to_string(31 + multiplier) + ".png");
    EXPECT_NE(file, SampleData().files.end()) << what;
    if (!box || file == SampleData().files.end())
        return std::nullopt;
    std::string error;
    const std::optional<gfx::DecodedImage> picture = gfx::DecodeImage(file->second, error);
    EXPECT_TRUE(picture) << error;
    if (!picture)
        return std::nullopt;
    const Reading reading = ReadAgainst(added, drawn.resolved[*hud - 1], *box, *picture);
    EXPECT_GT(reading.upright, 0.5) << what << ": the value's picture in the ring";
    EXPECT_GT(reading.upright, reading.flipped + 0.15)
        << what << ": upright (" << reading.upright << "), not upside down (" << reading.flipped
        << ")";
    return box;
}

// Halfway through its growth the multiplier's box is wider than at rest and
// as much taller as wider, so that the digit keeps its shape.
void GrewEvenly(const std::array<float, 4>& rest, const std::array<float, 4>& grown,
                const std::string& what)
{
    const float wider = (grown[2] - grown[0]) / (rest[2] - rest[0]),
                taller = (grown[3] - grown[1]) / (rest[3] - rest[1]);
    EXPECT_GT(wider, 1.2f) << what << ": wider than at rest";
    EXPECT_NEAR(taller, wider, 0.08f)
        << what << ": as much taller as wider, so that it keeps its shape";
}

// The multiplier in its ring reads upright, a 1 and a 2 alike, at rest and
// halfway through the growth that follows a rise (the timer at one half), the
// values set for each frame.
TEST_F(LevelFrameGl, TheMultipliersDigitInItsRingReadsUprightAtRestAndWhileItGrows)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(0);
    script.push_back(GlDrawsTheLevel());
    std::map<int32_t, std::array<float, 4>> atRest;
    for (const float timer : {0.0f, 0.5f})
        for (const int32_t multiplier : {1, 2}) {
            const std::string what =
                "multiplier " + std::to_string(multiplier) + ", timer " + std::to_string(timer);
            script.push_back(Step(what).Check([=, &atRest](PlaySession& play) {
                play.State()[gs::Multiplier] = multiplier;
                play.State()[gs::MultiplierTimer] = timer + img::MultiplierTimerStep();
                ASSERT_TRUE(play.RunFrame());
                ASSERT_EQ(int32_t(play.State()[gs::Multiplier]), multiplier) << what;
                const std::optional<std::array<float, 4>> box = RingReadsUpright(play, what);
                if (!box)
                    return;
                if (timer == 0.0f)
                    atRest[multiplier] = *box;
                else if (atRest.count(multiplier) != 0)
                    GrewEvenly(atRest[multiplier], *box, what);
            }));
        }
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// As a player meets it, from the first frame with the controller alone: the
// ring reads 1, upright, as level 1 starts and again once the bot's guns have
// scored (a 2 needs tokens, which no bot collects: the test above sets it).
TEST_F(LevelFrameGl, TheMultipliersDigitReadsUprightAsLevelOneIsPlayed)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(0);
    auto readAt = [](const char* what) {
        return [what](PlaySession& play) {
            ASSERT_EQ(int32_t(play.State()[gs::Multiplier]), 1) << what;
            RingReadsUpright(play, what);
            play.Draw(false);
        };
    };
    script.push_back(GlDrawsTheLevel());
    script.push_back(
        Step("the ring as the level starts").Frames(2).Check(readAt("at the level's start")));
    script.push_back(
        Step("the bot's guns score").PlayedBy(Bot).Frames(3600).Until([](PlaySession& play) {
            return play.State()[gs::Score] > 0;
        }));
    script.push_back(GlDrawsTheLevel());
    script.push_back(Step("the ring in play")
                         .PlayedBy(Bot)
                         .Frames(2)
                         .Check(readAt("once the guns have scored")));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// The share of a 5 x 5 set of the surface grid's points over the middle of
// the playfield (rows 40 to 88, columns 8 to 56) that the camera puts inside
// the picture.
double PlayfieldShareInPicture(PlaySession& play, const Picture& picture)
{
    int32_t inside = 0;
    for (int32_t row = 40; row <= 88; row += 12)
        for (int32_t column = 8; column <= 56; column += 12) {
            const auto at = Project(play.State(), GridPoint(play, row, column), picture);
            inside += at && Inside(picture, int32_t((*at)[0]), int32_t((*at)[1]));
        }
    return inside / 25.0;
}

// How far apart the camera puts the middles of the playfield's near and far
// edges (rows 32 and 95), as a share of the picture's height: a playfield
// turned edge-on shrinks to a sliver however much of it lies in the picture.
double PlayfieldDepthInPicture(PlaySession& play, const Picture& picture)
{
    const auto nearMid = Project(play.State(), GridPoint(play, 32, 32), picture);
    const auto farMid = Project(play.State(), GridPoint(play, 95, 32), picture);
    if (!nearMid || !farMid || picture.height == 0)
        return 0.0;
    return std::hypot((*nearMid)[0] - (*farMid)[0], (*nearMid)[1] - (*farMid)[1]) /
           double(picture.height);
}

// The share of the pixels within r of a point that differ by more than 60 in
// some channel between two pictures.
double DifferingShare(const Picture& a, const Picture& b, std::array<float, 2> point, int32_t r)
{
    const int32_t x = int32_t(point[0]), y = int32_t(point[1]);
    const int64_t n = Differing(a, b, x - r, y - r, x + r + 1, y + r + 1);
    int64_t seen = 0;
    for (int32_t yy = y - r; yy <= y + r; ++yy)
        for (int32_t xx = x - r; xx <= x + r; ++xx)
            seen += Inside(a, xx, yy);
    return seen > 0 ? double(n) / double(seen) : 0.0;
}

// In the presented picture, the ship and a landed target stand out from what
// is behind them: around each, a good share of the pixels differs clearly
// from the next frame drawn without the player and the world's objects (over
// a pale playfield the ship's and the targets' light is lost, and few do).
void ShipAndTargetStandOut(PlaySession& play)
{
    Element* objects = ObjectsLayerEnd(play);
    ASSERT_NE(objects, nullptr);
    ASSERT_TRUE(play.RunFrame());
    const Picture with = play.LastDrawn().presented;
    const PlayerAvatar* avatar = Avatar(play);
    ASSERT_NE(avatar, nullptr);
    const WorldVec ship = World_SurfacePointOf(
        {avatar->displayed.x, avatar->displayed.y, avatar->displayed.z},
        play.State()[gs::SurfaceVerticesPtr], play.State()[gs::SurfaceRecordPtr]);
    const std::optional<WorldVec> target = TargetPlace(play);
    const auto shipAt = Project(play.State(), ship, with);
    const auto targetAt = target ? Project(play.State(), *target, with) : std::nullopt;
    const Picture without = FrameWithoutShipAndTargets(play, *objects).presented;
    ASSERT_TRUE(shipAt);
    EXPECT_GT(DifferingShare(with, without, *shipAt, 8), 0.5) << "the ship against the playfield";
    // A target beside the picture (the view follows the ship) is not looked at.
    if (targetAt && Inside(with, int32_t((*targetAt)[0]), int32_t((*targetAt)[1]))) {
        EXPECT_GT(DifferingShare(with, without, *targetAt, 6), 0.4)
            << "a target against the playfield";
    }
}

// How much brighter the HUD's score makes the picture where it draws, to the
// eye: over the pixels of the picture's top tenth, left half, that the panel
// brightens by more than 40 in some channel (the next frame drawn without the
// panel), the mean rise of their luma (0.299 R + 0.587 G + 0.114 B). Digits
// turning through a dark blue rise by 20 to 50 over a dark backdrop and are
// lost on it whenever they are dark.
struct ScoreSeen {
    int64_t pixels = 0;
    double lumaRise = 0;
};

ScoreSeen ScoreAgainstTheBackdrop(PlaySession& play)
{
    ScoreSeen seen;
    Element* panel = FirstElementOfType(play, 20);
    EXPECT_NE(panel, nullptr) << "the level places the HUD panel";
    if (panel == nullptr)
        return seen;
    EXPECT_TRUE(play.RunFrame());
    const Picture with = play.LastDrawn().presented;
    panel->Enabled = 0;
    EXPECT_TRUE(play.RunFrame());
    const Picture without = play.LastDrawn().presented;
    panel->Enabled = 1;
    if (with.rgba.size() != without.rgba.size())
        return seen;
    auto luma = [](const Picture& p, size_t at) {
        return 0.299 * p.rgba[at] + 0.587 * p.rgba[at + 1] + 0.114 * p.rgba[at + 2];
    };
    double sum = 0;
    for (int32_t y = 0; y < int32_t(with.height) / 10; ++y)
        for (int32_t x = 0; x < int32_t(with.width) / 2; ++x) {
            if (Added(with, without, x, y) <= 40)
                continue;
            const size_t at = (size_t(y) * with.width + size_t(x)) * 4;
            sum += luma(with, at) - luma(without, at);
            ++seen.pixels;
        }
    seen.lumaRise = seen.pixels > 0 ? sum / double(seen.pixels) : 0.0;
    return seen;
}

// The score reads over the level's backdrop: its digits drawn and brighter to
// the eye than what lies behind them by a luma of 50 or more.
void ExpectTheScoreReads(PlaySession& play, const std::string& when)
{
    const ScoreSeen score = ScoreAgainstTheBackdrop(play);
    EXPECT_GT(score.pixels, 300) << when << ": the score's digits drawn";
    EXPECT_GE(score.lumaRise, 50.0)
        << when << ": the score's " << score.pixels << " pixels rise by a luma of "
        << score.lumaRise << " over the backdrop";
}

// Steps once a level has started: a target lands, and the picture passes
// level 1's checks with the ship and the target standing out from the backdrop.
void AddTheShipAndATargetStandOut(std::vector<Step>& script)
{
    script.push_back(Step("a target lands").Frames(600).Until([](PlaySession& play) {
        return TargetPlace(play).has_value();
    }));
    script.push_back(GlDrawsTheLevel());
    script.push_back(Step("the ship and the target").Frames(2).Check([](PlaySession& play) {
        CheckLevelPicture(play, true);
        ShipAndTargetStandOut(play);
        play.Draw(false);
    }));
}

class LevelsGl : public LevelFrameGl, public ::testing::WithParamInterface<int32_t> {};

// Every level a new profile may start (1 to 9) from the first frame, the
// player left alone: while the player stands (not falling after a lost life)
// the playfield stays in the picture, sampled every second for ten seconds,
// while the level's twisting targets lean the view, and the HUD's score reads
// over the backdrop as its colours turn; and the ship and a target that has
// landed stand out from the backdrop (the picture checks of level 1).
TEST_P(LevelsGl, ThePlayfieldStaysInThePictureAndTheShipAndTargetsStandOut)
{
    const int32_t index = GetParam();
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(index);
    AddTheShipAndATargetStandOut(script);
    auto standing = [](PlaySession& play) {
        const PlayerAvatar* p = Avatar(play);
        return p != nullptr && float(p->downTimer) == 0.0f && float(p->transitionOffset) == 0.0f &&
               int32_t(play.State()[gs::Lives]) > 0 && play.State()[gs::SurfaceVerticesPtr] != 0u &&
               InPhase(play, PhasePlaying);
    };
    for (int32_t second = 1; second <= 10; ++second)
        script.push_back(
            Step("a second of the level")
                .Frames(60)
                .Check([standing, second, index](PlaySession& play) {
                    if (!standing(play))
                        return;
                    play.Draw(true);
                    ASSERT_TRUE(play.RunFrame());
                    if (standing(play)) {
                        EXPECT_GE(PlayfieldShareInPicture(play, play.LastDrawn().presented), 0.8)
                            << "after " << second << " s";
                    }
                    ExpectTheScoreReads(play, "level " + std::to_string(index + 1) + " after " +
                                                  std::to_string(second) + " s");
                    play.Draw(false);
                }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(LevelsOneToNine, LevelsGl, ::testing::Range(0, 9),
                         [](const auto& info) { return "Level" + std::to_string(info.param + 1); });

// Level 10, which a profile opens by reaching it in a run: from the first
// frame, on a profile whose record holds level 10 as the highest reached, the
// level select starts it; the ship and a landed target stand out from its
// backdrop as in levels 1 to 9.
TEST_F(LevelFrameGl, LevelTenFromAProfileThatOpenedItShowsTheShipAndATarget)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(9, LevelTenOpenedFor(9));
    script.push_back(Step("level 10 runs").Check([](PlaySession& play) {
        EXPECT_EQ(int32_t(play.State()[gs::LevelNumber]), 10);
    }));
    AddTheShipAndATargetStandOut(script);
    // The score over the darkest backdrop, looked at once a second while the
    // colours of its digits turn.
    for (int32_t second = 1; second <= 6; ++second)
        script.push_back(Step("a second of level 10").Frames(60).Check([second](PlaySession& play) {
            play.Draw(true);
            ExpectTheScoreReads(play, "level 10 after " + std::to_string(second) + " s");
            play.Draw(false);
        }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

class LostLifeGl : public LevelFrameGl, public ::testing::WithParamInterface<int32_t> {};

// Each of the ten levels (level 10 on a profile that opened it), from the
// first frame, a player left alone loses a life: over the two seconds after
// the hit, looked at every tenth of a second, the playfield stays in the
// picture, its near and far edges apart (level 1 shows them three tenths of
// the picture's height apart), and half a second after the hit the ship stands out on it, where
// the player looks for it.
TEST_P(LostLifeGl, AfterALostLifeThePlayfieldStaysInThePictureAndTheShipIsThereInHalfASecond)
{
    const int32_t index = GetParam();
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(index, LevelTenOpenedFor(index));
    script.push_back(
        Step("a life is lost")
            .Frames(60 * 60)
            .Until([](PlaySession& play) { return play.State()[gs::PlayerHitState] != 0; })
            .Check([index](PlaySession& play) {
                EXPECT_EQ(int32_t(play.State()[gs::LevelNumber]), index + 1);
            }));
    auto look = [](int32_t frame) {
        return [frame](PlaySession& play) {
            play.Draw(true);
            ASSERT_TRUE(play.RunFrame());
            const Picture& picture = play.LastDrawn().presented;
            EXPECT_GE(PlayfieldShareInPicture(play, picture), 0.8)
                << frame << " frames after the hit";
            EXPECT_GE(PlayfieldDepthInPicture(play, picture), 0.15)
                << frame << " frames after the hit: the playfield not edge-on";
            if (frame == 30) {
                EXPECT_LT(int32_t(play.State()[gs::Lives]), 3) << "the life is gone";
                ShipAndTargetStandOut(play);
            }
            play.Draw(false);
        };
    };
    // Each look draws one frame after the five its step waits.
    for (int32_t frame = 6; frame <= 120; frame += 6)
        script.push_back(Step("a tenth of a second on").Frames(5).Check(look(frame)));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(LevelsOneToTen, LostLifeGl, ::testing::Range(0, 10),
                         [](const auto& info) { return "Level" + std::to_string(info.param + 1); });

// The chart's lines as the frame drew them: the quads whose four corners
// share one colour (0xAARRGGBB, as the batcher stores it) and lie in the
// projected plane, inside the picture and between the near and far planes,
// each as its middle in the presented picture's pixels, by colour.
std::map<uint32_t, std::vector<std::array<float, 2>>>
LineMiddles(const gpu::RecordingBackend& frame, const Picture& picture)
{
    std::map<uint32_t, std::vector<std::array<float, 2>>> middles;
    for (const gpu::RecordedDraw& d : frame.draws) {
        if (d.stride != sizeof(render::BatchVertex) || d.topology != gpu::Topology::Quads)
            continue;
        for (uint32_t q = 0; q + 4 <= d.vertexCount; q += 4) {
            float x = 0, y = 0;
            bool line = true;
            for (uint32_t v = q; v < q + 4; ++v) {
                line = line && d.WordAt(v, 24) == d.WordAt(q, 24) &&
                       std::fabs(d.FloatAt(v, 0)) <= 1.0f && std::fabs(d.FloatAt(v, 4)) <= 1.0f &&
                       d.FloatAt(v, 8) > 0.0f && d.FloatAt(v, 8) < 1.0f;
                x += d.FloatAt(v, 0) / 4;
                y += d.FloatAt(v, 4) / 4;
            }
            if (line)
                middles[d.WordAt(q, 24)].push_back({(x + 1.0f) * 0.5f * float(picture.width),
                                                    (1.0f - y) * 0.5f * float(picture.height)});
        }
    }
    return middles;
}

// When the run ends the HUD panel of the game-over scene shows the chart of
// scores per level instead of the counter: the run's area rises from the
// chart's base line left of the results, and its axes, cursor, curves and
// legend are lines of their colours where the layer's projection puts them.
// The scene's message says the game is over.
TEST_F(LevelFrameGl, TheLevelChartShowsWhenTheRunEnds)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevelOne();
    script.push_back(Step("the counter while the run is played").Check([](PlaySession&) {
        EXPECT_EQ(int32_t(hud_panel::Globals().panelForm), 0);
    }));
    // The player does nothing: the level's targets take every life.
    script.push_back(Step("the game is over").Frames(6000).Until([](PlaySession& play) {
        return play.State()[gs::GamePhase] == PhaseGameOver;
    }));
    script.push_back(Step("the game-over scene is built").Frames(30).Check([](PlaySession& play) {
        EXPECT_EQ(int32_t(hud_panel::Globals().panelForm), 1) << "the chart form";
        play.Draw(true);
    }));
    script.push_back(Step("the chart draws").Frames(2).Check([](PlaySession& play) {
        const Picture with = play.LastDrawn().presented;
        // The lines: white axes and cursor, the reference curve and the
        // legend's first line in palette entry 25, the profile's curve and
        // legend line in green, the legend's last line in entry 3.
        const auto lines = LineMiddles(play.LastFrame(), with);
        ASSERT_GE(lines.size(), 4u) << "white, green and the two palette colours";
        ASSERT_TRUE(lines.count(0xFFFFFFFFu));
        EXPECT_GE(lines.at(0xFFFFFFFFu).size(), 3u) << "the two axes and the cursor";
        ASSERT_TRUE(lines.count(0xFF00FF00u));
        EXPECT_GE(lines.at(0xFF00FF00u).size(), 2u) << "the profile's legend line and curve";
        Element* panel = FirstElementOfType(play, 20);
        ASSERT_NE(panel, nullptr) << "the game-over scene places the HUD panel";
        panel->Enabled = 0;
        ASSERT_TRUE(play.RunFrame());
        const Picture without = play.LastDrawn().presented;
        panel->Enabled = 1;
        // The chart spans the middle of the picture's left half and more.
        const int32_t w = int32_t(with.width), h = int32_t(with.height);
        int64_t changed = 0;
        for (int32_t y = h / 4; y < h * 3 / 4; ++y)
            for (int32_t x = w / 8; x < w / 2; ++x) {
                const size_t at = (size_t(y) * with.width + size_t(x)) * 4;
                int32_t most = 0;
                for (size_t c = 0; c < 3; ++c)
                    most = std::max(
                        most, std::abs(int32_t(with.rgba[at + c]) - int32_t(without.rgba[at + c])));
                changed += most > 20;
            }
        EXPECT_GT(changed, 2000) << "the run's area of the chart";
        // Each line lights the picture at its middle.
        for (const auto& [colour, middles] : lines)
            for (const auto& m : middles) {
                ASSERT_TRUE(Inside(with, int32_t(m[0]), int32_t(m[1])))
                    << std::hex << colour << std::dec << " at " << m[0] << ", " << m[1];
                EXPECT_GT(AddedNear(with, without, m, 1), 12)
                    << std::hex << colour << std::dec << " at " << m[0] << ", " << m[1];
            }
        play.Draw(false);
    }));
    script.push_back(
        Step("the game over's message across the top").Frames(60).Check(MessageShows(1)));
    runner.Run(script);
}

// The brightest colour channel at a pixel.
int32_t Brightest(const Picture& p, int32_t x, int32_t y)
{
    const size_t at = (size_t(y) * p.width + size_t(x)) * 4;
    return std::max({int32_t(p.rgba[at]), int32_t(p.rgba[at + 1]), int32_t(p.rgba[at + 2])});
}

// The particle field draws into a render target of its own layer before the
// playfield's; its picture reaches the kept layer, whose picture the frame
// shows over the whole screen.
TEST_F(LevelFrameGl, TheParticleFieldsLayerReachesThePresentedFrame)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevelOne();
    script.push_back(GlDrawsTheLevel());
    script.push_back(Step("a frame of the level").Frames(2).Check([](PlaySession& play) {
        const DrawnFrame& frame = play.LastDrawn();
        const std::optional<size_t> field =
            LayerWith(play, [](const Element& e) { return e.Type == 1; });
        ASSERT_TRUE(field && *field > 0) << "a layer after the first holds the particle field";
        ASSERT_EQ(frame.resolved.size(), DrawnLayers(play).size())
            << "every layer resolves its picture";
        const Picture& before = frame.resolved[*field - 1];
        const Picture& particles = frame.resolved[*field];
        const Picture& kept = frame.resolved.back();
        ASSERT_EQ(kept.width, particles.width);
        ASSERT_EQ(kept.height, particles.height);
        const Picture& shown = frame.presented;
        ASSERT_EQ(shown.width, 1280u);
        ASSERT_EQ(shown.height, 720u);
        int32_t drawn = 0, stays = 0, presented = 0;
        for (int32_t y = 0; y < int32_t(particles.height); ++y)
            for (int32_t x = 0; x < int32_t(particles.width); ++x) {
                if (Added(particles, before, x, y) <= 60)
                    continue;
                ++drawn;
                // The layers after it add to the shared target: the light stays.
                stays += Brightest(kept, x, y) >= Brightest(particles, x, y) - 8;
                // The kept layer stretched over the frame.
                const int32_t fx = x * int32_t(shown.width) / int32_t(kept.width);
                const int32_t fy = y * int32_t(shown.height) / int32_t(kept.height);
                int32_t near = 0;
                for (int32_t dy = -3; dy <= 3; ++dy)
                    for (int32_t dx = -3; dx <= 3; ++dx)
                        if (Inside(shown, fx + dx, fy + dy))
                            near = std::max(near, Brightest(shown, fx + dx, fy + dy));
                presented += near * 5 >= Brightest(kept, x, y) * 4;
            }
        EXPECT_GT(drawn, 50) << "the particles light the picture of their layer";
        EXPECT_GE(stays, drawn * 9 / 10) << "the kept layer holds the particles";
        EXPECT_GE(presented, drawn * 9 / 10) << "the presented frame shows them";
        play.Draw(false);
    }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// A point of the set piece's world through the matrix of a draw that takes
// that world's coordinates as they are, in pixels of the presented picture
// (the set piece's layers fill the whole frame).
std::optional<std::array<float, 2>> ProjectThrough(const gpu::RecordedDraw& d,
                                                   std::array<float, 3> p, const Picture& shown)
{
    std::array<float, 4> clip{};
    const float in[4] = {p[0], p[1], p[2], 1.0f};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            clip[size_t(r)] += d.vertexConstants.regs[r][k] * in[k];
    if (!(clip[3] > 0.0f))
        return std::nullopt;
    return std::array<float, 2>{(clip[0] / clip[3] + 1.0f) * 0.5f * float(shown.width),
                                (1.0f - clip[1] / clip[3]) * 0.5f * float(shown.height)};
}

// The largest difference of a colour channel between two pictures within r
// pixels of a point.
int32_t DifferenceNear(const Picture& a, const Picture& b, std::array<float, 2> point, int32_t r)
{
    int32_t most = 0;
    for (int32_t y = int32_t(point[1]) - r; y <= int32_t(point[1]) + r; ++y)
        for (int32_t x = int32_t(point[0]) - r; x <= int32_t(point[0]) + r; ++x) {
            if (!Inside(a, x, y))
                continue;
            const size_t at = (size_t(y) * a.width + size_t(x)) * 4;
            for (size_t c = 0; c < 3; ++c)
                most = std::max(most, std::abs(int32_t(a.rgba[at + c]) - int32_t(b.rgba[at + c])));
        }
    return most;
}

// The draw of the lit lanes' bands: the one with a vertex at the first band
// corner of a lit lane (its matrix is the set piece's view and projection).
const gpu::RecordedDraw* LaneBandDraw(PlaySession& play)
{
    const set_piece::SetPieceState& s = set_piece::State();
    const set_piece::TrackPoint* track = set_piece::Track();
    if (track == nullptr)
        return nullptr;
    for (int32_t lane = 0; lane < set_piece::kLanes; ++lane) {
        if (!(float(s.lanes[lane].heat) > 1.0f))
            continue;
        const set_piece::LaneVertex& v = s.laneVertices[lane * set_piece::kLaneSlots];
        const set_piece::TrackPoint& a =
            track[(int32_t(v.trackIndex) - 32) & (set_piece::kTrackPoints - 1)];
        for (const gpu::RecordedDraw& d : play.LastFrame().draws) {
            const gpu::VertexElement* pos = FindElement(d, gpu::kUsagePosition);
            if (pos == nullptr || d.topology != gpu::Topology::Quads)
                continue;
            for (uint32_t i = 0; i < d.vertexCount; ++i)
                if (std::abs(d.FloatAt(i, pos->offset) - float(a.x)) < 1e-3f &&
                    std::abs(d.FloatAt(i, pos->offset + 4) - float(a.y)) < 1e-3f &&
                    std::abs(d.FloatAt(i, pos->offset + 8) - float(v.z)) < 1e-3f)
                    return &d;
        }
    }
    return nullptr;
}

// The interlude as a player reaches it: the bot clears levels 1 and 2 from the
// first frame (taking the results' continue after a game over). The creature, the items and the lit
// lanes each show where they are: the pixels at their projected places differ from the next frame
// drawn without them; no flat colour covers a fifth of the picture.
TEST_F(LevelFrameGl, TheInterludeShowsTheCreatureTheItemsAndTheLitLanes)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    // Only the frames the checks read keep their records: the levels before
    // go three times as fast.
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(0);
    const Step::Condition interlude = InPhase(PhaseInterlude);
    script.push_back(Step("the bot clears levels 1 and 2")
                         .PlayedBy([](PlaySession& play) { return ContinuingPlayBot(play); })
                         .Frames(4 * 2 * 60 * 60)
                         .Until(interlude));
    script.push_back(Step("items come down the lit lanes").Frames(600).Until([](PlaySession&) {
        const set_piece::SetPieceState& s = set_piece::State();
        int32_t live = 0;
        for (const set_piece::LaneItem& item : s.laneItems)
            live += int32_t(item.live) != 0 && int32_t(item.framesLeft) < 100;
        return set_piece::Creature() != nullptr && int32_t(s.hotLanes) >= 2 && live >= 4;
    }));
    script.push_back(Step("the gl back end draws the interlude").Check([](PlaySession& play) {
        play.Draw(true);
        play.Record(true);
    }));
    script.push_back(Step("what the player sees").Frames(2).Check([](PlaySession& play) {
        const Picture with = play.LastDrawn().presented;
        ASSERT_EQ(with.width, 1280u);
        EXPECT_LT(LargestFlatShare(with), 0.2) << "no single colour covers a fifth of the picture";
        const gpu::RecordedDraw* bands = LaneBandDraw(play);
        ASSERT_NE(bands, nullptr) << "the lit lanes' bands are drawn";
        const gpu::RecordedDraw draw = *bands;
        set_piece::SetPieceState& s = set_piece::State();

        // The creature: its claws and its core, without their models.
        const set_piece::SetPieceCreature creature = *set_piece::Creature();
        auto counts = play.State()[gs::RetainedCounts];
        const int32_t claws = counts[1], core = counts[6];
        counts[1] = 0;
        counts[6] = 0;
        ASSERT_TRUE(play.RunFrame());
        const Picture noCreature = play.LastDrawn().presented;
        counts[1] = claws;
        counts[6] = core;
        int32_t shown = 0, seen = 0;
        for (const auto* part : {&creature.tipA, &creature.tipB, &creature.core}) {
            const auto at = ProjectThrough(draw, {(*part)[0], (*part)[1], (*part)[2]}, with);
            if (!at || !Inside(with, int32_t((*at)[0]), int32_t((*at)[1])))
                continue;
            ++seen;
            shown += DifferenceNear(with, noCreature, *at, 6) > 60;
        }
        EXPECT_GE(seen, 2) << "the creature in the picture";
        EXPECT_EQ(shown, seen) << "each part of the creature shows where it is";

        // The items: live items at their lane places, without them.
        ASSERT_TRUE(play.RunFrame());
        const Picture withItems = play.LastDrawn().presented;
        const gpu::RecordedDraw* itemsView = LaneBandDraw(play);
        ASSERT_NE(itemsView, nullptr);
        const gpu::RecordedDraw itemsDraw = *itemsView;
        std::vector<std::array<float, 3>> places;
        std::vector<int32_t> live;
        for (int32_t lane = 0; lane < set_piece::kLanes; ++lane) {
            if (!(float(s.lanes[lane].heat) > 1.0f))
                continue;
            for (int32_t j = 0; j < set_piece::kLaneSlots; ++j) {
                set_piece::LaneItem& item = s.laneItems[lane * set_piece::kLaneSlots +
                                                        ((j + int32_t(s.laneRotation)) & 127)];
                const set_piece::LaneVertex& v = s.laneVertices[lane * set_piece::kLaneSlots + j];
                if (int32_t(item.live) == 0)
                    continue;
                if (int32_t(item.framesLeft) < 100)
                    places.push_back({v.x, v.y, v.z});
                live.push_back(lane * set_piece::kLaneSlots +
                               ((j + int32_t(s.laneRotation)) & 127));
            }
        }
        ASSERT_FALSE(places.empty()) << "grown items on the lanes";
        for (int32_t i : live)
            s.laneItems[i].live = 0;
        ASSERT_TRUE(play.RunFrame());
        const Picture noItems = play.LastDrawn().presented;
        for (int32_t i : live)
            s.laneItems[i].live = 1;
        int32_t itemsShown = 0, itemsSeen = 0;
        for (const auto& p : places) {
            const auto at = ProjectThrough(itemsDraw, p, withItems);
            if (!at || !Inside(withItems, int32_t((*at)[0]), int32_t((*at)[1])))
                continue;
            ++itemsSeen;
            itemsShown += DifferenceNear(withItems, noItems, *at, 4) > 60;
        }
        EXPECT_GT(itemsSeen, 0);
        EXPECT_GE(itemsShown, (itemsSeen + 1) / 2)
            << itemsShown << " of " << itemsSeen << " items show";

        // The lit lanes: their bands' corners, with every lane's heat cooled.
        ASSERT_TRUE(play.RunFrame());
        const Picture withLanes = play.LastDrawn().presented;
        const gpu::RecordedDraw* lanesNow = LaneBandDraw(play);
        ASSERT_NE(lanesNow, nullptr);
        const gpu::RecordedDraw lanes = *lanesNow;
        float heat[set_piece::kLanes];
        for (int32_t lane = 0; lane < set_piece::kLanes; ++lane) {
            heat[lane] = s.lanes[lane].heat;
            s.lanes[lane].heat = 0.0f;
        }
        ASSERT_TRUE(play.RunFrame());
        const Picture noLanes = play.LastDrawn().presented;
        for (int32_t lane = 0; lane < set_piece::kLanes; ++lane)
            s.lanes[lane].heat = heat[lane];
        const gpu::VertexElement* pos = FindElement(lanes, gpu::kUsagePosition);
        ASSERT_NE(pos, nullptr);
        int32_t bandsShown = 0, bandsSeen = 0;
        for (uint32_t i = 0; i < lanes.vertexCount; i += 16) {
            const std::array<float, 3> q{lanes.FloatAt(i, pos->offset),
                                         lanes.FloatAt(i, pos->offset + 4),
                                         lanes.FloatAt(i, pos->offset + 8)};
            const auto at = ProjectThrough(lanes, q, withLanes);
            if (!at || !Inside(withLanes, int32_t((*at)[0]), int32_t((*at)[1])))
                continue;
            ++bandsSeen;
            bandsShown += DifferenceNear(withLanes, noLanes, *at, 3) > 40;
        }
        EXPECT_GT(bandsSeen, 8);
        EXPECT_GE(bandsShown, bandsSeen * 3 / 4)
            << bandsShown << " of " << bandsSeen << " band corners show";

        // The stage fills the picture: with the set piece's elements held
        // for a frame, each quarter of the picture loses some of its light.
        std::vector<Element*> stage;
        for (const Layer* layer : DrawnLayers(play))
            for (int32_t e = 0; e < std::min<int32_t>(layer->ElementCount, kLayerElementCapacity);
                 ++e)
                if (Element* element = Element_At(layer->Elements[e]);
                    element && (element->Type == 24 || element->Type == 34) &&
                    element->Enabled != 0)
                    stage.push_back(element);
        ASSERT_FALSE(stage.empty());
        ASSERT_TRUE(play.RunFrame());
        const Picture withStage = play.LastDrawn().presented;
        for (Element* element : stage)
            element->Enabled = 0;
        ASSERT_TRUE(play.RunFrame());
        const Picture noStage = play.LastDrawn().presented;
        for (Element* element : stage)
            element->Enabled = 1;
        int32_t quarters[2][2] = {};
        for (int32_t y = 0; y < int32_t(withStage.height); ++y)
            for (int32_t x = 0; x < int32_t(withStage.width); ++x)
                if (Added(withStage, noStage, x, y) > 60)
                    ++quarters[2 * y / int32_t(withStage.height)][2 * x / int32_t(withStage.width)];
        for (int32_t qy = 0; qy < 2; ++qy)
            for (int32_t qx = 0; qx < 2; ++qx)
                EXPECT_GE(quarters[qy][qx], 400)
                    << "the stage lights quarter (" << qx << ", " << qy << ")";
        play.Draw(false);
    }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// The model colour a target adds to the picture: the mean rise of each
// channel over the pixels near its place that it lights clearly.
std::optional<std::array<double, 3>> AddedColour(const Picture& with, const Picture& without,
                                                 std::array<float, 2> at, int32_t r)
{
    std::array<double, 3> sum{};
    int64_t n = 0;
    for (int32_t y = int32_t(at[1]) - r; y <= int32_t(at[1]) + r; ++y)
        for (int32_t x = int32_t(at[0]) - r; x <= int32_t(at[0]) + r; ++x) {
            if (!Inside(with, x, y) || Added(with, without, x, y) <= 40)
                continue;
            const size_t p = (size_t(y) * with.width + size_t(x)) * 4;
            for (size_t c = 0; c < 3; ++c)
                sum[c] += std::max(0, int32_t(with.rgba[p + c]) - int32_t(without.rgba[p + c]));
            ++n;
        }
    if (n < 12)
        return std::nullopt;
    for (double& c : sum)
        c /= double(n);
    return sum;
}

// Level 2 brings in targets of types 0 (letter A) and 2 (letter B) early:
// each draws its own model, the first a blue cube, the second a green
// arrowhead, so a player tells them apart by colour.
TEST_F(LevelFrameGl, TargetTypesDrawInColoursOfTheirOwn)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(1);
    // A target of each type on the near three quarters of the playfield.
    auto near = [](PlaySession& play, int32_t type) -> std::optional<WorldVec> {
        const uint32_t header = play.State()[gs::WorldHeaderPtr];
        if (header == 0)
            return std::nullopt;
        uint32_t at = Memory().as<WorldHeader>(header)->targetsActive;
        for (int32_t guard = 0; at != 0 && guard < 256;
             ++guard, at = Memory().as<WorldObject>(at)->next) {
            const WorldObject* o = Memory().as<WorldObject>(at);
            if (int32_t(o->type) != type || int32_t(o->onSurface) != 1 ||
                !(float(o->position[1]) < 0.6f) || float(o->position[1]) < 0.1f)
                continue;
            return World_SurfacePointOf(
                {o->contactPosition[0], o->contactPosition[1], o->contactPosition[2]},
                play.State()[gs::SurfaceVerticesPtr], play.State()[gs::SurfaceRecordPtr]);
        }
        return std::nullopt;
    };
    script.push_back(
        Step("targets of both types land").Frames(900).Until([near](PlaySession& play) {
            return near(play, 0).has_value() && near(play, 2).has_value();
        }));
    script.push_back(GlDrawsTheLevel());
    script.push_back(Step("each type in its colour").Frames(2).Check([near](PlaySession& play) {
        const auto cube = near(play, 0), arrow = near(play, 2);
        ASSERT_TRUE(cube && arrow);
        const Picture with = play.LastDrawn().presented;
        const auto cubeAt = Project(play.State(), *cube, with),
                   arrowAt = Project(play.State(), *arrow, with);
        ASSERT_TRUE(cubeAt && arrowAt);
        // The next frame without the live targets.
        Element* objects = ObjectsLayerEnd(play);
        ASSERT_NE(objects, nullptr);
        const int32_t flags = objects->IntValue[9];
        objects->IntValue[9] = flags & ~world_draw::kGatherTargets;
        ASSERT_TRUE(play.RunFrame());
        const Picture without = play.LastDrawn().presented;
        objects->IntValue[9] = flags;
        const auto blue = AddedColour(with, without, *cubeAt, 10);
        const auto green = AddedColour(with, without, *arrowAt, 10);
        ASSERT_TRUE(blue) << "the cube at " << (*cubeAt)[0] << ", " << (*cubeAt)[1];
        ASSERT_TRUE(green) << "the arrowhead at " << (*arrowAt)[0] << ", " << (*arrowAt)[1];
        EXPECT_GT((*blue)[2], (*blue)[0] + 40) << "type 0 adds blue";
        EXPECT_GT((*green)[1], (*green)[0] + 40) << "type 2 adds green";
        EXPECT_GT((*green)[1] - (*green)[2], (*blue)[1] - (*blue)[2] + 40)
            << "the two differ in colour";
        play.Draw(false);
    }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

} // namespace
} // namespace vell::test
