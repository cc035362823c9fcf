// Test doubles of the UI thread's context, the window, the runtime and the
// overlay objects. Each records what is done to it in a shared journal.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/runtime.h"
#include "runtime/gpu/graphics_system.h"
#include "runtime/kernel/achievement_manager.h"
#include "runtime/kernel/status.h"
#include "runtime/ui/dialogs.h"
#include "runtime/ui/drawers.h"
#include "runtime/ui/window.h"
#include "runtime/ui/windowed_app_context.h"

namespace vell::launcher::test {

using Journal = std::vector<std::string>;

// Runs queued functions in order until asked to quit.
class FakeContext : public ui::WindowedAppContext {
  public:
    // The two values are canned results: initializes is what Initialize() reports and exit_code is
    // what the loop returns. The journal is held by reference and the destructor still writes to
    // it, so it must outlive the context.
    explicit FakeContext(Journal& journal, bool initializes = true, int exit_code = 0)
        : journal_(journal), initializes_(initializes), exit_code_(exit_code)
    {
    }
    ~FakeContext() override { journal_.push_back("context destroyed"); }

    bool Initialize() override
    {
        journal_.push_back("context initialize");
        return initializes_;
    }
    // Stops at a quit or as soon as the queue is empty, so it never waits for work that has yet to
    // arrive. With A, a quit and B queued, A and the quit run while B stays queued, and "loop end"
    // is journaled. Nothing resets quit_, so a later run executes no function.
    int RunMainMessageLoop() override
    {
        journal_.push_back("loop start");
        while (!quit_ && !queue_.empty()) {
            // Taken off the queue before it is called: a function that itself drains the queue
            // through ExecutePendingFunctionsFromUIThread would otherwise find itself at the front
            // and run again.
            auto function = std::move(queue_.front());
            queue_.pop_front();
            function();
        }
        journal_.push_back("loop end");
        return exit_code_;
    }
    void CallInUIThread(std::function<void()> function) override
    {
        queue_.push_back(std::move(function));
    }
    // Shares the queue with CallInUIThread, so both kinds of call run strictly in the order they
    // were made.
    void CallInUIThreadDeferred(std::function<void()> function) override
    {
        queue_.push_back(std::move(function));
    }
    // Ignores quit_, so functions left behind by a quit loop still run here, as do those they
    // queue in turn. is_final changes only the journal entry.
    void ExecutePendingFunctionsFromUIThread(bool is_final) override
    {
        journal_.push_back(is_final ? "pending final" : "pending");
        while (!queue_.empty()) {
            auto function = std::move(queue_.front());
            queue_.pop_front();
            function();
        }
    }
    // Only raises the flag. The function that called it finishes first, and the loop sees the flag
    // before taking the next one.
    void QuitFromUIThread() override
    {
        journal_.push_back("quit");
        quit_ = true;
    }

  private:
    Journal& journal_;
    bool initializes_;
    int exit_code_;
    bool quit_ = false;
    std::deque<std::function<void()>> queue_;
};

// Size, DPI and mode come from public fields that a test sets directly, and the title and
// fullscreen state are simply stored. Presenters and listeners are journaled but not kept, so this
// window never sends an event to a listener.
class FakeWindow : public ui::Window {
  public:
    // deleted is optional and, when given, must outlive the window. Being atomic, it can be polled
    // from another thread, which the plain vector of the journal does not allow.
    explicit FakeWindow(Journal& journal, std::atomic<bool>* deleted = nullptr)
        : journal_(journal), deleted_(deleted)
    {
    }
    ~FakeWindow() override
    {
        // Journaled before the flag is stored, so a thread that sees the flag as true can also
        // rely on this entry being there.
        journal_.push_back("window deleted");
        if (deleted_)
            deleted_->store(true);
    }

    uint32_t mode() const override { return mode_; }
    uint32_t physical_width() const override { return width_; }
    uint32_t physical_height() const override { return height_; }
    uint32_t base_dpi() const override { return base_dpi_; }
    uint32_t dpi() const override { return dpi_; }
    void SetTitle(std::string_view title) override { title_ = title; }
    bool Open() override
    {
        journal_.push_back("window opened");
        return true;
    }
    void SetFullscreen(bool fullscreen) override { fullscreen_ = fullscreen; }
    bool IsFullscreen() const override { return fullscreen_; }
    void SetPresenter(ui::Presenter* presenter) override
    {
        journal_.push_back(presenter ? "window presenter set" : "window presenter cleared");
    }
    void AddListener(ui::WindowListener*) override { journal_.push_back("window listener added"); }
    void RemoveListener(ui::WindowListener*) override
    {
        journal_.push_back("window listener removed");
    }
    void AddInputListener(ui::WindowInputListener*, int) override
    {
        journal_.push_back("window input listener added");
    }
    void RemoveInputListener(ui::WindowInputListener*) override
    {
        journal_.push_back("window input listener removed");
    }

    // The size starts at 0 by 0, so a test that depends on a real size has to set one. Equal dpi_
    // and base_dpi_ mean a scale of 1; setting dpi_ to 144 would make it 1.5.
    uint32_t mode_ = 1;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t base_dpi_ = 96;
    uint32_t dpi_ = 96;
    std::string title_;
    bool fullscreen_ = false;

  private:
    Journal& journal_;
    std::atomic<bool>* deleted_;
};

// Journals the id of a removed callback and does not forward the call to the base class.
class FakeAchievementManager : public kernel::AchievementManager {
  public:
    explicit FakeAchievementManager(Journal& journal) : journal_(journal) {}
    void UnregisterCallback(uint64_t id) override
    {
        journal_.push_back("achievement callback " + std::to_string(id) + " unregistered");
    }

  private:
    Journal& journal_;
};

// Owns the achievement manager as a member, so the pointer it hands out is valid for as long as
// the kernel state is.
class FakeKernelState : public kernel::KernelState {
  public:
    explicit FakeKernelState(Journal& journal) : journal_(journal), achievements_(journal) {}
    kernel::AchievementManager* achievement_manager() override { return &achievements_; }
    // Also said on stderr, where a test of the hard exit can see it.
    void TerminateTitle() override
    {
        journal_.push_back("title terminated");
        std::fputs("title terminated\n", stderr);
    }

  private:
    Journal& journal_;
    FakeAchievementManager achievements_;
};

class FakeRuntime : public Runtime {
  public:
    // The base class gets five empty arguments; what the fake offers instead is its own kernel
    // state, built on the same journal so that entries of both fall into one order.
    explicit FakeRuntime(Journal& journal)
        : Runtime({}, {}, {}, {}, {}), journal_(journal), kernel_(journal)
    {
    }
    ~FakeRuntime() override { journal_.push_back("runtime deleted"); }
    kernel::KernelState* kernel_state() override { return &kernel_; }
    void SetWindow(ui::Window* window) override
    {
        // Only null or not null is recorded, which is enough to check that the pointer was cleared
        // before the object behind it was deleted.
        journal_.push_back(window ? "runtime window set" : "runtime window cleared");
    }
    void SetImGuiDrawer(ui::ImGuiDrawer* drawer) override
    {
        journal_.push_back(drawer ? "runtime drawer set" : "runtime drawer cleared");
    }

  private:
    Journal& journal_;
    FakeKernelState kernel_;
};

class FakeImmediateDrawer : public ui::ImmediateDrawer {
  public:
    explicit FakeImmediateDrawer(Journal& journal) : journal_(journal) {}
    ~FakeImmediateDrawer() override { journal_.push_back("immediate drawer deleted"); }
    void SetPresenter(ui::Presenter* presenter) override
    {
        journal_.push_back(presenter ? "immediate presenter set" : "immediate presenter cleared");
    }
    // Drawing and releasing do nothing, so the journal holds just the presenter changes and the
    // deletion.
    void DrawImGui(ImDrawData&) override {}
    void ReleaseImGui() override {}

  private:
    Journal& journal_;
};

class FakeImGuiDrawer : public ui::ImGuiDrawer {
  public:
    explicit FakeImGuiDrawer(Journal& journal) : journal_(journal) {}
    ~FakeImGuiDrawer() override { journal_.push_back("imgui drawer deleted"); }
    void SetPresenter(ui::Presenter* presenter) override
    {
        journal_.push_back(presenter ? "imgui presenter set" : "imgui presenter cleared");
    }
    void SetImmediateDrawer(ui::ImmediateDrawer* drawer) override
    {
        journal_.push_back(drawer ? "imgui immediate set" : "imgui immediate cleared");
    }
    // There is no ImGuiIO to return a reference to, so a test that gets here ends at once instead
    // of going on with an invalid one.
    ImGuiIO& GetIO() override { std::abort(); }
    bool WantsKeyboard() const override { return wants_keyboard_; }
    void AddDialog(ui::ImGuiDialog*) override {}
    void RemoveDialog(ui::ImGuiDialog*) override {}
    ui::Presenter* presenter() const override { return nullptr; }
    const ui::OverlayStyle& overlay_style() const override { return style_; }

    // Set by a test to choose the answer of WantsKeyboard().
    bool wants_keyboard_ = false;

  private:
    Journal& journal_;
    ui::OverlayStyle style_;
};

// Base is the dialog interface to stand in for; it needs a default constructor and virtual Draw
// and destructor. The name tells the dialogs apart in the journal, so "toast" gives "toast
// deleted".
template <typename Base> class FakeDialog : public Base {
  public:
    FakeDialog(Journal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
    ~FakeDialog() override { journal_.push_back(name_ + " deleted"); }
    void Draw() override {}

  private:
    Journal& journal_;
    std::string name_;
};

class FakeToast : public FakeDialog<ui::AchievementNotificationDialog> {
  public:
    explicit FakeToast(Journal& journal) : FakeDialog(journal, "toast") {}
    void OnAchievement(const kernel::AchievementEvent& event) override
    {
        // Stores the name in the toast's own list, so a test can compare names and their order
        // after the event is gone.
        names_.push_back(event.achievement.name);
    }
    std::vector<std::string> names_;
};

class FakeDebugOverlay : public FakeDialog<ui::DebugOverlayDialog> {
  public:
    explicit FakeDebugOverlay(Journal& journal) : FakeDialog(journal, "debug overlay") {}
    void SetFrameStatsProvider(ui::FrameStatsProvider provider) override
    {
        // Kept but never called here; a test can call provider_ itself to see what the overlay
        // would be given.
        provider_ = std::move(provider);
    }
    ui::FrameStatsProvider provider_;
};

class FakeGraphicsSystem : public gpu::GraphicsSystem {
  public:
    explicit FakeGraphicsSystem(Journal& journal) : journal_(journal) {}
    ~FakeGraphicsSystem() override { journal_.push_back("graphics system deleted"); }
    // Reports success without creating anything, and presenter() stays null afterwards, so code
    // under test has to cope with a graphics system that has no presenter.
    uint32_t SetupPresentation(ui::WindowedAppContext&) override { return status::kSuccess; }
    ui::Presenter* presenter() override { return nullptr; }
    gpu::DrawerProvider* drawer_provider() override { return nullptr; }
    void InitializeShaderStorage(const std::filesystem::path& cache_root, uint32_t title_id,
                                 bool load_existing) override
    {
        // Uses only the last part of the path, so the entry does not depend on where the test
        // directory lies. A root ending in "cache", id 1364592641 and load_existing give "shader
        // storage cache 1364592641 load"; the id is in decimal.
        journal_.push_back("shader storage " + cache_root.filename().string() + " " +
                           std::to_string(title_id) + (load_existing ? " load" : ""));
    }

  private:
    Journal& journal_;
};

} // namespace vell::launcher::test
