#include "tests/integration/scripted_play.h"

#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <time.h>
#include <unordered_map>

#include <gtest/gtest.h>

#include "game/core/game_phase.h"
#include "game/core/game_state_fields.h"
#include "game/core/image_layout.h"
#include "game/flow/game_mode.h"
#include "game/flow/phase_machine.h"
#include "game/frontend/frontend.h"
#include "generated/default/quorvandelle_pch.h"
#include "launcher/vell_app.h"
#include "runtime/gpu/backend.h"
#include "runtime/gpu/recording/recording_backend.h"
#include "runtime/input/input_system.h"
#include "runtime/input/keyboard_pad.h"
#include "runtime/input/simulated_pad.h"
#include "tests/launcher/fakes.h"

namespace vell::test {

namespace {

using namespace std::chrono_literals;

// The calling thread's processor time in seconds.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Failsafe only: a game thread that stops presenting ends the script instead
// of hanging the test. Steps never wait for time to pass.
constexpr auto kFrameDeadline = 60s;

// A recording back end that holds the presenting thread after every present
// until the script lets it go on.
class LockstepBackend : public gpu::RecordingBackend {
  public:
    using Clock = std::chrono::steady_clock;

    explicit LockstepBackend(bool retain, DrawingBackend drawing = {})
        : gpu::RecordingBackend(retain), drawing_(std::move(drawing))
    {
        SetRecording(!drawing_.recordDrawnFramesOnly);
    }

    // Every object goes to the drawing back end too, under an id of its own.
    bool Attach() override
    {
        return gpu::RecordingBackend::Attach() && (!Drawer() || Drawer()->Attach());
    }
    uint32_t CreateSurface(uint32_t width, uint32_t height) override
    {
        return Made(gpu::RecordingBackend::CreateSurface(width, height),
                    [&](gpu::Backend& d) { return d.CreateSurface(width, height); });
    }
    void DestroySurface(uint32_t surface) override
    {
        gpu::RecordingBackend::DestroySurface(surface);
        Unmade(surface, &gpu::Backend::DestroySurface);
    }
    uint32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels) override
    {
        return Made(gpu::RecordingBackend::CreateTexture(width, height, levels),
                    [&](gpu::Backend& d) { return d.CreateTexture(width, height, levels); });
    }
    void UpdateTexture(uint32_t texture, uint32_t level, const gpu::Rect& area,
                       const uint8_t* rgba) override
    {
        gpu::RecordingBackend::UpdateTexture(texture, level, area, rgba);
        if (Drawer())
            Drawer()->UpdateTexture(Id(texture), level, area, rgba);
    }
    void DestroyTexture(uint32_t texture) override
    {
        gpu::RecordingBackend::DestroyTexture(texture);
        Unmade(texture, &gpu::Backend::DestroyTexture);
    }
    uint32_t CreateVertexBuffer(uint32_t size) override
    {
        return Made(gpu::RecordingBackend::CreateVertexBuffer(size),
                    [&](gpu::Backend& d) { return d.CreateVertexBuffer(size); });
    }
    void UpdateVertexBuffer(uint32_t buffer, uint32_t offset,
                            std::span<const uint8_t> bytes) override
    {
        gpu::RecordingBackend::UpdateVertexBuffer(buffer, offset, bytes);
        if (Drawer())
            Drawer()->UpdateVertexBuffer(Id(buffer), offset, bytes);
    }
    // The drawing back end needs the vertex bytes even when no record is kept.
    // Recording the drawn frames only, a frame neither drawn nor recorded needs
    // none: the graphics layer converts a draw's vertices when a back end that
    // keeps them draws it, so the next drawn frame hands over every range it uses.
    bool KeepsVertexData() const override
    {
        if (drawing_.recordDrawnFramesOnly && Drawer() != nullptr)
            return Drawing();
        return gpu::RecordingBackend::KeepsVertexData() || Drawer() != nullptr;
    }
    void DestroyVertexBuffer(uint32_t buffer) override
    {
        gpu::RecordingBackend::DestroyVertexBuffer(buffer);
        Unmade(buffer, &gpu::Backend::DestroyVertexBuffer);
    }
    uint32_t CreateShader(const gpu::ShaderSource& source) override
    {
        return Made(gpu::RecordingBackend::CreateShader(source),
                    [&](gpu::Backend& d) { return d.CreateShader(source); });
    }
    void DestroyShader(uint32_t shader) override
    {
        gpu::RecordingBackend::DestroyShader(shader);
        Unmade(shader, &gpu::Backend::DestroyShader);
    }
    // Draws, clears and resolves reach the drawing back end in the frames it draws.
    void Clear(uint32_t target, const gpu::ClearRequest& request) override
    {
        gpu::RecordingBackend::Clear(target, request);
        if (Drawing())
            Drawer()->Clear(Id(target), request);
    }
    void Draw(const gpu::DrawCall& call) override
    {
        gpu::RecordingBackend::Draw(call);
        if (!Drawing())
            return;
        Drawer()->Draw(WithIds(call, [this](uint32_t id) { return Id(id); }));
    }
    void Resolve(uint32_t surface, const gpu::Rect& area, uint32_t texture, uint32_t level,
                 int32_t x, int32_t y) override
    {
        gpu::RecordingBackend::Resolve(surface, area, texture, level, x, y);
        if (Drawing()) {
            Drawer()->Resolve(Id(surface), area, Id(texture), level, x, y);
            resolvedNow_.push_back(texture);
        }
    }

    void Present(uint32_t surface) override
    {
        const Clock::time_point reached = Clock::now();
        const double reachedCpu = ThreadCpuSeconds();
        gpu::RecordingBackend::Present(surface);
        if (Drawing()) {
            // Read before presenting, on the thread that drew: the picture the
            // frame drew and the layers' pictures.
            DrawnFrame drawn;
            if (auto found = surfaces.find(surface); found != surfaces.end())
                drawn.presented = {found->second.width, found->second.height,
                                   drawing_.readSurface(Id(surface))};
            for (uint32_t texture : resolvedNow_)
                if (auto found = textures.find(texture); found != textures.end())
                    drawn.resolved.push_back({found->second.width, found->second.height,
                                              drawing_.readTexture(Id(texture))});
            Drawer()->Present(Id(surface));
            std::lock_guard lock(mutex_);
            drawn_ = std::move(drawn);
        }
        resolvedNow_.clear();
        std::unique_lock lock(mutex_);
        frameSeconds_ = std::chrono::duration<double>(reached - resumed_).count();
        frameCpuSeconds_ = reachedCpu - resumedCpu_;
        if (presented_ == 0)
            firstPresent_ = reached;
        ++presented_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_ || granted_ >= presented_; });
        resumed_ = Clock::now();
        resumedCpu_ = ThreadCpuSeconds();
        drawNext_ = draw_; // the script's choice for the next frame
        if (drawing_.recordDrawnFramesOnly)
            SetRecording(drawNext_);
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
    // The game thread's processor time over the same stretch.
    double FrameCpuSeconds()
    {
        std::lock_guard lock(mutex_);
        return frameCpuSeconds_;
    }
    // Whether the drawing back end draws the frames after the held one.
    void SetDrawing(bool on)
    {
        std::lock_guard lock(mutex_);
        draw_ = on && Drawer() != nullptr;
    }
    // The last frame the drawing back end drew (read while the game is held).
    const DrawnFrame& LastDrawn() const { return drawn_; }

  private:
    gpu::Backend* Drawer() const { return drawing_.backend.get(); }
    // Only the game's thread reads this between two presents.
    bool Drawing() const { return drawNext_; }
    uint32_t Id(uint32_t recorded) const
    {
        auto found = ids_.find(recorded);
        return found == ids_.end() ? 0u : found->second;
    }
    template <class Make> uint32_t Made(uint32_t recorded, Make&& make)
    {
        if (Drawer() != nullptr && recorded != 0u)
            ids_[recorded] = make(*Drawer());
        return recorded;
    }
    void Unmade(uint32_t recorded, void (gpu::Backend::*destroy)(uint32_t))
    {
        if (Drawer() == nullptr)
            return;
        auto found = ids_.find(recorded);
        if (found == ids_.end())
            return;
        (Drawer()->*destroy)(found->second);
        ids_.erase(found);
    }

    DrawingBackend drawing_;
    std::unordered_map<uint32_t, uint32_t> ids_; // recorded id -> drawing back end's id
    bool draw_ = false;
    bool drawNext_ = false;
    std::vector<uint32_t> resolvedNow_; // textures the frame's resolves wrote
    DrawnFrame drawn_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t presented_ = 0;
    uint64_t granted_ = 0;
    bool released_ = false;
    bool ended_ = false;
    Clock::time_point resumed_ = Clock::now();
    Clock::time_point firstPresent_;
    double frameSeconds_ = 0;
    double resumedCpu_ = 0; // the game thread's processor time when it was let go
    double frameCpuSeconds_ = 0;
};

// The keys a keyboard holds for a frame's buttons, sticks and right trigger,
// one bit a key.
uint32_t KeysFor(const PadInput& input)
{
    const uint16_t buttons = input.buttons;
    const int16_t stickX = input.stickX;
    uint32_t keys = 0;
    uint16_t found = 0;
    for (const input::ButtonKey& b : input::kButtonKeys)
        if ((buttons & b.button) != 0 && (found & b.button) == 0) {
            keys |= 1u << uint32_t(b.key);
            found |= b.button;
        }
    if (stickX > 0)
        keys |= 1u << uint32_t(input::Key::D);
    if (stickX < 0)
        keys |= 1u << uint32_t(input::Key::A);
    if (input.rightTrigger > 0)
        keys |= 1u << uint32_t(input::Key::C);
    if (input.rightStickX > 0)
        keys |= 1u << uint32_t(input::Key::Right);
    if (input.rightStickX < 0)
        keys |= 1u << uint32_t(input::Key::Left);
    return keys;
}

class PlayApp : public launcher::VellApp {
  public:
    // The simulated controller first, then the keyboard, as the program adds
    // game controllers and the keyboard.
    PlayApp(ui::WindowedAppContext& context, input::SimulatedPad*& pad,
            input::KeyboardPad*& keyboard)
        : VellApp(context, "quorvandelle", g_PPCImageInfo, "")
    {
        graphics_system_ = std::make_unique<launcher::test::FakeGraphicsSystem>(journal);
        input_factory_ = [&pad, &keyboard](bool) {
            auto system = std::make_unique<input::InputSystem>();
            pad = static_cast<input::SimulatedPad*>(
                system->AddDriver(std::make_unique<input::SimulatedPad>()));
            keyboard = static_cast<input::KeyboardPad*>(
                system->AddDriver(std::make_unique<input::KeyboardPad>()));
            return system;
        };
    }
    launcher::test::Journal journal;
};

} // namespace

std::string Situation(PlaySession& play)
{
    std::string text = "after frame " + std::to_string(play.FrameCount());
    GuestBlock state = play.State();
    if (!state)
        return text + ", before the game's state exists";
    static const char* const kPhases[] = {"playing",          "the title menu",   "the game over",
                                          "the level select", "the start choice", "the pause",
                                          "the results",      "the interlude"};
    const int32_t mode = state[gs::GameMode];
    const int32_t phase = state[gs::GamePhase];
    if (mode != kModeInGame)
        text += ", game mode " + std::to_string(mode);
    else if (phase >= 0 && phase < int32_t(std::size(kPhases)))
        text += std::string(", in ") + kPhases[phase];
    else
        text += ", in phase " + std::to_string(phase);
    text += ", level " + std::to_string(int32_t(state[gs::LevelNumber])) + ", " +
            std::to_string(int32_t(state[gs::Lives])) + " lives, score " +
            std::to_string(int32_t(state[gs::Score])) + ", front end on ";
    const int32_t screen = Memory().read<int32_t>(FrontEnd_ScreenAddr());
    switch (screen) {
    case fe_state::kSplash:
        return text + "the splash";
    case fe_state::kTitle:
        return text + "the title screen";
    case fe_state::kMainMenu:
        return text + "the main menu";
    case fe_state::kPauseMenu:
        return text + "the pause menu";
    case fe_state::kResults:
        return text + "the results";
    default:
        return text + "screen " + std::to_string(screen);
    }
}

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
    std::function<void(PlaySession&)> watch;
    bool useKeyboard = false;
    input::KeyboardPad* keyboard = nullptr;
    uint32_t keysDown = 0; // the keys the keyboard holds, one bit a key

    // The keyboard holds these keys and no others.
    void HoldKeys(uint32_t keys)
    {
        for (uint32_t k = 0; k < uint32_t(input::Key::Count); ++k) {
            const uint32_t bit = 1u << k;
            if ((keys & bit) != 0 && (keysDown & bit) == 0)
                keyboard->KeyDown(input::Key(k));
            if ((keys & bit) == 0 && (keysDown & bit) != 0)
                keyboard->KeyUp(input::Key(k));
        }
        keysDown = keys;
    }

    // Lets the held frame go, holds the next one and records what it drew.
    bool NextFrame(const PadInput& input)
    {
        if (useKeyboard)
            HoldKeys(KeysFor(input));
        else
            pad->Set(0, input::GamepadState{.buttons = input.buttons,
                                            .rightTrigger = input.rightTrigger,
                                            .thumbLX = input.stickX,
                                            .thumbRX = input.rightStickX});
        held = input.buttons;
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
        record.cpuSeconds = backend->FrameCpuSeconds();
        if (GuestBlock state = session.State()) {
            record.gamePhase = state[gs::GamePhase];
            record.gameMode = state[gs::GameMode];
        }
        session.stepFrames_.push_back(record);
        session.allFrames_.push_back(record);
        if (watch)
            watch(session);
        return true;
    }

    // Runs one step; false when the title stopped presenting or the step's
    // condition never held.
    bool RunStep(const Step& step)
    {
        SCOPED_TRACE("checkpoint: " + step.checkpoint);
        session.stepFrames_.clear();
        // A press is an edge: buttons still held from the step before are let
        // go for one frame first.
        if (!step.hold && held != 0 && !NextFrame({})) {
            ADD_FAILURE() << "the title stopped presenting frames";
            return false;
        }
        if (!step.taps.empty() && !useKeyboard) {
            ADD_FAILURE() << "a tap needs the keyboard in slot 0 (ScriptRunner::UseKeyboard)";
            return true;
        }
        // Plugged in, pressed and let go while the game is held after a
        // present: before the next frame reads the pads.
        for (uint32_t slot : step.plugs)
            pad->Plug(slot);
        for (input::Key key : step.taps) {
            keyboard->KeyDown(key);
            keyboard->KeyUp(key);
        }
        bool reached = !step.until;
        for (int32_t f = 0; f < step.frames; ++f) {
            PadInput input{(step.hold || f == 0) ? step.buttons : uint16_t(0), step.stickX, 0,
                           step.rightStickX};
            if (step.player)
                input = step.player(session);
            if (!NextFrame(input)) {
                ADD_FAILURE() << "the title stopped presenting frames";
                return false;
            }
            if (step.until && step.until(session)) {
                reached = true;
                break;
            }
        }
        if (!reached) {
            // The steps after it would only fail for the same cause.
            ADD_FAILURE() << "\"" << step.checkpoint << "\" not reached within " << step.frames
                          << " frames; " << Situation(session)
                          << " (the script's later steps do not run)";
            return false;
        }
        if (step.check) {
            // A check that fails says where the play stood when it looked.
            SCOPED_TRACE("checked " + Situation(session));
            step.check(session);
        }
        return true;
    }

    void RunScript(const std::vector<Step>& script)
    {
        session.recorded_ = backend.get();
        session.runFrame_ = [this](uint16_t buttons, int16_t stickX) {
            return NextFrame({buttons, stickX});
        };
        session.draw_ = [this](bool on) { backend->SetDrawing(on); };
        session.record_ = [this](bool on) { backend->SetRetain(on); };
        session.drawn_ = &backend->LastDrawn();
        if (!backend->WaitForPresent(1)) {
            ADD_FAILURE() << "the title presented no frame";
        } else {
            for (const Step& step : script)
                if (!RunStep(step) || ::testing::Test::HasFatalFailure())
                    break;
        }
        // The quit phase, set while the game is held, ends the title.
        if (GuestBlock state = session.State())
            Game_SetPhase(state, PhaseQuit);
        backend->ReleaseAll();
    }
};

ScriptRunner::ScriptRunner(ui::SDLWindowedAppContext& context, const launcher::PathConfig& paths,
                           bool retainRecords)
    : impl_(new Impl{context,
                     paths,
                     std::make_shared<LockstepBackend>(retainRecords),
                     nullptr,
                     {},
                     0,
                     {},
                     false,
                     nullptr,
                     0})
{
}

ScriptRunner::ScriptRunner(ui::SDLWindowedAppContext& context, const launcher::PathConfig& paths,
                           DrawingBackend drawing)
    : impl_(new Impl{context,
                     paths,
                     std::make_shared<LockstepBackend>(drawing.retainRecords, std::move(drawing)),
                     nullptr,
                     {},
                     0,
                     {},
                     false,
                     nullptr,
                     0})
{
}

ScriptRunner::~ScriptRunner() = default;

void ScriptRunner::Run(const std::vector<Step>& script)
{
    gpu::InstallBackend(impl_->backend);
    {
        PlayApp app(impl_->context, impl_->pad, impl_->keyboard);
        ASSERT_TRUE(app.ConstructRuntime(impl_->paths));
        ASSERT_NE(impl_->pad, nullptr);
        if (!impl_->useKeyboard)
            impl_->pad->Plug(0);
        impl_->keysDown = 0;
        std::thread script_thread([&] { impl_->RunScript(script); });
        app.LaunchModule();
        EXPECT_EQ(impl_->context.RunMainMessageLoop(), 0);
        impl_->backend->End();
        script_thread.join();
        app.ShutdownApp();
    }
    gpu::InstallBackend(nullptr);
}

void ScriptRunner::EveryFrame(std::function<void(PlaySession&)> watch)
{
    impl_->watch = std::move(watch);
}

void ScriptRunner::UseKeyboard()
{
    impl_->useKeyboard = true;
}

std::chrono::steady_clock::time_point ScriptRunner::FirstPresent() const
{
    return impl_->backend->FirstPresent();
}

} // namespace vell::test
