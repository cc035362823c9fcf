// What answers the player in a run, drawn by the gl back end in a hidden
// window (run under Xvfb), from the process's first frame with the
// controller alone: the tally at the end of a level and the hints of the
// tutorial's ticker. Each is compared with the next frame drawn without it.
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include <gmock/gmock.h>

#include "game/core/game_state_fields.h"
#include "game/core/image_layout_phases.h"
#include "game/elements/player_avatar.h"
#include "game/flow/phase_machine.h"
#include "game/text/floating_text.h"
#include "tests/integration/gl_drawing.h"
#include "tests/integration/level_view.h"
#include "tests/integration/phase_message_check.h"
#include "tests/integration/play_bot.h"

namespace vell::test {
namespace {

class PlayFeedbackGl : public LaunchFixture {
  protected:
    PlayFeedbackGl() { dummyVideo_ = false; }
};

constexpr int32_t kTwoMinutes = 2 * 60 * 60;

// Lines of text that one picture has over another within rows y0..y1: the
// runs of rows in which a dozen pixels or more differ by more than 60 in a
// channel (scattered sparks that moved between the two frames make fewer),
// the pixels of those rows, and the columns in which they lie (columns with a
// few such pixels).
struct TextLines {
    int32_t lines = 0;
    int64_t pixels = 0;
    int32_t left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
};

TextLines LinesOfText(const Picture& a, const Picture& b, int32_t y0, int32_t y1)
{
    TextLines t;
    std::vector<int32_t> columns(a.width, 0);
    bool inLine = false;
    for (int32_t y = std::max(y0, 0); y < std::min(y1, int32_t(a.height)); ++y) {
        std::vector<int32_t> row;
        for (int32_t x = 0; x < int32_t(a.width); ++x) {
            const size_t at = (size_t(y) * a.width + size_t(x)) * 4;
            int32_t most = 0;
            for (size_t c = 0; c < 3; ++c)
                most = std::max(most, std::abs(int32_t(a.rgba[at + c]) - int32_t(b.rgba[at + c])));
            if (most > 60)
                row.push_back(x);
        }
        const bool lit = row.size() >= 12;
        t.lines += lit && !inLine;
        inLine = lit;
        if (!lit)
            continue;
        t.pixels += int64_t(row.size());
        t.top = std::min(t.top, y), t.bottom = std::max(t.bottom, y);
        for (int32_t x : row)
            ++columns[size_t(x)];
    }
    for (int32_t x = 0; x < int32_t(a.width); ++x)
        if (columns[size_t(x)] >= 3)
            t.left = std::min(t.left, x), t.right = std::max(t.right, x);
    return t;
}

// The floating-text slot that holds the level-end tally, or -1.
int32_t TallySlot()
{
    const text::FloatingTextBlock& texts = text::FloatingTexts();
    for (uint32_t s = 0; s < text::kFloatingTextSlots; ++s)
        if (texts.active[s] != 0u && uint32_t(texts.definition[s]) == uint32_t(img::PhaseTallyText))
            return int32_t(s);
    return -1;
}

// The tally's five lines (the rank, the three bonuses, the levels to the
// interlude) read over the level: below the HUD, the frame with the tally
// differs from the next one drawn without it in five rows of text, each well
// inside the picture and together a block a third of the picture wide.
Step::Checks TallyReads()
{
    return [](PlaySession& play) {
        const int32_t slot = TallySlot();
        ASSERT_GE(slot, 0) << "the tally is on";
        play.Draw(true);
        ASSERT_TRUE(play.RunFrame());
        const Picture with = play.LastDrawn().presented;
        text::FloatingTexts().active[uint32_t(slot)] = 0;
        ASSERT_TRUE(play.RunFrame());
        const Picture without = play.LastDrawn().presented;
        text::FloatingTexts().active[uint32_t(slot)] = 1;
        play.Draw(false);
        ASSERT_GT(with.width, 0u);
        const int32_t w = int32_t(with.width), h = int32_t(with.height);
        // Below the HUD panel, whose digits cross-fade from frame to frame.
        const TextLines t = LinesOfText(with, without, h / 10, h);
        EXPECT_GE(t.lines, 5) << "the rank, three bonuses and the interlude line";
        EXPECT_GT(t.pixels, int64_t(w) * h / 200) << "the tally's dots stand out from the level";
        EXPECT_GT(t.right - t.left, w / 3) << "lines across a third of the picture";
        EXPECT_GT(t.left, w / 20);
        EXPECT_LT(t.right, w - w / 20) << "each line whole inside the picture";
        EXPECT_LT(t.bottom, h - h / 20);
    };
}

// A bot clears level 1 from the first frame; the tally shows once its lines
// are in and still shows as the level-end timer nears its end.
TEST_F(PlayFeedbackGl, TheTallyReadsOverTheLevelWhileTheLevelEndTimerRuns)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = PlayIntoLevel(0);
    auto timerAtLeast = [](int32_t frames) {
        return [frames](PlaySession& play) {
            const PlayerAvatar* p = Avatar(play);
            return p != nullptr && int32_t(p->levelEndTimer) >= frames;
        };
    };
    script.push_back(Step("the bot clears level 1").PlayedBy(Bot).Frames(kTwoMinutes).Until(timerAtLeast(1)));
    script.push_back(Step("the tally's lines are in").Frames(200).Until(timerAtLeast(120)).Check(TallyReads()));
    script.push_back(Step("the level-end timer nears its end").Frames(400).Until(timerAtLeast(360)).Check(TallyReads()));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

} // namespace
} // namespace vell::test
