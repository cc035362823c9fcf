// The application on a real window under a (virtual) display: the GL plugin,
// the overlays and their keys, fullscreen at run time, the input gate, and
// closing the window while the title runs. Key presses and window events are
// synthetic SDL events.
#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>

#include "game/core/image_layout.h"
#include "launcher/launcher_flags.h"
#include "launcher/vell_app.h"
#include "platform/online/online_store.h"
#include "platform/online/salvage.h"
#include "platform/sys/sys_requests.h"
#include "platform/sys/sys_ui.h"
#include "runtime/cvar/registry.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/gpu/backend.h"
#include "runtime/input/input_system.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/log/log_capture_sink.h"
#include "runtime/log/logging.h"
#include "runtime/ui/gl/gl_graphics_system.h"
#include "runtime/ui/message_box.h"
#include "runtime/ui/sdl_window.h"
#include "runtime/ui/sdl_windowed_app_context.h"
#include "tests/platform/online/filled_database.h"
#include "tests/support/ending_title.h"
#include "tests/support/game_fixture.h"
#include "tools/mkgamedata/write.h"

// Last: Xlib's macros (None, Success, Always ...) would change the names above.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vell::launcher::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// The application with its overlays and runtime in reach of the test.
class WindowApp : public VellApp {
  public:
    WindowApp(ui::WindowedAppContext& context, const PPCImageInfo& image_info = g_PPCImageInfo)
        : VellApp(context, "quorvandelle", image_info, "")
    {
    }

    ui::SDLWindow& sdl_window() const { return dynamic_cast<ui::SDLWindow&>(*window_); }
    ui::GLPresenter* gl_presenter() const
    {
        gpu::GraphicsSystem* graphics =
            runtime_ ? runtime_->graphics_system() : graphics_system_.get();
        auto* gl = dynamic_cast<ui::GLGraphicsSystem*>(graphics);
        return gl ? gl->gl_presenter() : nullptr;
    }
    void ConfigureStyle(ImGuiStyle&, ui::OverlayStyle& overlay_style) override
    {
        overlay_style.toast_seconds = toast_seconds;
    }

    float toast_seconds = 4.0f;
};

void Set(const char* name, const std::string& value)
{
    ASSERT_NE(cvar::SetFlag(name, value, cvar::FlagSource::CommandLine),
              cvar::SetResult::UnknownFlag)
        << name;
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        cvar::RegisterRuntimeFlags();
        cvar::RestoreDefaults();
        Set("gpu_plugin", "gl");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A folder of this build's own (beside the test program): the user data
        // folder is locked by the program that uses it, other checkouts on the
        // machine run these tests too, and a death test's second run of the
        // program must find the same folder.
        folder_ =
            fs::read_symlink("/proc/self/exe").parent_path() / "window_test_data" / info->name();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        Set("log_file", (folder_ / "run.log").string());
        context_ = std::make_unique<ui::SDLWindowedAppContext>();
        if (!context_->Initialize())
            GTEST_SKIP() << "no display (the gl tests run under xvfb-run)";
    }
    void TearDown() override
    {
        if (app_) {
            app_->ShutdownApp();
            app_.reset();
        }
        context_.reset();
        cvar::RestoreDefaults();
    }

    WindowApp& StartApp()
    {
        app_ = std::make_unique<WindowApp>(*context_);
        EXPECT_TRUE(app_->SetupPresentation());
        return *app_;
    }

    // The sample data, for the runtime.
    PathConfig SamplePaths()
    {
        PathConfig paths;
        paths.game_data_root = folder_ / "game";
        paths.user_data_root = folder_ / "user";
        paths.cache_root = folder_ / "cache";
        std::string error;
        EXPECT_TRUE(
            mkgamedata::WriteGameData(vell::test::SampleData(), paths.game_data_root, error))
            << error;
        return paths;
    }

    // For a death test that starts the program's way: the sample data as the
    // flags' roots, and a title whose start-up code is the map's function.
    PPCImageInfo DeathTestTitle(const GuestFunctionMapping* map)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const PathConfig paths = SamplePaths();
        Set("game_data_root", paths.game_data_root.string());
        Set("user_data_root", paths.user_data_root.string());
        PPCImageInfo image_info = g_PPCImageInfo;
        image_info.function_map = map;
        return image_info;
    }

    void Key(SDL_Keycode key, SDL_Scancode scancode, bool down = true)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(app_->sdl_window().native());
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = scancode;
        SDL_PushEvent(&event);
        context_->PumpOnce();
    }
    void Press(SDL_Keycode key, SDL_Scancode scancode)
    {
        Key(key, scancode, true);
        Key(key, scancode, false);
    }

    // Turns of the UI loop: the overlays build a frame and the window shows one.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            context_->PumpOnce();
            app_->sdl_window().Tick();
        }
    }
    // Turns of the UI loop until done() holds, for at most the bound: whether
    // it came to hold.
    template <class Done> bool FramesUntil(Done done, std::chrono::seconds bound = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Frames(1);
        }
        return true;
    }

    // The next frame the UI thread shows, read back; whether one was shown in time.
    bool AFrameIsShown(ui::FrameCapture& shown)
    {
        std::atomic<bool> done{false};
        app_->gl_presenter()->CaptureNextFrame([&](ui::FrameCapture f) {
            shown = std::move(f);
            done = true;
        });
        if (FramesUntil([&] { return done.load(); }))
            return true;
        app_->gl_presenter()->CaptureNextFrame({});
        return false;
    }

    fs::path folder_;
    std::unique_ptr<ui::SDLWindowedAppContext> context_;
    std::unique_ptr<WindowApp> app_;
};

TEST_F(WindowTest, TheWindowOpensWithItsTitleSizeAndContext)
{
    struct Case {
        std::string window_title;
        std::string build_stamp;
        std::string title_start;
    };
    const Case cases[] = {
        {"", "false", "quorvandelle"},
        {"Vector Storm", "false", "Vector Storm"},
        {"", "true", "quorvandelle [vellbind-"},
    };
    for (const Case& c : cases) {
        Set("window_title", c.window_title);
        Set("window_title_build_stamp", c.build_stamp);
        WindowApp& app = StartApp();
        SDL_Window* native = app.sdl_window().native();
        const std::string title = SDL_GetWindowTitle(native);
        EXPECT_TRUE(title.starts_with(c.title_start)) << title;
        EXPECT_EQ(title == c.title_start, c.build_stamp == "false") << title;
        int width = 0, height = 0;
        SDL_GetWindowSize(native, &width, &height);
        EXPECT_EQ(width, 1280);
        EXPECT_EQ(height, 720);
        EXPECT_EQ(app.window()->mode(), ui::Window::kModeWindowed);
        ASSERT_NE(app.gl_presenter(), nullptr);
        EXPECT_TRUE(app.gl_presenter()->has_context());
        app.ShutdownApp();
        app_.reset();
    }
}

TEST_F(WindowTest, OverlayKeysToggleTheirDialogs)
{
    struct Case {
        bool show_debug_overlay;
        std::vector<std::pair<SDL_Keycode, SDL_Scancode>> keys;
        bool debug, console, settings;
    };
    const Case cases[] = {
        {false, {}, false, false, false},
        {true, {}, true, false, false},
        {true, {{SDLK_F3, SDL_SCANCODE_F3}}, false, false, false},
        {false, {{SDLK_F3, SDL_SCANCODE_F3}}, true, false, false},
        {false, {{SDLK_F4, SDL_SCANCODE_F4}}, false, false, true},
        {false, {{SDLK_F4, SDL_SCANCODE_F4}, {SDLK_F4, SDL_SCANCODE_F4}}, false, false, false},
        {false, {{SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE}}, false, true, false},
        {false, {{SDLK_F5, SDL_SCANCODE_F5}}, false, false, false},
    };
    for (const Case& c : cases) {
        Set("show_debug_overlay", c.show_debug_overlay ? "true" : "false");
        WindowApp& app = StartApp();
        ASSERT_NE(app.imgui_drawer(), nullptr);
        for (const auto& [key, scancode] : c.keys) {
            Press(key, scancode);
            Frames(1); // a dialog made by a key draws in the next frame
        }
        EXPECT_EQ(app.debug_overlay() != nullptr, c.debug) << c.keys.size();
        EXPECT_EQ(app.console() != nullptr, c.console);
        EXPECT_EQ(app.settings() != nullptr, c.settings);
        app.ShutdownApp();
        app_.reset();
    }
}

TEST_F(WindowTest, WithoutAGpuPluginTheWindowOpensWithoutOverlays)
{
    Set("gpu_plugin", "");
    Set("show_debug_overlay", "true");
    WindowApp& app = StartApp();
    EXPECT_NE(app.window(), nullptr);
    EXPECT_EQ(app.imgui_drawer(), nullptr);
    EXPECT_EQ(app.debug_overlay(), nullptr);
    Press(SDLK_F3, SDL_SCANCODE_F3);
    EXPECT_EQ(app.debug_overlay(), nullptr) << "no bindings either";
}

TEST_F(WindowTest, FullscreenFollowsTheFlagAtRunTime)
{
    Set("fullscreen", "true");
    WindowApp& app = StartApp();
    EXPECT_TRUE(app.window()->IsFullscreen()) << "fullscreen from the start";

    struct Case {
        std::string value;
        bool fullscreen;
    };
    const Case cases[] = {
        {"no", false},   {"yes", true}, {"Yes", false}, {"true", true},
        {"TRUE", false}, {"1", true},   {"on", false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(cvar::SetFlag("fullscreen", c.value, cvar::FlagSource::Runtime),
                  cvar::SetResult::Applied);
        context_->PumpOnce();
        EXPECT_EQ(app.window()->IsFullscreen(), c.fullscreen) << c.value;
    }
}

// Waits, for at most the bound, until done() holds: whether it came to hold.
template <class Done> bool WaitUntil(Done done, std::chrono::seconds bound = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Whether any pixel of the rectangle is lit, and how many are.
size_t LitPixels(const ui::FrameCapture& frame, int x0, int y0, int x1, int y1)
{
    size_t lit = 0;
    for (int y = y0; y < y1 && y < frame.height; ++y)
        for (int x = x0; x < x1 && x < frame.width; ++x) {
            const uint8_t* p = &frame.rgba[(size_t(y) * frame.width + x) * 4];
            if (p[0] > 96 || p[1] > 96 || p[2] > 96)
                ++lit;
        }
    return lit;
}

void WritePpm(const fs::path& path, const ui::FrameCapture& frame)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
    for (size_t i = 0; i < frame.rgba.size(); i += 4)
        out.write(reinterpret_cast<const char*>(&frame.rgba[i]), 3);
}

TEST_F(WindowTest, TheDebugOverlayIsDrawnOnTheWindow)
{
    for (const bool overlay : {true, false}) {
        Set("show_debug_overlay", overlay ? "true" : "false");
        WindowApp& app = StartApp();
        ASSERT_NE(app.gl_presenter(), nullptr);
        Frames(3); // the renderer starts, then frames carry the overlay
        ui::FrameCapture frame;
        auto capture = [&] {
            app.gl_presenter()->CaptureNextFrame([&](ui::FrameCapture f) { frame = std::move(f); });
            Frames(1);
        };
        capture();
        if (overlay) // a slow frame may come before the overlay's first
            FramesUntil([&] {
                capture();
                return LitPixels(frame, 0, 650, 260, 720) > 50;
            });
        ASSERT_EQ(frame.width, 1280);
        ASSERT_EQ(frame.height, 720);
        // The overlay's panel sits in the bottom-left corner; the rest is
        // clear, the top of the picture above all, where the game's score
        // (six digits reach to some 170 pixels from the left), multiplier
        // and lives stand.
        EXPECT_EQ(LitPixels(frame, 0, 650, 260, 720) > 50, overlay);
        EXPECT_EQ(LitPixels(frame, 0, 0, 1280, 600), 0u);
        EXPECT_EQ(LitPixels(frame, 300, 0, 1280, 720), 0u);
        if (overlay) {
            WritePpm(folder_.parent_path() / "debug_overlay.ppm", frame);
            RecordProperty("screenshot", (folder_.parent_path() / "debug_overlay.ppm").string());
        }
        app.ShutdownApp();
        app_.reset();
    }
}

TEST_F(WindowTest, ADeviceThreadPresentsWithTheOverlaysAndHandsTheContextBack)
{
    Set("show_debug_overlay", "true");
    WindowApp& app = StartApp();
    ui::GLPresenter* presenter = app.gl_presenter();
    ASSERT_NE(presenter, nullptr);
    Frames(3);
    std::atomic<int> step{0};
    ui::FrameCapture frame;
    std::thread device([&] {
        // What a graphics device does each frame on the game's thread.
        EXPECT_TRUE(presenter->MakeCurrent());
        int width = 0, height = 0;
        presenter->DrawableSize(width, height);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        presenter->CaptureNextFrame([&](ui::FrameCapture f) { frame = std::move(f); });
        presenter->DrawOverlay();
        presenter->SwapBuffers();
        step = 1;
        WaitUntil([&] { return step == 2; });
    });
    ASSERT_TRUE(WaitUntil([&] { return step == 1; })) << "the device's thread presented";
    EXPECT_FALSE(presenter->RunWithContext([] {})) << "the device's thread holds the context";
    Frames(1); // the UI thread does not paint meanwhile
    step = 2;
    device.join();
    EXPECT_GT(LitPixels(frame, 0, 650, 260, 720), 50u) << "the overlay is drawn over its frame";
    EXPECT_TRUE(presenter->RunWithContext([] {})) << "the ended thread gave the context back";
}

// The UI thread builds the overlays (the debug overlay reads the presenter's
// frame statistics while it does) while another thread presents frames with
// the overlays drawn over them: toggling every overlay many times must neither
// stall nor lose a frame.
TEST_F(WindowTest, OverlaysToggleWhileAnotherThreadPresents)
{
    WindowApp& app = StartApp();
    ui::GLPresenter* presenter = app.gl_presenter();
    ASSERT_NE(presenter, nullptr);
    Frames(3);
    std::atomic<bool> stop{false};
    std::atomic<int> presented{0};
    std::thread device([&] {
        ASSERT_TRUE(presenter->MakeCurrent());
        while (!stop) {
            int width = 0, height = 0;
            presenter->DrawableSize(width, height);
            glViewport(0, 0, width, height);
            glClear(GL_COLOR_BUFFER_BIT);
            presenter->DrawOverlay();
            presenter->SwapBuffers();
            ++presented;
        }
    });
    const std::pair<SDL_Keycode, SDL_Scancode> keys[] = {
        {SDLK_F3, SDL_SCANCODE_F3},
        {SDLK_F4, SDL_SCANCODE_F4},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE},
        {SDLK_F7, SDL_SCANCODE_F7},
    };
    constexpr int kToggles = 200;
    for (int i = 0; i < kToggles; ++i) {
        const auto& [key, scancode] = keys[i % 4 == 3 ? 0 : (i / 4) % 4];
        Press(key, scancode);
        Frames(1);
        // Each turn waits for a frame of the other thread, so the two overlap.
        const int seen = presented;
        if (!WaitUntil([&] { return presented != seen; }))
            break;
    }
    stop = true;
    device.join();
    EXPECT_GE(presented.load(), kToggles);
    EXPECT_GT(presenter->frame_stats().frames_per_second, 0.0);
}

// The lines logged since the sink was added, one text a line.
std::string LoggedText(const LogCaptureSink& sink)
{
    std::string text;
    for (const LogCaptureSink::Line& line : sink.Lines())
        text += "[" + line.category + "] " + line.text + "\n";
    return text;
}

TEST_F(WindowTest, AnOverLongWindowTitleIsCutWithAWarning)
{
    auto log = std::make_shared<LogCaptureSink>();
    AddSink(log);
    // Past what one X request carries: shown whole, the display refuses it.
    Set("window_title", "Vector Storm " + std::string(20 << 20, 'x'));
    WindowApp& app = StartApp();
    const std::string title = SDL_GetWindowTitle(app.sdl_window().native());
    EXPECT_EQ(title.size(), kLongestWindowTitle);
    EXPECT_TRUE(title.starts_with("Vector Storm xxx")) << title.substr(0, 40);
    EXPECT_THAT(LoggedText(*log),
                HasSubstr("[core] window_title of 20971533 bytes is cut to 4096 bytes"));
    ui::FrameCapture frame;
    EXPECT_TRUE(AFrameIsShown(frame));
    EXPECT_EQ(frame.width, 1280);
}

// Requests the display refuses that are no loss of the window or the display:
// each is logged for what it is (the error, the request, the resource), and
// the game goes on showing frames.
TEST_F(WindowTest, ARequestTheDisplayRefusesIsLoggedAndTheGameGoesOn)
{
    auto log = std::make_shared<LogCaptureSink>();
    AddSink(log);
    WindowApp& app = StartApp();
    SDL_Window* native = app.sdl_window().native();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(native, &info));
    if (info.subsystem != SDL_SYSWM_X11)
        GTEST_SKIP() << "not on an X display";
    Display* display = info.info.x11.display;
    const Window window = info.info.x11.window;
    Frames(3);
    struct Case {
        const char* what;
        std::function<void()> request;
        std::string logged;
    };
    const Case cases[] = {
        {"a title longer than a request can be",
         [&] { SDL_SetWindowTitle(native, std::string(20 << 20, 'x').c_str()); },
         "(BadLength (poly request too large or internal Xlib length error), "
         "X_ChangeProperty, request 18.0); the game goes on without it."},
        {"a property of an atom there is none of",
         [&] {
             Atom type = 0;
             int format = 0;
             unsigned long count = 0, left = 0;
             unsigned char* data = nullptr;
             XGetWindowProperty(display, window, 0x7FFFFF, 0, 1, False, AnyPropertyType, &type,
                                &format, &count, &left, &data);
             if (data)
                 XFree(data);
         },
         "(BadAtom (invalid Atom parameter), X_GetProperty, request 20.0, atom 0x7fffff)"},
        {"a property of the window in a format there is none of",
         [&] {
             const unsigned char text[] = "x";
             XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 7, PropModeReplace, text, 1);
         },
         "(BadValue (integer parameter out of range for operation), X_ChangeProperty, request "
         "18.0, value 0x7)"},
        {"a window of another client that has gone", [&] { XMapWindow(display, 0x3FFFFF); },
         "(BadWindow (invalid Window parameter), X_MapWindow, request 8.0, resource 0x3fffff)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.request();
        XSync(display, False);
        EXPECT_THAT(LoggedText(*log),
                    HasSubstr("[ui] The display refused a request of this program " + c.logged));
        ui::FrameCapture frame;
        EXPECT_TRUE(AFrameIsShown(frame));
        EXPECT_EQ(frame.width, 1280);
    }
}

// An overlay whose drawing fails once, by an exception.
class FailingLayer : public ui::OverlayLayer {
  public:
    void BuildFrame() override {}
    void RenderFrame(int, int) override
    {
        if (!failed_.exchange(true))
            throw std::runtime_error("the layer cannot draw");
    }

  private:
    std::atomic<bool> failed_{false};
};

// An exception that leaves the showing of a frame leaves nothing held: the
// next frame is shown, and a device's thread takes the context and presents.
TEST_F(WindowTest, AFrameWhoseShowingThrowsIsFollowedByTheNext)
{
    WindowApp& app = StartApp();
    ui::GLPresenter* presenter = app.gl_presenter();
    ASSERT_NE(presenter, nullptr);
    Frames(3);
    FailingLayer layer;
    presenter->AddOverlay(&layer);
    EXPECT_THROW(presenter->TickFromUIThread(), std::runtime_error);
    ui::FrameCapture frame;
    ASSERT_TRUE(AFrameIsShown(frame)) << "the frame that threw is still being shown";
    EXPECT_EQ(frame.width, 1280);
    presenter->RemoveOverlay(&layer);

    bool presented = false;
    std::thread device([&] {
        presented = presenter->MakeCurrent();
        if (presented)
            presenter->SwapBuffers();
    });
    device.join();
    EXPECT_TRUE(presented) << "the context is still current on the thread that threw";
}

// Counts the focus losses of one window: the keyboard releases every held key
// when the window loses the focus, which another test's window on the same
// display may take at any time.
struct FocusLosses {
    explicit FocusLosses(SDL_Window* window) : id(SDL_GetWindowID(window))
    {
        SDL_AddEventWatch(&Watch, this);
    }
    ~FocusLosses() { SDL_DelEventWatch(&Watch, this); }
    FocusLosses(const FocusLosses&) = delete;
    FocusLosses& operator=(const FocusLosses&) = delete;

    static int Watch(void* self, SDL_Event* event)
    {
        auto* losses = static_cast<FocusLosses*>(self);
        if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_LOST &&
            event->window.windowID == losses->id)
            ++losses->count;
        return 1;
    }

    uint32_t id;
    std::atomic<int> count{0};
};

TEST_F(WindowTest, GameKeyboardInputStopsWhileADialogHasTheKeyboard)
{
    WindowApp& app = StartApp();
    ASSERT_TRUE(app.ConstructRuntime(SamplePaths()));
    input::InputSystem* input = app.runtime()->input_system();
    ASSERT_NE(input, nullptr);
    // ImGui's keyboard navigation: a dialog that has the focus has the keyboard.
    app.imgui_drawer()->GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    auto dialog_has_keyboard = [&] { return app.imgui_drawer()->WantsKeyboard(); };
    Frames(2);
    auto stick_up = [&] {
        input::InputState state;
        EXPECT_TRUE(input->GetState(0, state)) << "the keyboard is controller 0";
        return state.gamepad.thumbLY == 32767;
    };

    // What the game sees of a held W: with no dialog, with the console opened
    // but not yet drawn, with the focused console, and once the console closed.
    struct Seen {
        bool no_dialog, console_not_drawn, console_wants_keyboard, console_focused, after_close,
            console_closed;
    };
    FocusLosses losses(app_->sdl_window().native());
    auto attempt = [&] {
        Seen seen{};
        // A console closed in an attempt before keeps the keyboard until a
        // frame without it has been drawn.
        FramesUntil([&] { return !dialog_has_keyboard(); });
        Key(SDLK_w, SDL_SCANCODE_W);
        seen.no_dialog = stick_up();
        Press(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE);
        if (app.console() == nullptr)
            return seen;
        seen.console_not_drawn = stick_up();
        seen.console_wants_keyboard = FramesUntil(dialog_has_keyboard);
        seen.console_focused = stick_up();
        Press(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE);
        seen.console_closed = app.console() == nullptr;
        seen.after_close = stick_up();
        Key(SDLK_w, SDL_SCANCODE_W, false);
        Frames(1);
        return seen;
    };
    // An attempt during which the window lost the focus released the key for a
    // reason of its own: it is made again.
    Seen seen{};
    for (int tries = 0; tries < 5; ++tries) {
        const int before = losses.count.load();
        seen = attempt();
        if (losses.count.load() == before)
            break;
    }
    EXPECT_TRUE(seen.no_dialog) << "no dialog open";
    EXPECT_TRUE(seen.console_not_drawn) << "the console has not drawn yet, so it has no keyboard";
    EXPECT_TRUE(seen.console_wants_keyboard);
    EXPECT_FALSE(seen.console_focused) << "the focused console has the keyboard";
    EXPECT_TRUE(seen.console_closed) << "the binding still closes it";
    EXPECT_TRUE(seen.after_close) << "the key is still held";
}

TEST_F(WindowTest, AnUnlockedAwardIsShownForAWhile)
{
    app_ = std::make_unique<WindowApp>(*context_, vell::test::EndingTitleInfo());
    // Long enough that a frame of a slow (sanitizer) build still sees it.
    app_->toast_seconds = 1.5f;
    ASSERT_TRUE(app_->SetupPresentation());
    WindowApp& app = *app_;
    ASSERT_TRUE(app.ConstructRuntime(SamplePaths()));
    kernel::AchievementManager* achievements = app.achievement_manager();
    achievements->SetProfile(0, "Player 1", {{1, "Sharpshooter", "Hit it all", 25, false, 0}});
    app.LaunchModule();
    Frames(3); // the launch makes the toast; the title ends at once
    auto toast_lit = [&] {
        ui::FrameCapture frame;
        app.gl_presenter()->CaptureNextFrame([&](ui::FrameCapture f) { frame = std::move(f); });
        Frames(1);
        return LitPixels(frame, 440, 0, 840, 120);
    };
    EXPECT_TRUE(fs::is_directory(folder_ / "cache" / "shaders" / "51560801"))
        << "the title's shader storage";
    EXPECT_EQ(toast_lit(), 0u) << "nothing before an award";
    const auto unlocked = std::chrono::steady_clock::now();
    EXPECT_TRUE(achievements->Unlock(1, 0));
    Frames(1);
    EXPECT_GT(toast_lit(), 50u) << "the toast at the top of the screen";
    // Its time runs on the clock: a frame a tenth of a second until it goes
    // (a captured frame is slow in a sanitizer build).
    const auto deadline = unlocked + 10s;
    size_t lit = 1;
    while (lit != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        lit = toast_lit();
    }
    EXPECT_EQ(lit, 0u) << "gone after its time";
    EXPECT_GE(std::chrono::steady_clock::now() - unlocked, 1500ms) << "shown for its time";
}

// A start on saves with a damaged page: while what still reads of them is
// kept (which takes seconds on a large file), the window says so at its
// foot, and the line goes once the saves are open.
TEST_F(WindowTest, WhileDamagedSavesAreReadTheWindowSaysSo)
{
    const PathConfig paths = SamplePaths();
    fs::create_directories(paths.user_data_root);
    const fs::path database = paths.user_data_root / "online.db";
    {
        auto store = online::OnlineStore::Open(database);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->writeBoards({{1, 0x1234, "Ada", 900, 4}}));
    }
    ASSERT_TRUE(online::CheckpointDatabase(database));
    vell::test::DamageRootOf(database, "board_rows");
    // The reading waits here until the test has seen the line.
    std::atomic<bool> reading{false}, seen{false};
    online::SetSalvageReadHookForTests([&](online::SalvagedRows&) {
        reading = true;
        WaitUntil([&] { return seen.load(); });
    });
    // The notice that follows is not shown here: its text goes to the log.
    SetMessageBoxThreadHook([] { return false; });
    struct Unhook {
        ~Unhook()
        {
            online::SetSalvageReadHookForTests({});
            SetMessageBoxThreadHook({});
        }
    } unhook;

    app_ = std::make_unique<WindowApp>(*context_, vell::test::EndingTitleInfo());
    ASSERT_TRUE(app_->SetupPresentation());
    WindowApp& app = *app_;
    ASSERT_TRUE(app.ConstructRuntime(paths));
    auto status_lit = [&] {
        ui::FrameCapture frame;
        EXPECT_TRUE(AFrameIsShown(frame));
        return LitPixels(frame, 340, 600, 940, 720);
    };
    EXPECT_EQ(status_lit(), 0u) << "no line before the start";
    app.LaunchModule();
    EXPECT_TRUE(FramesUntil([&] { return reading.load() && status_lit() > 50; }))
        << "the status line while the damaged saves are read";
    seen = true;
    EXPECT_TRUE(FramesUntil([&] { return status_lit() == 0; })) << "the line goes afterwards";
    EXPECT_TRUE(fs::exists(database)) << "a new file holds what was read";
}

TEST_F(WindowTest, TheSystemDialogsShowOverTheGameUntilTheyAreClosed)
{
    WindowApp& app = StartApp();
    ASSERT_NE(kernel::CurrentSystemDialogHost(), nullptr) << "the overlay shows them";
    auto centre_lit = [&] {
        ui::FrameCapture frame;
        app.gl_presenter()->CaptureNextFrame([&](ui::FrameCapture f) { frame = std::move(f); });
        Frames(1);
        return LitPixels(frame, 440, 200, 840, 520);
    };
    Frames(3);
    EXPECT_EQ(centre_lit(), 0u);
    ASSERT_EQ(Sys_ShowSigninUI(1, 0), 0u);
    EXPECT_TRUE(FramesUntil([&] { return centre_lit() > 50; }))
        << "the sign-in dialog in the middle of the screen";
    ASSERT_TRUE(sys::OpenSystemDialog());
    // The overlay goes with the application: the dialog is answered as closed,
    // and the next service step closes it for the system too.
    app.ShutdownApp();
    app_.reset();
    EXPECT_EQ(kernel::CurrentSystemDialogHost(), nullptr);
    sys::StepRequests();
    EXPECT_FALSE(sys::OpenSystemDialog());
}

// A quick tap (the key down and up again before the next frame, as a
// program that types for the player sends it) answers a system dialog as a
// longer press does: Escape closes it; Up moves the mark from the first
// choice round to the close button, and Return then answers it.
TEST_F(WindowTest, KeysTappedBetweenTwoFramesAnswerTheSystemDialog)
{
    WindowApp& app = StartApp();
    auto centre_lit = [&] {
        ui::FrameCapture frame;
        app.gl_presenter()->CaptureNextFrame([&](ui::FrameCapture f) { frame = std::move(f); });
        Frames(1);
        return LitPixels(frame, 440, 200, 840, 520);
    };
    // Both events in SDL's queue before the UI loop pumps it once.
    auto tap = [&](SDL_Keycode key, SDL_Scancode scancode) {
        for (bool down : {true, false}) {
            SDL_Event event{};
            event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.windowID = SDL_GetWindowID(app.sdl_window().native());
            event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = key;
            event.key.keysym.scancode = scancode;
            SDL_PushEvent(&event);
        }
    };
    auto closed = [&] {
        sys::StepRequests();
        return !sys::OpenSystemDialog();
    };
    const std::vector<std::vector<std::pair<SDL_Keycode, SDL_Scancode>>> cases = {
        {{SDLK_ESCAPE, SDL_SCANCODE_ESCAPE}},
        {{SDLK_UP, SDL_SCANCODE_UP}, {SDLK_RETURN, SDL_SCANCODE_RETURN}},
    };
    Frames(3);
    for (const auto& keys : cases) {
        const char* last = SDL_GetKeyName(keys.back().first);
        ASSERT_EQ(Sys_ShowSigninUI(1, 0), 0u) << last;
        ASSERT_TRUE(FramesUntil([&] { return centre_lit() > 50; })) << "shown for " << last;
        for (const auto& [key, scancode] : keys) {
            ASSERT_FALSE(closed()) << SDL_GetKeyName(key) << " before its turn";
            tap(key, scancode);
            Frames(1);
        }
        // A bound for a loaded machine under the thread sanitizer; it ends as
        // soon as the dialog is answered.
        EXPECT_TRUE(FramesUntil(closed, 10s)) << "answered by " << last;
    }
}

// The title's main thread of the next test: a title that runs on for a while
// after it is told to terminate, as one holding on to its work would. Closing
// the window must not wait for it: a process that did would log the title's
// end ("Execution complete") ten seconds later. A title that ended at once
// would race the hard exit, which takes a while under the thread sanitizer.
std::atomic<bool> g_title_running{false};
void RunOnAfterTermination(GuestContext& ctx, uint8_t*)
{
    g_title_running.store(true);
    while (!kernel::CurrentKernelState()->title_terminating())
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(10s);
    ctx.r[3] = 0;
}
const GuestFunctionMapping kRunningTitleMap[] = {
    {img::guest_fn::kStartup, &RunOnAfterTermination},
    {0, nullptr},
};

TEST_F(WindowTest, ClosingTheWindowWhileTheTitleRunsEndsTheProcessAtOnce)
{
    const PPCImageInfo image_info = DeathTestTitle(kRunningTitleMap);
    Set("gpu_plugin", "");
    EXPECT_EXIT(
        {
            app_ = std::make_unique<WindowApp>(*context_, image_info);
            if (!app_->InitializeApp())
                std::exit(3);
            context_->PumpOnce(); // the launch
            while (!g_title_running.load())
                std::this_thread::sleep_for(1ms);
            SDL_Event event{};
            event.type = SDL_WINDOWEVENT;
            event.window.event = SDL_WINDOWEVENT_CLOSE;
            event.window.windowID = SDL_GetWindowID(app_->sdl_window().native());
            SDL_PushEvent(&event);
            context_->PumpOnce();
            std::exit(4); // not reached: closing ends the process
        },
        ::testing::ExitedWithCode(0),
        AllOf(HasSubstr("Window closing, shutting down..."),
              HasSubstr("Title terminated; hard-exiting process."),
              Not(HasSubstr("Execution complete"))));
    std::ifstream in(folder_ / "run.log");
    const std::string log(std::istreambuf_iterator<char>(in), {});
    EXPECT_THAT(log, HasSubstr("[core] [info] Window closing, shutting down..."))
        << "the log was flushed before the process ended";
    EXPECT_THAT(log, HasSubstr("[core] [info] Title terminated; hard-exiting process."));
}

// The title's main thread of the next test: it draws as a game does, on a
// device of the installed back end, and ends (as a game quitting to the
// system) with its last frame still to be shown by the drawing thread.
constexpr int kFrames = 8;
void DrawAndQuit(GuestContext& ctx, uint8_t*)
{
    std::shared_ptr<gpu::Backend> backend = gpu::InstalledBackend();
    ctx.r[3] = 1;
    if (!backend || !backend->Attach())
        return;
    const uint32_t surface = backend->CreateSurface(1280, 720);
    for (int i = 0; i < kFrames; ++i) {
        gpu::ClearRequest clear;
        clear.colour = true;
        clear.argb = 0xFF000000u | uint32_t(i * 8);
        backend->Clear(surface, clear);
        backend->Present(surface);
    }
    ctx.r[3] = 0;
}
const GuestFunctionMapping kDrawAndQuitMap[] = {
    {img::guest_fn::kStartup, &DrawAndQuit},
    {0, nullptr},
};

// A title that ends by itself (a quit from its menu) while the drawing thread
// still presents its frames: the program ends with exit code 0, without an X
// error for a frame presented into a window that has gone.
TEST_F(WindowTest, ATitleThatQuitsWhileItsFramesAreDrawnEndsTheProgramWithZero)
{
    const PPCImageInfo image_info = DeathTestTitle(kDrawAndQuitMap);
    EXPECT_EXIT(
        {
            app_ = std::make_unique<WindowApp>(*context_, image_info);
            if (!app_->InitializeApp())
                std::exit(3);
            context_->RunMainMessageLoop(); // until the title's end quits it
            app_->ShutdownApp();
            app_.reset();
            context_.reset();
            std::exit(app_ ? 4 : 0);
        },
        ::testing::ExitedWithCode(0), HasSubstr("Execution complete"));
}

} // namespace
} // namespace vell::launcher::test
