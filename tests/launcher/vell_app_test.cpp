/*
 * Drives the launcher's application object against a fake context and fake window, with no real
 * display, and checks which calls it makes and in what order. The test applications write into one
 * journal owned by the fixture, so entries from the hooks, the runtime and the destructors line up
 * in a single sequence that ElementsAre compares exactly. Because the journal outlives each
 * application, tests clear it after set-up, or after a shutdown, to look at one phase alone. Key
 * bindings live outside the application, so tests that add their own have to remove those that
 * shutdown leaves.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "runtime/log/logging.h"
#include "runtime/ui/key_binds.h"
#include "test_app.h"

namespace vell::launcher::test {
namespace {

using ::testing::ElementsAre;

// Records what the window events reach.
class HookApp : public TestApp {
  public:
    using TestApp::TestApp;
    void OnPixelSizeChanged(uint32_t width, uint32_t height, ui::UIEvent&) override
    {
        journal_.push_back("pixels " + std::to_string(width) + "x" + std::to_string(height));
    }
    void OnScaledSizeChanged(uint32_t width, uint32_t height) override
    {
        journal_.push_back("scaled " + std::to_string(width) + "x" + std::to_string(height));
    }
    // Kept as a number instead of a journal line, so the test can compare it with floating-point
    // tolerance.
    void OnScaleChanged(float ratio) override { scale = ratio; }
    bool HandleWindowEventA(ui::UIEvent&) override
    {
        journal_.push_back("event A");
        return answer_a;
    }
    void OnWindowStateChanged(bool on) override
    {
        journal_.push_back(on ? "state on" : "state off");
    }
    void HandleWindowEventB(ui::UIEvent&) override { journal_.push_back("event B"); }
    void HandleWindowEventC(ui::UIEvent&) override { journal_.push_back("event C"); }

    // No expected ratio is negative, so a hook that was never called fails the comparison.
    float scale = -1;
    bool answer_a = false;
};

class VellAppTest : public ::testing::Test {
  protected:
    // Declared before context_, which is built from it: members are initialised in this order and
    // destroyed in reverse.
    Journal journal_;
    FakeContext context_{journal_};
};

TEST_F(VellAppTest, ResizeReportsPixelsAndScaledSize)
{
    struct Case {
        uint32_t mode, width, height, base_dpi, dpi;
        std::string pixels, scaled;
    };
    // The scaled size is pixels * base_dpi / dpi, with fractions rounded up: 101 * 96 / 192 = 50.5
    // gives 51, and 640 * 192 / 96 gives 1280. In the 70000 row the product is 4,900,000,000,
    // which no longer fits in 32 bits, so the calculation needs a wider type. Modes 1 to 4 report
    // the window's size, while 0 and 5 report zero.
    const Case cases[] = {
        {1, 1280, 720, 96, 96, "pixels 1280x720", "scaled 1280x720"},
        {1, 1280, 720, 96, 144, "pixels 1280x720", "scaled 854x480"}, // 853.3 rounds up
        {4, 101, 99, 96, 192, "pixels 101x99", "scaled 51x50"},
        {2, 1280, 720, 96, 0, "pixels 1280x720", "scaled 1280x720"}, // dpi falls back to base
        {3, 640, 360, 192, 96, "pixels 640x360", "scaled 1280x720"},
        {0, 1280, 720, 96, 96, "pixels 0x0", "scaled 0x0"}, // no drawable surface
        {5, 1280, 720, 96, 96, "pixels 0x0", "scaled 0x0"},
        {1, 1280, 720, 0, 0, "pixels 1280x720", "scaled 1280x720"}, // no scale: 1:1
        {1, 70000, 70000, 70000, 70000, "pixels 70000x70000", "scaled 70000x70000"},
    };
    for (const Case& c : cases) {
        HookApp app(context_, journal_);
        FakeWindow& window = app.InstallWindow();
        window.mode_ = c.mode;
        window.width_ = c.width;
        window.height_ = c.height;
        window.base_dpi_ = c.base_dpi;
        window.dpi_ = c.dpi;
        // Drops what installing the window may have logged and the deletion entries of the
        // previous row's application, which was destroyed at the end of its turn.
        journal_.clear();
        ui::UIEvent event{&window};
        app.OnWindowResized(event);
        EXPECT_THAT(journal_, ElementsAre(c.pixels, c.scaled))
            << "mode " << c.mode << " dpi " << c.base_dpi << "/" << c.dpi;
    }
}

TEST_F(VellAppTest, ScaleEventReportsTheDpiRatio)
{
    struct Case {
        uint32_t base_dpi, dpi;
        float ratio;
    };
    // The ratio is dpi / base_dpi, the inverse of the factor applied to sizes: 144 / 96 = 1.5 and
    // 96 / 120 = 0.8. A dpi of 0 counts as the base, and with both 0 the ratio is 1.
    const Case cases[] = {
        {96, 96, 1.0f}, {96, 144, 1.5f}, {96, 0, 1.0f}, {120, 96, 0.8f}, {0, 0, 1.0f}};
    for (const Case& c : cases) {
        HookApp app(context_, journal_);
        FakeWindow& window = app.InstallWindow();
        window.base_dpi_ = c.base_dpi;
        window.dpi_ = c.dpi;
        ui::UIEvent event{&window};
        app.OnWindowScaleEvent(event);
        EXPECT_FLOAT_EQ(app.scale, c.ratio) << c.base_dpi << "/" << c.dpi;
    }
}

TEST_F(VellAppTest, WindowEventsReachTheirHooks)
{
    HookApp app(context_, journal_);
    ui::UIEvent event;
    ui::WindowListener& listener = app;
    app.answer_a = false;
    // The hook's answer is passed back to the window unchanged, so both values are tried.
    EXPECT_FALSE(listener.OnWindowEventA(event));
    app.answer_a = true;
    EXPECT_TRUE(listener.OnWindowEventA(event));
    // On and off arrive as two events but end in the same hook, told apart by its bool.
    listener.OnWindowStateOn(event);
    listener.OnWindowStateOff(event);
    listener.OnWindowEventB(event);
    listener.OnWindowEventC(event);
    EXPECT_THAT(journal_,
                ElementsAre("event A", "event A", "state on", "state off", "event B", "event C"));

    TestApp plain(context_, journal_);
    EXPECT_TRUE(static_cast<ui::WindowListener&>(plain).OnWindowEventA(event))
        << "unhandled, the event is accepted";
}

TEST_F(VellAppTest, KeyEventsRunKeyBindings)
{
    TestApp app(context_, journal_);
    int presses = 0;
    ui::RegisterBind("bind_test", "F9", "Test binding", [&] { ++presses; });
    ui::KeyEvent f9;
    f9.key = "F9";
    ui::KeyEvent f10;
    f10.key = "F10";
    static_cast<ui::WindowInputListener&>(app).HandleKeyEvent(f9);
    static_cast<ui::WindowInputListener&>(app).HandleKeyEvent(f10);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(f9.handled);
    EXPECT_FALSE(f10.handled);
    // The binding captures a local by reference and would outlive this test, and the shutdown
    // tests check the exact list of bindings left.
    ui::UnregisterBind("bind_test");
}

TEST_F(VellAppTest, ShutdownReleasesEverythingInOrder)
{
    // Shutdown removes the first four by name; bind_other stands for a binding it does not own and
    // must leave alone.
    const char* const binds[] = {"bind_debug_overlay", "bind_console", "bind_settings",
                                 "bind_achievements", "bind_other"};
    for (const char* name : binds)
        ui::RegisterBind(name, name, "", [] {});
    {
        TestApp app(context_, journal_);
        app.InstallEverything();
        app.ShutdownApp();
        // Users go before what they use: dialogs before the ImGui drawer, that before the
        // immediate drawer, and presenters are cleared before their drawers are deleted. The
        // runtime goes before the window, whose listeners are removed just before it is deleted.
        EXPECT_THAT(journal_,
                    ElementsAre("on shutdown", "achievement callback 42 unregistered",
                                "toast deleted", "achievements overlay deleted", "settings deleted",
                                "console deleted", "debug overlay deleted",
                                "imgui presenter cleared", "imgui immediate cleared",
                                "imgui drawer deleted", "immediate presenter cleared",
                                "immediate drawer deleted", "runtime window cleared",
                                "runtime drawer cleared", "runtime deleted",
                                "window presenter cleared", "window input listener removed",
                                "window listener removed", "window deleted"));
        EXPECT_TRUE(app.waiter_joined());
        EXPECT_TRUE(app.waiter_saw_window_) << "the waiter is joined before the window goes";
        // What follows comes from the destructor alone, which must not release a second time what
        // shutdown already released.
        journal_.clear();
    }
    EXPECT_THAT(journal_, ElementsAre("app deleted", "graphics system deleted"));
    const std::vector<ui::KeyBind> left = ui::ListBinds();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "bind_other");
    ui::UnregisterBind("bind_other");
}

TEST_F(VellAppTest, ShutdownWithNothingCreatedOnlyRemovesTheBindings)
{
    ui::RegisterBind("bind_console", "Backtick", "Toggle console overlay", [] {});
    ui::RegisterBind("bind_settings", "F4", "Toggle settings overlay", [] {});
    TestApp app(context_, journal_);
    app.ShutdownApp();
    // Nothing was installed, so each release step has to pass over a missing object without
    // logging anything.
    EXPECT_THAT(journal_, ElementsAre("on shutdown"));
    EXPECT_TRUE(ui::ListBinds().empty());
}

TEST_F(VellAppTest, DestructionReleasesDialogsBeforeDrawersAndWindowBeforeRuntime)
{
    {
        TestApp app(context_, journal_);
        app.InstallEverything(false);
        journal_.clear();
    }
    // Without ShutdownApp the members' destruction decides the order. Dialogs still precede
    // drawers, but here the window goes before the runtime, the reverse of an orderly shutdown.
    EXPECT_THAT(journal_,
                ElementsAre("app deleted", "toast deleted", "achievements overlay deleted",
                            "settings deleted", "console deleted", "debug overlay deleted",
                            "imgui drawer deleted", "immediate drawer deleted", "window deleted",
                            "runtime deleted", "graphics system deleted"));
}

TEST_F(VellAppTest, FrameStatsProviderIsKeptAndHandedToTheDebugOverlay)
{
    TestApp app(context_, journal_);
    app.SetFrameStatsProvider([] { return ui::FrameStats{16.5, 60}; });
    ASSERT_TRUE(app.frame_stats_provider());
    EXPECT_EQ(app.frame_stats_provider()().frame_time_ms, 16.5);

    app.InstallDebugOverlay();
    // Set while the overlay exists, a provider has to reach both the application's copy and the
    // overlay; both then report 30 frames per second instead of the earlier 60.
    app.SetFrameStatsProvider([] { return ui::FrameStats{33, 30}; });
    ASSERT_TRUE(app.debug_overlay()->provider_);
    EXPECT_EQ(app.debug_overlay()->provider_().frames_per_second, 30);
    EXPECT_EQ(app.frame_stats_provider()().frames_per_second, 30);
}

TEST_F(VellAppTest, ResumeCallbackBuildsTheRuntimeUnlessClosing)
{
    struct Case {
        bool closing;
        bool runtime_succeeds;
        std::vector<std::string> journal;
    };
    // A failed construction quits instead of launching. Once closing has begun the callback does
    // nothing at all, not even quit, hence the empty journal.
    const Case cases[] = {
        {false, true, {"construct runtime /data", "launch"}},
        {false, false, {"construct runtime /data", "quit"}},
        {true, true, {}},
    };
    for (const Case& c : cases) {
        TestApp app(context_, journal_);
        app.runtime_succeeds = c.runtime_succeeds;
        if (c.closing)
            app.SetClosing();
        // Removes the deletion entries left by the previous row's application.
        journal_.clear();
        PathConfig paths;
        paths.game_data_root = "/data";
        app.MakeResumeCallback()(paths);
        EXPECT_EQ(journal_, c.journal) << c.closing << c.runtime_succeeds;
    }
}

TEST_F(VellAppTest, ClosingTheWindowTerminatesTheTitleAndExitsAtOnce)
{
    // The block runs in a child process, whose exit code must be 0 and whose stderr must match the
    // pattern, so the title's termination has to appear between the two log messages. If OnClosing
    // returned, the block would end without exiting and the test would fail.
    EXPECT_EXIT(
        {
            InitLoggingEarly();
            TestApp app(context_, journal_);
            app.InstallRuntime();
            ui::UIEvent event;
            static_cast<ui::WindowListener&>(app).OnClosing(event);
        },
        ::testing::ExitedWithCode(0),
        "Window closing, shutting down\\.\\.\\..*title terminated.*"
        "Title terminated; hard-exiting process\\.");
}

} // namespace
} // namespace vell::launcher::test
