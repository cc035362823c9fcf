#include "tests/integration/scripted_play.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "game/core/game_frame.h"
#include "game/core/game_state_fields.h"
#include "game/core/image_layout.h"
#include "game/core/phase_machine.h"
#include "generated/default/quorvandelle_pch.h"
#include "launcher/vell_app.h"
#include "runtime/gpu/backend.h"
#include "runtime/gpu/recording/recording_backend.h"
#include "runtime/input/input_system.h"
#include "runtime/input/simulated_pad.h"
#include "tests/launcher/fakes.h"

namespace vell::test {

namespace {

using namespace std::chrono_literals;

// Failsafe only: a game thread that stops presenting ends the script instead
// of hanging the test. Steps never wait for time to pass.
constexpr auto kFrameDeadline = 60s;

// A recording back end that holds the presenting thread after every present
// until the script lets it go on.
class LockstepBackend : public gpu::RecordingBackend {
  public:
    using Clock = std::chrono::steady_clock;

    explicit LockstepBackend(bool retain) : gpu::RecordingBackend(retain) {}

    void Present(uint32_t surface) override
    {
        const Clock::time_point reached = Clock::now();
        gpu::RecordingBackend::Present(surface);
        std::unique_lock lock(mutex_);
        frameSeconds_ = std::chrono::duration<double>(reached - resumed_).count();
        if (presented_ == 0)
            firstPresent_ = reached;
        ++presented_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_ || granted_ >= presented_; });
        resumed_ = Clock::now();
    }

    // Waits until frame n (1-based) has been presented; false at the deadline.
    bool WaitForPresent(uint64_t n)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kFrameDeadline, [&] { return presented_ >= n || ended_; }) &&
               presented_ >= n;
    }
    // The title has ended: nothing will be presented any more.
    void End()
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        released_ = true;
        changed_.notify_all();
    }
    // Lets the held frame go on to the next present.
    void Grant()
    {
        std::lock_guard lock(mutex_);
        granted_ = presented_;
        changed_.notify_all();
    }
    Clock::time_point FirstPresent()
    {
        std::lock_guard lock(mutex_);
        return firstPresent_;
    }
    // Lets the game run freely from now on.
    void ReleaseAll()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    uint64_t Presented()
    {
        std::lock_guard lock(mutex_);
        return presented_;
    }
    // The game thread's time from the end of the present before the last one
    // to the last one: its whole frame, without the wait in between.
    double FrameSeconds()
    {
        std::lock_guard lock(mutex_);
        return frameSeconds_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t presented_ = 0;
    uint64_t granted_ = 0;
    bool released_ = false;
    bool ended_ = false;
    Clock::time_point resumed_ = Clock::now();
    Clock::time_point firstPresent_;
    double frameSeconds_ = 0;
};

class PlayApp : public launcher::VellApp {
  public:
    PlayApp(ui::WindowedAppContext& context, input::SimulatedPad*& pad)
        : VellApp(context, "quorvandelle", g_PPCImageInfo, "")
    {
        graphics_system_ = std::make_unique<launcher::test::FakeGraphicsSystem>(journal);
        input_factory_ = [&pad](bool) {
            auto system = std::make_unique<input::InputSystem>();
            pad = static_cast<input::SimulatedPad*>(
                system->AddDriver(std::make_unique<input::SimulatedPad>()));
            return system;
        };
    }
    launcher::test::Journal journal;
};

} // namespace

GuestBlock PlaySession::State() const
{
    const uint32_t block = Memory().read<uint32_t>(img::g_GameState);
    if (block == 0)
        return {};
    return GuestBlock::At(block, gs::kGameStateSize);
}

struct ScriptRunner::Impl {
    ui::SDLWindowedAppContext& context;
    launcher::PathConfig paths;
    std::shared_ptr<LockstepBackend> backend;
    input::SimulatedPad* pad = nullptr;
    PlaySession session;
    uint16_t held = 0; // buttons of the last frame

    // Lets the held frame go, holds the next one and records what it drew.
    bool NextFrame(uint16_t buttons, int16_t stickX = 0)
    {
        pad->Set(0, input::GamepadState{.buttons = buttons, .thumbLX = stickX});
        held = buttons;
        const uint64_t next = backend->Presented() + 1;
        backend->ClearRecords();
        const uint64_t draws = backend->drawCount, vertices = backend->vertexCount,
                       vertexBytes = backend->vertexBytes;
        backend->Grant();
        if (!backend->WaitForPresent(next))
            return false;
        FrameRecord record;
        record.draws = backend->drawCount - draws;
        record.vertices = backend->vertexCount - vertices;
        record.vertexBytes = backend->vertexBytes - vertexBytes;
        record.seconds = backend->FrameSeconds();
        if (GuestBlock state = session.State()) {
            record.gamePhase = state[gs::GamePhase];
            record.gameMode = state[gs::GameMode];
        }
        session.stepFrames_.push_back(record);
        session.allFrames_.push_back(record);
        return true;
    }

    // Runs one step; false when the title stopped presenting.
    bool RunStep(const Step& step)
    {
        SCOPED_TRACE("checkpoint: " + step.checkpoint);
        session.stepFrames_.clear();
        // A press is an edge: buttons still held from the step before are let
        // go for one frame first.
        if (!step.hold && held != 0 && !NextFrame(0)) {
            ADD_FAILURE() << "the title stopped presenting frames";
            return false;
        }
        bool reached = !step.until;
        for (int32_t f = 0; f < step.frames; ++f) {
            const uint16_t buttons = (step.hold || f == 0) ? step.buttons : 0;
            if (!NextFrame(buttons, step.stickX)) {
                ADD_FAILURE() << "the title stopped presenting frames";
                return false;
            }
            if (step.until && step.until(session)) {
                reached = true;
                break;
            }
        }
        EXPECT_TRUE(reached) << "not reached within " << step.frames << " frames";
        if (reached && step.check)
            step.check(session);
        return true;
    }

    void RunScript(const std::vector<Step>& script)
    {
        session.recorded_ = backend.get();
        session.runFrame_ = [this](uint16_t buttons) { return NextFrame(buttons); };
        if (!backend->WaitForPresent(1)) {
            ADD_FAILURE() << "the title presented no frame";
        } else {
            for (const Step& step : script)
                if (!RunStep(step) || ::testing::Test::HasFatalFailure())
                    break;
        }
        // The quit phase, set while the game is held, ends the title.
        if (GuestBlock state = session.State())
            state[gs::GamePhase] = kQuitPhase;
        backend->ReleaseAll();
    }
};

ScriptRunner::ScriptRunner(ui::SDLWindowedAppContext& context, const launcher::PathConfig& paths,
                           bool retainRecords)
    : impl_(new Impl{context, paths, std::make_shared<LockstepBackend>(retainRecords), nullptr, {}})
{
}

ScriptRunner::~ScriptRunner() = default;

void ScriptRunner::Run(const std::vector<Step>& script)
{
    gpu::InstallBackend(impl_->backend);
    {
        PlayApp app(impl_->context, impl_->pad);
        ASSERT_TRUE(app.ConstructRuntime(impl_->paths));
        ASSERT_NE(impl_->pad, nullptr);
        impl_->pad->Plug(0);
        std::thread script_thread([&] { impl_->RunScript(script); });
        app.LaunchModule();
        EXPECT_EQ(impl_->context.RunMainMessageLoop(), 0);
        impl_->backend->End();
        script_thread.join();
        app.ShutdownApp();
    }
    gpu::InstallBackend(nullptr);
}

std::chrono::steady_clock::time_point ScriptRunner::FirstPresent() const
{
    return impl_->backend->FirstPresent();
}

} // namespace vell::test
