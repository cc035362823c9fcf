// The front end's screens drawn by the gl back end (run under Xvfb) as a
// player walks through them: every text row lies inside the picture, no two
// rows overlap, and each row stands out from what is behind it.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "game/core/game_state_fields.h"
#include "game/flow/phase_machine.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_globals.h"
#include "tests/integration/front_end_projection.h"
#include "tests/integration/gl_drawing.h"

namespace vell::test {
namespace {

class FrontEndLayoutGl : public LaunchFixture {
  protected:
    FrontEndLayoutGl() { dummyVideo_ = false; }
};

int32_t FrontEndScreen()
{
    return Memory().read<int32_t>(FrontEnd_ScreenAddr());
}

void SetFrontEndWord(size_t offset, int32_t value)
{
    Memory().write<int32_t>(fe::GlobalAddr(offset), value);
}

// A text row: the glyph quads of one string, in pixels of the picture.
struct Row {
    float x0, y0, x1, y1;
};

// Strings are drawn one draw each, as quads of one height; panels and
// pictures are single quads.
std::vector<Row> TextRows(const gpu::RecordingBackend& frame, float width, float height)
{
    std::vector<Row> rows;
    for (const gpu::RecordedDraw* d : FrontEndDraws(frame)) {
        if (d->topology != gpu::Topology::Quads || d->vertexCount < 8 || d->vertexCount % 4 != 0 ||
            !FindElement(*d, gpu::kUsageTexCoord))
            continue;
        Row row{1e9f, 1e9f, -1e9f, -1e9f};
        float quadHeight = -1;
        bool oneHeight = true;
        for (uint32_t q = 0; q < d->vertexCount; q += 4) {
            float top = 1e9f, bottom = -1e9f;
            for (uint32_t k = 0; k < 4; ++k) {
                const ScreenVertex s = Project(*d, q + k);
                const float px = (s.x + 1.0f) * 0.5f * width;
                const float py = (1.0f - s.y) * 0.5f * height;
                row.x0 = std::min(row.x0, px);
                row.x1 = std::max(row.x1, px);
                top = std::min(top, py);
                bottom = std::max(bottom, py);
            }
            row.y0 = std::min(row.y0, top);
            row.y1 = std::max(row.y1, bottom);
            if (quadHeight >= 0 && std::abs((bottom - top) - quadHeight) > 0.5f)
                oneHeight = false;
            quadHeight = bottom - top;
        }
        // A row the scissor cuts (the credits' roll entering and leaving its
        // band) is not seen whole: only rows it leaves mostly whole count.
        if (d->state.scissorEnable) {
            const float full = row.y1 - row.y0;
            row.x0 = std::max(row.x0, float(d->state.scissor.left));
            row.x1 = std::min(row.x1, float(d->state.scissor.right));
            row.y0 = std::max(row.y0, float(d->state.scissor.top));
            row.y1 = std::min(row.y1, float(d->state.scissor.bottom));
            if (row.x1 <= row.x0 || row.y1 - row.y0 < 0.6f * full)
                continue;
        }
        if (oneHeight)
            rows.push_back(row);
    }
    return rows;
}

// Relative luminance of a pixel (sRGB).
double Luminance(const uint8_t* px)
{
    auto channel = [](uint8_t c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(px[0]) + 0.7152 * channel(px[1]) + 0.0722 * channel(px[2]);
}

// The contrast of a row's text with what is behind it: the brightest strokes
// (the 98th percentile) against the middle of the row's box, where most
// pixels are background.
double RowContrast(const Picture& p, const Row& row)
{
    std::vector<double> l;
    const uint32_t x0 = uint32_t(std::max(0.0f, row.x0)), x1 = uint32_t(std::min(float(p.width), row.x1));
    const uint32_t y0 = uint32_t(std::max(0.0f, row.y0)), y1 = uint32_t(std::min(float(p.height), row.y1));
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            l.push_back(Luminance(&p.rgba[(size_t(y) * p.width + x) * 4]));
    if (l.size() < 16)
        return 0;
    std::sort(l.begin(), l.end());
    const double text = l[l.size() * 98 / 100];
    const double back = l[l.size() / 2];
    return (std::max(text, back) + 0.05) / (std::min(text, back) + 0.05);
}

void ChecksTheRows(PlaySession& play, const std::string& screen)
{
    const Picture& picture = play.LastDrawn().presented;
    ASSERT_EQ(picture.width, 1280u) << screen;
    const float w = float(picture.width), h = float(picture.height);
    const std::vector<Row> rows = TextRows(play.LastFrame(), w, h);
    ASSERT_FALSE(rows.empty()) << screen << ": text on the screen";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(screen + " row " + std::to_string(i) + " at " + std::to_string(int(r.x0)) + "," +
                     std::to_string(int(r.y0)) + ".." + std::to_string(int(r.x1)) + "," +
                     std::to_string(int(r.y1)));
        EXPECT_GE(r.x0, -0.5f);
        EXPECT_GE(r.y0, -0.5f);
        EXPECT_LE(r.x1, w + 0.5f);
        EXPECT_LE(r.y1, h + 0.5f);
        EXPECT_GE(RowContrast(picture, r), 3.0) << "the text stands out";
        // Boxes include the font's line spacing: overlap is judged on boxes
        // shrunk by a quarter of their height.
        for (size_t j = i + 1; j < rows.size(); ++j) {
            const Row& o = rows[j];
            const float mi = (r.y1 - r.y0) * 0.25f, mj = (o.y1 - o.y0) * 0.25f;
            const bool apart = r.x1 <= o.x0 || o.x1 <= r.x0 || r.y1 - mi <= o.y0 + mj ||
                               o.y1 - mj <= r.y0 + mi;
            EXPECT_TRUE(apart) << "overlaps row " << j << " at " << int(o.x0) << "," << int(o.y0)
                               << ".." << int(o.x1) << "," << int(o.y1);
        }
    }
}

// Draws the next frames, checks the last, and stops drawing.
Step Shows(const std::string& screen, int32_t frames = 3)
{
    return Step("the " + screen + " in the picture").Frames(frames).Check([screen](PlaySession& play) {
        ChecksTheRows(play, screen);
        play.Draw(false);
    });
}

Step DrawFromNow()
{
    return Step("draw from now on").Check([](PlaySession& play) { play.Draw(true); });
}

Step Press(const std::string& what, uint16_t button, int32_t frames = 3)
{
    return Step(what).Press(button).Frames(frames);
}

void Visit(std::vector<Step>& script, const std::string& screen, int32_t frames = 3)
{
    script.push_back(DrawFromNow());
    script.push_back(Shows(screen, frames));
}

std::vector<Step> ToTheMainMenu()
{
    std::vector<Step> script;
    script.push_back(Step("prepared: the splash at its end")
                         .Frames(10)
                         .Until([](PlaySession&) {
                             return Memory().read<int32_t>(fe::GlobalAddr(offsetof(fe::FrontEndGlobals, splashStarted))) != 0;
                         })
                         .Check([](PlaySession&) {
                             SetFrontEndWord(offsetof(fe::FrontEndGlobals, splashTimerA), 1);
                             SetFrontEndWord(offsetof(fe::FrontEndGlobals, splashTimerB), 2);
                         }));
    script.push_back(Step("the title waits").Frames(10).Until([](PlaySession&) { return FrontEndScreen() == 990; }));
    Visit(script, "title");
    script.push_back(Step("A opens the main menu").Press(input::kButtonA).Frames(10).Until([](PlaySession&) {
        return FrontEndScreen() == 0;
    }));
    Visit(script, "main menu");
    return script;
}

void RunScript(ui::SDLWindowedAppContext& context, const launcher::PathConfig& paths,
               const std::vector<Step>& script)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context, paths, GlDrawing(window));
    runner.Run(script);
}

TEST_F(FrontEndLayoutGl, TitleMainMenuOptionsAndHelpPages)
{
    std::vector<Step> script = ToTheMainMenu();
    for (int i = 0; i < 3; ++i)
        script.push_back(Press("down to Options", input::kDpadDown, 2));
    script.push_back(Press("A opens the options", input::kButtonA));
    Visit(script, "options menu");
    script.push_back(Press("A opens the help", input::kButtonA));
    Visit(script, "help page 1");
    script.push_back(Press("RB: the next page", input::kRightShoulder));
    Visit(script, "help page 2");
    script.push_back(Press("RB: the last page", input::kRightShoulder));
    Visit(script, "help page 3");
    RunScript(context_, paths_, script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

TEST_F(FrontEndLayoutGl, ControllerSetUpAudioAndCredits)
{
    std::vector<Step> script = ToTheMainMenu();
    for (int i = 0; i < 3; ++i)
        script.push_back(Press("down to Options", input::kDpadDown, 2));
    script.push_back(Press("A opens the options", input::kButtonA));
    script.push_back(Press("down to the controller set-up", input::kDpadDown, 2));
    script.push_back(Press("A opens it", input::kButtonA));
    Visit(script, "controller set-up");
    script.push_back(Press("START keeps the controls", input::kStart, 10));
    script.push_back(Step("the options again").Frames(30).Until([](PlaySession&) { return FrontEndScreen() == 24; }));
    script.push_back(Press("down to the audio settings", input::kDpadDown, 2));
    script.push_back(Press("A opens them", input::kButtonA));
    Visit(script, "audio settings");
    script.push_back(Press("B: back", input::kButtonB, 10));
    script.push_back(Step("the options again").Frames(30).Until([](PlaySession&) { return FrontEndScreen() == 24; }));
    script.push_back(Press("down to the credits", input::kDpadDown, 2));
    script.push_back(Press("A opens them", input::kButtonA, 45));
    Visit(script, "credits");
    RunScript(context_, paths_, script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

TEST_F(FrontEndLayoutGl, LeaderboardsMessageBoxQuitConfirmationStartChoiceAndLevelSelect)
{
    std::vector<Step> script = ToTheMainMenu();
    script.push_back(Press("down to the leaderboards", input::kDpadDown, 2));
    script.push_back(Press("A opens them", input::kButtonA, 10));
    script.push_back(Step("the board is read").Frames(30).Until([](PlaySession&) { return FrontEndScreen() == 5; }));
    Visit(script, "leaderboards");
    script.push_back(Press("B: back", input::kButtonB, 5));
    script.push_back(Step("prepared: a profile read that failed").Check([](PlaySession&) {
        SetFrontEndWord(offsetof(fe::FrontEndGlobals, messageBox), 1);
        SetFrontEndWord(offsetof(fe::FrontEndGlobals, screen), 999);
    }));
    Visit(script, "message box");
    script.push_back(Step("A: back to the title").Press(input::kButtonA).Frames(3).Check([](PlaySession&) {
        EXPECT_EQ(FrontEndScreen(), 990);
    }));
    script.push_back(Step("A opens the main menu again").Press(input::kButtonA).Frames(10).Until([](PlaySession&) {
        return FrontEndScreen() == 0;
    }));
    script.push_back(Step("prepared: the quit confirmation").Check([](PlaySession&) {
        SetFrontEndWord(offsetof(fe::FrontEndGlobals, screen), 31);
    }));
    Visit(script, "quit confirmation");
    script.push_back(Step("B: back to the main menu").Press(input::kButtonB).Frames(3).Check([](PlaySession&) {
        EXPECT_EQ(FrontEndScreen(), 0);
    }));
    script.push_back(Press("A on Play opens the start choice", input::kButtonA, 20));
    Visit(script, "start choice");
    script.push_back(Press("A opens the level select", input::kButtonA, 20));
    Visit(script, "level select");
    RunScript(context_, paths_, script);
}

TEST_F(FrontEndLayoutGl, PauseMenuAndTheResultsAfterAGameOver)
{
    std::vector<Step> script = ToTheMainMenu();
    script.push_back(Press("A on Play opens the start choice", input::kButtonA, 20));
    script.push_back(Press("A opens the level select", input::kButtonA, 20));
    script.push_back(Press("A starts level 1", input::kButtonA, 120));
    script.push_back(Step("START pauses the run").Press(input::kStart).Frames(30).Until([](PlaySession&) {
        return FrontEndScreen() == 25;
    }));
    Visit(script, "pause menu");
    script.push_back(Step("B resumes").Press(input::kButtonB).Frames(10).Check([](PlaySession&) {
        EXPECT_EQ(FrontEndScreen(), 0);
    }));
    script.push_back(Step("the last life is lost").Check([](PlaySession& play) { play.State()[gs::Lives] = 0; }));
    script.push_back(Step("the results are ready to be left").Frames(200).Until([](PlaySession&) {
        return FrontEndScreen() == 30 &&
               Memory().read<int32_t>(fe::GlobalAddr(offsetof(fe::FrontEndGlobals, request))) == 55;
    }));
    Visit(script, "results after a game over");
    RunScript(context_, paths_, script);
}


// The results as a player meets them: from the first frame, with only the
// controller, the idle player loses the run in level 1 and the results come
// up; their texts are readable. Only the last frames keep their records.
TEST_F(FrontEndLayoutGl, TheResultsOfARunLostByAnIdlePlayer)
{
    auto screen = [](int32_t id) { return [id](PlaySession&) { return FrontEndScreen() == id; }; };
    auto phase = [](int32_t id) {
        return [id](PlaySession& play) {
            GuestBlock state = play.State();
            return state && state[gs::GameMode] == 6 && state[gs::GamePhase] == id;
        };
    };
    std::vector<Step> script{
        Step("the splash runs out to the title screen").Frames(600).Until(screen(990)),
        Step("A opens the main menu").Press(input::kButtonA).Frames(30).Until(screen(0)),
        Step("Play opens the start choice").Press(input::kButtonA).Frames(30).Until(phase(PhaseStartChoice)),
        Step("A opens the level select").Press(input::kButtonA).Frames(5).Until(phase(PhaseLevelSelect)),
        Step("A starts level 1").Press(input::kButtonA).Frames(5).Until(phase(PhasePlaying)),
        Step("the idle player loses every life").Frames(2 * 60 * 60).Until(phase(PhaseGameOver)),
        Step("the results are ready to be left").Frames(600).Until([](PlaySession&) {
            return FrontEndScreen() == 30 &&
                   Memory().read<int32_t>(fe::GlobalAddr(offsetof(fe::FrontEndGlobals, request))) == 55;
        }),
        Step("draw from now on").Check([](PlaySession& play) {
            play.Draw(true);
            play.Record(true);
        }),
        Shows("results after a game over"),
    };
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    DrawingBackend drawing = GlDrawing(window);
    drawing.retainRecords = false;
    ScriptRunner runner(context_, paths_, drawing);
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

} // namespace
} // namespace vell::test
