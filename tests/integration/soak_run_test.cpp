// The soak's short cases: from the process's first frame, a careful-beginner
// bot chooses one of the first nine levels in the level select and plays it
// with the controller alone until it is cleared or the run is lost; the level
// must end within what its script allows, and every run must end by itself.
// A player who does nothing loses the run, and the results' continue restarts
// the level the run reached; the idle player's report gives the time its first
// life was lost. The whole soak (levels 1 to 10 over several
// seeds, with the clear rates) is bench/game/soak (bench/README.md).
#include <cstdio>
#include <string>

#include <gmock/gmock.h>

#include "game/world/world_globals.h"
#include "tests/integration/scripted_play.h"
#include "tests/integration/soak_run.h"

namespace vell::test {
namespace {

using ::testing::IsEmpty;

class SoakLevel : public LaunchFixture, public ::testing::WithParamInterface<int32_t> {};
class SoakContinue : public LaunchFixture {};

// A failsafe far above any level's bound: the player's own bounds end a run
// that would not end by itself long before.
constexpr int32_t kRunFrames = 40 * 60 * 60;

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
    SoakOptions options;
    options.seed = uint32_t(level);
    options.startLevel = level;
    options.untilLevel = level + 1;
    SoakPlayer player(options);
    // The level's one attempt has ended: cleared, or the run lost.
    const auto ended = [&player, level] {
        auto found = player.Levels().find(level);
        return found != player.Levels().end() && found->second.attempts == 1 &&
               (found->second.clears == 1 || player.GameOvers() == 1);
    };
    ScriptRunner runner(context_, paths_, false);
    runner.Run({Step("the bot plays level " + std::to_string(level) + " to its end")
                    .PlayedBy([&player](PlaySession& play) { return player.Input(play); })
                    .Frames(kRunFrames)
                    .Until([&](PlaySession&) { return player.Done() || ended(); })});
    EXPECT_THAT(player.Failure(), IsEmpty());
    ASSERT_TRUE(ended()) << "the level's attempt did not end";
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

INSTANTIATE_TEST_SUITE_P(Levels, SoakLevel, ::testing::Range(1, 10),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return "Level" + std::to_string(info.param);
                         });

TEST_F(SoakContinue, APlayerWhoDoesNothingLosesAndTheResultsContinueAtTheLevelReached)
{
    SoakOptions options;
    options.startLevel = 2;
    options.idle = true;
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
