// Runs played from the process's first frame through the real start-up path,
// with nothing but the simulated controller: no prepared state, no written
// game word, frames as fast as the game makes them. A player who does nothing
// loses the run in level 1; a small bot clears the first two levels, plays the
// interlude and starts level 3, and the level select shows its best score, also
// after a restart; the tutorial's first level ends by its own rule.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include <gmock/gmock.h>

#include "game/core/front_end_context.h"
#include "game/core/game_state_fields.h"
#include "game/core/phase_globals.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/display/layer_records.h"
#include "game/flow/phase_machine.h"
#include "game/elements/player_avatar.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_globals.h"
#include "game/world/particles.h"
#include "game/world/world_records.h"
#include "platform/online/online.h"
#include "platform/online/online_store.h"
#include "platform/sys/users.h"
#include "tests/integration/play_bot.h"
#include "tests/integration/scripted_play.h"

namespace vell::test {
namespace {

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

Step::Condition ParticlesShown(std::shared_ptr<const ParticleCounts> before, std::vector<int32_t> kinds)
{
    return [before, kinds](PlaySession&) {
        const ParticleCounts now = ParticleCounts::Now();
        return std::all_of(kinds.begin(), kinds.end(), [&](int32_t kind) { return now.Shown(*before, kind); });
    };
}

int32_t Screen()
{
    return Memory().read<int32_t>(FrontEnd_ScreenAddr());
}

bool InPhase(PlaySession& play, int32_t phase)
{
    GuestBlock state = play.State();
    return state && state[gs::GameMode] == 6 && state[gs::GamePhase] == phase;
}

FrontEndContext* Context(PlaySession& play)
{
    GuestBlock state = play.State();
    return state ? Memory().as<FrontEndContext>(state[gs::FrontEndContextPtr]) : nullptr;
}

Step::Condition Playing(int32_t level)
{
    return [level](PlaySession& play) { return InPhase(play, PhasePlaying) && play.State()[gs::LevelNumber] == level; };
}

void AddLevelSelect(std::vector<Step>& script)
{
    script.push_back(Step("A opens the level select").Press(input::kButtonA).Frames(5).Until([](PlaySession& play) {
        return InPhase(play, PhaseLevelSelect);
    }));
}

std::vector<Step> ToLevelOne()
{
    std::vector<Step> script = ToTheStartChoice();
    AddLevelSelect(script);
    script.push_back(Step("A starts level 1").Press(input::kButtonA).Frames(5).Until(Playing(1)));
    return script;
}

// The level select on level 2 shows the best total at the end of level 1.
void AddBestScoreShown(std::vector<Step>& script, std::shared_ptr<int32_t> best)
{
    AddLevelSelect(script);
    script.push_back(Step("right moves the level select to level 2, which shows the best score")
                         .Press(input::kDpadRight)
                         .Frames(3)
                         .Check([best](PlaySession& play) {
                             FrontEndContext* fe = Context(play);
                             ASSERT_NE(fe, nullptr);
                             EXPECT_EQ(int32_t(phases::Phase_Globals().selectCursor), 1);
                             const int32_t shown = fe->profile.bestTotalScore[1];
                             EXPECT_GT(shown, 0);
                             if (*best != 0) {
                                 EXPECT_EQ(shown, *best) << "the best the first run kept";
                             }
                             *best = shown;
                             const std::string line(phases::Phase_Globals().lineText);
                             const std::string number(phases::Phase_Globals().numberText);
                             EXPECT_THAT(line, HasSubstr(number));
                             std::string digits;
                             std::copy_if(number.begin(), number.end(), std::back_inserter(digits), ::isdigit);
                             EXPECT_EQ(digits, std::to_string(shown));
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
        for (int32_t e = 0; layer && e < std::min<int32_t>(layer->ElementCount, kLayerElementCapacity); ++e)
            if (const Element* element = Element_At(layer->Elements[e]); element && element->Enabled != 0) {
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
    script.push_back(Step("targets come down the lanes within seconds").Frames(5 * 60).Until([](PlaySession& play) {
        const uint32_t header = play.State()[gs::WorldHeaderPtr];
        return header != 0 && Memory().as<WorldHeader>(header)->targetsActive != 0u;
    }));
    script.push_back(Step("the idle player loses every life and the run ends")
                         .Frames(kTwoMinutes)
                         .Until([](PlaySession& play) { return InPhase(play, PhaseGameOver); })
                         .Check([start](PlaySession& play) {
                             GuestBlock state = play.State();
                             EXPECT_EQ(int32_t(state[gs::Lives]), 0);
                             EXPECT_LT(play.FrameCount() - *start, uint64_t(kTwoMinutes));
                             FrontEndContext* fe = Context(play);
                             ASSERT_NE(fe, nullptr);
                             EXPECT_EQ(fe->endedRunLevel, 1) << "the run ended in level 1";
                         }));
    script.push_back(TheResultsUploadTheScore(600));
    Play(*this, script, context_);
}

TEST_F(RunPlay, ABotClearsTwoLevelsPlaysTheInterludeAndTheLevelSelectShowsItsBestAlsoAfterARestart)
{
    std::vector<Step> script = ToLevelOne();
    script.push_back(Step("the bot clears level 1").PlayedBy(Bot).Frames(kTwoMinutes).Until(Playing(2)).Check(
        [](PlaySession& play) {
            FrontEndContext* fe = Context(play);
            ASSERT_NE(fe, nullptr);
            EXPECT_EQ(play.State()[gs::InterludeCountdown], 1) << "one more level before the interlude";
        }));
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
    script.push_back(Step("the bot's claws catch items, each bursting into its points, and ten of them taken in "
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
                             EXPECT_GT(int32_t(fe->profile.bestTotalScore[1]), 0) << "level 1 ended with three lives";
                         }));
    script.push_back(Step("left alone on level 3 the run ends")
                         .Frames(kTwoMinutes)
                         .Until([](PlaySession& play) { return InPhase(play, PhaseGameOver); }));
    script.push_back(TheResultsUploadTheScore(600));
    script.push_back(Step("B leaves the results for the main menu")
                         .Press(input::kButtonB)
                         .Frames(10)
                         .Until([](PlaySession& play) { return InPhase(play, PhaseTitleMenu) && Screen() == 0; }));
    script.push_back(Step("Play opens the start choice").Press(input::kButtonA).Frames(30).Until([](PlaySession& play) {
        return InPhase(play, PhaseStartChoice);
    }));
    auto best = std::make_shared<int32_t>(0);
    AddBestScoreShown(script, best);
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
        EXPECT_TRUE(shown.types.count(type)) << "element type " << type << " ran in no scene of the run";
    }
    const ParticleCounts after = ParticleCounts::Now();
    for (int32_t kind = 0; kind < kParticleKinds; ++kind) {
        if (kind == 2 || kind == 6 || kind == 7 || kind == 11)
            continue;
        EXPECT_TRUE(after.Shown(*before, kind)) << "no burst of particle kind " << kind << " drawn";
    }
    EXPECT_TRUE(shown.messages.count(1)) << "the game over's message";


    // Started again, the title reads the best score back from the profile.
    std::vector<Step> again = ToTheStartChoice();
    AddBestScoreShown(again, best);
    ui::SDLWindowedAppContext restarted;
    ASSERT_TRUE(restarted.Initialize());
    Play(*this, again, restarted);
}

TEST_F(RunPlay, TheTutorialsFirstLevelEndsByItsOwnRuleWhileItsHintsScrollThrough)
{
    std::vector<Step> script = ToTheStartChoice();
    script.push_back(Step("X on the start choice starts the tutorial").Press(input::kButtonX).Frames(5).Until(
        [](PlaySession& play) { return InPhase(play, PhasePlaying); }));
    auto first = std::make_shared<int32_t>(0);
    script.push_back(Step("the tutorial's first level plays").Frames(60).Until([](PlaySession& play) {
        return play.State()[gs::PlayerAvatarPtr] != 0u;
    }).Check([first](PlaySession& play) {
        GuestBlock state = play.State();
        EXPECT_GE(int32_t(state[gs::TutorialState]), 0) << "the tutorial runs the timed levels";
        *first = state[gs::LevelNumber];
    }));
    script.push_back(Step("the first hint scrolls in and the world waits on its message")
                         .Frames(300)
                         .Until([](PlaySession& play) { return play.State()[gs::WorldPaused] == 2; })
                         .Check([](PlaySession& play) { EXPECT_EQ(int32_t(play.State()[gs::HintTickerPos]), 640); }));
    script.push_back(Step("a button lets the level go on").Press(input::kButtonA).Frames(3).Check([](PlaySession& play) {
        EXPECT_EQ(int32_t(play.State()[gs::WorldPaused]), 0);
    }));
    script.push_back(Step("the level is cleared and the tutorial's next level starts")
                         .Frames(kTwoMinutes)
                         .Until([first](PlaySession& play) {
                             return InPhase(play, PhasePlaying) && play.State()[gs::LevelNumber] == *first + 1;
                         })
                         .Check([](PlaySession& play) {
                             GuestBlock state = play.State();
                             EXPECT_GE(int32_t(state[gs::TutorialState]), 0);
                             EXPECT_EQ(int32_t(state[gs::Lives]), 3) << "no life is lost in the tutorial";
                         }));
    script.push_back(Step("the next level scrolls the next hint in").Frames(300).Until([](PlaySession& play) {
        return play.State()[gs::HintTickerPos] == 1280;
    }));
    Play(*this, script, context_);
}

// A bot that steers under the first pickup, pulls the trigger for the special
// it gives (a word bursts over the ship, kind 7), and keeps the charge weapon
// for the last wave of level 1: the charges it spends once the level is
// cleared burst as pictures (kind 6).
TEST_F(RunPlay, ABotTakesAPickupForTheSpecialAndSpendsItsChargeAsLevelOneEnds)
{
    std::vector<Step> script = ToLevelOne();
    auto before = std::make_shared<const ParticleCounts>(ParticleCounts::Now());
    BotPlan plan;
    plan.fetchPickups = true;
    plan.chargeAtLastWave = true;
    auto bot = [plan](PlaySession& play) { return PlayBot(play, plan); };
    script.push_back(Step("the bot takes a pickup and its special bursts into a word")
                         .PlayedBy(bot)
                         .Frames(kTwoMinutes)
                         .Until(ParticlesShown(before, {7})));
    script.push_back(Step("the charge kept for the last wave bursts into pictures as the level ends")
                         .PlayedBy(bot)
                         .Frames(kTwoMinutes)
                         .Until(ParticlesShown(before, {6}))
                         .Check([](PlaySession& play) {
                             const uint32_t avatar = play.State()[gs::PlayerAvatarPtr];
                             ASSERT_NE(avatar, 0u);
                             EXPECT_NE(int32_t(Memory().as<PlayerAvatar>(avatar)->levelEndWord), 0)
                                 << "level 1 is cleared";
                         }));
    Play(*this, script, context_);
}

} // namespace
} // namespace vell::test
