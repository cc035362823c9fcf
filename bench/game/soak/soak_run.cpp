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
//
// With --level each seed starts level L (1..9) from the level select with a
// fresh run and plays it once, to its clear or the loss of the run.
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

} // namespace

int main(int argc, char** argv)
{
    const int32_t seeds = Option(argc, argv, "--seeds", 5);
    const int32_t firstSeed = Option(argc, argv, "--first-seed", 1);
    const int32_t until = Option(argc, argv, "--until", 11);
    const int32_t only = Option(argc, argv, "--level", 0);
    std::map<int32_t, LevelTally> all;
    bool ended = true;
    for (int32_t seed = firstSeed; seed < firstSeed + seeds; ++seed) {
        // Each seed runs on a profile of its own, as a new player would.
        Launch launch;
        if (!launch.ok) {
            std::fprintf(stderr, "the sample data could not be written\n");
            return 1;
        }
        SoakOptions options;
        options.seed = uint32_t(seed);
        options.untilLevel = until;
        if (only > 0) {
            options.startLevel = only;
            options.untilLevel = only + 1;
            options.maxContinues = 0;
        }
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
            "seed %d: %d game overs, %d interludes%s%s%s\n%s", seed, player.GameOvers(),
            player.Interludes(), player.GaveUp() ? ", given up after the last continue" : "",
            player.Failure().empty() ? "" : ", did not end by itself: ", player.Failure().c_str(),
            SoakTable(player.Levels()).c_str());
        std::fflush(stdout);
        ended = ended && player.Failure().empty();
        for (const auto& [level, tally] : player.Levels()) {
            LevelTally& sum = all[level];
            sum.attempts += tally.attempts;
            sum.clears += tally.clears;
            sum.livesLost += tally.livesLost;
            sum.pickups += tally.pickups;
            sum.specials += tally.specials;
            sum.attemptsWithPickup += tally.attemptsWithPickup;
            if (tally.longestFrames > sum.longestFrames)
                sum.longestFrames = tally.longestFrames, sum.boundFrames = tally.boundFrames;
        }
    }
    std::printf("all %d seeds:\n%s", seeds, SoakTable(all).c_str());
    return ended ? 0 : 1;
}
