// Building the runtime and launching the title on the sample data, headless:
// the UI context runs on SDL's dummy video driver and no window is made.
#include <string>

#include <gmock/gmock.h>

#include "fakes.h"
#include "launcher/vell_app.h"
#include "runtime/cvar/registry.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/input/input_system.h"
#include "runtime/log/logging.h"
#include "tests/support/ending_title.h"
#include "tests/support/launch_fixture.h"

namespace vell::launcher::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// An application whose overlays are a fake toast; its runtime is real.
class LaunchApp : public VellApp {
  public:
    LaunchApp(ui::WindowedAppContext& context, const PPCImageInfo& image_info)
        : VellApp(context, "quorvandelle", image_info, "")
    {
    }
    std::unique_ptr<ui::AchievementNotificationDialog> CreateAchievementToast() override
    {
        auto toast = std::make_unique<FakeToast>(journal);
        // Ownership goes to the caller, and this raw pointer is only for looking at the toast. It
        // dangles once the toast is deleted, as after DropToast().
        made_toast = toast.get();
        return toast;
    }
    void FailInputSystem()
    {
        // The factory yields a null input system whatever its argument, which makes the runtime
        // setup fail. It must be replaced before ConstructRuntime.
        input_factory_ = [](bool) { return std::unique_ptr<input::InputSystem>(); };
    }
    void DropToast() { achievement_toast_.reset(); }
    void UseFakeGraphics() { graphics_system_ = std::make_unique<FakeGraphicsSystem>(journal); }

    // A member of the derived class is destroyed before those of the base, so the fakes held by
    // the base must be released before the app itself is destroyed.
    Journal journal;
    FakeToast* made_toast = nullptr;
};

using LaunchTest = vell::test::LaunchFixture;

constexpr int32_t kInfo = spdlog::level::info;
constexpr int32_t kError = spdlog::level::err;

// Follows one launch from construction to the end of the loop, with the fake graphics system put
// in place before the runtime is built. The loop returns only because the end of the title leads
// to a quit.
TEST_F(LaunchTest, TheTitleRunsToItsEndAndTheWaiterEndsTheLoop)
{
    LaunchApp app(context_, vell::test::EndingTitleInfo());
    app.UseFakeGraphics();
    ASSERT_TRUE(app.ConstructRuntime(paths_));
    app.LaunchModule();
    EXPECT_EQ(context_.RunMainMessageLoop(), 0);
    EXPECT_THAT(Lines(kInfo), Contains("Initializing shader storage for title 51560801..."));
    // The same title id as in the log line above, there in hexadecimal: 0x51560801 is 1364592641.
    EXPECT_THAT(app.journal, Contains("shader storage cache 1364592641 load"));
    EXPECT_THAT(Lines(kInfo), Contains("Execution complete"));
    EXPECT_THAT(Lines(kError), IsEmpty());
    app.ShutdownApp();
}

TEST_F(LaunchTest, AwardsReachTheToastOnlyWhileItExists)
{
    LaunchApp app(context_, vell::test::EndingTitleInfo());
    ASSERT_TRUE(app.ConstructRuntime(paths_));
    kernel::AchievementManager* achievements = app.achievement_manager();
    ASSERT_NE(achievements, nullptr);
    achievements->SetProfile(0, "Player 1",
                             {{1, "First", "", 10, false, 0}, {2, "Second", "", 20, false, 0}});
    app.LaunchModule();
    context_.RunMainMessageLoop();
    ASSERT_NE(app.made_toast, nullptr);

    // The loop has ended but the app is not shut down yet, so the achievement manager and its
    // callback are still in place.
    EXPECT_TRUE(achievements->Unlock(1, 0));
    // Has to be read before DropToast(), which deletes the object made_toast points to.
    EXPECT_THAT(app.made_toast->names_, ElementsAre("First"));
    app.DropToast(); // the callback holds the toast weakly
    EXPECT_TRUE(achievements->Unlock(2, 0)) << "an award without a toast is still unlocked";
    app.ShutdownApp();
}

TEST_F(LaunchTest, FailuresOfConstructionWithoutAMessageBox)
{
    // A copy, so the global image info keeps its own flag for the first case and the other tests.
    PPCImageInfo heap_image = g_PPCImageInfo;
    heap_image.GuestHeapFlag = 1;
    struct Case {
        PPCImageInfo info;
        bool fail_input;
        std::string heap_mb;
        std::string error;
    };
    // Each row breaks one step: the first has no input system, the second asks for a heap of 4000
    // MB, which cannot be made.
    const Case cases[] = {
        {g_PPCImageInfo, true, "256", "Runtime setup failed: C0000001"},
        {heap_image, false, "4000", "Failed to initialize vellcrt heap"},
    };
    for (const Case& c : cases) {
        // The flag is global and outlives an app, so each case sets its own size before building
        // one.
        ASSERT_EQ(cvar::SetFlag("vellcrt_heap_size_mb", c.heap_mb, cvar::FlagSource::CommandLine),
                  cvar::SetResult::Applied);
        LaunchApp app(context_, c.info);
        if (c.fail_input)
            app.FailInputSystem();
        EXPECT_FALSE(app.ConstructRuntime(paths_)) << c.error;
        EXPECT_THAT(Lines(kError), Contains(c.error));
        app.ShutdownApp();
    }
    // With the flag set and a size that fits, the heap is made.
    ASSERT_EQ(cvar::SetFlag("vellcrt_heap_size_mb", "64", cvar::FlagSource::CommandLine),
              cvar::SetResult::Applied);
    // Same image as in the failing second case; only the size differs, 64 instead of 4000, which
    // shows that the size caused that failure.
    LaunchApp app(context_, heap_image);
    EXPECT_TRUE(app.ConstructRuntime(paths_));
    app.ShutdownApp();
}

TEST_F(LaunchTest, LaunchingWithoutATitleQuitsTheLoop)
{
    LaunchApp app(context_, g_PPCImageInfo);
    app.LaunchModule(); // no runtime was built
    // A failed launch must itself ask for the quit, since no title exists whose end could do so;
    // without it this call would not return.
    EXPECT_EQ(context_.RunMainMessageLoop(), 0);
    EXPECT_THAT(Lines(kError), ElementsAre("Failed to launch module"));
    EXPECT_THAT(Lines(kInfo), ::testing::Not(Contains("Execution complete")));
    app.ShutdownApp();
}

// Both launches are made before the loop runs. The second must be refused with exactly one error,
// and the single "Execution complete" shows that only one title ran and that the refusal did not
// disturb it.
TEST_F(LaunchTest, ASecondLaunchDoesNotStartASecondTitle)
{
    LaunchApp app(context_, vell::test::EndingTitleInfo());
    ASSERT_TRUE(app.ConstructRuntime(paths_));
    app.LaunchModule();
    app.LaunchModule();
    context_.RunMainMessageLoop();
    EXPECT_THAT(Lines(kError), ElementsAre("The title is running already"));
    std::vector<std::string> info = Lines(kInfo);
    EXPECT_EQ(std::count(info.begin(), info.end(), "Execution complete"), 1);
    app.ShutdownApp();
}

} // namespace
} // namespace vell::launcher::test
