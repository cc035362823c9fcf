/*
 * Connects an SDL window's events to the controller and keyboard drivers of one input system. The
 * constructor adds the drivers and puts pointers to them in a shared WindowFeed; AttachWindow
 * gives the window a handler that holds the feed, and Feed passes an event to the driver it
 * concerns. The feed's mutex orders events against construction and teardown: once the destructor
 * has cleared the pointers, a window that lives on delivers its events to nobody.
 */
#include "runtime/input/sdl/sdl_input.h"

#include <optional>

#include <SDL.h>

#include "runtime/input/keyboard_pad.h"
#include "runtime/input/sdl/sdl_controller_driver.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/ui/sdl_window.h"

namespace vell::input {
namespace {

// Keys by position (scan code), so that the map holds on every layout.
std::optional<Key> KeyFromScancode(SDL_Scancode scancode)
{
    // A scan code names a place on the keyboard: SDL_SCANCODE_W is the key above S even on a
    // French layout, where it types Z. A key outside the pad's map gives nullopt, and Feed drops
    // it.
    switch (scancode) {
    case SDL_SCANCODE_W:
        return Key::W;
    case SDL_SCANCODE_A:
        return Key::A;
    case SDL_SCANCODE_S:
        return Key::S;
    case SDL_SCANCODE_D:
        return Key::D;
    case SDL_SCANCODE_UP:
        return Key::Up;
    case SDL_SCANCODE_DOWN:
        return Key::Down;
    case SDL_SCANCODE_LEFT:
        return Key::Left;
    case SDL_SCANCODE_RIGHT:
        return Key::Right;
    case SDL_SCANCODE_I:
        return Key::I;
    case SDL_SCANCODE_J:
        return Key::J;
    case SDL_SCANCODE_K:
        return Key::K;
    case SDL_SCANCODE_L:
        return Key::L;
    case SDL_SCANCODE_RETURN:
        return Key::Enter;
    case SDL_SCANCODE_SPACE:
        return Key::Space;
    case SDL_SCANCODE_ESCAPE:
        return Key::Escape;
    case SDL_SCANCODE_F:
        return Key::F;
    case SDL_SCANCODE_R:
        return Key::R;
    case SDL_SCANCODE_TAB:
        return Key::Tab;
    case SDL_SCANCODE_BACKSPACE:
        return Key::Backspace;
    case SDL_SCANCODE_Q:
        return Key::Q;
    case SDL_SCANCODE_E:
        return Key::E;
    case SDL_SCANCODE_Z:
        return Key::Z;
    case SDL_SCANCODE_C:
        return Key::C;
    case SDL_SCANCODE_LSHIFT:
        return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT:
        return Key::RightShift;
    default:
        return std::nullopt;
    }
}

// The drivers the window's events feed. The window keeps its event handler
// for as long as it lives, which may be longer than the input system: the
// handler reaches the drivers only while the system is alive.
struct WindowFeed {
    // Feed holds this for the whole call into a driver, so the destructor waits for an event in
    // progress before it clears the pointers.
    std::mutex mutex;
    // Not owned, since AddDriver takes the unique_ptr. Null when the driver was not added or the
    // system is gone, so Feed tests each pointer before use.
    SDLControllerDriver* controllers = nullptr;
    KeyboardPad* keyboard = nullptr;
};

class SDLInputSystem : public InputSystem {
  public:
    explicit SDLInputSystem(bool controllers_only)
    {
        // SDL returns 0 on success. After a failure no controller driver is added and its pointer
        // stays null, while the keyboard, if wanted, is still set up.
        controllers_ready_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        if (!controllers_ready_)
            Log(logcat::Input(), spdlog::level::warn, "No game controllers: {}", SDL_GetError());
        feed_ = std::make_shared<WindowFeed>();
        std::lock_guard lock(feed_->mutex);
        if (controllers_ready_)
            feed_->controllers = static_cast<SDLControllerDriver*>(
                AddDriver(std::make_unique<SDLControllerDriver>()));
        if (!controllers_only)
            feed_->keyboard = static_cast<KeyboardPad*>(AddDriver(std::make_unique<KeyboardPad>()));
    }

    ~SDLInputSystem() override
    {
        {
            // This body runs before the base class is destroyed, so events are cut off from the
            // drivers first.
            std::lock_guard lock(feed_->mutex);
            feed_->controllers = nullptr;
            feed_->keyboard = nullptr;
        }
        if (controllers_ready_)
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    void AttachWindow(ui::Window* window) override
    {
        // The cast gives null for a null window as well as for one of another type; neither gets a
        // handler.
        auto* sdl_window = dynamic_cast<ui::SDLWindow*>(window);
        if (!sdl_window)
            return;
        // The handler captures a copy of the shared pointer and not this, so the feed lives as
        // long as the window keeps the handler, even after the system is gone.
        sdl_window->AddRawEventHandler(
            [feed = feed_](const SDL_Event& event) { Feed(*feed, event); });
    }

  private:
    static void Feed(WindowFeed& feed, const SDL_Event& event)
    {
        std::lock_guard lock(feed.mutex);
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (feed.keyboard)
                if (std::optional<Key> key = KeyFromScancode(event.key.keysym.scancode))
                    event.type == SDL_KEYDOWN ? feed.keyboard->KeyDown(*key)
                                              : feed.keyboard->KeyUp(*key);
            break;
        case SDL_WINDOWEVENT:
            // Keys released while the window is in the background never arrive.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && feed.keyboard)
                feed.keyboard->ReleaseAll();
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // SDL puts a device index in this event's which field, but the instance id in that of
            // the removal and button events; the two are not interchangeable.
            if (feed.controllers)
                feed.controllers->OnDeviceAdded(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (feed.controllers)
                feed.controllers->OnDeviceRemoved(event.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (feed.controllers)
                feed.controllers->OnButton(event.cbutton.which, event.cbutton.button,
                                           event.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        default:
            break;
        }
    }

    bool controllers_ready_ = false;
    std::shared_ptr<WindowFeed> feed_;
};

} // namespace

std::unique_ptr<InputSystem> CreateDefaultInputSystem(bool controllers_only)
{
    return std::make_unique<SDLInputSystem>(controllers_only);
}

} // namespace vell::input
