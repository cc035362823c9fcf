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
#include <ostream>
#include <string>
#include <vector>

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
    script.push_back(GlDrawsTheLevel());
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

// Until the ship has gone to the end of the field with the stick held to one
// side: on an open field until it stops, having gone more than a quarter of
// it; on a field closed round where the ship stands (the ship wraps from one
// side to the other) until it has gone half way round. `level` names the
// level in the failure.
Step TheShipSteersToTheEnd(int16_t stick, const std::string& level)
{
    struct Travel {
        float last = 1e9f, gone = 0;
    };
    auto travel = std::make_shared<Travel>();
    return Step(level + ": the player steers to the " + (stick < 0 ? "left" : "right") +
                " end of the field")
        .Stick(stick)
        .Frames(600)
        .Until([travel](PlaySession& play) {
            const PlayerAvatar* p = Avatar(play);
            if (p == nullptr)
                return false;
            const float x = p->displayed.x;
            const bool first = travel->last > 1e8f;
            float step = first ? 0.0f : x - travel->last;
            // A wrap from one side to the other is a small step the other way.
            if (step > 0.5f)
                step -= 1.0f;
            if (step < -0.5f)
                step += 1.0f;
            travel->gone += std::fabs(step);
            travel->last = x;
            const int32_t mode = play.State()[gs::SurfaceMode];
            const bool wraps = mode == 3 || (mode == 1 && !(float(p->displayed.y) > 0.0f));
            if (wraps)
                return travel->gone >= 0.5f;
            return !first && std::fabs(step) < 1e-4f && travel->gone > 0.25f;
        });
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
    script.push_back(TheShipSteersToTheEnd(stick, "level 1"));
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

// A colour as a point: red, green, blue.
using Rgb = std::array<int32_t, 3>;

Rgb ColourAt(const Picture& p, int32_t x, int32_t y)
{
    const size_t i = (size_t(y) * p.width + size_t(x)) * 4;
    return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]};
}

// How far apart two colours look: the distance of their red, green and blue.
double ColourDistance(const Rgb& a, const Rgb& b)
{
    double sum = 0;
    for (size_t c = 0; c < 3; ++c)
        sum += double(a[c] - b[c]) * double(a[c] - b[c]);
    return std::sqrt(sum);
}

// The ship against the playfield round it in the presented picture: the
// ship's pixels are those its drawing lights by more than 40 over the backdrop
// alone (two more frames with the playfield and the world's objects left out,
// with the ship and without); the ring is the rest of the picture within 16
// pixels of the ship's outline, farther than 3 from its pixels, where the
// playfield (with the world's objects) lights the backdrop by more than 24, and
// its colour the middle (median) of the ring's colours in each channel. A ship
// pixel stands apart when its colour in the picture is at least
// kShipApartDistance from the ring's colour. (The yellow ship and pods at an
// end of a bright yellow and white checker: half their pixels or more within
// 60 of the checker's middle colour in some looks, and the player loses them.)
constexpr double kShipApartDistance = 60.0;
struct ShipAgainstThePlayfield {
    int32_t shipPixels = 0, apart = 0, ringPixels = 0, ringAll = 0;
    Rgb ring{};
    double meanDistance = 0;
    std::array<float, 2> body{};
    double Share() const { return shipPixels > 0 ? double(apart) / double(shipPixels) : 0.0; }
};

std::ostream& operator<<(std::ostream& out, const ShipAgainstThePlayfield& s)
{
    return out << s.apart << " of " << s.shipPixels << " ship pixels stand apart (a share of "
               << s.Share() << ", mean distance " << s.meanDistance << ") from the ring's colour ("
               << s.ring[0] << ", " << s.ring[1] << ", " << s.ring[2] << ") of " << s.ringPixels
               << " playfield pixels (of " << s.ringAll << ") round the ship at (" << s.body[0]
               << ", " << s.body[1] << ")";
}

// The type-7 element whose world draw flags draw the playfield's surface.
FoundElement FindPlayfieldLayer(PlaySession& play)
{
    return FindElement(play, [](const Element& e) {
        return e.Type == 7 &&
               (int32_t(e.IntValue[9]) & (world_draw::kSurfaceA | world_draw::kSurfaceB)) != 0;
    });
}

ShipAgainstThePlayfield LookAtTheShipOnThePlayfield(PlaySession& play, int16_t stick)
{
    ShipAgainstThePlayfield seen;
    const FoundElement field = FindPlayfieldLayer(play);
    const FoundElement objects = FindPlayerLayer(play);
    EXPECT_TRUE(field.element && objects.element) << "the playfield's and the player's layers";
    if (!field.element || !objects.element)
        return seen;
    EXPECT_TRUE(play.RunFrame(0, stick));
    const Picture picture = play.LastDrawn().presented;
    const PlayerAvatar* p = Avatar(play);
    EXPECT_NE(p, nullptr);
    if (p == nullptr)
        return seen;
    const auto body = Project(play.State(), OnSurface(play, p->displayed), picture);
    EXPECT_TRUE(body) << "the ship in front of the eye";
    if (!body)
        return seen;
    seen.body = *body;
    const int32_t fieldFlags = field.element->IntValue[9];
    const int32_t objectFlags = objects.element->IntValue[9];
    field.element->IntValue[9] = 0;
    objects.element->IntValue[9] = world_draw::kPlayer;
    EXPECT_TRUE(play.RunFrame(0, stick));
    const Picture shipAlone = play.LastDrawn().presented;
    objects.element->IntValue[9] = 0;
    EXPECT_TRUE(play.RunFrame(0, stick));
    const Picture backdropAlone = play.LastDrawn().presented;
    field.element->IntValue[9] = fieldFlags;
    objects.element->IntValue[9] = objectFlags;
    if (shipAlone.rgba.size() != picture.rgba.size() ||
        backdropAlone.rgba.size() != picture.rgba.size())
        return seen;
    // The ship's pixels near its body (at the near rim the ship is some 100
    // pixels across, its tail's beads trailing behind it).
    const int32_t w = int32_t(picture.width), h = int32_t(picture.height);
    constexpr int32_t kReach = 90, kGap = 3, kRing = 16;
    const int32_t x0 = std::max(0, int32_t((*body)[0]) - kReach - kRing),
                  x1 = std::min(w - 1, int32_t((*body)[0]) + kReach + kRing),
                  y0 = std::max(0, int32_t((*body)[1]) - kReach - kRing),
                  y1 = std::min(h - 1, int32_t((*body)[1]) + kReach + kRing);
    if (x1 < x0 || y1 < y0)
        return seen;
    const int32_t bw = x1 - x0 + 1, bh = y1 - y0 + 1;
    std::vector<uint8_t> ship(size_t(bw) * size_t(bh), 0);
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            if (std::abs(x - int32_t((*body)[0])) > kReach ||
                std::abs(y - int32_t((*body)[1])) > kReach)
                continue;
            const Rgb a = ColourAt(shipAlone, x, y), b = ColourAt(backdropAlone, x, y);
            int32_t rise = 0;
            for (size_t c = 0; c < 3; ++c)
                rise = std::max(rise, a[c] - b[c]);
            ship[size_t(y - y0) * size_t(bw) + size_t(x - x0)] = rise > 40;
        }
    // Each pixel's distance (in the larger of x and y) to the nearest ship
    // pixel, up to kRing + 1.
    std::vector<int32_t> apart(ship.size(), kRing + 1);
    for (int32_t y = 0; y < bh; ++y)
        for (int32_t x = 0; x < bw; ++x) {
            if (!ship[size_t(y) * size_t(bw) + size_t(x)])
                continue;
            for (int32_t dy = -kRing; dy <= kRing; ++dy)
                for (int32_t dx = -kRing; dx <= kRing; ++dx) {
                    const int32_t xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= bw || yy >= bh)
                        continue;
                    int32_t& d = apart[size_t(yy) * size_t(bw) + size_t(xx)];
                    d = std::min(d, std::max(std::abs(dx), std::abs(dy)));
                }
        }
    std::array<std::vector<int32_t>, 3> ring;
    for (int32_t y = 0; y < bh; ++y)
        for (int32_t x = 0; x < bw; ++x) {
            const int32_t d = apart[size_t(y) * size_t(bw) + size_t(x)];
            if (d > kGap && d <= kRing) {
                const Rgb c = ColourAt(picture, x0 + x, y0 + y);
                const Rgb b = ColourAt(backdropAlone, x0 + x, y0 + y);
                int32_t lit = 0;
                for (size_t k = 0; k < 3; ++k)
                    lit = std::max(lit, c[k] - b[k]);
                ++seen.ringAll;
                if (lit <= 24)
                    continue;
                for (size_t k = 0; k < 3; ++k)
                    ring[k].push_back(c[k]);
            }
        }
    seen.ringPixels = int32_t(ring[0].size());
    if (ring[0].empty())
        return seen;
    for (size_t k = 0; k < 3; ++k) {
        std::nth_element(ring[k].begin(), ring[k].begin() + ring[k].size() / 2, ring[k].end());
        seen.ring[k] = ring[k][ring[k].size() / 2];
    }
    double sum = 0;
    for (int32_t y = 0; y < bh; ++y)
        for (int32_t x = 0; x < bw; ++x) {
            if (!ship[size_t(y) * size_t(bw) + size_t(x)])
                continue;
            const double d = ColourDistance(ColourAt(picture, x0 + x, y0 + y), seen.ring);
            ++seen.shipPixels;
            seen.apart += d >= kShipApartDistance;
            sum += d;
        }
    seen.meanDistance = seen.shipPixels > 0 ? sum / seen.shipPixels : 0.0;
    return seen;
}

// Whether the ship stands where its field wraps from one side to the other:
// a field closed all round, or at its near edge where the ship stands.
bool FieldWrapsAtTheShip(PlaySession& play)
{
    const PlayerAvatar* p = Avatar(play);
    const int32_t mode = play.State()[gs::SurfaceMode];
    return p != nullptr && (mode == 3 || (mode == 1 && !(float(p->displayed.y) > 0.0f)));
}

// The player at the end of the field: the stick held to its side on an open
// field, let go on a field that wraps (the ship would go on round).
Step::Player HoldAtTheEnd(int16_t stick)
{
    return [stick](PlaySession& play) {
        return PadInput{0, FieldWrapsAtTheShip(play) ? int16_t(0) : stick};
    };
}

// Until the camera that follows the ship has come to rest (its view moves by
// less than a hundredth of a unit in a frame), the player holding on at the end.
Step TheViewSettles(int16_t stick, const std::string& where)
{
    auto last = std::make_shared<std::optional<CameraMatrices>>();
    return Step(where + ": the view comes to rest over the ship")
        .PlayedBy(HoldAtTheEnd(stick))
        .Frames(600)
        .Until([last](PlaySession& play) {
            const CameraMatrices now = CameraOf(play.State());
            float moved = last->has_value() ? 0.0f : 1e9f;
            if (last->has_value())
                for (size_t i = 0; i < now.view.size(); ++i)
                    moved = std::max(moved, std::fabs(now.view[i] - (*last)->view[i]));
            *last = now;
            return moved < 0.01f;
        });
}

struct LevelAndEnd {
    int32_t index;
    int16_t stick;
};

void PrintTo(const LevelAndEnd& c, std::ostream* out)
{
    *out << "level " << c.index + 1 << (c.stick < 0 ? ", left" : ", right");
}

class ShipOnThePlayfieldGl : public ShipGl, public ::testing::WithParamInterface<LevelAndEnd> {};

// The share of its pixels by which the ship must stand apart in every look.
constexpr double kShipApartShare = 0.7;

// In each of the ten levels (level 10 on a profile that opened it), from the
// first frame, a player holds the stick to one side until the ship is at that
// end of the field and stays there: looked at every half second for seven
// seconds (the slowest colour wave turns once in about seven: a playfield
// drawn under the waves brightens and dims with them, a backdrop's glow comes
// and goes), while the ship stands (not within a second of a hit), most of the
// ship's pixels in the picture are far in colour from the playfield round it.
TEST_P(ShipOnThePlayfieldGl, AtEitherEndOfTheFieldTheShipStandsApartFromThePlayfield)
{
    const auto [index, stick] = GetParam();
    const std::string level = "level " + std::to_string(index + 1);
    const std::string where = level + ", the " + (stick < 0 ? "left" : "right") + " end";
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(index, LevelTenOpenedFor(index));
    script.push_back(TheShipSteersToTheEnd(stick, level));
    script.push_back(TheViewSettles(stick, where));
    struct Look {
        double seconds;
        ShipAgainstThePlayfield seen;
    };
    auto looks = std::make_shared<std::vector<Look>>();
    // The frame of the last hit the ship took: the flash of a lost life
    // lights the playfield round the ship for a second.
    auto lastHit = std::make_shared<uint64_t>(0);
    const Step::Player hold = HoldAtTheEnd(stick);
    auto holdAndWatch = [hold, lastHit](PlaySession& play) {
        if (play.State()[gs::PlayerHitState] != 0)
            *lastHit = play.FrameCount();
        return hold(play);
    };
    constexpr int32_t kLooks = 14, kLookFrames = 30;
    for (int32_t k = 0; k < kLooks; ++k)
        script.push_back(Step(where + ": a look at the ship")
                             .PlayedBy(holdAndWatch)
                             .Frames(kLookFrames - 3)
                             .Check([looks, k, stick, lastHit](PlaySession& play) {
                                 const PlayerAvatar* p = Avatar(play);
                                 if (p == nullptr || float(p->downTimer) != 0.0f ||
                                     float(p->transitionOffset) != 0.0f ||
                                     play.State()[gs::PlayerHitState] != 0 ||
                                     (*lastHit != 0 && play.FrameCount() < *lastHit + 60) ||
                                     !InPhase(play, PhasePlaying))
                                     return;
                                 play.Draw(true);
                                 const int16_t held = FieldWrapsAtTheShip(play) ? 0 : stick;
                                 const ShipAgainstThePlayfield seen =
                                     LookAtTheShipOnThePlayfield(play, held);
                                 play.Draw(false);
                                 looks->push_back({k * kLookFrames / 60.0, seen});
                             }));
    script.push_back(Step(where + ": the looks").Check([looks, where](PlaySession&) {
        ASSERT_GE(looks->size(), 5u) << where << ": looks while the ship stood";
        const Look* worst = nullptr;
        int32_t lost = 0;
        for (const Look& look : *looks) {
            EXPECT_GE(look.seen.shipPixels, 200)
                << where << ", " << look.seconds << " s: the ship drawn; " << look.seen;
            EXPECT_GE(look.seen.ringPixels, 1000)
                << where << ", " << look.seconds << " s: the picture round it; " << look.seen;
            lost += look.seen.Share() < kShipApartShare;
            if (worst == nullptr || look.seen.Share() < worst->seen.Share())
                worst = &look;
        }
        EXPECT_EQ(lost, 0) << where << ": in " << lost << " of " << looks->size()
                           << " looks less than " << kShipApartShare
                           << " of the ship's pixels stand apart from the playfield; the worst, "
                           << worst->seconds << " s after the view came to rest: " << worst->seen;
    }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

std::vector<LevelAndEnd> TenLevelsBothEnds()
{
    std::vector<LevelAndEnd> cases;
    for (int32_t index = 0; index < 10; ++index)
        for (int16_t stick : {int16_t(-32767), int16_t(32767)})
            cases.push_back({index, stick});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(TenLevels, ShipOnThePlayfieldGl, ::testing::ValuesIn(TenLevelsBothEnds()),
                         [](const auto& info) {
                             return "Level" + std::to_string(info.param.index + 1) +
                                    (info.param.stick < 0 ? "Left" : "Right");
                         });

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
    script.push_back(GlDrawsTheLevel());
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
    script.push_back(GlDrawsTheLevel());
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
