// The program's window as the application sees it: its presentation state,
// its presenter and its listeners.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vell::ui {

class Presenter;
class Window;
class WindowedAppContext;

struct UIEvent {
    Window* window = nullptr;
};

// A key press, named as the key bindings name keys ("F3", "Backtick"; see
// key_names.h).
struct KeyEvent : UIEvent {
    std::string key;
    bool handled = false;
};

// Window events; every operation does nothing unless overridden. What the
// window reports through each:
//   OnClosing            the user (or the system) asks the window to close
//   OnWindowEventA       the window was shown or must be repainted
//   OnWindowEventB       the window was minimised
//   OnWindowEventC       the window was restored or maximised
//   OnWindowScaleEvent   the window moved to a display (its scale may differ)
//   OnWindowResized      the size of the window changed
//   OnWindowStateOn/Off  the window gained / lost the keyboard focus
class WindowListener {
  public:
    virtual ~WindowListener() = default;
    virtual void OnClosing(UIEvent&) {}
    virtual bool OnWindowEventA(UIEvent&) { return true; }
    virtual void OnWindowEventB(UIEvent&) {}
    virtual void OnWindowEventC(UIEvent&) {}
    virtual void OnWindowScaleEvent(UIEvent&) {}
    virtual void OnWindowResized(UIEvent&) {}
    virtual void OnWindowStateOn(UIEvent&) {}
    virtual void OnWindowStateOff(UIEvent&) {}
};

// Input events; only key presses reach the application.
class WindowInputListener {
  public:
    virtual ~WindowInputListener() = default;
    virtual void HandleKeyEvent(KeyEvent&) {}
};

class Window {
  public:
    // Values of mode(). The physical size counts in modes 1 to 4 only.
    static constexpr uint32_t kModeHidden = 0; // not open, or minimised
    static constexpr uint32_t kModeWindowed = 1;
    static constexpr uint32_t kModeMaximized = 2;
    static constexpr uint32_t kModeFullscreen = 3;

    // A hidden window of the given size on the context's display, titled with
    // the text; null (with the reason logged) when the context cannot make one.
    static std::unique_ptr<Window> Create(WindowedAppContext& context, std::string_view title,
                                          uint32_t width, uint32_t height);

    virtual ~Window() = default;

    virtual uint32_t mode() const = 0;
    virtual uint32_t physical_width() const = 0;
    virtual uint32_t physical_height() const = 0;
    // Scale of the surface: logical size = physical size x base_dpi / dpi.
    // dpi is 0 while the display's is unknown.
    virtual uint32_t base_dpi() const = 0;
    virtual uint32_t dpi() const = 0;

    virtual void SetTitle(std::string_view title) = 0;
    // Shows the window; false when it could not be shown.
    virtual bool Open() = 0;
    // Fullscreen on the window's display at the desktop's resolution, or back
    // to the window's own size.
    virtual void SetFullscreen(bool fullscreen) = 0;
    virtual bool IsFullscreen() const = 0;

    virtual void SetPresenter(Presenter* presenter) = 0;
    virtual void AddListener(WindowListener* listener) = 0;
    virtual void RemoveListener(WindowListener* listener) = 0;
    // Listeners with a higher z_order hear an event first.
    virtual void AddInputListener(WindowInputListener* listener, int z_order) = 0;
    virtual void RemoveInputListener(WindowInputListener* listener) = 0;
};

} // namespace vell::ui
