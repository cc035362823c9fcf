// The whole game frame and the title's start-up on the sample data, over the
// recording back end (keeping only its counters), driven by the scripted-play
// harness without a display.
//
// BM_GameFrame plays into a scene of the sample data (scene:0 is the heaviest)
// and then times the game thread's frame (from one present to the next: input, clock, audio
// analysis, the frame itself, present and sound update). Beside each frame it
// times a memcpy of as many bytes as the frame's draws handed the back end
// (vertex count x stride), and reports both and their ratio, and the share
// of the machine's processor time its host stole meanwhile (steal_pct).
//
// BM_StartUp times a process start to the title's first presented frame: this
// program started again on the sample data (SDL's dummy drivers), which runs
// the runtime, image load and the game's start-up as the program does.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/game/frame/host_steal.h"
#include "bench/game/frame/sample_launch.h"
#include "game/core/game_state_fields.h"
#include "game/flow/phase_machine.h"
#include "game/frontend/frontend.h"
#include "runtime/cvar/registry.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/log/logging.h"
#include "runtime/memory/resident.h"
#include "tests/integration/scripted_play.h"
#include "tests/support/game_fixture.h"
#include "tools/mkgamedata/write.h"

extern char** environ;

namespace {

using namespace vell;
using namespace vell::test;

// The sample data and the UI thread's context, headless.
struct Launch : SampleLaunch {
    Launch() : SampleLaunch((RunHeadless(), "vell_bench")) {}
};

int32_t FrontEndScreen()
{
    return Memory().read<int32_t>(FrontEnd_ScreenAddr());
}

// The scenes timed: the title screen over the attract scene, the heaviest
// scene of the sample data (its torus, echo, frame, field, trail, ring and the
// six geometry types emit about 2.1 MB of vertices a frame), and level 1 (the
// backdrop, the surface's 64 x 64 mesh, the world, the particle field, the
// eight solid models and the HUD panel: about 6 MB).
enum Scene : int64_t { kTitleScreen = 0, kLevelOne = 1 };

// Plays into the scene; `there` tells whether the game is still in it.
std::vector<Step> Into(Scene scene, Step::Condition& there)
{
    auto screen = [](int32_t id) { return [id](PlaySession&) { return FrontEndScreen() == id; }; };
    std::vector<Step> script = {Step("title screen").Frames(600).Until(screen(990))};
    there = screen(990);
    if (scene == kLevelOne) {
        script.push_back(Step("main menu").Press(input::kButtonA).Frames(30).Until(screen(0)));
        script.push_back(Step("start choice")
                             .Press(input::kButtonA)
                             .Frames(30)
                             .Until(InPhase(PhaseStartChoice)));
        script.push_back(Step("level select")
                             .Press(input::kButtonA)
                             .Frames(30)
                             .Until(InPhase(PhaseLevelSelect)));
        script.push_back(
            Step("level 1").Press(input::kButtonA).Frames(30).Until(InPhase(PhasePlaying)));
        there = InPhase(PhasePlaying);
    }
    script.push_back(Step("the scene settles").Frames(120));
    return script;
}

void BM_GameFrame(benchmark::State& bench)
{
    Launch launch;
    if (!launch.ok) {
        bench.SkipWithError("the sample data could not be set up");
        return;
    }
    double frameSeconds = 0, frameCpuSeconds = 0, copySeconds = 0, stealPercent = 0;
    uint64_t bytes = 0, draws = 0;
    bool stayed = false;
    uint64_t guestBytes = 0, residentBytes = 0;
    Step::Condition there;
    std::vector<Step> script = Into(Scene(bench.range(0)), there);
    script.push_back(Step("timed frames").Check([&](PlaySession& play) {
        std::vector<uint8_t> from, to;
        const HostSteal steal;
        for (auto _ : bench) {
            if (!play.RunFrame()) {
                bench.SkipWithError("the title stopped presenting frames");
                break;
            }
            const FrameRecord& frame = play.StepFrames().back();
            from.resize(frame.vertexBytes, 0x5A);
            to.resize(frame.vertexBytes);
            const auto start = std::chrono::steady_clock::now();
            std::memcpy(to.data(), from.data(), frame.vertexBytes);
            benchmark::ClobberMemory();
            const double copy =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            bench.SetIterationTime(frame.seconds);
            frameSeconds += frame.seconds;
            frameCpuSeconds += frame.cpuSeconds;
            copySeconds += copy;
            bytes += frame.vertexBytes;
            draws += frame.draws;
        }
        stealPercent = steal.Percent();
        stayed = there(play);
        guestBytes = GuestResidentBytes(Memory());
        residentBytes = CurrentResidentBytes();
    }));
    ScriptRunner runner(launch.context, launch.paths, false);
    runner.Run(script);
    if (!stayed)
        bench.SkipWithError("the scene was not reached or did not last");
    const double n = double(std::max<int64_t>(bench.iterations(), 1));
    bench.counters["frame_us"] = frameSeconds / n * 1e6;
    bench.counters["frame_cpu_us"] = frameCpuSeconds / n * 1e6;
    bench.counters["memcpy_us"] = copySeconds / n * 1e6;
    bench.counters["ratio"] = copySeconds > 0 ? frameSeconds / copySeconds : 0;
    bench.counters["vertex_bytes"] = double(bytes) / n;
    bench.counters["draws"] = double(draws) / n;
    // Resident memory in the scene (the recording back end keeps no vertex or
    // texture bytes, so this is the game's and the runtime's own) and the
    // part of it that is guest memory.
    bench.counters["resident_mib"] = double(residentBytes) / (1 << 20);
    bench.counters["guest_mib"] = double(guestBytes) / (1 << 20);
    bench.counters["steal_pct"] = stealPercent;
}
BENCHMARK(BM_GameFrame)
    ->ArgName("scene")
    ->Arg(kTitleScreen)
    ->Arg(kLevelOne)
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMicrosecond);

// One start-up in a process of its own: this program started again with
// kStartUpChild and the folders, which prints the steady clock's time of the
// title's first present (in nanoseconds) and exits.
constexpr const char* kStartUpChild = "--start-up-child";

int RunStartUpChild(char** argv)
{
    RunHeadless();
    launcher::PathConfig paths;
    paths.game_data_root = argv[2];
    paths.user_data_root = argv[3];
    paths.cache_root = argv[4];
    ui::SDLWindowedAppContext context;
    if (!context.Initialize())
        return 1;
    ScriptRunner runner(context, paths, false);
    runner.Run({});
    std::printf("%lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           runner.FirstPresent().time_since_epoch())
                                           .count()));
    return 0;
}

// Seconds from spawning a start-up child to its first present; negative when
// it presented none.
double TimeStartUp(const Launch& launch)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string flag = kStartUpChild, game = launch.paths.game_data_root.string(),
                user = launch.paths.user_data_root.string(),
                cache = launch.paths.cache_root.string();
    char* argv[] = {self.data(), flag.data(), game.data(), user.data(), cache.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; spawned && (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    const long long presented = std::atoll(text.c_str());
    const long long begun =
        std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count();
    return presented > begun ? double(presented - begun) * 1e-9 : -1;
}

void BM_StartUp(benchmark::State& bench)
{
    Launch launch;
    if (!launch.ok) {
        bench.SkipWithError("the sample data could not be set up");
        return;
    }
    for (auto _ : bench) {
        const double seconds = TimeStartUp(launch);
        if (seconds < 0) {
            bench.SkipWithError("the title presented no frame");
            break;
        }
        bench.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_StartUp)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], kStartUpChild) == 0)
        return RunStartUpChild(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
