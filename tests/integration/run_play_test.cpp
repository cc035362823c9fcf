// Runs played from the process's first frame through the real start-up path,
// with nothing but the simulated controller: no prepared state, no written
// game word, frames as fast as the game makes them. A player who does nothing
// loses the run in level 1; a small bot clears level 1, the level select shows
// beside level 2 the total it brought into level 2, a run started there adds
// it once at its first level end, and a restart shows the same; a small bot clears the first two
// levels and plays the interlude, which left alone ends, and level 3 starts;
// a continue from the results starts a new run at the level under the chart's
// cursor, one no run had reached, which the level select then opens;
// a bot that clears level 3 meets the award for its spiked ball, which the
// profile keeps; the tutorial's first level ends by its own rule; the ship's shots, sped up by
// pickups, still shoot down a target ahead; a tally after a pickup shows it and
// adds up to what the score gains.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include <gmock/gmock.h>

#include "game/core/front_end_context.h"
#include "game/core/game_state_fields.h"
#include "game/core/phase_globals.h"
#include "game/core/player_avatar.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/display/layer_records.h"
#include "game/elements/hud_panel/hud_panel.h"
#include "game/flow/phase_calls.h"
#include "game/flow/phase_machine.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_globals.h"
#include "game/world/bonuses.h"
#include "game/world/particles.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "game/world/world_records.h"
#include "platform/online/online.h"
#include "platform/online/online_store.h"
#include "platform/sys/users.h"
#include "runtime/kernel/kernel_state.h"
#include "tests/integration/play_bot.h"
#include "tests/integration/scripted_play.h"

namespace vell::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class RunPlay : public LaunchFixture {
  public:
    using LaunchFixture::Lines;
    const launcher::PathConfig& paths() const { return paths_; }
};

// The world's particle kinds.
constexpr int32_t kParticleKinds = 15;

// Two minutes of play at 60 frames a second.
constexpr int32_t kTwoMinutes = 2 * 60 * 60;

// The particle bursts of every kind made so far, and the points of their
// particles the world has drawn.
struct ParticleCounts {
    uint64_t bursts[kParticleKinds];
    uint64_t points[kParticleKinds];

    static ParticleCounts Now()
    {
        ParticleCounts counts;
        for (int32_t kind = 0; kind < kParticleKinds; ++kind) {
            counts.bursts[kind] = World_ParticleBurstsOfKind(kind);
            counts.points[kind] = World_ParticlePointsDrawnOfKind(kind);
        }
        return counts;
    }
    // Whether bursts of the kind were made and drawn since `before`.
    bool Shown(const ParticleCounts& before, int32_t kind) const
    {
        return bursts[kind] > before.bursts[kind] && points[kind] > before.points[kind];
    }
};

Step::Condition ParticlesShown(std::shared_ptr<const ParticleCounts> before,
                               std::vector<int32_t> kinds)
{
    return [before, kinds](PlaySession&) {
        const ParticleCounts now = ParticleCounts::Now();
        return std::all_of(kinds.begin(), kinds.end(),
                           [&](int32_t kind) { return now.Shown(*before, kind); });
    };
}

int32_t Screen()
{
    return Memory().read<int32_t>(FrontEnd_ScreenAddr());
}

FrontEndContext* Context(PlaySession& play)
{
    GuestBlock state = play.State();
    return state ? Memory().as<FrontEndContext>(state[gs::FrontEndContextPtr]) : nullptr;
}

void AddLevelSelect(std::vector<Step>& script)
{
    script.push_back(Step("A opens the level select")
                         .Press(input::kButtonA)
                         .Frames(5)
                         .Until([](PlaySession& play) { return InPhase(play, PhaseLevelSelect); }));
}

std::vector<Step> ToLevelOne()
{
    std::vector<Step> script = ToTheStartChoice();
    AddLevelSelect(script);
    script.push_back(Step("A starts level 1").Press(input::kButtonA).Frames(5).Until(Playing(1)));
    return script;
}

// The level select with its cursor moved right from level index `from` to
// `index`: the line beside that level shows the best total a run has brought
// into it, which the profile holds in word `index`, over the level's scene
// alone (the HUD panel, chart or counter, is hidden).
void AddBroughtInShown(std::vector<Step>& script, int32_t from, int32_t index,
                       std::shared_ptr<const int32_t> expected)
{
    AddCursorRight(script, from, index);
    const std::string level = std::to_string(index + 1);
    script.push_back(
        Step("the level select shows beside level " + level + " the total brought into it")
            .Frames(3)
            .Check([index, level, expected](PlaySession& play) {
                FrontEndContext* fe = Context(play);
                ASSERT_NE(fe, nullptr);
                EXPECT_EQ(int32_t(phases::Phase_Globals().selectCursor), index);
                EXPECT_LT(int32_t(hud_panel::Globals().panelForm), 0)
                    << "no panel behind the texts";
                EXPECT_EQ(int32_t(fe->profile.bestTotalScore[index]), *expected);
                const std::string line(phases::Phase_Globals().lineText);
                const std::string number(phases::Phase_Globals().numberText);
                EXPECT_THAT(line, HasSubstr("Level " + level + " ")) << line;
                EXPECT_THAT(line, HasSubstr("brought in")) << line;
                EXPECT_THAT(line, HasSubstr(number));
                std::string digits;
                std::copy_if(number.begin(), number.end(), std::back_inserter(digits), ::isdigit);
                EXPECT_EQ(digits, std::to_string(*expected)) << line;
            }));
}

// Start pauses the run, the pause menu's last entry quits it, A confirms: the
// results save the profile without showing and the main menu follows.
void AddQuitFromThePause(std::vector<Step>& script)
{
    script.push_back(
        Step("Start pauses the run").Press(input::kStart).Frames(30).Until([](PlaySession&) {
            return Screen() == fe_state::kPauseMenu;
        }));
    for (int i = 0; i < 4; ++i)
        script.push_back(Step("down to Quit game").Press(input::kDpadDown).Frames(2));
    script.push_back(
        Step("A asks whether to quit").Press(input::kButtonA).Frames(5).Until([](PlaySession&) {
            return Screen() == fe_state::kQuitConfirm;
        }));
    script.push_back(
        Step("A quits: the profile is saved and the main menu shows")
            .Press(input::kButtonA)
            .Frames(600)
            .Until([](PlaySession& play) {
                return InPhase(play, PhaseTitleMenu) && Screen() == fe_state::kMainMenu &&
                       Memory().read<int32_t>(VELL_GLOBAL_ADDR(::fe::FrontEndBlock, request)) == 0;
            }));
}

// What a run showed: the types of the enabled elements in the main set's
// layers, and the phase messages (the phase screen word of the frames whose
// layers hold the message element, type 21).
struct Shown {
    std::set<int32_t> types;
    std::set<int32_t> messages;
};

void Follow(PlaySession& play, Shown& shown)
{
    GuestBlock state = play.State();
    if (!state)
        return;
    const LayerSet* set = LayerSet_At(state.address() + gs::MainLayerSet);
    bool message = false;
    for (uint32_t slot = 0; set && slot < kLayerSlotCount; ++slot) {
        const Layer* layer = Layer_At(set->Layers[slot]);
        for (int32_t e = 0;
             layer && e < std::min<int32_t>(layer->ElementCount, kLayerElementCapacity); ++e)
            if (const Element* element = Element_At(layer->Elements[e]);
                element && element->Enabled != 0) {
                shown.types.insert(element->Type);
                message = message || element->Type == 21;
            }
    }
    if (message)
        shown.messages.insert(state[gs::PhaseScreen]);
}

void Play(RunPlay& test, const std::vector<Step>& script, ui::SDLWindowedAppContext& context,
          Shown* shown = nullptr)
{
    ScriptRunner runner(context, test.paths(), false);
    if (shown != nullptr)
        runner.EveryFrame([shown](PlaySession& play) { Follow(play, *shown); });
    runner.Run(script);
    EXPECT_THAT(test.Lines(spdlog::level::err), IsEmpty());
}

TEST_F(RunPlay, APlayerWhoDoesNothingLosesTheRunInLevelOneAndTheResultsUploadTheScore)
{
    std::vector<Step> script = ToLevelOne();
    auto start = std::make_shared<uint64_t>(0);
    script.back().Check([start](PlaySession& play) { *start = play.FrameCount(); });
    script.push_back(Step("targets come down the lanes within seconds")
                         .Frames(5 * 60)
                         .Until([](PlaySession& play) {
                             const uint32_t header = play.State()[gs::WorldHeaderPtr];
                             return header != 0 &&
                                    Memory().as<WorldHeader>(header)->targetsActive != 0u;
                         }));
    // The lives figure counts the ships left, the one in play among them: it
    // reads 3, 2, 1 and, as the third is lost, 0, and the run ends then.
    auto figures = std::make_shared<std::vector<int32_t>>();
    script.push_back(Step("the idle player loses every life and the run ends")
                         .Frames(kTwoMinutes)
                         .Until([figures](PlaySession& play) {
                             const int32_t lives = play.State()[gs::Lives];
                             if (figures->empty() || figures->back() != lives)
                                 figures->push_back(lives);
                             return InPhase(play, PhaseGameOver);
                         })
                         .Check([start, figures](PlaySession& play) {
                             GuestBlock state = play.State();
                             EXPECT_EQ(int32_t(state[gs::Lives]), 0);
                             EXPECT_THAT(*figures, ElementsAre(3, 2, 1, 0))
                                 << "three ships, the run over as the third is lost";
                             EXPECT_LT(play.FrameCount() - *start, uint64_t(kTwoMinutes));
                             FrontEndContext* fe = Context(play);
                             ASSERT_NE(fe, nullptr);
                             EXPECT_EQ(fe->endedRunLevel, 1) << "the run ended in level 1";
                         }));
    script.push_back(TheResultsUploadTheScore(600));
    Play(*this, script, context_);
}

// The results of a lost run: the right stick moves the chart's cursor over
// any of the hundred levels, also those no run has reached, and A continues
// with a new run at the level under it. That run starts with no score at any
// level (the ended run's score in level 1 no longer stands in its chart or
// results), and once it ends (here quit from the pause) the level select
// opens every level up to the one it reached: a continue opens levels.
constexpr int32_t kLevel = 12; // beyond the nine a new profile may start

TEST_F(RunPlay, AContinueStartsANewRunAtTheLevelUnderTheChartsCursorWhichThenStaysOpen)
{
    std::vector<Step> script = ToLevelOne();
    script.push_back(Step("the idle player loses every life and the run ends")
                         .Frames(kTwoMinutes)
                         .Until([](PlaySession& play) { return InPhase(play, PhaseGameOver); }));
    script.push_back(TheResultsUploadTheScore(600));
    script.push_back(
        Step("the results name level 1 with the run's score there").Check([](PlaySession& play) {
            EXPECT_EQ(int32_t(Memory().read<int32_t>(phases::Phase_ResultLevelIndexAddr())), 0);
            EXPECT_GT(int32_t(phases::Phase_Globals().runLevelScores[0]), 0);
            FrontEndContext* fe = Context(play);
            ASSERT_NE(fe, nullptr);
            EXPECT_LT(Profile_HighestLevel(fe->profile), kLevel)
                << "no run has reached level " << kLevel;
        }));
    script.push_back(
        Step("the right stick moves the chart's cursor to level " + std::to_string(kLevel))
            .RightStick(32767)
            .Frames(600)
            .Until([](PlaySession&) {
                return Memory().read<int32_t>(phases::Phase_ResultLevelIndexAddr()) == kLevel - 1;
            }));
    script.push_back(Step("A continues: a new run starts at level " + std::to_string(kLevel))
                         .Press(input::kButtonA)
                         .Frames(60)
                         .Until(Playing(kLevel))
                         .Check([](PlaySession& play) {
                             EXPECT_EQ(int32_t(play.State()[gs::Score]), 0);
                             EXPECT_EQ(int32_t(play.State()[gs::Lives]), 3);
                             EXPECT_EQ(int32_t(phases::Phase_Globals().startLevel), kLevel - 1);
                             const auto& run = phases::Phase_Globals().runLevelScores;
                             for (int32_t level = 0; level < 100; ++level)
                                 EXPECT_EQ(int32_t(run[level]), 0)
                                     << "the new run has no score in level " << level + 1;
                         }));
    AddQuitFromThePause(script);
    script.push_back(
        Step("the profile keeps the level the continued run reached").Check([](PlaySession& play) {
            FrontEndContext* fe = Context(play);
            ASSERT_NE(fe, nullptr);
            EXPECT_EQ(Profile_HighestLevel(fe->profile), kLevel);
        }));
    script.push_back(Step("Play opens the start choice")
                         .Press(input::kButtonA)
                         .Frames(30)
                         .Until([](PlaySession& play) { return InPhase(play, PhaseStartChoice); }));
    AddLevelSelect(script);
    AddCursorRight(script, 0, kLevel - 1);
    script.push_back(Step("the level select shows level " + std::to_string(kLevel) + " open")
                         .Frames(3)
                         .Check([](PlaySession& play) {
                             FrontEndContext* fe = Context(play);
                             ASSERT_NE(fe, nullptr);
                             EXPECT_EQ(int32_t(fe->selectedLevelLocked), 0);
                             const std::string line(phases::Phase_Globals().lineText);
                             EXPECT_THAT(line, HasSubstr("Level " + std::to_string(kLevel) + " "))
                                 << line;
                         }));
    script.push_back(
        Step("A starts a run there").Press(input::kButtonA).Frames(30).Until(Playing(kLevel)));
    Play(*this, script, context_);
}

// The bot clears level 1 with its three lives: level 2 starts, one level
// before the interlude.
Step TheBotClearsLevelOne()
{
    return Step("the bot clears level 1")
        .PlayedBy(Bot)
        .Frames(kTwoMinutes)
        .Until(Playing(2))
        .Check([](PlaySession& play) {
            EXPECT_EQ(play.State()[gs::InterludeCountdown], 1)
                << "one more level before the interlude";
        });
}

// A level's end files the run's total under the level it brings it into: the
// bot's total at the end of level 1 is the total it brought into level 2, which
// the level select shows beside level 2 and a run started there adds once, at
// its first level end.
TEST_F(RunPlay, TheLevelSelectShowsTheTotalBroughtIntoLevelTwoWhichARunStartedThereAddsOnce)
{
    auto intoTwo = std::make_shared<int32_t>(0);
    auto intoThree = std::make_shared<int32_t>(0);
    std::vector<Step> script = ToLevelOne();
    script.push_back(TheBotClearsLevelOne());
    script.push_back(
        Step("level 1 ended with three lives: its total is the best brought into level 2")
            .Check([intoTwo](PlaySession& play) {
                EXPECT_FALSE(NoticeSlots().empty()) << "the new best's notice shows";
                EXPECT_THAT(std::string(phases::Phase_Globals().noticeText),
                            HasSubstr("NEW BEST "));
                FrontEndContext* fe = Context(play);
                ASSERT_NE(fe, nullptr);
                EXPECT_EQ(int32_t(play.State()[gs::Lives]), 3);
                const auto& best = fe->profile.bestTotalScore;
                EXPECT_EQ(int32_t(best[0]), 0) << "no run brings a total into level 1";
                EXPECT_GT(int32_t(best[1]), 0);
                EXPECT_EQ(int32_t(best[2]), 0);
                EXPECT_EQ(int32_t(phases::Phase_Globals().runLevelScores[1]), int32_t(best[1]));
                *intoTwo = best[1];
            }));
    AddQuitFromThePause(script);
    script.push_back(Step("Play opens the start choice")
                         .Press(input::kButtonA)
                         .Frames(30)
                         .Until([](PlaySession& play) { return InPhase(play, PhaseStartChoice); }));
    AddLevelSelect(script);
    AddBroughtInShown(script, 0, 1, intoTwo);
    script.push_back(Step("A starts the run at level 2")
                         .Press(input::kButtonA)
                         .Frames(5)
                         .Until(Playing(2))
                         .Check([](PlaySession& play) {
                             FrontEndContext* fe = Context(play);
                             ASSERT_NE(fe, nullptr);
                             EXPECT_NE(int32_t(fe->startBonus), 0) << "the bonus is to come";
                         }));
    // The bot plays level 2; every frame the score before the level end is
    // kept, so the jump the start bonus makes is seen in the frame it is made.
    struct Watch {
        int32_t lastScore = 0;
        int32_t bonusEnds = 0; // frames in which the start-bonus flag went out
        int32_t jump = 0;      // the score's growth in that frame
        std::string notice;    // the notice's text in that frame
        bool noticeShown = false;
    };
    auto watch = std::make_shared<Watch>();
    script.push_back(
        Step("the bot clears level 2: its first level end adds the total brought into level 2")
            .PlayedBy(Bot)
            .Frames(kTwoMinutes)
            .Until([watch](PlaySession& play) {
                FrontEndContext* fe = Context(play);
                const int32_t score = play.State()[gs::Score];
                if (fe != nullptr && fe->startBonus == 0 && watch->bonusEnds == 0) {
                    ++watch->bonusEnds;
                    watch->jump = score - watch->lastScore;
                    watch->notice = phases::Phase_Globals().noticeText;
                    watch->noticeShown = !NoticeSlots().empty();
                } else if (fe != nullptr && fe->startBonus != 0 && watch->bonusEnds != 0) {
                    ++watch->bonusEnds; // set again: a second bonus could follow
                }
                watch->lastScore = score;
                return Playing(3)(play);
            })
            .Check([watch, intoTwo, intoThree](PlaySession& play) {
                FrontEndContext* fe = Context(play);
                ASSERT_NE(fe, nullptr);
                EXPECT_EQ(watch->bonusEnds, 1);
                EXPECT_EQ(watch->jump, *intoTwo) << "the bonus, once";
                EXPECT_TRUE(watch->noticeShown) << "a notice shows as the bonus is added";
                // A new best at the same level end formats the one notice
                // text again: both notices then read the new best's.
                EXPECT_THAT(watch->notice,
                            int32_t(play.State()[gs::Lives]) == 3
                                ? HasSubstr("NEW BEST ")
                                : HasSubstr("START BONUS " + std::to_string(*intoTwo)));
                const int32_t score = play.State()[gs::Score];
                EXPECT_EQ(int32_t(phases::Phase_Globals().runLevelScores[2]), score);
                EXPECT_GT(score, *intoTwo);
                const auto& best = fe->profile.bestTotalScore;
                EXPECT_EQ(int32_t(best[1]), *intoTwo) << "level 2 keeps its best";
                *intoThree = best[2];
                if (int32_t(play.State()[gs::Lives]) == 3) {
                    EXPECT_EQ(*intoThree, score);
                }
            }));
    AddQuitFromThePause(script);
    Play(*this, script, context_);

    // Started again, the title reads the bests back from the profile.
    std::vector<Step> again = ToTheStartChoice();
    AddLevelSelect(again);
    AddBroughtInShown(again, 0, 1, intoTwo);
    AddBroughtInShown(again, 1, 2, intoThree);
    ui::SDLWindowedAppContext restarted;
    ASSERT_TRUE(restarted.Initialize());
    Play(*this, again, restarted);
}

TEST_F(RunPlay, ABotClearsTwoLevelsAndPlaysTheInterludeWhichLeftAloneEndsAndLevelThreeStarts)
{
    std::vector<Step> script = ToLevelOne();
    script.push_back(TheBotClearsLevelOne());
    script.push_back(Step("the bot clears level 2 and the interlude comes")
                         .PlayedBy(Bot)
                         .Frames(kTwoMinutes)
                         .Until([](PlaySession& play) { return InPhase(play, PhaseInterlude); })
                         .Check([](PlaySession& play) {
                             FrontEndContext* fe = Context(play);
                             ASSERT_NE(fe, nullptr);
                             EXPECT_EQ(fe->worldReadyOverride, 1) << "the set piece runs";
                         }));
    auto before = std::make_shared<const ParticleCounts>(ParticleCounts::Now());
    script.push_back(
        Step("the bot's claws catch items, each bursting into its points, and ten of them taken in "
             "raise the creature in a burst of words")
            .PlayedBy(InterludeBot)
            .Frames(kTwoMinutes)
            .Until(ParticlesShown(before, {13, 14})));
    script.push_back(Step("left alone the interlude plays to its end and level 3 starts")
                         .Frames(kTwoMinutes)
                         .Until(Playing(3))
                         .Check([](PlaySession& play) {
                             FrontEndContext* fe = Context(play);
                             ASSERT_NE(fe, nullptr);
                             EXPECT_EQ(fe->interludesCompleted, 1);
                             EXPECT_GT(int32_t(fe->profile.bestTotalScore[1]), 0)
                                 << "level 1 ended with three lives";
                         }));
    script.push_back(Step("left alone on level 3 the run ends")
                         .Frames(kTwoMinutes)
                         .Until([](PlaySession& play) { return InPhase(play, PhaseGameOver); })
                         .Check([](PlaySession& play) {
                             FrontEndContext* fe = Context(play);
                             ASSERT_NE(fe, nullptr);
                             EXPECT_EQ(int32_t(fe->endedRunLevel), 3);
                             // The chart's "this run" (and the results' line of it): at
                             // each level end the total brought into the next level, and
                             // at the game over the score in the level it ended in.
                             const auto& run = phases::Phase_Globals().runLevelScores;
                             EXPECT_EQ(int32_t(run[0]), 0) << "nothing is brought into level 1";
                             EXPECT_GT(int32_t(run[1]), 0) << "brought into level 2";
                             EXPECT_EQ(int32_t(run[1]), int32_t(fe->profile.bestTotalScore[1]));
                             EXPECT_GT(int32_t(run[2]), int32_t(run[1]));
                             EXPECT_EQ(int32_t(run[2]), int32_t(play.State()[gs::Score]))
                                 << "level 3, where it ended";
                             EXPECT_EQ(int32_t(run[3]), 0);
                             EXPECT_EQ(int32_t(phases::Phase_Globals().resultLevel), 2);
                         }));
    script.push_back(TheResultsUploadTheScore(600));
    script.push_back(
        Step("the leaderboard's row names the level the run ended in").Check([](PlaySession&) {
            online::OnlineStore* store = online::ServiceStore();
            ASSERT_NE(store, nullptr);
            const auto rows = store->rowsOf(3, {sys::GetUser(0).playerId});
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].level, 3);
        }));
    Shown shown;
    Play(*this, script, context_, &shown);

    // The run showed every element type the game registers, the game over's
    // message, and drew bursts of every particle kind the world emits but
    // those that need a pickup or the charge kept for a level's end (kinds 7
    // and 6: the run of a bot that plays for them shows them) and kind 11, a
    // target's shot caught while a level ends, which this run meets only by
    // chance; no caller emits kind 2.
    for (int32_t type = 1; type < kElementTypeCount; ++type) {
        if (ElementType_Handlers(type).run == nullptr)
            continue;
        EXPECT_TRUE(shown.types.count(type))
            << "element type " << type << " ran in no scene of the run";
    }
    const ParticleCounts after = ParticleCounts::Now();
    for (int32_t kind = 0; kind < kParticleKinds; ++kind) {
        if (kind == 2 || kind == 6 || kind == 7 || kind == 11)
            continue;
        EXPECT_TRUE(after.Shown(*before, kind)) << "no burst of particle kind " << kind << " drawn";
    }
    EXPECT_TRUE(shown.messages.count(1)) << "the game over's message";
}

// The award a new player meets first: level 3 brings its only spiked ball
// last, one that stays (it never turns into a fireball), so a bot that clears
// level 3 (started from the level select, continuing after a game over)
// clears it while the ball stands. The world announces the award as the level
// ends, the online step writes it, the profile's store keeps it and the
// awards list shows it unlocked, the other eleven still locked.
constexpr uint32_t kSpikeAward = 3;

TEST_F(RunPlay, ClearingLevelThreeWhileItsSpikedBallStandsUnlocksTheAwardForIt)
{
    std::vector<Step> script = ToTheStartChoice();
    AddLevelSelect(script);
    AddCursorRight(script, 0, 2);
    script.push_back(Step("A starts level 3").Press(input::kButtonA).Frames(5).Until(Playing(3)));
    script.push_back(Step("the bot clears level 3 and the award is announced as it ends")
                         .PlayedBy([](PlaySession& play) { return ContinuingPlayBot(play); })
                         .Frames(2 * kTwoMinutes)
                         .Until(Playing(4))
                         .Check([](PlaySession&) {
                             EXPECT_NE(uint32_t(phases::Phase_Globals().announcedEvents) &
                                           (1u << kSpikeAward),
                                       0u)
                                 << "the spiked ball stood as the level was cleared";
                         }));
    script.push_back(Step("the online step writes the award and the queue drains")
                         .Frames(60)
                         .Until([](PlaySession& play) {
                             FrontEndContext* fe = Context(play);
                             return fe && fe->awardCount == 0 && fe->requestInFlight == 0;
                         })
                         .Check([](PlaySession&) {
                             online::OnlineStore* store = online::ServiceStore();
                             ASSERT_NE(store, nullptr);
                             const auto stored = store->awards(sys::GetUser(0).playerId);
                             ASSERT_EQ(stored.size(), 1u);
                             EXPECT_EQ(stored[0].id, kSpikeAward);
                             kernel::KernelState* kernel = kernel::CurrentKernelState();
                             ASSERT_NE(kernel, nullptr);
                             const auto shown = kernel->achievement_manager()->Current();
                             ASSERT_EQ(shown.awards.size(), 12u);
                             for (const kernel::Achievement& a : shown.awards) {
                                 EXPECT_EQ(a.unlocked, a.id == kSpikeAward) << a.name;
                                 if (a.id == kSpikeAward) {
                                     EXPECT_EQ(a.name, "SPIKE DANCER");
                                 }
                             }
                         }));
    AddQuitFromThePause(script);
    Play(*this, script, context_);
}

TEST_F(RunPlay, TheTutorialsFirstLevelEndsByItsOwnRuleWhileItsHintsScrollThrough)
{
    std::vector<Step> script = ToTheStartChoice();
    script.push_back(Step("X on the start choice starts the tutorial")
                         .Press(input::kButtonX)
                         .Frames(5)
                         .Until([](PlaySession& play) { return InPhase(play, PhasePlaying); }));
    auto first = std::make_shared<int32_t>(0);
    script.push_back(
        Step("the tutorial's first level plays")
            .Frames(60)
            .Until([](PlaySession& play) { return play.State()[gs::PlayerAvatarPtr] != 0u; })
            .Check([first](PlaySession& play) {
                GuestBlock state = play.State();
                EXPECT_GE(int32_t(state[gs::TutorialState]), 0)
                    << "the tutorial runs the timed levels";
                *first = state[gs::LevelNumber];
            }));
    script.push_back(
        Step("the first hint scrolls in and the world waits on its message")
            .Frames(300)
            .Until([](PlaySession& play) { return play.State()[gs::WorldPaused] == 2; })
            .Check([](PlaySession& play) {
                EXPECT_EQ(int32_t(play.State()[gs::HintTickerPos]), 640);
            }));
    script.push_back(Step("a button lets the level go on")
                         .Press(input::kButtonA)
                         .Frames(3)
                         .Check([](PlaySession& play) {
                             EXPECT_EQ(int32_t(play.State()[gs::WorldPaused]), 0);
                         }));
    script.push_back(
        Step("the level is cleared and the tutorial's next level starts")
            .Frames(kTwoMinutes)
            .Until([first](PlaySession& play) {
                return InPhase(play, PhasePlaying) && play.State()[gs::LevelNumber] == *first + 1;
            })
            .Check([](PlaySession& play) {
                GuestBlock state = play.State();
                EXPECT_GE(int32_t(state[gs::TutorialState]), 0);
                EXPECT_EQ(int32_t(state[gs::Lives]), 3) << "no life is lost in the tutorial";
            }));
    script.push_back(
        Step("the next level scrolls the next hint in").Frames(300).Until([](PlaySession& play) {
            return play.State()[gs::HintTickerPos] == 1280;
        }));
    Play(*this, script, context_);
}

// Two losses in one moment: a target carries a gun off to the far edge (the
// gun breaks away) while another, crawling along the near edge, touches the
// ship. The two targets are placed through the world's own records (the only
// way to make the moment happen on a given frame): one taken from the free
// pool as the crawler at the ship, one as a carrier at the far edge holding
// gun 0. The run then goes on by the game's rules alone: with lives left the
// ship comes back and the level launches targets again (also when the loss
// came while the level's intro ran); with the last life the game is over.
enum class Moment { Intro, OpenPlay, LevelEnd, LevelEndLate };
struct DoubleLoss {
    const char* what;
    Moment moment; // the level's intro, open play, or the level end after its tally
    int32_t lives;
};
void PrintTo(const DoubleLoss& c, std::ostream* os)
{
    *os << c.what;
}

PlayerAvatar* Player(PlaySession& play)
{
    const uint32_t avatar = play.State()[gs::PlayerAvatarPtr];
    return avatar != 0 ? Memory().as<PlayerAvatar>(avatar) : nullptr;
}

WorldObject* TakeTarget(uint32_t header)
{
    const uint32_t o = Memory().as<WorldHeader>(header)->targetsFree;
    if (o == 0)
        return nullptr;
    World_ListMove(o, World_HeadAddress(header, &WorldHeader::targetsFree),
                   World_HeadAddress(header, &WorldHeader::targetsActive));
    return Memory().as<WorldObject>(o);
}

void PlaceDoubleLoss(PlaySession& play, int32_t lives)
{
    GuestBlock state = play.State();
    PlayerAvatar* player = Player(play);
    ASSERT_NE(player, nullptr);
    state[gs::Lives] = lives;
    const uint32_t header = state[gs::WorldHeaderPtr];
    ASSERT_NE(header, 0u);
    WorldObject* carrier = TakeTarget(header);
    WorldObject* crawler = TakeTarget(header);
    ASSERT_TRUE(carrier && crawler);
    player->power = 0.0f; // below the charge that turns a touch into a multiplier
    for (WorldObject* t : {crawler, carrier}) {
        t->health = 1;
        t->hitFlag = 0;
        t->killRequest = 0;
        t->speedScale = 1.0f;
        for (int i = 0; i < 3; ++i)
            t->velocity[i] = 0.0f;
    }
    crawler->type = 1;
    for (int i = 0; i < 3; ++i)
        crawler->position[i] = crawler->contactPosition[i] = float((&player->displayed.x)[i]);
    carrier->type = 3;
    carrier->subState = 0;
    carrier->position[0] = float(player->gunPosition[0].x);
    carrier->position[1] = 0.999f; // one step short of the far edge
    carrier->velocity[1] = 0.01f;
    player->knockHold[0] = 1;
}

class RunPlayLosses : public RunPlay, public ::testing::WithParamInterface<DoubleLoss> {};

TEST_P(RunPlayLosses, TwoLossesInOneMomentLeadToTheNextLifeOrTheGameOver)
{
    const DoubleLoss c = GetParam();
    std::vector<Step> script = ToLevelOne();
    const char* moment = c.moment == Moment::Intro ? "the level's intro brings the ship in"
                         : c.moment == Moment::OpenPlay
                             ? "the ship is in open play"
                             : "the bot clears level 1 and its tally shows";
    Step reach = Step(moment).Frames(kTwoMinutes).Until([c](PlaySession& play) {
        PlayerAvatar* p = Player(play);
        if (p == nullptr || play.State()[gs::WorldHeaderPtr] == 0u ||
            play.State()[gs::PlayerHitState] != 0)
            return false;
        switch (c.moment) {
        case Moment::Intro:
            return float(p->transitionOffset) < -0.3f;
        case Moment::OpenPlay:
            return float(p->transitionOffset) == 0.0f && p->spawnProtection == 0 &&
                   World_Globals().nextLaunchSerial > 0;
        case Moment::LevelEnd:
            return p->levelEndTimer > 0;
        case Moment::LevelEndLate:
            return p->levelEndTimer > 330;
        }
        return false;
    });
    if (c.moment == Moment::LevelEnd || c.moment == Moment::LevelEndLate)
        reach.PlayedBy(Bot);
    script.push_back(reach.Check([c](PlaySession& play) { PlaceDoubleLoss(play, c.lives); }));
    script.push_back(
        Step("the gun breaks away: a life is being lost").Frames(10).Until([](PlaySession& play) {
            return play.State()[gs::PlayerHitState] != 0;
        }));
    if (c.lives == 1) {
        script.push_back(
            Step("the last life lost ends the run")
                .Frames(kTwoMinutes)
                .Until([](PlaySession& play) { return InPhase(play, PhaseGameOver); })
                .Check([](PlaySession& play) { EXPECT_EQ(int32_t(play.State()[gs::Lives]), 0); }));
    } else {
        auto launched = std::make_shared<int32_t>(0);
        // (The level's own targets may take another life meanwhile.)
        script.push_back(Step("the ship comes back with a life less")
                             .Frames(600)
                             .Until([c](PlaySession& play) {
                                 GuestBlock state = play.State();
                                 return state[gs::Lives] < c.lives && state[gs::Lives] > 0 &&
                                        state[gs::PlayerHitState] == 0;
                             })
                             .Check([launched](PlaySession& play) {
                                 EXPECT_TRUE(InPhase(play, PhasePlaying));
                                 *launched = World_Globals().nextLaunchSerial;
                             }));
        if (c.moment == Moment::LevelEnd || c.moment == Moment::LevelEndLate) {
            script.push_back(
                Step("the level ends once: level 2 follows, the interlude one level later")
                    .Frames(kTwoMinutes)
                    .Until(Playing(2))
                    .Check([launched](PlaySession& play) {
                        EXPECT_EQ(int32_t(play.State()[gs::InterludeCountdown]), 1);
                        *launched = World_Globals().nextLaunchSerial;
                    }));
        }
        script.push_back(Step("the level launches targets again")
                             .Frames(kTwoMinutes)
                             .Until([launched](PlaySession&) {
                                 return World_Globals().nextLaunchSerial > *launched;
                             }));
        script.push_back(
            Step("left alone, the run ends").Frames(kTwoMinutes).Until([](PlaySession& play) {
                return InPhase(play, PhaseGameOver);
            }));
    }
    Play(*this, script, context_);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, RunPlayLosses,
    ::testing::Values(DoubleLoss{"intro, last life", Moment::Intro, 1},
                      DoubleLoss{"intro, lives left", Moment::Intro, 3},
                      DoubleLoss{"open play, last life", Moment::OpenPlay, 1},
                      DoubleLoss{"open play, lives left", Moment::OpenPlay, 3},
                      DoubleLoss{"level end, last life", Moment::LevelEnd, 1},
                      DoubleLoss{"level end, lives left", Moment::LevelEnd, 3},
                      DoubleLoss{"late level end, last life", Moment::LevelEndLate, 1},
                      DoubleLoss{"late level end, lives left", Moment::LevelEndLate, 3}),
    [](const ::testing::TestParamInfo<DoubleLoss>& info) {
        const Moment m = info.param.moment;
        return std::string(m == Moment::Intro      ? "Intro"
                           : m == Moment::OpenPlay ? "OpenPlay"
                           : m == Moment::LevelEnd ? "LevelEnd"
                                                   : "LateLevelEnd") +
               (info.param.lives == 1 ? "LastLife" : "LivesLeft");
    });

// The object of a list at `object`, or null when the list does not hold it.
WorldObject* InList(uint32_t first, uint32_t object)
{
    for (uint32_t o = first; o != 0; o = Memory().as<WorldObject>(o)->next)
        if (o == object)
            return Memory().as<WorldObject>(o);
    return nullptr;
}

// Takes a splitting target from the free pool and stands it still at
// mid-field straight ahead of the ship; its address, or 0.
uint32_t PlaceTargetAhead(PlaySession& play)
{
    PlayerAvatar* p = Player(play);
    const uint32_t header = play.State()[gs::WorldHeaderPtr];
    const uint32_t address = Memory().as<WorldHeader>(header)->targetsFree;
    WorldObject* t = TakeTarget(header);
    if (t == nullptr)
        return 0;
    t->type = 7;
    t->variant = 0x20004;
    t->health = 10;
    t->splitsLeft = 2; // one hit splits it and ends it
    t->life = 0;
    t->countdown = 0;
    t->hitFlag = 0;
    t->killRequest = 0;
    t->onSurface = 1;
    t->speedScale = 1.0f;
    for (int i = 0; i < 3; ++i)
        t->velocity[i] = 0.0f;
    t->position[0] = t->contactPosition[0] = float(p->displayed.x);
    t->position[1] = t->contactPosition[1] = 0.6f;
    t->position[2] = t->contactPosition[2] = 0.0f;
    return address;
}

// Pickups speed the ship's new shots, yet its shots still shoot down what
// stands in their lane: a player who stands still in open play takes two
// pickups and a splitting target then stands straight ahead at mid-field. The
// pickups come from the world's own spawn moved onto the ship and the target
// from the free pool (the only way to make the moment happen on a given
// frame); the ship's shots, left to the game's rules, split it within two
// seconds.
TEST_F(RunPlay, AfterTwoPickupsTheShipsShotsStillShootDownATargetStraightAhead)
{
    std::vector<Step> script = ToLevelOne();
    auto pickupsBefore = std::make_shared<int32_t>(0);
    script.push_back(
        Step("the ship is in open play; two pickups come down onto it")
            .Frames(kTwoMinutes)
            .Until([](PlaySession& play) {
                PlayerAvatar* p = Player(play);
                return p != nullptr && play.State()[gs::WorldHeaderPtr] != 0u &&
                       play.State()[gs::PlayerHitState] == 0 &&
                       float(p->transitionOffset) == 0.0f && p->spawnProtection == 0 &&
                       World_Globals().nextLaunchSerial > 0;
            })
            .Check([pickupsBefore](PlaySession& play) {
                PlayerAvatar* p = Player(play);
                const uint32_t header = play.State()[gs::WorldHeaderPtr];
                *pickupsBefore = p->specialCount;
                for (int k = 0; k < 2; ++k) {
                    World_SpawnBonus({p->displayed.x, p->displayed.y, p->displayed.z}, 0);
                    const uint32_t b = Memory().as<WorldHeader>(header)->bonusesActive;
                    ASSERT_NE(b, 0u);
                    WorldObject& bonus = *Memory().as<WorldObject>(b);
                    for (int i = 0; i < 3; ++i)
                        bonus.position[i] = bonus.contactPosition[i] = float((&p->displayed.x)[i]);
                }
            }));
    script.push_back(Step("the ship takes both")
                         .Frames(60)
                         .Until([pickupsBefore](PlaySession& play) {
                             return Player(play)->specialCount >= *pickupsBefore + 2;
                         })
                         .Check([](PlaySession& play) {
                             EXPECT_EQ(int32_t(play.State()[gs::PlayerHitState]), 0);
                         }));
    // Every shot in the air was fired after the pickups (none is slower than
    // the ship's shots are now): then the target stands ahead.
    auto target = std::make_shared<uint32_t>(0);
    script.push_back(Step("the shots fired before the pickups have left the playfield")
                         .Frames(240)
                         .Until([](PlaySession& play) {
                             const float speed = Player(play)->shotSpeedFactor;
                             const uint32_t header = play.State()[gs::WorldHeaderPtr];
                             for (uint32_t o = Memory().as<WorldHeader>(header)->shotsActive;
                                  o != 0; o = Memory().as<WorldObject>(o)->next)
                                 if (float(Memory().as<WorldObject>(o)->velocity[1]) <
                                     0.999f * speed)
                                     return false;
                             return true;
                         })
                         .Check([target](PlaySession& play) {
                             *target = PlaceTargetAhead(play);
                             ASSERT_NE(*target, 0u);
                         }));
    // (Left standing, the ship is hit by the level's own targets sooner or
    // later; that must not come first.)
    script.push_back(
        Step("the ship's shots split it")
            .Frames(120)
            .Until([target](PlaySession& play) {
                const uint32_t header = play.State()[gs::WorldHeaderPtr];
                return play.State()[gs::PlayerHitState] != 0 ||
                       InList(Memory().as<WorldHeader>(header)->targetsActive, *target) == nullptr;
            })
            .Check([target](PlaySession& play) {
                const uint32_t header = play.State()[gs::WorldHeaderPtr];
                EXPECT_EQ(int32_t(play.State()[gs::PlayerHitState]), 0)
                    << "the ship was hit while the target stood";
                EXPECT_NE(InList(Memory().as<WorldHeader>(header)->targetsDying, *target), nullptr)
                    << "shot down";
            }));
    Play(*this, script, context_);
}

// A bot that steers under the first pickup, pulls the trigger for the special
// it gives (a word bursts over the ship, kind 7), and keeps the charge weapon
// for the last wave of level 1: the charges it spends once the level is
// cleared burst as pictures (kind 6). Steering under pickups costs lives: after
// a game over it takes the results' continue and plays level 1 again.
TEST_F(RunPlay, ABotTakesAPickupForTheSpecialAndSpendsItsChargeAsLevelOneEnds)
{
    std::vector<Step> script = ToLevelOne();
    auto before = std::make_shared<const ParticleCounts>(ParticleCounts::Now());
    BotPlan plan;
    plan.fetchPickups = true;
    plan.chargeAtLastWave = true;
    auto bot = [plan](PlaySession& play) { return ContinuingPlayBot(play, plan); };
    script.push_back(Step("the bot takes a pickup and its special bursts into a word")
                         .PlayedBy(bot)
                         .Frames(kTwoMinutes)
                         .Until(ParticlesShown(before, {7})));
    script.push_back(
        Step("the charge kept for the last wave bursts into pictures as the level ends")
            .PlayedBy(bot)
            .Frames(3 * kTwoMinutes)
            .Until(ParticlesShown(before, {6}))
            .Check([](PlaySession& play) {
                const uint32_t avatar = play.State()[gs::PlayerAvatarPtr];
                ASSERT_NE(avatar, 0u);
                EXPECT_NE(int32_t(Memory().as<PlayerAvatar>(avatar)->levelEndWord), 0)
                    << "level 1 is cleared";
            }));
    Play(*this, script, context_);
}

// The number a tally line shows (its digits; -1 when it shows none).
int32_t TallyFigure(uint32_t line)
{
    const std::string text(Memory().as<char>(phases::kTallyLinesAddr + line * phases::kTextBytes));
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits), ::isdigit);
    return digits.empty() ? -1 : std::stoi(digits);
}

// A bot that steers under the pickups clears level 1 with one taken
// (continuing after a game over, which starts the level afresh). In the frame
// the tally comes the score rises by the sum of its three bonus lines times
// the multiplier and the score factor, as every award of points (the factor as
// it stood before the tally, which then raises it for the levels after); the
// pickups line pays 1,000 for each pickup taken in the level and the lives
// line 10,000 a life.
TEST_F(RunPlay, ATallyAfterAPickupShowsItAndTheScoreRisesByItsLinesTimesTheMultiplier)
{
    std::vector<Step> script = ToLevelOne();
    BotPlan plan;
    plan.fetchPickups = true;
    struct Before {
        int32_t score = 0;
        float factor = 0;
    };
    auto before = std::make_shared<Before>();
    script.push_back(
        Step("the bot clears level 1 with a pickup taken: its tally adds up")
            .PlayedBy([plan](PlaySession& play) { return ContinuingPlayBot(play, plan); })
            .Frames(3 * kTwoMinutes)
            .Until([before](PlaySession& play) {
                GuestBlock state = play.State();
                const PlayerAvatar* p = Player(play);
                if (p != nullptr && InPhase(play, PhasePlaying) && p->levelEndTimer > 0 &&
                    state[gs::PickupCount] > 0)
                    return true;
                before->score = state[gs::Score];
                before->factor = phases::Phase_Globals().scoreFactor;
                return false;
            })
            .Check([before](PlaySession& play) {
                GuestBlock state = play.State();
                EXPECT_EQ(int32_t(state[gs::LevelNumber]), 1) << "level 1's tally";
                const int32_t pickups = TallyFigure(1);
                EXPECT_GT(pickups, 0) << "the pickups line";
                EXPECT_EQ(pickups, int32_t(state[gs::PickupCount]) * 1000);
                EXPECT_EQ(TallyFigure(3), int32_t(state[gs::Lives]) * 10000) << "the lives line";
                const int32_t lines = pickups + TallyFigure(2) + TallyFigure(3);
                const int32_t multiplier = state[gs::Multiplier];
                const int32_t paid = int32_t(float(multiplier * lines) * before->factor);
                EXPECT_EQ(int32_t(state[gs::Score]) - before->score, paid)
                    << lines << " x multiplier " << multiplier << " x factor " << before->factor;
            }));
    Play(*this, script, context_);
}

} // namespace
} // namespace vell::test
