// Whole runs of the sample data from the process's first frame, played by the
// careful-beginner bot of the integration tests with the controller alone, for
// several seeds: level after level and interlude after interlude, continuing
// after each game over at the level reached, until a chosen level starts. It
// prints each seed's levels and then every level's clear rate over all seeds,
// and exits with 1 when a run did not end by itself (a level outlasting what
// its script allows, a screen never left).
//
//   build/bench/game/soak/soak_run [--seeds=N] [--first-seed=S] [--until=LEVEL]
//       [--reaction-min=FRAMES] [--reaction-max=FRAMES]
//   build/bench/game/soak/soak_run --level=L [--seeds=N] ...
//   build/bench/game/soak/soak_run --idle [--level=L] [--seeds=N] ...
//   build/bench/game/soak/soak_run --sweeper [--level=L] [--seeds=N] ...
//
// With --level each seed starts level L (1..10) from the level select with a
// fresh run and plays it once, to its clear or the loss of the run. With
// --idle the player leaves the controller untouched in the level, for each
// seed in every level 1 to 10 (or level L alone), and the program prints each
// level's game time until the first life is lost and until the run ends, and
// its clear rate. With --sweeper each seed plays every level 1 to 10 (or level
// L alone) with a fresh run twice, as the careful beginner and as a sweeper who
// holds the stick one way and turns at the playfield's end, and the program
// prints both players' clear rates side by side.
//
// Each seed also draws the frames its player takes over every press in the
// menus and the level select, so that each seed's level starts at another
// point of the game's random sequence, as a player's start does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "bench/game/frame/sample_launch.h"
#include "tests/integration/soak_run.h"

namespace {

using namespace vell;
using namespace vell::test;

struct Launch : SampleLaunch {
    Launch() : SampleLaunch((RunHeadless(), "vell_soak")) {}
};

// Frames at 60 a second that one run may take at most: the soak's own bound,
// beside the per-level bounds of the player.
constexpr int32_t kRunFrameLimit = 4 * 60 * 60 * 60;

int32_t Option(int argc, char** argv, const char* name, int32_t fallback)
{
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=')
            return std::atoi(argv[i] + length + 1);
    return fallback;
}

bool Flag(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

// The levels a run of the level select reaches: 1 to 10.
constexpr int32_t kLastLevel = 10;

// One seed's run: its levels, or false when the sample data could not be
// written. `only` > 0 plays that level once from the level select.
bool PlaySeed(int argc, char** argv, int32_t seed, int32_t until, int32_t only, SoakStyle style,
              std::map<int32_t, LevelTally>& all, bool& ended)
{
    // Each seed runs on a profile of its own, as a new player would.
    Launch launch;
    if (!launch.ok) {
        std::fprintf(stderr, "the sample data could not be written\n");
        return false;
    }
    SoakOptions options;
    options.seed = uint32_t(seed);
    options.untilLevel = until;
    if (only > 0) {
        options.startLevel = only;
        options.untilLevel = only + 1;
        options.maxContinues = 0;
    }
    options.style = style;
    options.reactionMin = Option(argc, argv, "--reaction-min", options.reactionMin);
    options.reactionMax = Option(argc, argv, "--reaction-max", options.reactionMax);
    SoakPlayer player(options);
    ScriptRunner runner(launch.context, launch.paths, false);
    runner.Run({Step("the soak run")
                    .PlayedBy([&](PlaySession& play) { return player.Input(play); })
                    .Frames(kRunFrameLimit)
                    .Until([&](PlaySession&) {
                        if (only > 0)
                            if (auto found = player.Levels().find(only);
                                found != player.Levels().end())
                                return found->second.clears > 0 || player.GameOvers() > 0;
                        return player.Done();
                    })});
    std::printf(
        "seed %d%s: %d game overs, %d interludes%s%s%s\n%s", seed,
        style == SoakStyle::Sweeper ? " (sweeper)" : "", player.GameOvers(), player.Interludes(),
        player.GaveUp() ? ", given up after the last continue" : "",
        player.Failure().empty() ? "" : ", did not end by itself: ", player.Failure().c_str(),
        (style == SoakStyle::Idle ? IdleTable : SoakTable)(player.Levels()).c_str());
    std::fflush(stdout);
    ended = ended && player.Failure().empty();
    AddTallies(all, player.Levels());
    return true;
}

// The careful beginner's and the sweeper's fresh runs of each level side by
// side: runs, clears, clear rate and lives lost of each.
std::string SideBySideTable(const std::map<int32_t, LevelTally>& careful,
                            const std::map<int32_t, LevelTally>& sweeper)
{
    std::string out = "level  runs  careful clears  rate  lives lost  sweeper clears  rate  "
                      "lives lost\n";
    const auto rate = [](const LevelTally& t) {
        return t.attempts ? 100 * t.clears / t.attempts : 0;
    };
    for (const auto& [level, c] : careful) {
        const auto found = sweeper.find(level);
        const LevelTally s = found != sweeper.end() ? found->second : LevelTally{};
        char line[160];
        std::snprintf(line, sizeof line, "%5d  %4d  %14d  %3d%%  %10d  %14d  %3d%%  %10d\n", level,
                      c.attempts, c.clears, rate(c), c.livesLost, s.clears, rate(s), s.livesLost);
        out += line;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const int32_t seeds = Option(argc, argv, "--seeds", 5);
    const int32_t firstSeed = Option(argc, argv, "--first-seed", 1);
    const int32_t until = Option(argc, argv, "--until", 11);
    const int32_t only = Option(argc, argv, "--level", 0);
    const bool idle = Flag(argc, argv, "--idle");
    const bool sweeper = Flag(argc, argv, "--sweeper");
    if (only < 0 || only > kLastLevel) {
        std::fprintf(stderr, "--level takes 1 to %d\n", kLastLevel);
        return 2;
    }
    if (idle && sweeper) {
        std::fprintf(stderr, "--idle and --sweeper are two players: give one\n");
        return 2;
    }
    std::map<int32_t, LevelTally> all, swept;
    bool ended = true;
    // An idle player clears no level, and the sweeper is set beside the
    // careful beginner level by level, so each level is its own fresh run.
    const bool eachLevel = (idle || sweeper) && only == 0;
    const int32_t firstLevel = eachLevel ? 1 : only;
    const int32_t lastLevel = eachLevel ? kLastLevel : only;
    const SoakStyle style = idle ? SoakStyle::Idle : SoakStyle::CarefulBeginner;
    for (int32_t level = firstLevel; level <= lastLevel; ++level)
        for (int32_t seed = firstSeed; seed < firstSeed + seeds; ++seed) {
            if (!PlaySeed(argc, argv, seed, until, level, style, all, ended))
                return 1;
            if (sweeper &&
                !PlaySeed(argc, argv, seed, until, level, SoakStyle::Sweeper, swept, ended))
                return 1;
        }
    if (sweeper)
        std::printf("all %d seeds, the careful beginner and the sweeper:\n%s", seeds,
                    SideBySideTable(all, swept).c_str());
    else
        std::printf("all %d seeds:\n%s", seeds, (idle ? IdleTable : SoakTable)(all).c_str());
    return ended ? 0 : 1;
}
