// The gl back end drawing the key scenes of the sample data at 1280 x 720 in a
// hidden window (run under Xvfb: on a machine without a GPU that is Mesa's
// software rasteriser), driven by the scripted-play harness, on a drawing
// thread of its own behind the queued back end, as the program runs it.
//
// BM_GlFrame plays into a scene (the title, the main menu, level 1, level 9,
// the first interlude), lets the gl back end draw a few frames to settle (its
// shaders link on first use), then times 300 frames. The frame rate is the
// game thread's own, from one present to the next, not paced to the display:
// the window reports a rate the frame limiter never waits for. Counters, in
// milliseconds a frame:
//   game     the game's own work (input, clock, the frame's calls handed to
//            the drawing thread, sound),
//   wait     the game waiting at a present for the frame before it to be
//            drawn (the rest of the game thread's frame),
// and on the drawing thread:
//   submit   the gl back end's calls other than presenting: draws, clears,
//            uploads and resolves, with any wait for the rasteriser they make
//            (upload and resolve: the vertex uploads' and resolves' share,
//            resolves the resolves a frame, each of which waits for the draws
//            queued before it;
//            points_ms the point-list draws' share, and points the point
//            vertices a frame),
//   present  the copy of the frame to the window (none when the back buffer,
//            of the window's size, is drawn straight into it) and the
//            overlays,
//   swap     the buffer swap (on the software rasteriser: the rest of the
//            frame's rasterising and the copy to the display),
// and besides:
//   hold     the harness holding the game between frames (not part of the
//            program's frame),
//   cpu      the processor time of all the process's threads, the
//            rasteriser's included (steadier than wall time on a busy machine),
//   steal    the share of the machine's processor time that its host took
//            for others while the frames ran (a virtual machine's steal
//            time, as /proc/stat counts it): frame rates of runs with much of
//            it are not comparable,
// and fps = 1000 / (game + wait), cores the processor cores the benchmark may
// run on (its affinity: `taskset -c 0-1` gives 2).
//
// BM_GlPixels plays into the same scenes with the gl back end counting pixels
// (GlOptions::countPixels: an occlusion query around every draw) and reports
// the pixels a frame of each part: the target's size and what was done to it
// (a clear, a resolve, a kind of draw, blended or not), for example
// "512x512 quads, blended". Not a timing: the queries slow the frame.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench/game/frame/host_steal.h"
#include "bench/game/frame/sample_launch.h"
#include "runtime/cvar/registry.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/gpu/gl/gl_backend.h"
#include "runtime/gpu/queued/queued_backend.h"
#include "runtime/gpu/rasteriser_threads.h"
#include "runtime/log/logging.h"
#include "tests/integration/sample_scenes.h"
#include "tests/runtime/gpu/gl/hidden_gl_window.h"

namespace {

using namespace vell;
using namespace vell::test;
using Clock = std::chrono::steady_clock;

// Processor time of every thread of the process (the rasteriser's included).
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The hidden window as the gl back end's context: its swaps timed, and the
// highest display rate the frame limiter takes (it paces a rate above 1000 a
// second, which it takes for a fault, at 60), so that a frame slower than a
// millisecond never waits.
class TimedWindow : public gpu::GlContext {
  public:
    explicit TimedWindow(std::shared_ptr<HiddenGlWindow> window) : window_(std::move(window)) {}
    bool MakeCurrent() override { return window_->MakeCurrent(); }
    void SwapBuffers() override
    {
        const Clock::time_point start = Clock::now();
        window_->SwapBuffers();
        swapSeconds += Since(start);
    }
    void DrawableSize(int& width, int& height) override { window_->DrawableSize(width, height); }
    double RefreshRate() override { return 1000.0; }

    double swapSeconds = 0;

  private:
    std::shared_ptr<HiddenGlWindow> window_;
};

// The gl back end with the time of its calls kept: presenting apart, and the
// wall time from one present's end to the next.
class TimedGl : public gpu::Backend {
  public:
    TimedGl(std::shared_ptr<gpu::GlBackend> gl, std::shared_ptr<TimedWindow> window)
        : gl_(std::move(gl)), window_(std::move(window))
    {
    }

    template <class Call> auto Timed(Call&& call, double* part = nullptr) -> decltype(call())
    {
        const Clock::time_point start = Clock::now();
        auto result = call();
        const double seconds = Since(start);
        submitSeconds += seconds;
        if (part)
            *part += seconds;
        return result;
    }

    const char* Name() const override { return gl_->Name(); }
    bool Attach() override { return gl_->Attach(); }
    uint32_t CreateSurface(uint32_t w, uint32_t h) override
    {
        return Timed([&] { return gl_->CreateSurface(w, h); });
    }
    void DestroySurface(uint32_t s) override { gl_->DestroySurface(s); }
    uint32_t CreateTexture(uint32_t w, uint32_t h, uint32_t levels) override
    {
        return Timed([&] { return gl_->CreateTexture(w, h, levels); });
    }
    void UpdateTexture(uint32_t t, uint32_t level, const gpu::Rect& area,
                       const uint8_t* rgba) override
    {
        Timed([&] { return gl_->UpdateTexture(t, level, area, rgba), 0; });
    }
    void DestroyTexture(uint32_t t) override { gl_->DestroyTexture(t); }
    uint32_t CreateVertexBuffer(uint32_t size) override
    {
        return Timed([&] { return gl_->CreateVertexBuffer(size); });
    }
    void UpdateVertexBuffer(uint32_t b, uint32_t offset, std::span<const uint8_t> bytes) override
    {
        Timed([&] { return gl_->UpdateVertexBuffer(b, offset, bytes), 0; }, &uploadSeconds);
    }
    void DestroyVertexBuffer(uint32_t b) override { gl_->DestroyVertexBuffer(b); }
    uint32_t CreateShader(const gpu::ShaderSource& source) override
    {
        return Timed([&] { return gl_->CreateShader(source); });
    }
    void DestroyShader(uint32_t s) override { gl_->DestroyShader(s); }
    void Clear(uint32_t target, const gpu::ClearRequest& request) override
    {
        Timed([&] { return gl_->Clear(target, request), 0; });
    }
    void Draw(const gpu::DrawCall& call) override
    {
        ++draws;
        const bool points = call.topology == gpu::Topology::Points;
        if (points)
            pointVertices += call.vertexCount;
        Timed([&] { return gl_->Draw(call), 0; }, points ? &pointSeconds : nullptr);
    }
    void Resolve(uint32_t s, const gpu::Rect& area, uint32_t t, uint32_t level, int32_t x,
                 int32_t y) override
    {
        ++resolves;
        Timed([&] { return gl_->Resolve(s, area, t, level, x, y), 0; }, &resolveSeconds);
    }
    void Present(uint32_t surface) override
    {
        const double swapBefore = window_->swapSeconds;
        const Clock::time_point start = Clock::now();
        gl_->Present(surface);
        const Clock::time_point end = Clock::now();
        swapSeconds += window_->swapSeconds - swapBefore;
        presentSeconds += std::chrono::duration<double>(end - start).count() -
                          (window_->swapSeconds - swapBefore);
        if (lastPresent_ != Clock::time_point{})
            wallSeconds += std::chrono::duration<double>(end - lastPresent_).count();
        lastPresent_ = end;
    }

    // Starts the counts afresh (after the frame that is held now).
    void Restart()
    {
        submitSeconds = uploadSeconds = resolveSeconds = pointSeconds = presentSeconds =
            swapSeconds = wallSeconds = 0;
        draws = pointVertices = resolves = 0;
    }

    double submitSeconds = 0, uploadSeconds = 0, resolveSeconds = 0, pointSeconds = 0;
    double presentSeconds = 0, swapSeconds = 0, wallSeconds = 0;
    uint64_t draws = 0, pointVertices = 0, resolves = 0;

  private:
    std::shared_ptr<gpu::GlBackend> gl_;
    std::shared_ptr<TimedWindow> window_;
    Clock::time_point lastPresent_{};
};

// The queued back end with the game thread's wait at each present timed.
class TimedQueue : public gpu::QueuedBackend {
  public:
    using QueuedBackend::QueuedBackend;
    void Present(uint32_t surface) override
    {
        const Clock::time_point start = Clock::now();
        QueuedBackend::Present(surface);
        waitSeconds += Since(start);
    }
    double waitSeconds = 0;
};

// The runtime's flags at their defaults with only errors logged, no sound.
void Quiet()
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    cvar::RegisterRuntimeFlags();
    cvar::RestoreDefaults();
    cvar::SetFlag("log_level", "error", cvar::FlagSource::CommandLine);
    InitLoggingEarly();
    // As the program does, before the first GL context.
    gpu::ChooseRasteriserThreads();
}

constexpr int32_t kSettleFrames = 30;

// A counter name without spaces or commas: "512x512 quads, blended" is
// "512x512_quads_blended".
std::string CounterName(const std::string& part)
{
    std::string name;
    for (char c : part)
        if (c == ' ')
            name += '_';
        else if (c != ',' && c != '(' && c != ')')
            name += c;
    return name;
}

void RunScene(benchmark::State& bench, gpu::GlOptions options)
{
    Quiet();
    SampleLaunch launch("vell_gl_bench");
    if (!launch.ok) {
        bench.SkipWithError("the sample data could not be set up");
        return;
    }
    auto hidden = HiddenGlWindow::Create(1280, 720);
    if (!hidden) {
        bench.SkipWithError("no display with an OpenGL 3.3 core context (run under Xvfb)");
        return;
    }
    SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    auto window = std::make_shared<TimedWindow>(hidden);
    auto gl = std::make_shared<gpu::GlBackend>(window, options);
    auto timed = std::make_shared<TimedGl>(gl, window);
    auto queued = std::make_shared<TimedQueue>(timed);
    DrawingBackend drawing{queued, [](uint32_t) { return std::vector<uint8_t>{}; },
                           [](uint32_t) { return std::vector<uint8_t>{}; }, false};

    double gameSeconds = 0, cpuSeconds = 0, stealPercent = 0;
    bool stayed = false;
    Step::Condition there;
    std::vector<Step> script = IntoSampleScene(SampleScene(bench.range(0)), there);
    script.back().Check([prior = script.back().check](PlaySession& play) {
        if (prior)
            prior(play);
        play.Draw(true);
    });
    script.push_back(Step("the gl back end settles").Frames(kSettleFrames));
    script.push_back(Step("timed frames").Check([&](PlaySession& play) {
        if (!there(play))
            return;
        queued->Finish();
        timed->Restart();
        gl->ResetCensus();
        queued->waitSeconds = 0;
        const double cpuStart = ProcessCpuSeconds();
        const HostSteal steal;
        for (auto _ : bench) {
            if (!play.RunFrame()) {
                bench.SkipWithError("the title stopped presenting frames");
                break;
            }
            const double frame = play.StepFrames().back().seconds;
            gameSeconds += frame;
        }
        queued->Finish();
        cpuSeconds = ProcessCpuSeconds() - cpuStart;
        stealPercent = steal.Percent();
        // The interlude's creature may fall out before the frames end.
        stayed = there(play) || bench.range(0) == kInterlude;
        play.Draw(false);
    }));
    ScriptRunner runner(launch.context, launch.paths, drawing);
    runner.Run(script);
    if (!stayed)
        bench.SkipWithError("the scene was not reached or did not last");
    const double n = double(std::max<int64_t>(bench.iterations(), 1));
    // The harness times a frame from its start to its present; the present
    // itself is the wait for the drawing thread.
    const double frame = gameSeconds + queued->waitSeconds;
    bench.counters["fps"] = frame > 0 ? n / frame : 0;
    bench.counters["game_ms"] = gameSeconds / n * 1e3;
    bench.counters["wait_ms"] = queued->waitSeconds / n * 1e3;
    bench.counters["submit_ms"] = timed->submitSeconds / n * 1e3;
    bench.counters["upload_ms"] = timed->uploadSeconds / n * 1e3;
    bench.counters["resolve_ms"] = timed->resolveSeconds / n * 1e3;
    bench.counters["points_ms"] = timed->pointSeconds / n * 1e3;
    bench.counters["points"] = double(timed->pointVertices) / n;
    bench.counters["present_ms"] = timed->presentSeconds / n * 1e3;
    bench.counters["swap_ms"] = timed->swapSeconds / n * 1e3;
    bench.counters["hold_ms"] = (timed->wallSeconds - frame) / n * 1e3;
    bench.counters["steal_pct"] = stealPercent;
    bench.counters["cpu_ms"] = cpuSeconds / n * 1e3;
    bench.counters["draws"] = double(timed->draws) / n;
    bench.counters["resolves"] = double(timed->resolves) / n;
    bench.counters["cores"] = gpu::AffinityCores();
    if (options.countPixels) {
        const gpu::PixelCensus& census = gl->Census();
        const double frames = double(std::max<uint64_t>(census.frames, 1));
        double shaded = 0;
        for (const auto& [part, tally] : census.parts) {
            bench.counters[CounterName(part)] = double(tally.pixels) / frames;
            if (part.find("not made") == std::string::npos)
                shaded += double(tally.pixels);
        }
        bench.counters["all_pixels"] = shaded / frames;
    }
}

void BM_GlFrame(benchmark::State& bench)
{
    RunScene(bench, {});
}

void BM_GlPixels(benchmark::State& bench)
{
    gpu::GlOptions options;
    options.countPixels = true;
    options.skipCoveredClears = bench.range(1) != 0;
    RunScene(bench, options);
}

BENCHMARK(BM_GlFrame)
    ->ArgName("scene")
    ->Arg(kTitle)
    ->Arg(kMainMenu)
    ->Arg(kLevelOne)
    ->Arg(kLevelNine)
    ->Arg(kInterlude)
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK(BM_GlPixels)
    ->ArgNames({"scene", "cuts"})
    ->ArgsProduct({{kTitle, kMainMenu, kLevelOne, kLevelNine, kInterlude}, {0, 1}})
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
