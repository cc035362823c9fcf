// The title drawn by the gl back end in a hidden window (run under Xvfb): the
// picture a player sees after the splash is far from black, has many colours,
// shows the front end's prompt, and moves from one second to the next.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include <gmock/gmock.h>

#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/display/layer_records.h"
#include "game/frontend/frontend.h"
#include "tests/integration/gl_drawing.h"

namespace vell::test {
namespace {

class TitleFrameGl : public LaunchFixture {
  protected:
    TitleFrameGl() { dummyVideo_ = false; }
};

// The share of pixels with a channel above 40, and the number of colours at
// four bits a channel.
struct Lighting {
    double lit = 0;
    size_t colours = 0;
};

Lighting Light(const Picture& p)
{
    Lighting out;
    std::set<uint32_t> colours;
    size_t lit = 0;
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
        const uint8_t r = p.rgba[i], g = p.rgba[i + 1], b = p.rgba[i + 2];
        lit += std::max({r, g, b}) > 40;
        colours.insert(uint32_t(r >> 4) << 8 | uint32_t(g >> 4) << 4 | uint32_t(b >> 4));
    }
    out.lit = p.rgba.empty() ? 0.0 : double(lit) / double(p.rgba.size() / 4);
    out.colours = colours.size();
    return out;
}

// The mean difference of two pictures' channels.
double MeanDifference(const Picture& a, const Picture& b)
{
    if (a.rgba.size() != b.rgba.size() || a.rgba.empty())
        return 0.0;
    double sum = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        if (i % 4 != 3)
            sum += std::abs(int32_t(a.rgba[i]) - int32_t(b.rgba[i]));
    return sum / double(a.rgba.size() / 4 * 3);
}

// Near-white pixels in a rectangle of the picture: the front end's white text.
size_t WhiteIn(const Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    size_t white = 0;
    for (uint32_t y = y0; y < std::min(y1, p.height); ++y)
        for (uint32_t x = x0; x < std::min(x1, p.width); ++x) {
            const uint8_t* px = &p.rgba[(size_t(y) * p.width + x) * 4];
            white += px[0] > 200 && px[1] > 200 && px[2] > 200;
        }
    return white;
}

TEST_F(TitleFrameGl, TheTitleIsLitColourfulShowsItsPromptAndMoves)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script;
    script.push_back(TheSplashRunsOut());
    script.push_back(
        Step("the gl back end draws the title").Check([](PlaySession& play) { play.Draw(true); }));
    auto first = std::make_shared<Picture>();
    script.push_back(Step("a frame of the title").Frames(2).Check([first](PlaySession& play) {
        const Picture& picture = play.LastDrawn().presented;
        ASSERT_EQ(picture.width, 1280u);
        ASSERT_EQ(picture.height, 720u);
        const Lighting light = Light(picture);
        EXPECT_GT(light.lit, 0.05) << "several per cent of the pixels lit";
        EXPECT_GT(light.colours, 50u) << "many colours";
        // The prompt sits on its panel in the lower middle of the screen.
        EXPECT_GT(WhiteIn(picture, 440, 520, 840, 640), 50u) << "the prompt's white text";
        *first = picture;
        play.Draw(false); // drawing every frame of the wait would only cost time
    }));
    script.push_back(Step("nearly a second passes").Frames(58).Check([](PlaySession& play) {
        play.Draw(true);
    }));
    script.push_back(Step("a second later").Frames(2).Check([first](PlaySession& play) {
        const Picture& picture = play.LastDrawn().presented;
        EXPECT_GT(MeanDifference(*first, picture), 2.0) << "the picture moves";
    }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// The pixels that the elements after the backdrop (element 1) of the main
// set's first layer change: the frame drawn last against the next frame drawn
// without them.
size_t ChangedByFirstLayersShapes(PlaySession& play)
{
    const Picture with = play.LastDrawn().presented;
    const LayerSet* set = LayerSet_At(play.State().address() + gs::MainLayerSet);
    if (set == nullptr)
        return 0;
    Layer* first = nullptr;
    for (uint32_t slot = 0; slot < kLayerSlotCount && first == nullptr; ++slot)
        first = Layer_At(set->Layers[slot]);
    if (first == nullptr)
        return 0;
    std::vector<Element*> shapes;
    for (int32_t e = 2; e < std::min<int32_t>(first->ElementCount, kLayerElementCapacity); ++e)
        if (Element* element = Element_At(first->Elements[e]))
            shapes.push_back(element);
    if (shapes.empty())
        return 0;
    for (Element* e : shapes)
        e->Enabled = 0;
    const bool ran = play.RunFrame();
    const Picture without = play.LastDrawn().presented;
    for (Element* e : shapes)
        e->Enabled = 1;
    if (!ran || with.rgba.size() != without.rgba.size())
        return 0;
    size_t changed = 0;
    for (size_t i = 0; i + 3 < with.rgba.size(); i += 4) {
        int32_t most = 0;
        for (size_t c = 0; c < 3; ++c)
            most =
                std::max(most, std::abs(int32_t(with.rgba[i + c]) - int32_t(without.rgba[i + c])));
        changed += most > 60;
    }
    return changed;
}

// The first layer's shapes change the picture, and the screen's text stays
// white in its box (x0, y0, x1, y1 of the 1280 x 720 picture).
Step::Checks TheShapesShowAndTheTextStaysWhite(std::array<uint32_t, 4> text, std::string what)
{
    return [text, what](PlaySession& play) {
        EXPECT_GT(WhiteIn(play.LastDrawn().presented, text[0], text[1], text[2], text[3]), 50u)
            << what << "'s white text";
        EXPECT_GT(ChangedByFirstLayersShapes(play), 2000u) << what << "'s shapes in the picture";
        play.Draw(false);
    };
}

// The first layer of the title's scene: its shapes in front of the backdrop
// reach the picture, and the prompt stays white text over it.
TEST_F(TitleFrameGl, TheFirstLayersShapesShow)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script;
    script.push_back(TheSplashRunsOut());
    script.push_back(
        Step("the gl back end draws the title").Check([](PlaySession& play) { play.Draw(true); }));
    script.push_back(
        Step("the first layer with and without its shapes")
            .Frames(2)
            .Check(TheShapesShowAndTheTextStaysWhite({440, 520, 840, 640}, "the title")));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// The start choice, which runs in game (where the particle field draws no
// shapes), shows the shape of its first layer over its backdrop too, with its
// three choices still white text in the middle of the screen.
TEST_F(TitleFrameGl, TheStartChoicesShapesShow)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawing(window));
    std::vector<Step> script = ToTheStartChoice();
    script.push_back(
        Step("the gl back end draws the start choice").Frames(30).Check([](PlaySession& play) {
            play.Draw(true);
        }));
    script.push_back(
        Step("its first layer with and without its shapes")
            .Frames(2)
            .Check(TheShapesShowAndTheTextStaysWhite({440, 280, 840, 460}, "the start choice")));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

} // namespace
} // namespace vell::test
