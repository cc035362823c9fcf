#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <deque>
#include <utility>

#include "runtime/ui/dialogs.h"
#include "runtime/ui/drawers.h"
#include "runtime/ui/windowed_app_context.h"
#include "tests/runtime/ui/dialog_frames.h"
#include "tests/support/virtual_joystick.h"

namespace {

using namespace vell;
using test::DrawFrame;
using test::KeepingDrawer;

// A UI context whose queues the test runs as the window's loop does: the
// functions queued since the last turn, then the deferred ones, until none
// are left.
struct QueueContext : ui::WindowedAppContext {
    bool Initialize() override { return true; }
    int RunMainMessageLoop() override { return 0; }
    void CallInUIThread(std::function<void()> f) override { queue.push_back(std::move(f)); }
    void CallInUIThreadDeferred(std::function<void()> f) override
    {
        deferred.push_back(std::move(f));
    }
    void ExecutePendingFunctionsFromUIThread(bool) override
    {
        while (!queue.empty() || !deferred.empty()) {
            for (auto* q : {&queue, &deferred})
                for (auto now = std::exchange(*q, {}); !now.empty(); now.pop_front())
                    now.front()();
        }
    }
    void QuitFromUIThread() override {}
    std::deque<std::function<void()>> queue;
    std::deque<std::function<void()>> deferred;
};

// A game controller of SDL's own (a virtual joystick with a mapping) whose
// buttons the test sets.
class VirtualPad {
  public:
    static constexpr int kA = 0, kB = 1, kUp = 11, kDown = 12;

    bool Open()
    {
        if (!joystick_.Attach("a:b0,b:b1,dpup:b11,dpdown:b12,"))
            return false;
        pad_ = SDL_GameControllerOpen(joystick_.index());
        return pad_ != nullptr;
    }
    ~VirtualPad()
    {
        if (pad_)
            SDL_GameControllerClose(pad_);
    }
    void Set(int button, bool down)
    {
        SDL_JoystickSetVirtualButton(SDL_GameControllerGetJoystick(pad_), button, down ? 1 : 0);
        SDL_GameControllerUpdate();
    }

  private:
    test::VirtualJoystick joystick_;
    SDL_GameController* pad_ = nullptr;
};

// A new ImGui context whose keys are SDL's scan codes, as the window's
// ImGui back end maps them, and no window settings file in the working folder.
ImGuiIO& NewImGuiContext()
{
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    return io;
}

TEST(SystemDialogOverlay, ShowsOneDialogOnTheUiThreadAndAnswersItClosedWhenItGoes)
{
    NewImGuiContext();
    QueueContext context;
    KeepingDrawer drawer;
    int changes = 0;
    std::vector<int32_t> answers;
    {
        auto overlay = ui::SystemDialogOverlay::Create(drawer, context, [&] { ++changes; });
        kernel::SystemDialog dialog{
            "Sign in", {"Choose a profile."}, {"Player 1", "Player 2"}, "Close"};
        overlay->Show(dialog, [&](int32_t choice) { answers.push_back(choice); });
        EXPECT_TRUE(drawer.dialogs.empty()); // made on the UI thread
        context.ExecutePendingFunctionsFromUIThread(false);
        ASSERT_EQ(drawer.dialogs.size(), 1u);
        EXPECT_TRUE(overlay->open());
        EXPECT_EQ(changes, 1);
        DrawFrame(drawer);
        DrawFrame(drawer);
        const ImGuiWindow* window = ImGui::FindWindowByName("Sign in");
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(answers.empty());
        // A click down the middle of the window meets the first choice first.
        ImGuiIO& io = ImGui::GetIO();
        const float x = window->Pos.x + window->Size.x * 0.5f;
        for (float y = window->Pos.y; y < window->Pos.y + window->Size.y && answers.empty();
             y += 3) {
            io.MousePos = ImVec2(x, y);
            io.MouseDown[0] = true;
            DrawFrame(drawer);
            io.MouseDown[0] = false;
            DrawFrame(drawer);
        }
        EXPECT_EQ(answers, (std::vector<int32_t>{0}));
        // The window goes after the frame; a second show opens a new one.
        context.ExecutePendingFunctionsFromUIThread(false);
        EXPECT_TRUE(drawer.dialogs.empty());
        EXPECT_FALSE(overlay->open());
        EXPECT_EQ(changes, 2);
        overlay->Show(dialog, [&](int32_t choice) { answers.push_back(choice); });
        context.ExecutePendingFunctionsFromUIThread(false);
        EXPECT_EQ(drawer.dialogs.size(), 1u);
    }
    // The overlay went with the dialog open: the dialog is answered as closed.
    EXPECT_TRUE(drawer.dialogs.empty());
    EXPECT_EQ(answers, (std::vector<int32_t>{0, kernel::kDialogClosed}));
    ImGui::DestroyContext();
}

// Escape, or B on a controller, answers the dialog as closed; a B already
// held when the dialog opens counts only once it was let go.
TEST(SystemDialogOverlay, EscapeOrAControllersBClosesIt)
{
    VirtualPad pad;
    ASSERT_TRUE(pad.Open()) << SDL_GetError();
    auto setB = [&](bool down) { pad.Set(VirtualPad::kB, down); };

    ImGuiIO& io = NewImGuiContext();
    constexpr int kEscapeKey = SDL_SCANCODE_ESCAPE;
    QueueContext context;
    KeepingDrawer drawer;
    auto overlay = ui::SystemDialogOverlay::Create(drawer, context, [] {});
    const kernel::SystemDialog dialog{"Awards", {"No awards yet."}, {}, "Close"};
    std::vector<int32_t> answers;
    auto show = [&] {
        overlay->Show(dialog, [&](int32_t choice) { answers.push_back(choice); });
        context.ExecutePendingFunctionsFromUIThread(false);
        ASSERT_TRUE(overlay->open());
    };

    show();
    DrawFrame(drawer);
    io.KeysDown[kEscapeKey] = true;
    DrawFrame(drawer);
    io.KeysDown[kEscapeKey] = false;
    EXPECT_EQ(answers, (std::vector<int32_t>{kernel::kDialogClosed})) << "Escape";
    context.ExecutePendingFunctionsFromUIThread(false);
    EXPECT_FALSE(overlay->open());

    setB(true); // held from before the dialog opened
    show();
    DrawFrame(drawer);
    DrawFrame(drawer);
    EXPECT_EQ(answers.size(), 1u) << "a held B does not close it";
    setB(false);
    DrawFrame(drawer);
    setB(true);
    DrawFrame(drawer);
    setB(false);
    EXPECT_EQ(answers, (std::vector<int32_t>{kernel::kDialogClosed, kernel::kDialogClosed})) << "B";
    context.ExecutePendingFunctionsFromUIThread(false);
    EXPECT_FALSE(overlay->open());

    overlay.reset();
    ImGui::DestroyContext();
}

// Without a mouse: up and down move the mark over the choices and the close
// button (wrapping), Enter or a controller's A answers the marked one; an A or
// an Enter already held when the dialog opens (the press that chose what
// opened it) counts only once it was let go.
TEST(SystemDialogOverlay, TheKeyboardOrAControllerChoosesAChoice)
{
    VirtualPad pad;
    ASSERT_TRUE(pad.Open()) << SDL_GetError();
    auto setButton = [&](int button, bool down) { pad.Set(button, down); };

    ImGuiIO& io = NewImGuiContext();
    constexpr int kUp = SDL_SCANCODE_UP, kDown = SDL_SCANCODE_DOWN, kEnter = SDL_SCANCODE_RETURN;
    QueueContext context;
    KeepingDrawer drawer;
    auto overlay = ui::SystemDialogOverlay::Create(drawer, context, [] {});
    const kernel::SystemDialog dialog{
        "Storage", {"Choose a device."}, {"Hard Drive", "Memory Unit"}, "Cancel"};
    std::vector<int32_t> answers;
    auto show = [&] {
        overlay->Show(dialog, [&](int32_t choice) { answers.push_back(choice); });
        context.ExecutePendingFunctionsFromUIThread(false);
        ASSERT_TRUE(overlay->open());
        DrawFrame(drawer);
    };
    auto key = [&](int k) {
        io.KeysDown[k] = true;
        DrawFrame(drawer);
        io.KeysDown[k] = false;
        DrawFrame(drawer);
    };
    auto button = [&](int b) {
        setButton(b, true);
        DrawFrame(drawer);
        setButton(b, false);
        DrawFrame(drawer);
    };

    show();
    key(kEnter);
    EXPECT_EQ(answers, (std::vector<int32_t>{0})) << "the first choice is marked";
    context.ExecutePendingFunctionsFromUIThread(false);

    show();
    key(kDown);
    key(kEnter);
    EXPECT_EQ(answers.back(), 1) << "down marks the second";
    context.ExecutePendingFunctionsFromUIThread(false);

    show();
    key(kUp);
    key(kEnter);
    EXPECT_EQ(answers.back(), kernel::kDialogClosed) << "up from the first marks the close button";
    context.ExecutePendingFunctionsFromUIThread(false);

    setButton(VirtualPad::kA, true); // A held from before the dialog opened
    show();
    DrawFrame(drawer);
    EXPECT_EQ(answers.size(), 3u) << "a held A answers nothing";
    setButton(VirtualPad::kA, false);
    button(VirtualPad::kDown);
    button(VirtualPad::kDown);
    button(VirtualPad::kDown);
    button(VirtualPad::kA);
    EXPECT_EQ(answers.back(), 0) << "down three times wraps to the first, A answers it";
    context.ExecutePendingFunctionsFromUIThread(false);
    EXPECT_FALSE(overlay->open());

    io.KeysDown[kEnter] = true; // the Enter that chose the menu entry, seen as the dialog opens
    show();
    DrawFrame(drawer);
    EXPECT_EQ(answers.size(), 4u) << "a held Enter answers nothing";
    io.KeysDown[kEnter] = false;
    DrawFrame(drawer);
    key(kDown);
    key(kEnter);
    EXPECT_EQ(answers.back(), 1) << "a new Enter answers the marked choice";
    context.ExecutePendingFunctionsFromUIThread(false);
    EXPECT_FALSE(overlay->open());

    overlay.reset();
    ImGui::DestroyContext();
}

// The game may open its next dialog as soon as the last one is answered,
// before the UI thread has taken the answered one away: the new one stays
// open and is drawn.
TEST(SystemDialogOverlay, ADialogOpenedAsTheLastIsAnsweredStaysOpen)
{
    ImGuiIO& io = NewImGuiContext();
    constexpr int kEscapeKey = SDL_SCANCODE_ESCAPE;
    QueueContext context;
    KeepingDrawer drawer;
    auto overlay = ui::SystemDialogOverlay::Create(drawer, context, [] {});
    std::vector<int32_t> answers;
    const kernel::SystemDialog next{"Storage", {"Choose a device."}, {"Hard Drive"}, "Cancel"};
    overlay->Show({"Awards", {"No awards yet."}, {}, "Close"}, [&](int32_t choice) {
        answers.push_back(choice);
        overlay->Show(next, [&](int32_t c) { answers.push_back(c); });
    });
    context.ExecutePendingFunctionsFromUIThread(false);
    DrawFrame(drawer);
    io.KeysDown[kEscapeKey] = true;
    DrawFrame(drawer);
    io.KeysDown[kEscapeKey] = false;
    ASSERT_EQ(answers, (std::vector<int32_t>{kernel::kDialogClosed}));
    context.ExecutePendingFunctionsFromUIThread(false);
    EXPECT_TRUE(overlay->open()) << "the next dialog";
    EXPECT_EQ(drawer.dialogs.size(), 1u);
    DrawFrame(drawer);
    EXPECT_NE(ImGui::FindWindowByName("Storage"), nullptr);
    overlay.reset();
    EXPECT_EQ(answers, (std::vector<int32_t>{kernel::kDialogClosed, kernel::kDialogClosed}));
    ImGui::DestroyContext();
}

} // namespace
