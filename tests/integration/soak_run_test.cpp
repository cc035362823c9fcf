// The soak's short cases: from the process's first frame, a careful-beginner
// bot chooses one of the first nine levels in the level select and plays it
// with the controller alone until it is cleared or the run is lost; the level
// must end within what its script allows, and every run must end by itself.
// A player who does nothing loses the run, and the results' continue restarts
// the level the run reached; the idle player's report gives the time its first
// life was lost. Different seeds start a level at other points of the game's
// random sequence, and the sweeper crosses the playfield from end to end. The
// whole soak (levels 1 to 10 over several
// seeds, with the clear rates) is bench/game/soak (bench/README.md).
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "game/core/game_state_fields.h"
#include "game/core/player_avatar.h"
#include "game/flow/game_mode.h"
#include "game/flow/phase_machine.h"
#include "game/world/world_globals.h"
#include "game/world/world_records.h"
#include "tests/integration/scripted_play.h"
#include "tests/integration/soak_run.h"

namespace vell::test {
namespace {

using ::testing::IsEmpty;

class SoakContinue : public LaunchFixture {};

// A failsafe far above any level's bound: the player's own bounds end a run
// that would not end by itself long before.
constexpr int32_t kRunFrames = 40 * 60 * 60;

// One level, started from the level select with a fresh run and played once.
class OneLevel : public LaunchFixture, public ::testing::WithParamInterface<int32_t> {
  protected:
    // Plays the level's one attempt until it ends (cleared, or the run lost);
    // false when it did not end.
    bool PlayTheAttempt(SoakPlayer& player, const std::string& what)
    {
        const int32_t level = GetParam();
        const auto ended = [&player, level] {
            auto found = player.Levels().find(level);
            return found != player.Levels().end() && found->second.attempts == 1 &&
                   (found->second.clears == 1 || player.GameOvers() == 1);
        };
        ScriptRunner runner(context_, paths_, false);
        runner.Run({Step(what)
                        .PlayedBy([&player](PlaySession& play) { return player.Input(play); })
                        .Frames(kRunFrames)
                        .Until([&](PlaySession&) { return player.Done() || ended(); })});
        return ended();
    }

    static SoakOptions OneAttempt(int32_t level, SoakStyle style)
    {
        SoakOptions options;
        options.seed = uint32_t(level);
        options.startLevel = level;
        options.untilLevel = level + 1;
        options.maxContinues = 0;
        options.style = style;
        return options;
    }
};
class SoakLevel : public OneLevel {};
class IdleLevel : public OneLevel {};

// The bound of a level rests on the count of what its script brings in.
TEST(SoakPace, TheReleasesAndThrowsAreCountedAsTheInterpreterRunsTheScript)
{
    struct Case {
        const char* script;
        int32_t released;
        int32_t thrown;
    };
    // A script's pacing as the interpreter reads it: counts before letters,
    // repeats run their body once more per count, edits of n change the
    // launch spacing, and the splitting targets throw two objects a hit.
    const Case cases[] = {
        {"3A2B:", 5, 0},
        {"2(A1B)C1D:", 4, 0},
        {"2(3A1B)5?2E:", 14, 0},
        {"20_n!2A:", 2, 0},
        {"3_u!2C1H:", 3, 2 * 2 * 2 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ScriptPace pace = ReadScriptPace(c.script, 6, 0.75f);
        EXPECT_TRUE(pace.ended);
        EXPECT_EQ(pace.released, c.released);
        EXPECT_EQ(pace.thrown, c.thrown);
    }
    // The launch spacing set by the script paces the releases after it.
    EXPECT_EQ(ReadScriptPace("20_n!2A:", 6, 0.75f).pacingSteps, 2 * (1 + 20));
    EXPECT_EQ(ReadScriptPace("2A:", 6, 0.75f).pacingSteps, 2 * (1 + 6));
    // A text the interpreter would run past its end is not taken as ended.
    EXPECT_FALSE(ReadScriptPace("3A2B", 6, 0.75f).ended);
}

TEST_P(SoakLevel, TheBotPlaysTheLevelToItsEndWithinWhatItsScriptAllows)
{
    const int32_t level = GetParam();
    SoakPlayer player(OneAttempt(level, SoakStyle::CarefulBeginner));
    const bool ended =
        PlayTheAttempt(player, "the bot plays level " + std::to_string(level) + " to its end");
    EXPECT_THAT(player.Failure(), IsEmpty());
    ASSERT_TRUE(ended) << "the level's attempt did not end";
    const LevelTally& tally = player.Levels().at(level);
    EXPECT_LE(tally.longestFrames, tally.boundFrames);
    std::printf("level %d: %s after %.1f s (its script allows %.1f s), %d lives lost\n", level,
                tally.clears ? "cleared" : "run lost", double(tally.longestFrames) / 60.0,
                double(tally.boundFrames) / 60.0, tally.livesLost);
    // The first level is a new player's: the careful beginner clears it.
    if (level == 1) {
        EXPECT_EQ(tally.clears, 1) << "the first level is cleared";
    }
    EXPECT_THAT(Lines(spdlog::level::err), IsEmpty());
}

// The lanes (1 to 16) of the targets of level 2 in the order they land, up to
// `count` of them: the game that one start of the level brings.
class LandedLanes {
  public:
    explicit LandedLanes(size_t count) : count_(count) {}

    void Watch(PlaySession& play)
    {
        GuestBlock state = play.State();
        if (Full() || !state || state[gs::GameMode] != kModeInGame ||
            state[gs::GamePhase] != PhasePlaying || state[gs::LevelNumber] != 2)
            return;
        const uint32_t header = state[gs::WorldHeaderPtr];
        std::set<uint32_t> now;
        for (uint32_t o = header ? uint32_t(Memory().as<WorldHeader>(header)->targetsActive) : 0u;
             o != 0; o = Memory().as<WorldObject>(o)->next) {
            now.insert(o);
            if (!seen_.count(o) && !Full())
                lanes_.push_back(
                    1 + int32_t(float(Memory().as<WorldObject>(o)->contactPosition[0]) * 16.0f));
        }
        seen_ = std::move(now);
    }
    bool Full() const { return lanes_.size() >= count_; }
    const std::vector<int32_t>& Lanes() const { return lanes_; }

  private:
    size_t count_;
    std::set<uint32_t> seen_;
    std::vector<int32_t> lanes_;
};

// A player's start is not one game: the frames a person takes over each press
// in the menus and the level select set where the game's random sequence and
// frame clock stand as the level starts, so the soak's seeds start it at
// different points and its targets come down other lanes.
TEST_F(SoakContinue, DifferentSeedsStartTheLevelAtOtherPointsOfTheGamesRandomSequence)
{
    constexpr size_t kLanes = 8;
    std::vector<std::vector<int32_t>> games;
    std::set<uint64_t> starts;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        launcher::PathConfig paths = paths_;
        paths.user_data_root = folder_ / ("user" + std::to_string(seed));
        paths.cache_root = folder_ / ("cache" + std::to_string(seed));
        SoakOptions options;
        options.seed = seed;
        options.startLevel = 2;
        options.style = SoakStyle::Idle;
        SoakPlayer player(options);
        LandedLanes landed(kLanes);
        uint64_t start = 0;
        // Each start is a launch of its own, as the program's would be.
        ui::SDLWindowedAppContext context;
        ASSERT_TRUE(context.Initialize());
        ScriptRunner runner(context, paths, false);
        runner.Run({Step("the idle player's level 2 has landed its first targets")
                        .PlayedBy([&](PlaySession& play) {
                            const PadInput pad = player.Input(play);
                            if (start == 0 && player.Levels().count(2))
                                start = play.FrameCount();
                            landed.Watch(play);
                            return pad;
                        })
                        .Frames(kRunFrames)
                        .Until([&](PlaySession&) { return player.Done() || landed.Full(); })});
        EXPECT_THAT(player.Failure(), IsEmpty());
        ASSERT_TRUE(landed.Full()) << "the level landed " << landed.Lanes().size() << " targets";
        starts.insert(start);
        games.push_back(landed.Lanes());
    }
    EXPECT_EQ(starts.size(), 3u) << "each seed's menus took frames of their own";
    EXPECT_FALSE(games[0] == games[1] && games[1] == games[2])
        << "three starts brought the same targets down the same lanes";
    EXPECT_THAT(Lines(spdlog::level::err), IsEmpty());
}

// The sweeper holds the stick one way until the ship stands at the
// playfield's end, then the other way: it reaches both ends, turning at each.
TEST_F(SoakContinue, TheSweeperCrossesThePlayfieldFromEndToEnd)
{
    SoakOptions options;
    options.style = SoakStyle::Sweeper;
    SoakPlayer player(options);
    // The ends the ship reached, in order (-1 the left, 1 the right).
    std::vector<int32_t> ends;
    ScriptRunner runner(context_, paths_, false);
    runner.Run({Step("the sweeper reaches the playfield's two ends and turns at each")
                    .PlayedBy([&](PlaySession& play) {
                        GuestBlock state = play.State();
                        if (state && state[gs::GamePhase] == PhasePlaying &&
                            state[gs::LevelNumber] == 1 && state[gs::PlayerAvatarPtr] != 0u) {
                            const float x =
                                Memory().as<PlayerAvatar>(state[gs::PlayerAvatarPtr])->displayed.x;
                            const int32_t end = x < 0.05f ? -1 : x > 0.95f ? 1 : 0;
                            if (end != 0 && (ends.empty() || ends.back() != end))
                                ends.push_back(end);
                        }
                        return player.Input(play);
                    })
                    .Frames(kRunFrames)
                    .Until([&](PlaySession&) {
                        return player.Done() || ends.size() >= 3 || player.Levels().count(2);
                    })});
    EXPECT_THAT(player.Failure(), IsEmpty());
    EXPECT_GE(ends.size(), 3u) << "the ship went from one end to the other and back";
    EXPECT_THAT(Lines(spdlog::level::err), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Levels, SoakLevel, ::testing::Range(1, 10),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return "Level" + std::to_string(info.param);
                         });

// A level started from the level select and then left alone never ends by
// itself: its run is lost there, within what its script allows.
TEST_P(IdleLevel, APlayerWhoDoesNothingLosesTheRunInTheLevelItStarted)
{
    const int32_t level = GetParam();
    SoakPlayer player(OneAttempt(level, SoakStyle::Idle));
    const bool ended = PlayTheAttempt(player, "level " + std::to_string(level) +
                                                  " left alone until its attempt ends");
    EXPECT_THAT(player.Failure(), IsEmpty());
    ASSERT_TRUE(ended) << "the level's attempt did not end";
    const LevelTally& tally = player.Levels().at(level);
    EXPECT_EQ(tally.clears, 0) << "the level cleared itself";
    EXPECT_EQ(player.GameOvers(), 1);
    EXPECT_LE(tally.longestFrames, tally.boundFrames);
    EXPECT_THAT(Lines(spdlog::level::err), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Levels, IdleLevel, ::testing::Range(1, 10),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return "Level" + std::to_string(info.param);
                         });

TEST_F(SoakContinue, APlayerWhoDoesNothingLosesAndTheResultsContinueAtTheLevelReached)
{
    SoakOptions options;
    options.startLevel = 2;
    options.style = SoakStyle::Idle;
    SoakPlayer player(options);
    // Level 2 has started again after the run was lost there.
    const auto again = [&player] {
        auto found = player.Levels().find(2);
        return found != player.Levels().end() && found->second.attempts == 2;
    };
    ScriptRunner runner(context_, paths_, false);
    runner.Run({Step("the idle player loses level 2 and continues there from the results")
                    .PlayedBy([&player](PlaySession& play) { return player.Input(play); })
                    .Frames(kRunFrames)
                    .Until([&](PlaySession&) { return player.Done() || again(); })});
    EXPECT_THAT(player.Failure(), IsEmpty());
    ASSERT_TRUE(again());
    EXPECT_EQ(player.GameOvers(), 1);
    EXPECT_EQ(player.Levels().count(1), 0u)
        << "the continue skips the levels before the one reached";
    const LevelTally& tally = player.Levels().at(2);
    EXPECT_EQ(tally.clears, 0);
    EXPECT_EQ(tally.livesLost, 3);
    EXPECT_LE(tally.longestFrames, tally.boundFrames);
    // The idle report: the first life was lost during the attempt, and the
    // table gives that time in seconds on level 2's row.
    EXPECT_EQ(tally.firstLosses, 1);
    EXPECT_GT(tally.firstLossFrames, 0);
    EXPECT_LT(tally.firstLossFrames, tally.stayFrames);
    EXPECT_EQ(tally.shortestFirstLoss, tally.firstLossFrames);
    EXPECT_EQ(tally.longestFirstLoss, tally.firstLossFrames);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, " %.1f (", double(tally.firstLossFrames) / 60.0);
    const std::string table = IdleTable({{2, tally}});
    EXPECT_THAT(table, ::testing::HasSubstr(seconds));
    EXPECT_THAT(table, ::testing::HasSubstr("\n    2  "));
    EXPECT_THAT(Lines(spdlog::level::err), IsEmpty());
}

} // namespace
} // namespace vell::test
