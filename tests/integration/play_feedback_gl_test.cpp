// What answers the player in a run, drawn by the gl back end in a hidden
// window (run under Xvfb), from the process's first frame with the
// controller alone: the tally at the end of a level, the word the special
// bursts over the ship and the hints of the tutorial's ticker. Each is compared with the next frame
// drawn without it.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "game/core/front_end_context.h"
#include "game/core/game_state_fields.h"
#include "game/core/image_layout_phases.h"
#include "game/core/phase_globals.h"
#include "game/core/player_avatar.h"
#include "game/display/element_record.h"
#include "game/display/layer_records.h"
#include "game/flow/phase_machine.h"
#include "game/text/floating_text.h"
#include "game/world/particles.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_draw.h"
#include "game/world/world_records.h"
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

// A line of text that one picture has over another: a run of rows in which
// a dozen pixels or more are greener by more than 60 (the texts are white or
// pale yellow; a backdrop's red or blue lines moving between the two frames
// add no green, and scattered sparks that moved make fewer), allowing gaps of a
// row or two (dotted glyphs whose dots spread apart), the pixels of those rows,
// and the columns in which they lie (columns with a few such pixels).
struct TextLine {
    int64_t pixels = 0;
    int32_t left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
};

// The lines of text within rows y0..y1, from the top, and all of them as one
// block.
struct TextLines {
    std::vector<TextLine> lines;
    TextLine block;
};

TextLines LinesOfText(const Picture& a, const Picture& b, int32_t y0, int32_t y1)
{
    TextLines t;
    std::vector<int32_t> columns(a.width, 0);
    auto endLine = [&] {
        TextLine& line = t.lines.back();
        for (int32_t x = 0; x < int32_t(a.width); ++x)
            if (columns[size_t(x)] >= 3)
                line.left = std::min(line.left, x), line.right = std::max(line.right, x);
        std::fill(columns.begin(), columns.end(), 0);
        // Sparks that moved between the frames make narrow or sparse runs.
        if (line.right - line.left < int32_t(a.width) / 20 || line.pixels < int64_t(a.width) / 2) {
            t.lines.pop_back();
            return;
        }
        t.block.pixels += line.pixels;
        t.block.left = std::min(t.block.left, line.left),
        t.block.right = std::max(t.block.right, line.right);
        t.block.top = std::min(t.block.top, line.top),
        t.block.bottom = std::max(t.block.bottom, line.bottom);
    };
    // Unlit rows that still belong to the line above: the dot rows of a glyph lie
    // one row apart, lines of text some eight; a spark between two lines must not
    // join them.
    constexpr int32_t kRowGap = 2;
    bool inLine = false;
    int32_t unlit = 0;
    for (int32_t y = std::max(y0, 0); y < std::min(y1, int32_t(a.height)); ++y) {
        std::vector<int32_t> row;
        for (int32_t x = 0; x < int32_t(a.width); ++x) {
            const size_t at = (size_t(y) * a.width + size_t(x)) * 4;
            if (int32_t(a.rgba[at + 1]) - int32_t(b.rgba[at + 1]) > 60)
                row.push_back(x);
        }
        const bool lit = row.size() >= 12;
        if (!lit) {
            if (inLine && ++unlit > kRowGap) {
                endLine();
                inLine = false;
            }
            continue;
        }
        if (!inLine)
            t.lines.push_back({0, INT32_MAX, -1, y, y});
        inLine = true;
        unlit = 0;
        TextLine& line = t.lines.back();
        line.pixels += int64_t(row.size());
        line.bottom = y;
        for (int32_t x : row)
            ++columns[size_t(x)];
    }
    if (inLine)
        endLine();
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
// inside the picture and together a block a quarter of the picture wide.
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
        const TextLine& b = t.block;
        EXPECT_GE(t.lines.size(), 5u) << "the rank, three bonuses and the interlude line";
        EXPECT_GT(b.pixels, int64_t(w) * h / 200) << "the tally's dots stand out from the level";
        EXPECT_GT(b.right - b.left, w / 4) << "lines across a quarter of the picture";
        EXPECT_GT(b.left, w / 20);
        EXPECT_LT(b.right, w - w / 20) << "each line whole inside the picture";
        EXPECT_LT(b.bottom, h - h / 20);
    };
}

class TallyGl : public PlayFeedbackGl, public ::testing::WithParamInterface<int32_t> {};

// A bot clears level 1, level 7 (whose backdrop once laid white and yellow
// beams across the tally), or level 10 on a profile that opened it (its
// backdrop the darkest behind the tally's yellow dots), from the first frame;
// the tally shows once its lines are in and still shows as the level-end timer
// nears its end.
TEST_P(TallyGl, TheTallyReadsOverTheLevelWhileTheLevelEndTimerRuns)
{
    const int32_t index = GetParam();
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(index, LevelTenOpenedFor(index));
    auto timerAtLeast = [](int32_t frames) {
        return [frames](PlaySession& play) {
            const PlayerAvatar* p = Avatar(play);
            return p != nullptr && int32_t(p->levelEndTimer) >= frames;
        };
    };
    script.push_back(Step("the bot clears the level")
                         .PlayedBy(Bot)
                         .Frames(kTwoMinutes)
                         .Until(timerAtLeast(1))
                         .Check([index](PlaySession& play) {
                             EXPECT_EQ(int32_t(play.State()[gs::LevelNumber]), index + 1);
                         }));
    script.push_back(
        Step("the tally's lines are in").Frames(200).Until(timerAtLeast(120)).Check(TallyReads()));
    script.push_back(Step("the level-end timer nears its end")
                         .Frames(400)
                         .Until(timerAtLeast(360))
                         .Check(TallyReads()));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(LevelsOneSevenAndTen, TallyGl, ::testing::Values(0, 6, 9),
                         [](const auto& info) { return "Level" + std::to_string(info.param + 1); });

// The notice reads in the middle of the picture: the frame drawn with it
// differs from the next one drawn without it (by more than 60 in a channel)
// in the rows of a sixth of the picture's height about its middle, over at
// least half the width its letters take (30 units each, of 1,280 across the
// picture, which the line fits), and in more than twice as many pixels as
// in the rows above or below them. The level moves from frame to frame (its
// playfield turns and sways), so each band's count is taken beyond what the
// level's own motion changes there: the pixels that differ between the frame
// without the notice and the one after it, also without it.
// With `everyLetter`, each letter also shows in its own 30 units of the line:
// in at least a fifth as many pixels as the letters show at the median,
// counting the pixels it makes brighter by more than 100 in its three
// channels together (a tint of one channel hardly reads). The notice's light
// adds to the picture: where the picture under a letter is already full in
// the letter's colours, it does not show.
Step::Checks NoticeReads(const char* text, bool everyLetter = false)
{
    return [text, everyLetter](PlaySession& play) {
        const std::string notice(phases::Phase_Globals().noticeText);
        EXPECT_EQ(notice.rfind(text, 0), 0u) << notice;
        const std::vector<uint32_t> slots = NoticeSlots();
        ASSERT_FALSE(slots.empty()) << "the notice is on";
        play.Draw(true);
        ASSERT_TRUE(play.RunFrame());
        const Picture with = play.LastDrawn().presented;
        for (uint32_t slot : slots)
            text::FloatingTexts().active[slot] = 0;
        ASSERT_TRUE(play.RunFrame());
        const Picture without = play.LastDrawn().presented;
        ASSERT_TRUE(play.RunFrame());
        const Picture after = play.LastDrawn().presented;
        for (uint32_t slot : slots)
            text::FloatingTexts().active[slot] = 1;
        play.Draw(false);
        ASSERT_GT(with.width, 0u);
        const int32_t w = int32_t(with.width), h = int32_t(with.height);
        // Rows of a sixth of the picture's height about its middle, where the
        // notice stands, and the same rows above and below them.
        const int32_t rowsOf = h / 6, top = h / 2 - h / 12;
        constexpr int32_t kBrighter = 100;
        std::vector<int64_t> rows(size_t(h), 0), moved(size_t(h), 0);
        std::vector<int32_t> perColumn(size_t(w), 0), brighterInColumn(size_t(w), 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const size_t at = (size_t(y) * size_t(w) + size_t(x)) * 4;
                int32_t most = 0, brighter = 0, motion = 0;
                for (size_t c = 0; c < 3; ++c) {
                    const int32_t d = int32_t(with.rgba[at + c]) - int32_t(without.rgba[at + c]);
                    most = std::max(most, std::abs(d));
                    brighter += d;
                    motion = std::max(motion, std::abs(int32_t(after.rgba[at + c]) -
                                                       int32_t(without.rgba[at + c])));
                }
                if (motion > 60)
                    ++moved[size_t(y)];
                if (y >= top && y < top + rowsOf && brighter > kBrighter)
                    ++brighterInColumn[size_t(x)];
                if (most <= 60)
                    continue;
                ++rows[size_t(y)];
                if (y >= top && y < top + rowsOf)
                    ++perColumn[size_t(x)];
            }
        auto count = [&](int32_t y0) {
            int64_t n = 0;
            for (int32_t y = std::max(y0, 0); y < std::min(y0 + rowsOf, h); ++y)
                n += rows[size_t(y)] - moved[size_t(y)];
            return std::max<int64_t>(n, 0);
        };
        const int64_t band = count(top), above = count(top - rowsOf), below = count(top + rowsOf);
        // The columns of the line its letters make, centred.
        const int32_t width = int32_t(notice.size()) * 30 * w / 1280;
        int32_t covered = 0;
        for (int32_t x = std::max((w - width) / 2, 0); x < std::min((w + width) / 2, w); ++x)
            covered += perColumn[size_t(x)] >= 3 ? 1 : 0;
        EXPECT_GT(band, int64_t(w) * h / 200) << notice << ": its strokes stand out";
        EXPECT_GT(band, 2 * std::max(above, below)) << notice << ": in the middle of the picture";
        EXPECT_GT(covered, width / 2) << notice << ": its letters, " << width << " pixels across";
        EXPECT_LT(width, w - w / 10) << notice << ": the line fits inside the picture";
        if (!everyLetter)
            return;
        std::vector<int32_t> letters; // the pixels each letter shows in; -1 for a space
        for (size_t i = 0; i < notice.size(); ++i) {
            const int32_t x0 = (w - width) / 2 + int32_t(i) * 30 * w / 1280;
            int32_t n = 0;
            for (int32_t x = std::max(x0, 0); x < std::min(x0 + 30 * w / 1280, w); ++x)
                n += brighterInColumn[size_t(x)];
            letters.push_back(notice[i] == ' ' ? -1 : n);
        }
        std::vector<int32_t> shown;
        std::copy_if(letters.begin(), letters.end(), std::back_inserter(shown),
                     [](int32_t n) { return n >= 0; });
        ASSERT_FALSE(shown.empty());
        std::nth_element(shown.begin(), shown.begin() + shown.size() / 2, shown.end());
        const int32_t median = shown[shown.size() / 2];
        for (size_t i = 0; i < notice.size(); ++i) {
            if (letters[i] >= 0) {
                EXPECT_GE(5 * letters[i], median)
                    << notice << ": letter " << i + 1 << " ('" << notice[i] << "') shows in "
                    << letters[i] << " pixels, the letters' median " << median;
            }
        }
    };
}

// `comes` runs until a notice shows, with three lives left; the notice then
// reads half a second on and, when `late` is set, two and a half seconds on
// (with `everyLetter`, letter by letter: NoticeReads).
void AddTheNoticeReads(std::vector<Step>& script, Step comes, const char* text, bool late,
                       bool everyLetter = false)
{
    auto since = std::make_shared<uint64_t>(0);
    script.push_back(comes.Until([](PlaySession&) { return !NoticeSlots().empty(); })
                         .Check([since](PlaySession& play) {
                             EXPECT_EQ(int32_t(play.State()[gs::Lives]), 3);
                             *since = play.FrameCount();
                         }));
    auto after = [since](uint64_t frames) {
        return [since, frames](PlaySession& play) { return play.FrameCount() >= *since + frames; };
    };
    script.push_back(
        Step("half a second on").Frames(60).Until(after(30)).Check(NoticeReads(text, everyLetter)));
    if (late)
        script.push_back(Step("two and a half seconds on")
                             .Frames(200)
                             .Until(after(150))
                             .Check(NoticeReads(text, everyLetter)));
}

// The careful beginner plays level 2 until it ends and a notice comes. A life lost on the
// way is given back (prepared: as a player who kept it), so that level 2 ends
// with three lives whatever its script brings.
void AddTheBotPlaysLevelTwoToItsEnd(std::vector<Step>& script)
{
    auto noticeOrLifeLost = [](PlaySession& play) {
        return !NoticeSlots().empty() || int32_t(play.State()[gs::Lives]) < 3;
    };
    for (int i = 0; i < 6; ++i)
        script.push_back(Step("the bot plays level 2 until it ends or a life is lost")
                             .PlayedBy(CarefulBeginner)
                             .Frames(kTwoMinutes)
                             .Until(noticeOrLifeLost)
                             .Check([](PlaySession& play) {
                                 if (NoticeSlots().empty())
                                     play.State()[gs::Lives] = 3;
                             }));
}

// A run started at level 2 on a profile whose best total brought into level
// 2 is 35,350 adds it at level 2's end with the notice "START BONUS 35350";
// with no best brought into level 3 yet, the same level end, with three lives
// left, keeps the run's total as that best with the notice "NEW BEST ...",
// which both notices then show (the phase machine formats both into one
// text). The notice reads in the middle of the picture while the next
// level's scene comes in, half a second after it came and still two and a
// half seconds after.
struct Notice {
    const char* name;
    int32_t bestIntoThree; // the profile's best total brought into level 3
    const char* text;      // how the notice begins
};

class NoticesGl : public PlayFeedbackGl, public ::testing::WithParamInterface<Notice> {};

TEST_P(NoticesGl, TheNoticeReadsAsLevelTwoEnds)
{
    const Notice c = GetParam();
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(1, [c](PlaySession& play) {
        auto& best = Memory()
                         .as<FrontEndContext>(play.State()[gs::FrontEndContextPtr])
                         ->profile.bestTotalScore;
        best[1] = 35350;
        best[2] = c.bestIntoThree;
    });
    AddTheBotPlaysLevelTwoToItsEnd(script);
    AddTheNoticeReads(script, Step("the notice comes as level 2 ends"), c.text, true);
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(FromLevelTwo, NoticesGl,
                         ::testing::Values(Notice{"StartBonus", 100000000, "START BONUS 35350"},
                                           Notice{"NewBest", 0, "NEW BEST "}),
                         [](const auto& info) { return std::string(info.param.name); });

// As a player meets it, from the first frame with the controller only: the
// bot clears level 1 with its three lives on a new profile, which keeps the
// run's total as the best brought into level 2 with the notice "NEW BEST
// ... BROUGHT INTO LEVEL 2"; it reads as level 2's scene comes in.
TEST_F(PlayFeedbackGl, ANewBestReadsAsTheBotClearsLevelOneWithItsThreeLives)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(0);
    AddTheNoticeReads(script,
                      Step("the bot clears level 1 and the new best's notice comes")
                          .PlayedBy(Bot)
                          .Frames(kTwoMinutes),
                      "NEW BEST ", false);
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// Level 2 of a run started there brings the interlude (prepared: as in a run
// from level 1, whose countdown then stands at 1) and, cleared with its three
// lives on a new profile, the new best's notice, which shows for three
// seconds while the interlude's stage comes in and its lit lanes run down the
// tube. The notice is drawn over the stage, its light added to the picture:
// in its own blue and green alone its letters vanished over the cyan lane,
// already full in both ("BROUGHT" swallowed). Each of its letters shows,
// brighter than the stage behind it, half a second and two and a half
// seconds after it came, while the set piece runs with its lanes lit.
TEST_F(PlayFeedbackGl, TheInterludesNoticeShowsEachLetterInFrontOfItsLanes)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(1);
    script.push_back(Step("prepared: the interlude follows level 2").Check([](PlaySession& play) {
        play.State()[gs::InterludeCountdown] = 1;
    }));
    AddTheBotPlaysLevelTwoToItsEnd(script);
    AddTheNoticeReads(script, Step("the notice comes as level 2 ends"), "NEW BEST ", true, true);
    script.push_back(Step("the stage runs behind it").Check([](PlaySession& play) {
        EXPECT_FALSE(NoticeSlots().empty());
        EXPECT_TRUE(InPhase(play, PhaseInterlude));
        const set_piece::SetPieceState& s = set_piece::State();
        EXPECT_NE(uint32_t(s.creatureBlock), 0u) << "the set piece runs";
        int32_t lit = 0;
        for (int32_t lane = 0; lane < set_piece::kLanes; ++lane)
            lit += float(s.lanes[lane].heat) > img::set_piece_layout::HeatUnit() ? 1 : 0;
        EXPECT_GE(lit, 2) << "its lanes are lit";
    }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// Whether two lines of text share a pixel's row and column.
bool Overlap(const TextLine& a, const TextLine& b)
{
    return a.top <= b.bottom && b.top <= a.bottom && a.left <= b.right && b.left <= a.right;
}

// The tutorial's three levels from the first frame: at each, a hint of the
// HUD's ticker scrolls in across the top and the world waits under its
// message. The hint it has scrolled in shows whole, inside the picture and
// right of the middle, and nothing of the next one shows at the picture's
// edge (the ticker keeps it 640 units to the right, off the picture, until
// the next level scrolls it in). The frame is compared with the next one
// drawn without the HUD's text block (which draws only in the tutorial).
// Each wait let go on with A, the level plays on to its end: the hint stays
// on through the tally and stands clear of every line of it ("TRAINING LEVEL
// CLEAR" first); the frame is compared with the next one drawn without the
// HUD's text block, and with the one after it drawn without the tally. The
// results that follow the last level show "WELL DONE" over the tutorial's
// score, and the HUD panel (the counter at the top left, the multiplier and
// the lives at the top right, as play left them) stands clear of it: the
// frame drawn with everything on is compared with the next one drawn without
// the scene's panels and with the one after it drawn without its message.
TEST_F(PlayFeedbackGl, TheTutorialsHintsShowWholeClearOfTheTallyAndNoHudStandsOverItsResults)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = ToTheStartChoice();
    script.push_back(Step("X on the start choice starts the tutorial")
                         .Press(input::kButtonX)
                         .Frames(5)
                         .Until(InPhase(PhasePlaying)));
    auto tallyIn = [](PlaySession& play) {
        const PlayerAvatar* p = Avatar(play);
        return int32_t(play.State()[gs::TutorialState]) >= 0 && p != nullptr &&
               int32_t(p->levelEndTimer) >= 120 && TallySlot() >= 0;
    };
    for (int32_t level = 1; level <= 3; ++level) {
        script.push_back(
            Step("the level's hint scrolls in and the world waits under its message")
                .Frames(kTwoMinutes)
                .Until([level](PlaySession& play) {
                    GuestBlock state = play.State();
                    return state[gs::WorldPaused] == 2 && state[gs::HintTickerPos] == 640 * level;
                })
                .Check([level](PlaySession& play) {
                    GuestBlock state = play.State();
                    ASSERT_GE(int32_t(state[gs::TutorialState]), 0);
                    play.Draw(true);
                    ASSERT_TRUE(play.RunFrame());
                    const Picture with = play.LastDrawn().presented;
                    const int32_t tutorial = state[gs::TutorialState];
                    state[gs::TutorialState] = -1;
                    ASSERT_TRUE(play.RunFrame());
                    const Picture without = play.LastDrawn().presented;
                    state[gs::TutorialState] = tutorial;
                    play.Draw(false);
                    ASSERT_GT(with.width, 0u);
                    const int32_t w = int32_t(with.width), h = int32_t(with.height);
                    // The ticker's line is the first text below the HUD
                    // panel (the scene's lanes and the pause message stand
                    // below it).
                    const TextLines t = LinesOfText(with, without, h / 10, h / 2);
                    ASSERT_FALSE(t.lines.empty()) << "level " << level << ": the hint's line";
                    const TextLine& hint = t.lines.front();
                    EXPECT_LT(hint.bottom - hint.top, h / 12)
                        << "level " << level << ": one line of hint";
                    EXPECT_GT(hint.right - hint.left, w / 5)
                        << "level " << level << ": a hint's words";
                    EXPECT_GE(hint.left, w / 2)
                        << "level " << level << ": the hint stands right of the middle";
                    EXPECT_LT(hint.right, w - w / 40)
                        << "level " << level << ": whole, not cut at the right edge";
                }));
        script.push_back(Step("a button lets the level go on").Press(input::kButtonA).Frames(3));
        script.push_back(
            Step("the level is played to its tally, whose lines are in")
                .PlayedBy(LetTheTutorialsWaitsGoOn)
                .Frames(kTwoMinutes)
                .Until(tallyIn)
                .Check([level](PlaySession& play) {
                    GuestBlock state = play.State();
                    const int32_t slot = TallySlot();
                    ASSERT_GE(slot, 0);
                    // The backdrop's feedback, which the frames not drawn left
                    // behind, catches up over the first frames drawn.
                    play.Draw(true);
                    for (int i = 0; i < 3; ++i)
                        ASSERT_TRUE(play.RunFrame());
                    const Picture with = play.LastDrawn().presented;
                    const int32_t tutorial = state[gs::TutorialState];
                    state[gs::TutorialState] = -1;
                    ASSERT_TRUE(play.RunFrame());
                    const Picture noHint = play.LastDrawn().presented;
                    state[gs::TutorialState] = tutorial;
                    text::FloatingTexts().active[uint32_t(slot)] = 0;
                    ASSERT_TRUE(play.RunFrame());
                    const Picture noTally = play.LastDrawn().presented;
                    text::FloatingTexts().active[uint32_t(slot)] = 1;
                    play.Draw(false);
                    ASSERT_GT(with.width, 0u);
                    const int32_t h = int32_t(with.height);
                    // Below the HUD panel, whose digits cross-fade.
                    const TextLines hints = LinesOfText(with, noHint, h / 10, h);
                    const TextLines tally = LinesOfText(with, noTally, h / 10, h);
                    ASSERT_EQ(hints.lines.size(), 1u) << "level " << level << ": the hint's line";
                    // Its lines, some of which sparks between them may join.
                    ASSERT_FALSE(tally.lines.empty()) << "level " << level << ": the tally";
                    EXPECT_GT(tally.block.bottom - tally.block.top, h / 6)
                        << "level " << level << ": the tally's five lines";
                    for (const TextLine& line : tally.lines)
                        EXPECT_FALSE(Overlap(hints.lines.front(), line))
                            << "level " << level << ": the hint (rows " << hints.lines.front().top
                            << ".." << hints.lines.front().bottom
                            << ") over a line of the tally (rows " << line.top << ".."
                            << line.bottom << ")";
                }));
        script.push_back(Step("the level ends").Frames(600).Until([](PlaySession& play) {
            const PlayerAvatar* p = Avatar(play);
            return play.State()[gs::GamePhase] != PhasePlaying || p == nullptr ||
                   int32_t(p->levelEndTimer) < 120;
        }));
    }
    constexpr int32_t kSceneFadeIn = 90;
    script.push_back(Step("the tutorial's results show").Frames(600).Until(InPhase(PhaseResults)));
    script.push_back(
        Step("the results' scene has faded in, with no HUD panel over its message")
            .Frames(kSceneFadeIn)
            .Check([](PlaySession& play) {
                EXPECT_EQ(int32_t(play.State()[gs::PhaseScreen]), 3) << "the tutorial's results";
                const std::vector<Element*> panels = ElementsOfType(play, 20);
                const std::vector<Element*> messages = MessageElements(play);
                ASSERT_FALSE(panels.empty()) << "the results' scene places the HUD panel";
                ASSERT_FALSE(messages.empty()) << "the results' scene places the message";
                play.Draw(true);
                for (int i = 0; i < 3; ++i)
                    ASSERT_TRUE(play.RunFrame());
                const Picture with = play.LastDrawn().presented;
                for (Element* panel : panels)
                    panel->Enabled = 0;
                ASSERT_TRUE(play.RunFrame());
                const Picture noPanel = play.LastDrawn().presented;
                for (Element* panel : panels)
                    panel->Enabled = 1;
                for (Element* message : messages)
                    message->Enabled = 0;
                ASSERT_TRUE(play.RunFrame());
                const Picture noMessage = play.LastDrawn().presented;
                for (Element* message : messages)
                    message->Enabled = 1;
                play.Draw(false);
                ASSERT_GT(with.width, 0u);
                const int32_t w = int32_t(with.width), h = int32_t(with.height);
                // The message's line of text (its pale yellow dots) and the
                // panel's pixels within its rows and columns.
                const TextLines lines = LinesOfText(with, noMessage, 0, h / 3);
                ASSERT_FALSE(lines.lines.empty()) << "\"WELL DONE\" shows";
                const TextLine& message = lines.block;
                const PictureDifference panel = ComparePictures(with, noPanel, 0, h / 3);
                ASSERT_GT(panel.pixels, int64_t(w) * h / 1000) << "the HUD panel shows";
                const PictureDifference over =
                    ComparePictures(with, noPanel, message.top, message.bottom + 1, message.left,
                                    message.right + 1);
                EXPECT_LT(over.pixels, int64_t(w) * h / 5000)
                    << "the HUD panel (rows " << panel.top << ".." << panel.bottom
                    << ") over \"WELL DONE\" (rows " << message.top << ".." << message.bottom
                    << ", columns " << message.left << ".." << message.right << ")";
            }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// The cells of the words the world writes (kind 7: two sub-steps and two
// drawn trail points a particle): their particle records, each with the
// frames of life it has left.
using WordCellLives = std::map<uint32_t, int32_t>;

WordCellLives WordCells(PlaySession& play)
{
    WordCellLives cells;
    const uint32_t header = play.State()[gs::WorldHeaderPtr];
    if (header == 0)
        return cells;
    uint32_t at = Memory().as<WorldHeader>(header)->particlesActive;
    for (int32_t guard = 0; at != 0 && guard < 4000;
         ++guard, at = Memory().as<WorldObject>(at)->next) {
        const WorldObject& o = *Memory().as<WorldObject>(at);
        if (int32_t(o.subSteps) == 2 && int32_t(o.trailPoints) == 2)
            cells[at] = o.life;
    }
    return cells;
}

WorldVec PositionOf(uint32_t particle)
{
    const WorldObject& o = *Memory().as<WorldObject>(particle);
    return {o.position[0], o.position[1], o.position[2]};
}

// The cells of the word the special burst in the frame just run: of the word
// cells the frame started (records that were no word cell before it, or
// began a new life), those of the word nearest the ship. The cells of one
// word start at one depth and move alike in depth, so the depth tells the
// special's word from one a burst elsewhere wrote in the same frame.
std::vector<uint32_t> TheSpecialsWord(PlaySession& play, const WordCellLives& before)
{
    const PlayerAvatar* p = Avatar(play);
    if (p == nullptr)
        return {};
    const WorldVec ship = World_SurfacePointOf({p->displayed.x, p->displayed.y, p->displayed.z},
                                               play.State()[gs::SurfaceVerticesPtr],
                                               play.State()[gs::SurfaceRecordPtr]);
    std::map<float, std::vector<uint32_t>> byDepth;
    for (const auto& [cell, life] : WordCells(play))
        if (const auto was = before.find(cell); was == before.end() || life >= was->second)
            byDepth[PositionOf(cell).z].push_back(cell);
    std::vector<uint32_t> nearest;
    float best = 1e30f;
    for (const auto& [depth, cells] : byDepth) {
        WorldVec middle{0, 0, depth};
        for (uint32_t cell : cells)
            middle.x += PositionOf(cell).x / float(cells.size()),
                middle.y += PositionOf(cell).y / float(cells.size());
        const float d = std::hypot(middle.x - ship.x, middle.y - ship.y, middle.z - ship.z);
        if (d < best)
            best = d, nearest = cells;
    }
    return nearest;
}

// The most a pixel within r of a point differs between two pictures in a
// channel: the most it rises with `rises`, else the most either way.
int32_t MostDifferenceNear(const Picture& a, const Picture& b, std::array<float, 2> point,
                           int32_t r, bool rises)
{
    int32_t most = 0;
    for (int32_t y = int32_t(point[1]) - r; y <= int32_t(point[1]) + r; ++y)
        for (int32_t x = int32_t(point[0]) - r; x <= int32_t(point[0]) + r; ++x) {
            if (x < 0 || y < 0 || x >= int32_t(a.width) || y >= int32_t(a.height))
                continue;
            const size_t at = (size_t(y) * a.width + size_t(x)) * 4;
            for (size_t c = 0; c < 3; ++c) {
                const int32_t d = int32_t(a.rgba[at + c]) - int32_t(b.rgba[at + c]);
                most = std::max(most, rises ? d : std::abs(d));
            }
        }
    return most;
}

// Whether a pixel within r of a point differs by more than 60 in a channel
// between two pictures.
bool DiffersNear(const Picture& a, const Picture& b, std::array<float, 2> point, int32_t r)
{
    return MostDifferenceNear(a, b, point, r, false) > 60;
}

// The most a picture gains over another in a channel within r of a point.
int32_t GainNear(const Picture& a, const Picture& b, std::array<float, 2> point, int32_t r)
{
    return MostDifferenceNear(a, b, point, r, true);
}

// The point half-way between a cell of a word and the next cell along its
// row (the nearest one more across from it than up or down), if there is one.
std::optional<WorldVec> HalfWayAlongTheRow(const std::vector<WorldVec>& cells, const WorldVec& cell)
{
    std::optional<WorldVec> halfWay;
    float best = 1e30f;
    for (const WorldVec& other : cells) {
        const float dx = std::abs(other.x - cell.x), dy = std::abs(other.y - cell.y);
        if (dx > 0 && 2 * dy < dx && dx < best)
            best = dx, halfWay = WorldVec{(cell.x + other.x) / 2, (cell.y + other.y) / 2,
                                          (cell.z + other.z) / 2};
    }
    return halfWay;
}

// The main set's type-7 elements whose world draw flags draw the particles.
std::vector<Element*> ParticleDrawers(PlaySession& play)
{
    std::vector<Element*> found;
    const LayerSet* set = LayerSet_At(play.State().address() + gs::MainLayerSet);
    for (uint32_t slot = 0; set && slot < kLayerSlotCount; ++slot) {
        const Layer* layer = Layer_At(set->Layers[slot]);
        for (int32_t e = 0;
             layer && e < std::min<int32_t>(layer->ElementCount, kLayerElementCapacity); ++e)
            if (Element* element = Element_At(layer->Elements[e]);
                element && element->Type == 7 &&
                (int32_t(element->IntValue[9]) & world_draw::kParticles) != 0)
                found.push_back(element);
    }
    return found;
}

// A bot steering as README teaches (under the targets, and under a pickup
// coming down when nothing threatens the ship) takes a pickup in level 1
// from the first frame and pulls the right trigger (C on the keyboard) for
// the special it gives: a word bursts over
// the ship, wherever the ship stands. The frame after the burst, before its
// cells have scattered, the whole word lies in the picture, spread as a word
// is (wider than tall, some letters across) over the ship, and most of its
// cells show: the frame differs there from the next one drawn without the
// world's particles. Its letters read as strokes, not dots: for most cells
// that show, the picture half-way to the next cell of the row gains at least
// half the light it gains at the cell. And they stand out from the playfield
// right behind them: at three quarters of the cells or more the picture is
// brighter by 150 of 255 in a channel (the word adds its magenta light, which
// over the pale rows of a bright playfield adds little; a cell over a white
// model adds nothing anywhere).
TEST_F(PlayFeedbackGl, TheSpecialBurstsAWordOverTheShip)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    std::vector<Step> script = IntoLevel(0);
    auto words = std::make_shared<uint64_t>(0);
    script.push_back(Step("the level runs").Check([words](PlaySession&) {
        *words = World_ParticleBurstsOfKind(7);
    }));
    BotPlan plan;
    plan.takePickups = true;
    auto before = std::make_shared<WordCellLives>();
    auto cells = std::make_shared<std::vector<uint32_t>>();
    // Where the ship stood as the word burst: it steers on while the word
    // hangs where it came.
    auto burstAt = std::make_shared<WorldVec>();
    script.push_back(Step("the bot takes a pickup and pulls the trigger")
                         .PlayedBy([plan](PlaySession& play) { return PlayBot(play, plan); })
                         .Frames(kTwoMinutes)
                         .Until([words, before, cells, burstAt](PlaySession& play) {
                             if (World_ParticleBurstsOfKind(7) == *words) {
                                 *before = WordCells(play);
                                 return false;
                             }
                             *cells = TheSpecialsWord(play, *before);
                             if (const PlayerAvatar* p = Avatar(play))
                                 *burstAt = {p->displayed.x, p->displayed.y, p->displayed.z};
                             return true;
                         }));
    script.push_back(Step("the word over the ship").Check([cells, burstAt](PlaySession& play) {
        const PlayerAvatar* p = Avatar(play);
        ASSERT_NE(p, nullptr);
        EXPECT_NE(int32_t(p->specialActive), 0) << "the special runs";
        EXPECT_EQ(int32_t(play.State()[gs::LevelNumber]), 1) << "in level 1";
        ASSERT_GE(cells->size(), 20u) << "a word's cells";
        // The first frame drawn after undrawn ones composes some layers
        // from pictures those left undrawn: the frame after it shows the
        // picture a player sees.
        play.Draw(true);
        ASSERT_TRUE(play.RunFrame());
        ASSERT_TRUE(play.RunFrame());
        const Picture with = play.LastDrawn().presented;
        const CameraMatrices camera = CameraOf(play.State());
        std::vector<WorldVec> points;
        for (uint32_t cell : *cells)
            points.push_back(PositionOf(cell));
        const auto ship =
            Project(camera,
                    World_SurfacePointOf(*burstAt, play.State()[gs::SurfaceVerticesPtr],
                                         play.State()[gs::SurfaceRecordPtr]),
                    with);
        const std::vector<Element*> drawers = ParticleDrawers(play);
        ASSERT_FALSE(drawers.empty());
        std::vector<int32_t> flags;
        for (Element* e : drawers) {
            flags.push_back(e->IntValue[9]);
            e->IntValue[9] = int32_t(e->IntValue[9]) & ~world_draw::kParticles;
        }
        ASSERT_TRUE(play.RunFrame());
        const Picture without = play.LastDrawn().presented;
        for (size_t i = 0; i < drawers.size(); ++i)
            drawers[i]->IntValue[9] = flags[i];
        play.Draw(false);
        float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
        constexpr int32_t kStandsOut = 150;
        size_t inside = 0, shown = 0, standOut = 0, inRows = 0, joined = 0;
        for (const WorldVec& c : points) {
            const auto at = Project(camera, c, with);
            if (!at || (*at)[0] < 0 || (*at)[1] < 0 || (*at)[0] >= float(with.width) ||
                (*at)[1] >= float(with.height))
                continue;
            ++inside;
            left = std::min(left, (*at)[0]), right = std::max(right, (*at)[0]);
            top = std::min(top, (*at)[1]), bottom = std::max(bottom, (*at)[1]);
            const int32_t gain = GainNear(with, without, *at, 1);
            standOut += gain >= kStandsOut;
            if (!DiffersNear(with, without, *at, 2))
                continue;
            ++shown;
            const std::optional<WorldVec> halfWay = HalfWayAlongTheRow(points, c);
            if (!halfWay)
                continue;
            ++inRows;
            const auto between = Project(camera, *halfWay, with);
            joined += between && 2 * GainNear(with, without, *between, 1) >= gain;
        }
        EXPECT_EQ(inside, points.size()) << "the whole word in the picture";
        EXPECT_GT(right - left, float(with.width) / 14) << "letters across";
        EXPECT_GT(bottom - top, float(with.height) / 40) << "rows of cells";
        EXPECT_LT(bottom - top, right - left) << "a word is wider than tall";
        ASSERT_TRUE(ship) << "the ship in front of the eye";
        EXPECT_GT((*ship)[0], left) << "the word reaches left of where the ship burst it";
        EXPECT_LT((*ship)[0], right) << "and right of it";
        EXPECT_GE(2 * shown, inside) << shown << " of " << inside << " cells show";
        EXPECT_GE(4 * standOut, 3 * inside)
            << standOut << " of " << inside << " cells stand out by " << kStandsOut
            << " from the playfield behind them";
        EXPECT_GT(inRows, 0u);
        EXPECT_GT(2 * joined, inRows)
            << "the letters' rows are whole strokes, not dots apart: " << joined << " of " << inRows
            << " cells that show light the picture half-way to the next cell of"
            << " their row at least half as much as where they stand";
    }));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

} // namespace
} // namespace vell::test
