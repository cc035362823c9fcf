/*
 * Takes a Runtime through a title's life against a game folder written afresh for each test:
 * Setup, LoadXexImage, PrepareModuleLaunch, Resume and Wait on the thread, then destruction. The
 * calls build on each other in that order, and the tests of failures check the step that should
 * refuse. A Runtime also makes its kernel state, memory and input system the current ones, so the
 * tests keep one alive at a time and look at what is current both while it lives and after it is
 * gone.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "runtime/core/runtime.h"
#include "runtime/image/loaded_module.h"
#include "runtime/input/input_system.h"
#include "runtime/kernel/data_roots.h"
#include "runtime/kernel/status.h"
#include "runtime/kernel/title_teardown.h"
#include "tests/support/ending_title.h"
#include "tests/support/game_fixture.h"
#include "tests/support/test_folder.h"
#include "tools/mkgamedata/write.h"

namespace vell {
namespace {

namespace fs = std::filesystem;

// A game data folder of the test's own, holding the sample data.
class RuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(mkgamedata::WriteGameData(test::SampleData(), root_ / "game", error)) << error;
    }

    // Only constructs; Setup is left to each test, as its status is often what is tested.
    std::unique_ptr<Runtime> MakeRuntime()
    {
        return std::make_unique<Runtime>(root_ / "game", root_ / "user", fs::path(),
                                         root_ / "cache", fs::path());
    }

    test::TestFolder folder_{"vell-runtime"};
    // Initialised from folder_, so it must stay declared after it.
    fs::path root_ = folder_.path();
};

TEST_F(RuntimeTest, TheSampleImageLoadsAndItsMainThreadRunsToTheEnd)
{
    auto runtime = MakeRuntime();
    ASSERT_EQ(runtime->Setup(test::EndingTitleInfo(), {}), status::kSuccess);
    ASSERT_NE(runtime->kernel_state(), nullptr);
    EXPECT_EQ(kernel::CurrentKernelState(), runtime->kernel_state());
    EXPECT_EQ(&Memory(), runtime->memory());

    ASSERT_EQ(runtime->LoadXexImage("game:\\default.xex"), status::kSuccess);
    EXPECT_EQ(runtime->kernel_state()->title_id(), 0x51560801u);
    EXPECT_EQ(runtime->kernel_state()->command_line(), "\"game:\\default.xex\"");
    EXPECT_EQ(TitleModule(), runtime->title_module());

    kernel::ObjectRef<kernel::GuestThread> thread = runtime->PrepareModuleLaunch();
    ASSERT_TRUE(thread);
    EXPECT_FALSE(thread->started()) << "prepared suspended";
    // Taken once the thread is prepared, so that it includes the thread's stack; a lower figure
    // after the thread's end then means the stack was given back.
    const uint64_t in_use = runtime->memory()->heap().bytesInUse();
    thread->Resume();
    EXPECT_EQ(thread->Wait(0, 0, 0, std::nullopt), kernel::kStatusSuccess);
    EXPECT_EQ(thread->exit_code(), 0u) << "the start-up code returns the game's result";
    EXPECT_LT(runtime->memory()->heap().bytesInUse(), in_use) << "the stack is freed";
}

// The platform's teardown steps (its music hook, its voices) run once the
// title's thread has ended and its kernel state is gone, while the title's
// memory is still there and current: they may still read it, and nothing of
// theirs runs into it once it is released.
TEST_F(RuntimeTest, TeardownStepsRunAfterTheTitleWhileItsMemoryIsThere)
{
    auto runtime = MakeRuntime();
    ASSERT_EQ(runtime->Setup(test::EndingTitleInfo(), {}), status::kSuccess);
    ASSERT_EQ(runtime->LoadXexImage("game:\\default.xex"), status::kSuccess);
    kernel::ObjectRef<kernel::GuestThread> thread = runtime->PrepareModuleLaunch();
    ASSERT_TRUE(thread);
    thread->Resume();
    thread->Wait(0, 0, 0, std::nullopt);
    GuestMemory* const memory = runtime->memory();
    const GuestAddr word = memory->heap().alloc(4, 4);
    memory->write<uint32_t>(word, 0x5EA50A11);

    struct Seen {
        int runs = 0;
        bool current = false;
        bool kernelGone = false;
        uint32_t word = 0;
    } seen;
    // The step writes to locals of this test, so it must be removed, by the same key, before they
    // go. Seen starts out as false and 0 throughout, so a step that never ran would fail the
    // checks.
    kernel::SetTitleTeardownStep(&seen, [&] {
        ++seen.runs;
        // HasCurrent comes first, because Memory() needs a current memory to refer to; the read
        // below hangs on the same answer.
        seen.current = GuestMemory::HasCurrent() && &Memory() == memory;
        seen.kernelGone = kernel::CurrentKernelState() == nullptr;
        if (seen.current)
            seen.word = Memory().read<uint32_t>(word);
    });
    // The test's own reference goes first, so that it does not outlive the kernel state taken down
    // with the runtime.
    thread.reset();
    runtime.reset();
    kernel::RemoveTitleTeardownStep(&seen);

    EXPECT_EQ(seen.runs, 1);
    EXPECT_TRUE(seen.current) << "the title's memory is the current one";
    EXPECT_EQ(seen.word, 0x5EA50A11u) << "and still holds what the title left";
    EXPECT_TRUE(seen.kernelGone) << "after the title's threads and kernel state";
    EXPECT_FALSE(GuestMemory::HasCurrent()) << "the memory went after the steps";
}

TEST_F(RuntimeTest, ImagesThatCannotBeLoadedGiveTheirStatus)
{
    struct Case {
        std::string guest_path;
        std::string file_contents; // written to game/<name> when not empty
        uint32_t status;
    };
    // A path that climbs out of its device, or names none, is invalid as a name, which is told
    // apart from a proper name with no file behind it.
    const Case cases[] = {
        {"game:\\missing.xex", "", status::kObjectNameNotFound},
        {"game:\\garbage.xex", "not an image at all", load_status::InvalidImageFormat},
        {"game:\\..\\outside.xex", "", status::kObjectNameInvalid},
        {"nodevice.xex", "", status::kObjectNameInvalid},
    };
    for (const Case& c : cases) {
        // substr(6) drops the six characters of the device prefix and leaves the file name. The
        // stream is a temporary, closed at the end of the statement, so the contents are written
        // out before the image is loaded.
        if (!c.file_contents.empty())
            std::ofstream(root_ / "game" / c.guest_path.substr(6), std::ios::binary)
                << c.file_contents;
        auto runtime = MakeRuntime();
        ASSERT_EQ(runtime->Setup(g_PPCImageInfo, {}), status::kSuccess);
        EXPECT_EQ(runtime->LoadXexImage(c.guest_path), c.status) << c.guest_path;
        EXPECT_FALSE(runtime->PrepareModuleLaunch()) << "nothing to launch";
    }
}

TEST_F(RuntimeTest, SetupRefusesBadDescriptionsRepeatsAndMissingBackEnds)
{
    PPCImageInfo code_outside = g_PPCImageInfo;
    // Code as long as the whole image would fit only if it began at the image's very base.
    code_outside.code_size = code_outside.image_size;
    PPCImageInfo no_image = g_PPCImageInfo;
    no_image.image_size = 0;
    struct Case {
        const char* what;
        PPCImageInfo info;
        bool null_input;
        uint32_t status;
    };
    const Case cases[] = {
        {"code outside the image", code_outside, false, status::kInvalidParameter},
        {"empty image", no_image, false, status::kInvalidParameter},
        {"no input system", g_PPCImageInfo, true, status::kUnsuccessful},
    };
    for (const Case& c : cases) {
        auto runtime = MakeRuntime();
        RuntimeConfig config;
        if (c.null_input)
            config.input_factory = [](bool) { return std::unique_ptr<input::InputSystem>(); };
        EXPECT_EQ(runtime->Setup(c.info, std::move(config)), c.status) << c.what;
    }
    // The same description succeeds the first time, so the second refusal is due to the repeat
    // alone.
    auto runtime = MakeRuntime();
    ASSERT_EQ(runtime->Setup(g_PPCImageInfo, {}), status::kSuccess);
    EXPECT_EQ(runtime->Setup(g_PPCImageInfo, {}), status::kUnsuccessful) << "set up twice";
}

TEST_F(RuntimeTest, SetupHandsTheBackEndsTheirPartsAndMakesInputCurrent)
{
    bool flag_seen = false;
    kernel::KernelState* initialised = nullptr;
    RuntimeConfig config;
    config.input_flag = true;
    config.input_factory = [&](bool flag) {
        flag_seen = flag;
        return std::make_unique<input::InputSystem>();
    };
    config.kernel_initializer = [&](kernel::KernelState& kernel) { initialised = &kernel; };
    config.gpu_plugin = "gl";
    {
        // Lives in an inner scope, because the last check needs the runtime gone.
        auto runtime = MakeRuntime();
        ASSERT_EQ(runtime->Setup(g_PPCImageInfo, std::move(config)), status::kSuccess);
        EXPECT_TRUE(flag_seen);
        EXPECT_EQ(initialised, runtime->kernel_state());
        EXPECT_EQ(input::CurrentInputSystem(), runtime->input_system());
        EXPECT_EQ(runtime->gpu_plugin(), "gl");
    }
    EXPECT_EQ(input::CurrentInputSystem(), nullptr) << "no dangling input system";
}

// A cache folder under the user data folder (where it is by default) that is
// a link out of it is not used: nothing is made or written where it leads,
// and the run caches nothing. One named elsewhere, or a link that stays
// inside, is used.
TEST_F(RuntimeTest, ACacheFolderLinkedOutOfTheUserDataFolderIsNotUsed)
{
    const fs::path user = root_ / "user";
    const fs::path outside = root_ / "outside";
    struct Case {
        const char* what;
        fs::path cache;
        std::function<void()> make;
        bool used;
    };
    // The refused cases are a link as the cache folder itself, a dangling link, which making the
    // folder could follow, and a link higher up the path, where the cache's own name is no link:
    // user/linked/cache would lead to outside/cache.
    const Case cases[] = {
        {"a link to a folder outside", user / "cache",
         [&] {
             fs::create_directories(outside);
             fs::create_directory_symlink(outside, user / "cache");
         },
         false},
        {"a link to a folder not made yet outside", user / "cache",
         [&] { fs::create_directory_symlink(outside / "later", user / "cache"); }, false},
        {"under a linked folder", user / "linked" / "cache",
         [&] {
             fs::create_directories(outside);
             fs::create_directory_symlink(outside, user / "linked");
         },
         false},
        {"a link inside", user / "cache",
         [&] {
             fs::create_directories(user / "real-cache");
             fs::create_directory_symlink(user / "real-cache", user / "cache");
         },
         true},
        {"a folder named elsewhere", root_ / "cache", [] {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes links without following them, so user and outside are cleared
        // separately. The user folder must exist again before make() puts links in it.
        fs::remove_all(user);
        fs::remove_all(outside);
        fs::create_directories(user);
        c.make();
        {
            // Destroyed before the checks on the outside folder, so that anything written on the
            // way down counts too.
            Runtime runtime(root_ / "game", user, fs::path(), c.cache, fs::path());
            ASSERT_EQ(runtime.Setup(test::EndingTitleInfo(), {}), status::kSuccess);
            // An empty path stands for a run without a cache, and the kernel's data roots must
            // agree with it.
            EXPECT_EQ(runtime.cache_root(), c.used ? c.cache : fs::path());
            EXPECT_EQ(kernel::DataRoots().cache, runtime.cache_root());
            EXPECT_TRUE(!c.used || fs::is_directory(c.cache)) << "made";
        }
        std::error_code ec;
        EXPECT_FALSE(fs::exists(outside / "later", ec));
        // The outside folder may be missing, as in the second case, or made by the case itself and
        // still empty.
        EXPECT_TRUE(!fs::exists(outside, ec) || fs::is_empty(outside, ec)) << "nothing outside";
    }
}

TEST_F(RuntimeTest, AnEntryPointWithoutCodeEndsTheThreadWithAFailure)
{
    // The map's single entry names no function, so the entry point has no code to run. Loading and
    // preparing still succeed, and the failure shows up only in the thread's exit code. The map is
    // declared before the runtime because info points to it and it must outlive the thread.
    const GuestFunctionMapping empty_map[] = {{0, nullptr}};
    PPCImageInfo info = g_PPCImageInfo;
    info.function_map = empty_map;
    auto runtime = MakeRuntime();
    ASSERT_EQ(runtime->Setup(info, {}), status::kSuccess);
    ASSERT_EQ(runtime->LoadXexImage("game:\\default.xex"), status::kSuccess);
    kernel::ObjectRef<kernel::GuestThread> thread = runtime->PrepareModuleLaunch();
    ASSERT_TRUE(thread);
    thread->Resume();
    thread->Wait(0, 0, 0, std::nullopt);
    EXPECT_EQ(thread->exit_code(), status::kUnsuccessful);
}

} // namespace
} // namespace vell
