// The mix a player hears, rendered offline through the program's own mixer and
// its master limiter, and the limiter's cost.
//
// BM_LevelOneMix starts the title on the sample data through the scripted-play
// harness (no display) with an offline audio system made current, so that every
// voice, the music and the spectrum analyser play through the real mixer; after
// each game frame it renders the frame's 1/60 s of the mix (800 frames). The
// script stays 5 s on the title screen and 5 s in the main menu, goes into
// level 1 with the default volumes of a new profile and lets the play bot of
// the integration tests play it for 60 s (or until the level ends). For the
// menus (from the title screen's first frame to the level's first frame of
// play; the splash before it is left out) and for play it
// reports the RMS level, the largest sample out of the mixer (`*_peak`), the
// share of frames the limiter turned down (`*_limited_pct`) and of samples
// beyond full scale (`*_over_pct`, 0 whenever the limiter works); for play also
// the loudest 2-s window's RMS (`play_loudest_rms`) and the largest peak of the
// summed mix before the limiter (`mix_peak`); and play's RMS over the menus' in
// dB (`play_over_menus_db`). Deterministic: the game's frames, the bot and the
// mix follow each other in lockstep.
//
// With --raw=FILE the mix is also written to FILE (float32 stereo at 48 kHz,
// as SDL's disk driver writes the program's), to be listened to or read again.
//
// BM_Limiter times the limiter alone on a packet of 256 stereo frames: a quiet
// mix that it leaves alone (arg 0) and a mix twice full scale that it turns
// down all the time (arg 1).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/game/frame/sample_launch.h"
#include "game/core/game_state_fields.h"
#include "game/flow/game_mode.h"
#include "game/flow/phase_machine.h"
#include "game/frontend/frontend.h"
#include "runtime/audio/audio_system.h"
#include "runtime/audio/limiter.h"
#include "tests/integration/play_bot.h"
#include "tests/integration/scripted_play.h"

namespace {

using namespace vell;
using namespace vell::test;

struct Launch : SampleLaunch {
    Launch() : SampleLaunch((RunHeadless(), "vell_mix_bench")) {}
};

// Where --raw asks the mix to be written; empty for nowhere.
std::string g_rawFile;

constexpr uint32_t kFramesPerGameFrame = audio::kOutputRate / 60;
constexpr int32_t kMenuFrames = 300;    // 5 s on each of the two menu screens
constexpr int32_t kPlayFrames = 3600;   // 60 s of level 1
constexpr size_t kWindowFrames = 96000; // 2 s

// What one part of the run (the menus or play) sounded like.
struct Loudness {
    uint64_t frames = 0;
    uint64_t limited = 0;
    uint64_t over = 0; // samples beyond full scale
    double squares = 0;
    float peak = 0;
    // The 2-s windows: the running one and the loudest so far.
    double windowSquares = 0;
    uint64_t windowFrames = 0;
    double loudestWindow = 0;

    void Add(const std::vector<float>& out, uint64_t limitedFrames)
    {
        for (float s : out) {
            squares += double(s) * s;
            windowSquares += double(s) * s;
            peak = std::max(peak, std::fabs(s));
            over += std::fabs(s) > 1.0f;
        }
        frames += out.size() / 2;
        windowFrames += out.size() / 2;
        limited += limitedFrames;
        if (windowFrames >= kWindowFrames) {
            loudestWindow = std::max(loudestWindow, std::sqrt(windowSquares / (windowFrames * 2)));
            windowSquares = 0;
            windowFrames = 0;
        }
    }
    double Rms() const { return frames ? std::sqrt(squares / double(frames * 2)) : 0; }
    double LimitedPercent() const { return frames ? 100.0 * double(limited) / double(frames) : 0; }
    double OverPercent() const { return frames ? 100.0 * double(over) / double(frames * 2) : 0; }
};

constexpr int32_t kTitleScreen = 990;
constexpr int32_t kMainMenu = 0;

int32_t FrontEndScreen()
{
    return Memory().read<int32_t>(FrontEnd_ScreenAddr());
}

bool InPlay(PlaySession& play)
{
    GuestBlock state = play.State();
    return state && state[gs::GameMode] == kModeInGame && state[gs::GamePhase] == PhasePlaying;
}

std::vector<Step> LevelOneMixScript()
{
    auto screen = [](int32_t id) { return [id](PlaySession&) { return FrontEndScreen() == id; }; };
    return {
        Step("title screen").Frames(600).Until(screen(kTitleScreen)),
        Step("the title screen, left alone").Frames(kMenuFrames),
        Step("main menu").Press(input::kButtonA).Frames(30).Until(screen(kMainMenu)),
        Step("the main menu, left alone").Frames(kMenuFrames),
        Step("start choice").Press(input::kButtonA).Frames(30).Until(InPhase(PhaseStartChoice)),
        Step("level select").Press(input::kButtonA).Frames(30).Until(InPhase(PhaseLevelSelect)),
        Step("level 1").Press(input::kButtonA).Frames(30).Until(InPhase(PhasePlaying)),
        Step("level 1, played")
            .PlayedBy([](PlaySession& play) { return PlayBot(play, BotPlan{}); })
            .Frames(kPlayFrames)
            .Until([](PlaySession& play) { return !InPlay(play); }),
    };
}

void BM_LevelOneMix(benchmark::State& bench)
{
    Launch launch;
    if (!launch.ok) {
        bench.SkipWithError("the sample data could not be set up");
        return;
    }
    Loudness menus, play;
    bool inMenus = false, played = false;
    double mixSeconds = 0;
    audio::LimiterCounts counts;
    std::FILE* raw = g_rawFile.empty() ? nullptr : std::fopen(g_rawFile.c_str(), "wb");
    for (auto _ : bench) {
        auto system = audio::AudioSystem::CreateOffline();
        system->MakeCurrent();
        std::vector<float> out(size_t(kFramesPerGameFrame) * 2);
        ScriptRunner runner(launch.context, launch.paths, false);
        runner.EveryFrame([&](PlaySession& session) {
            const uint64_t before = system->mixer().limiterCounts().limitedFrames;
            const auto start = std::chrono::steady_clock::now();
            system->renderOffline(out.data(), kFramesPerGameFrame);
            mixSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const uint64_t limited = system->mixer().limiterCounts().limitedFrames - before;
            played = played || InPlay(session);
            inMenus = inMenus || FrontEndScreen() == kTitleScreen;
            if (played)
                play.Add(out, limited);
            else if (inMenus)
                menus.Add(out, limited);
            if (raw)
                std::fwrite(out.data(), sizeof(float), out.size(), raw);
        });
        runner.Run(LevelOneMixScript());
        counts = system->mixer().limiterCounts();
    }
    if (raw)
        std::fclose(raw);
    if (play.frames == 0)
        bench.SkipWithError("level 1 was not reached");
    bench.counters["menus_s"] = double(menus.frames) / audio::kOutputRate;
    bench.counters["menus_rms"] = menus.Rms();
    bench.counters["menus_peak"] = menus.peak;
    bench.counters["menus_limited_pct"] = menus.LimitedPercent();
    bench.counters["play_s"] = double(play.frames) / audio::kOutputRate;
    bench.counters["play_rms"] = play.Rms();
    bench.counters["play_loudest_rms"] = play.loudestWindow;
    bench.counters["play_peak"] = play.peak;
    bench.counters["play_limited_pct"] = play.LimitedPercent();
    bench.counters["play_over_pct"] = play.OverPercent() + menus.OverPercent();
    bench.counters["mix_peak"] = counts.largestPeak;
    bench.counters["play_over_menus_db"] =
        menus.Rms() > 0 ? 20.0 * std::log10(play.Rms() / menus.Rms()) : 0;
    // The mixer's own time per second of sound (the music player's hook, the
    // voices, the analyser and the limiter), on the script's thread.
    const double seconds = double(menus.frames + play.frames) / audio::kOutputRate;
    bench.counters["mix_ms_per_s"] = seconds > 0 ? mixSeconds / seconds * 1e3 : 0;
}
BENCHMARK(BM_LevelOneMix)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Limiter(benchmark::State& bench)
{
    // 64 packets of a tone, the sides opposite, copied in one at a time.
    constexpr size_t kPacketSamples = size_t(audio::kPacketFrames) * 2;
    const float level = bench.range(0) == 0 ? 0.5f : 2.0f;
    std::vector<float> source(kPacketSamples * 64);
    for (size_t i = 0; i < source.size(); i += 2) {
        source[i] = level * float(std::sin(0.05 * double(i / 2)));
        source[i + 1] = -source[i];
    }
    std::vector<float> packet(kPacketSamples);
    audio::Limiter limiter;
    uint64_t limited = 0, frames = 0;
    size_t next = 0;
    for (auto _ : bench) {
        std::copy_n(source.data() + next, kPacketSamples, packet.data());
        next = (next + kPacketSamples) % source.size();
        limited += limiter.process(packet.data(), audio::kPacketFrames);
        frames += audio::kPacketFrames;
        benchmark::DoNotOptimize(packet.data());
    }
    bench.counters["limited_pct"] = frames ? 100.0 * double(limited) / double(frames) : 0;
}
BENCHMARK(BM_Limiter)->ArgName("loud")->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--raw=", 6) == 0) {
            g_rawFile = argv[i] + 6;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
