// The screens of the options branch (help pages, credits roll, controller
// set-up) and the storage screen, driven through FrontEnd_Run.
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "game/core/pad_buttons.h"
#include "game/frontend/image_layout_options.h"
#include "platform/gfx/gfx.h"
#include "platform/sys/sys_files.h"
#include "platform/sys/sys_ui.h"
#include "tests/game/frontend/frontend_fixture.h"

namespace vell::test {
namespace {

using pad::kA;
using pad::kB;
using pad::kBack;
using pad::kDown;
using pad::kLeft;
using pad::kLeftShoulder;
using pad::kRightShoulder;
using pad::kStart;
using pad::kUp;
using pad::kX;
using pad::kY;

// Opens entry `entry` of the options menu from the main menu.
void OpenOption(FrontEndFixture& f, int32_t entry)
{
    f.g.screen = 0;
    f.g.returnScreen = 0;
    f.g.cursor = 3;
    f.Frame(kA);
    ASSERT_EQ(f.g.screen, 24);
    f.g.cursor = entry;
    f.Frame(kA);
}

std::string Marks(FrontEndFixture& f)
{
    return f.memory.readString(VELL_GLOBAL_ADDR(::fe::ScreenBlock, marksBuffer), 127);
}

// The options branch draws the dimming backdrop only over a running game
// (return screen 25): from the main menu it stands over the menus' scene.
TEST(FrontEndOptions, TheBranchDrawsTheBackdropOnlyOverARunningGame)
{
    struct Case {
        const char* name;
        int32_t screen;
    };
    const Case cases[] = {
        {"options", 24}, {"help", 27}, {"audio", 26}, {"controller set-up", 28}, {"credits", 29}};
    for (const Case& c : cases) {
        for (int32_t returnScreen : {0, 25}) {
            SCOPED_TRACE(std::string(c.name) + " returning to " + std::to_string(returnScreen));
            FrontEndFixture f;
            f.g.screen = c.screen;
            f.g.returnScreen = returnScreen;
            f.g.cursor = 0;
            const size_t before = f.BackdropDraws();
            const size_t draws = f.Draws().size();
            f.FrontEnd_RunOnce();
            EXPECT_EQ(f.g.screen, c.screen);
            if (c.screen != 29) { // the roll's first frame shows no line yet
                EXPECT_GT(f.Draws().size(), draws) << "the screen is drawn";
            }
            EXPECT_EQ(f.BackdropDraws() - before, returnScreen == 25 ? 1u : 0u);
        }
    }
}

TEST(FrontEndHelp, PagesStayWithinTheTextAndBackReturnsToTheOptions)
{
    FrontEndFixture f;
    text::TextFields().recordCounts[0] = 3; // the sample's first three pages
    OpenOption(f, 0);
    ASSERT_EQ(f.g.screen, 27);
    f.Frame();
    EXPECT_EQ(f.g.helpFirstLine, 0);
    EXPECT_EQ(Marks(f), "      RB (E): next page") << "no up mark on the first page";
    struct Case {
        uint32_t buttons;
        int32_t page;
    };
    // Three pages: the shoulders step within 0..2; left wins over right.
    const Case cases[] = {{kLeftShoulder, 0},
                          {kRightShoulder, 1},
                          {kRightShoulder, 2},
                          {kRightShoulder, 2},
                          {kLeftShoulder | kRightShoulder, 1},
                          {kLeftShoulder, 0},
                          {kRightShoulder, 1}};
    for (const Case& c : cases) {
        f.Frame(c.buttons);
        EXPECT_EQ(f.g.helpFirstLine, c.page) << c.buttons;
    }
    f.g.helpFirstLine = 2;
    f.Frame();
    EXPECT_EQ(Marks(f), "LB (Q): previous page      ") << "no down mark on the last page";
    f.Frame(kB);
    EXPECT_EQ(f.g.screen, 24);
    EXPECT_EQ(f.g.cursor, 0) << "the options menu keeps the entry";
    EXPECT_EQ(f.g.helpFirstLine, 0) << "the help reopens at its first page";
}

TEST(FrontEndHelp, ALanguageWithoutPagesShowsOnlyTheTitleAndIgnoresPaging)
{
    FrontEndFixture f;
    text::TextFields().recordCounts[0] = 0;
    f.g.screen = 27;
    f.Frame(kRightShoulder);
    EXPECT_EQ(f.g.helpFirstLine, 0);
    f.Frame(kB);
    EXPECT_EQ(f.g.screen, 24);
}

TEST(FrontEndCredits, TheRollIsLaidOutOnceScrollsAndEndsOnTheEndCard)
{
    FrontEndFixture f;
    text::TextFields().displayHeight = 720; // display height
    OpenOption(f, 3);
    ASSERT_EQ(f.g.screen, 29);
    f.Frame();
    const fe::ScreenGlobals& s = fe::Screens();
    ASSERT_EQ(s.creditsLaidOut, 1);
    EXPECT_EQ(s.creditsClip[1], 144);
    EXPECT_EQ(s.creditsClip[3], 576);
    // Headings advance by the heading font's line, plain lines by the body
    // font's, each cut to whole units.
    const auto advance = [](uint32_t font) {
        return float(
            int32_t(std::bit_cast<float>(uint32_t(text::TextFields().fonts[font].lineAdvance))));
    };
    const GuestAddr ys = s.creditsLineY;
    ASSERT_NE(ys, 0u);
    EXPECT_EQ(f.memory.read<float>(ys + 4), advance(1));
    EXPECT_EQ(f.memory.read<float>(ys + 8), advance(1) + advance(0));
    EXPECT_EQ(text::TextFields().lineCount, 8);

    // The roll runs to the end card; the counter then stops at 1000.
    for (int i = 0; i < 1100; ++i)
        f.Frame();
    EXPECT_EQ(f.g.creditsFrame, 1000);
    // The device's scissor is left as it was found.
    GuestAddr rect = f.memory.heap().alloc(16);
    Gfx_GetScissorRect(f.device, rect);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(f.memory.read<int32_t>(rect + 4 * k), int32_t(s.savedScissor[k])) << k;

    // Leaving and coming back restarts the roll without a new layout.
    f.Frame(kB);
    EXPECT_EQ(f.g.screen, 24);
    EXPECT_EQ(f.g.creditsFrame, 0);
    f.g.cursor = 3;
    f.Frame(kA);
    f.Frame();
    EXPECT_EQ(f.g.creditsFrame, 1);
    EXPECT_EQ(s.creditsLineY, ys);
}

TEST(FrontEndCredits, WithoutItsLinesTheRollIsEmptyAndTheEndCardFollows)
{
    FrontEndFixture f;
    text::Globals().lineIndex = 0;
    f.g.screen = 29;
    for (int i = 0; i < 130; ++i)
        f.Frame();
    EXPECT_EQ(text::TextFields().lineCount, 0);
    EXPECT_EQ(f.g.creditsFrame, 130);
}

// The controller set-up over the default assignment.
struct ControlsFixture : FrontEndFixture {
    ControlsFixture()
    {
        g.screen = 28;
        Frame();
    }
    std::vector<int32_t> Slots() const
    {
        std::vector<int32_t> out;
        for (const auto& slot : fe::Screens().controlSlots)
            out.push_back(slot);
        return out;
    }
    int32_t Cursor() const { return fe::Screens().controlCursor; }
    // START, then frames until the write has come back.
    void Keep()
    {
        Frame(kStart);
        EXPECT_EQ(g.request, 58);
        FramesUntil(24);
        EXPECT_EQ(g.screen, 24);
    }
};

TEST(FrontEndControls, TheFirstVisitShowsTheProfileAndTheCursorSkipsEmptySlots)
{
    ControlsFixture f;
    EXPECT_EQ(f.Slots(), (std::vector<int32_t>{0, 1, -1, -1, -1, 2, 3, 4}));
    EXPECT_EQ(f.Cursor(), 0) << "on the slot of game action 1 (second trigger)";
    const int32_t down[] = {1, 5, 6, 7, 0};
    for (int32_t to : down) {
        f.Frame(kDown);
        EXPECT_EQ(f.Cursor(), to);
    }
    f.Frame(kLeft);
    EXPECT_EQ(f.Cursor(), 7);
}

TEST(FrontEndControls, ExchangesFollowThePressedControl)
{
    struct Case {
        const char* what;
        int32_t cursor;
        uint32_t buttons;
        uint32_t triggers; // 1 first, 2 second
        std::vector<int32_t> slots;
        int32_t newCursor;
    };
    const Case cases[] = {
        {"X on A", 1, kX, 0, {0, -1, -1, -1, 1, 2, 3, 4}, 4},
        {"A and X act as A", 7, kA | kX, 0, {0, 4, -1, -1, -1, 2, 3, 1}, 1},
        {"B and X act as X", 1, kB | kX, 0, {0, -1, -1, -1, 1, 2, 3, 4}, 4},
        {"A and the first trigger act as the trigger", 0, kA, 1, {4, 1, -1, -1, -1, 2, 3, 0}, 7},
        {"Y on the first stick slot swaps the roles", 5, kY, 0, {0, 1, -1, -1, -1, 3, 2, 4}, 5},
        {"the second trigger on the second stick slot", 6, 0, 2, {0, 1, -1, -1, -1, 3, 2, 4}, 6},
    };
    ControlsFixture f;
    for (const Case& c : cases) {
        f.state[gs::LeftTriggers][0] = 0.0f;
        f.state[gs::RightTriggers][0] = 0.0f;
        f.Frame(kLeftShoulder); // the defaults, triggers released
        fe::Screens().controlCursor = c.cursor;
        f.state[gs::LeftTriggers][0] = (c.triggers & 1) ? 1.0f : 0.0f;
        f.state[gs::RightTriggers][0] = (c.triggers & 2) ? 1.0f : 0.0f;
        f.Frame(c.buttons);
        EXPECT_EQ(f.Slots(), c.slots) << c.what;
        EXPECT_EQ(f.Cursor(), c.newCursor) << c.what;
        // A trigger held on acts only on the frame it passes the threshold.
        f.Frame();
        EXPECT_EQ(f.Slots(), c.slots) << c.what << ", held";
    }
}

TEST(FrontEndControls, StartStoresEachChoiceAndBackUndoesToTheLastStart)
{
    ControlsFixture f;
    ProfileBlob& p = f.context.profile;
    // Fire (game action 0) onto X, the stick roles exchanged.
    fe::Screens().controlCursor = 1;
    f.Frame(kX);
    fe::Screens().controlCursor = 5;
    f.Frame(kA);
    f.Keep();
    EXPECT_EQ(p.actionControl[0], 2) << "X";
    EXPECT_EQ(p.actionControl[1], 5) << "second trigger";
    EXPECT_EQ(p.actionControl[2], 4) << "first trigger";
    EXPECT_EQ(p.stickSwap, 1);

    // Back on the screen, changes are undone to the last START.
    f.g.screen = 28;
    f.Frame();
    f.Frame(kLeftShoulder);
    EXPECT_EQ(f.Slots(), (std::vector<int32_t>{0, 1, -1, -1, -1, 2, 3, 4}));
    f.Frame(kBack);
    EXPECT_EQ(f.Slots(), (std::vector<int32_t>{0, -1, -1, -1, 1, 3, 2, 4}));
    EXPECT_EQ(f.Cursor(), 0);

    // The defaults store A, the second trigger, the first trigger, no swap.
    f.Frame(kLeftShoulder);
    f.Keep();
    EXPECT_EQ(p.actionControl[0], 0);
    EXPECT_EQ(p.actionControl[1], 5);
    EXPECT_EQ(p.actionControl[2], 4);
    EXPECT_EQ(p.stickSwap, 0);
    EXPECT_EQ(f.g.cursor, 0) << "the options menu's cursor is left as it was";
}

TEST(FrontEndControls, InputWaitsForTheWriteAndStoredCodesOutOfRangeAreUsedAsDefaults)
{
    ControlsFixture f;
    f.Frame(kStart);
    ASSERT_EQ(f.g.request, 58);
    const auto before = f.Slots();
    f.FrontEnd_RunOnce(); // the write is still pending: nothing moves
    f.state[gs::PlayerButtonsPressed][0] = kX | kDown;
    f.FrontEnd_RunOnce();
    f.state[gs::PlayerButtonsPressed][0] = 0u;
    EXPECT_EQ(f.Slots(), before);
    EXPECT_EQ(f.Cursor(), 0);
    f.FramesUntil(24);

    // A stored code that names no control is shown as the action's default;
    // the stored word stays until START.
    ControlsFixture g2;
    g2.context.profile.actionControl[1] = 0x7FFFFFFF;
    g2.context.profile.actionControl[2] = -3;
    fe::Screens().controlSetupRebuild = 1;
    g2.Frame();
    EXPECT_EQ(g2.Slots(), (std::vector<int32_t>{0, 1, -1, -1, -1, 2, 3, 4}));
    EXPECT_EQ(g2.context.profile.actionControl[1], 0x7FFFFFFF);
    // Every slot empty: moving the cursor ends.
    for (auto& slot : fe::Screens().controlSlots)
        slot = -1;
    g2.Frame(kDown);
    g2.Frame(kUp);
    EXPECT_EQ(g2.Cursor(), 0);
}

// The storage screen, with the system's device selector answered by the
// test.
struct StorageFixture : FrontEndFixture {
    StorageFixture() { sys::SetSystemDialogAutoAnswer(false); }
    ~StorageFixture() { sys::SetSystemDialogAutoAnswer(true); }
    void Enter()
    {
        g.screen = 0;
        g.returnScreen = 0;
        g.cursor = 4;
        Frame(kA);
        ASSERT_EQ(g.screen, 34);
    }
    // Chooses the first device once the selector is open.
    void ChooseDevice(int32_t choice = 0)
    {
        for (int i = 0; i < 5 && !sys::OpenSystemDialog(); ++i)
            Frame();
        ASSERT_TRUE(sys::AnswerSystemDialog(choice));
    }
    std::vector<std::filesystem::path> RecordFiles() const
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(base / "user"))
            if (entry.path().filename() == "record.dat")
                files.push_back(entry.path());
        return files;
    }
};

TEST(FrontEndStorage, ChoosesTheDeviceCreatesAPackageAndWritesItsRecord)
{
    StorageFixture f;
    f.Enter();
    f.Frame();
    EXPECT_EQ(f.g.request, 40);
    EXPECT_EQ(f.g.storageDevice, 1);
    f.ChooseDevice();
    for (int i = 0; i < 10 && f.g.request != 42; ++i)
        f.Frame();
    ASSERT_EQ(f.g.request, 42) << "no package on the device";
    EXPECT_EQ(f.g.storageDevice, 2);
    EXPECT_EQ(f.memory.readString(VELL_GLOBAL_ADDR(::fe::ScreenBlock, deviceName), 64),
              "Hard Drive");
    EXPECT_EQ(f.g.enumHandle, fe::kNoHandle);
    f.Frame(kUp);
    f.Frame();
    EXPECT_EQ(f.g.cursor, 2) << "held on the create entry";

    f.Frame(kA);
    EXPECT_EQ(f.g.request, 45);
    f.FramesUntil(0);
    EXPECT_EQ(f.g.screen, 0);
    EXPECT_EQ(f.g.request, 0);
    const auto files = f.RecordFiles();
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes[7], 141);
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 16)),
              (std::vector<uint8_t>{0x00, 0x46, 0x27, 0x81}));
    EXPECT_EQ(bytes[0], 'Q');

    // Coming back lists the package; up and down stay within the entries.
    f.g.storageDevice = 0;
    f.Enter();
    f.Frame();
    f.ChooseDevice();
    for (int i = 0; i < 10 && f.g.request != 43; ++i)
        f.Frame();
    ASSERT_EQ(f.g.request, 43);
    EXPECT_EQ(fe::Screens().contentCount, 1u);
    f.Frame(kUp);
    EXPECT_EQ(f.g.cursor, 0);
    // A or START on the first two entries does nothing.
    for (int32_t entry : {0, 1}) {
        for (uint32_t button : {kA, kStart}) {
            SCOPED_TRACE(entry);
            f.g.cursor = entry;
            f.Frame(button);
            EXPECT_EQ(f.g.screen, 34);
            EXPECT_EQ(f.g.request, 43);
            EXPECT_EQ(f.g.storageDevice, 2);
            EXPECT_EQ(f.g.cursor, entry);
            EXPECT_FALSE(sys::OpenSystemDialog()) << "no selector";
        }
    }
    f.g.cursor = 0;
    const uint32_t downs[] = {1, 2, 2};
    for (uint32_t to : downs) {
        f.Frame(kDown);
        EXPECT_EQ(f.g.cursor, int32_t(to));
    }
    // Y opens the selector again; B leaves for the main menu.
    f.Frame(kY);
    EXPECT_EQ(f.g.storageDevice, 0);
    f.Frame();
    EXPECT_EQ(f.g.request, 40);
    ASSERT_TRUE(sys::AnswerSystemDialog(kernel::kDialogClosed));
    f.FramesUntil(0);
    EXPECT_EQ(f.g.screen, 0);
}

// Creating the package fails, when a file stands where its folder goes or
// when its record file cannot be written (a full disk): the storage box says
// so (not an empty box), no record is left, and A goes back to the storage
// screen.
TEST(FrontEndStorage, ACreationThatFailsShowsTheStorageBox)
{
    struct Case {
        const char* name;
        bool fileInTheWay; // else the record's write fails
    };
    const Case cases[] = {{"a file where the folder goes", true},
                          {"the record cannot be written", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageFixture f;
        struct Unhook {
            ~Unhook() { sys::SetFileCallHook(nullptr); }
        } unhook;
        if (c.fileInTheWay)
            std::ofstream(f.base / "user" / "Content") << "a file";
        else
            sys::SetFileCallHook([](sys::FileCall call, const std::filesystem::path& file) {
                return call == sys::FileCall::Write && file.filename() == "record.dat" ? ENOSPC : 0;
            });
        f.Enter();
        f.Frame();
        f.ChooseDevice();
        for (int i = 0; i < 10 && f.g.request != 42; ++i)
            f.Frame();
        ASSERT_EQ(f.g.request, 42);
        f.Frame(kUp);
        f.Frame();
        f.Frame(kA);
        EXPECT_EQ(f.g.request, 45);
        f.FramesUntil(999);
        ASSERT_EQ(f.g.screen, 999);
        EXPECT_EQ(f.g.messageBox, 9);
        EXPECT_EQ(f.g.request, 0);
        EXPECT_TRUE(f.RecordFiles().empty());
        f.Frame(kA);
        EXPECT_EQ(f.g.screen, 34);
    }
}

// Closing the selector without a choice (its Close, or Escape) is the
// player's way out: the main menu, as B leaves the screen, with no box.
TEST(FrontEndStorage, AClosedSelectorLeavesForTheMainMenuWithoutABox)
{
    StorageFixture f;
    f.g.messageBox = 2; // an older failure's box
    f.Enter();
    f.Frame();
    f.ChooseDevice(kernel::kDialogClosed);
    f.FramesUntil(0);
    EXPECT_EQ(f.g.screen, 0);
    EXPECT_EQ(f.g.request, 0);
    EXPECT_EQ(f.g.requestInFlight, 0);
    EXPECT_EQ(f.g.storageDevice, 0);
    EXPECT_EQ(f.g.messageBox, 2) << "no box chosen";
    f.Frame();
    EXPECT_EQ(f.g.screen, 0);
    f.Enter();
    f.Frame();
    EXPECT_EQ(f.g.request, 40) << "the selector opens again";
    ASSERT_TRUE(sys::AnswerSystemDialog(kernel::kDialogClosed));
    f.FramesUntil(0);
}

TEST(FrontEndStorage, AnUnknownDeviceIsRefusedAndAPlayerNotOnlineSeesTheNotice)
{
    StorageFixture f;
    f.g.screen = 34;
    f.g.returnScreen = 30; // left by an earlier screen
    f.g.storageDevice = 2;
    fe::Screens().deviceId = 7;
    f.Frame();
    EXPECT_EQ(f.g.screen, 999);
    EXPECT_EQ(f.g.messageBox, fe::kStorageBox);
    EXPECT_EQ(f.g.request, 0);
    EXPECT_EQ(f.g.enumHandle, fe::kNoHandle);
    f.Frame(kA);
    EXPECT_EQ(f.g.screen, 0) << "the box leads back to the main menu";

    f.context.signinStates[0] = 1;
    f.g.screen = 34;
    f.g.storageDevice = 0;
    f.Frame();
    EXPECT_EQ(f.g.request, 44);
    EXPECT_FALSE(sys::OpenSystemDialog()) << "no selector for a player who is not online";
    f.Frame(kY);
    EXPECT_EQ(f.g.screen, 34);
    EXPECT_EQ(f.g.request, 44);
    f.Frame(kB);
    EXPECT_EQ(f.g.screen, 0);
    EXPECT_EQ(f.g.request, 0);
}

} // namespace
} // namespace vell::test
