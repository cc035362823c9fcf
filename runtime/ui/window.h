// The program's window as the application sees it: its presentation state,
// its presenter and its listeners.
#pragma once

#include <cstdint>
#include <string>

namespace vell::ui {

class Presenter;
class Window;

struct UIEvent {
    Window* window = nullptr;
};

// A key press, named as the key bindings name keys ("F3", "Backtick").
struct KeyEvent : UIEvent {
    std::string key;
    bool handled = false;
};

// Window events; every operation does nothing unless overridden.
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
    virtual ~Window() = default;

    // The presentation mode: 1 to 4 are the modes with a drawable surface, in
    // which the physical size counts.
    virtual uint32_t mode() const = 0;
    virtual uint32_t physical_width() const = 0;
    virtual uint32_t physical_height() const = 0;
    // Scale of the surface: logical size = physical size x base_dpi / dpi.
    // dpi is 0 while the display's is unknown.
    virtual uint32_t base_dpi() const = 0;
    virtual uint32_t dpi() const = 0;

    virtual void SetPresenter(Presenter* presenter) = 0;
    virtual void AddListener(WindowListener* listener) = 0;
    virtual void RemoveListener(WindowListener* listener) = 0;
    virtual void AddInputListener(WindowInputListener* listener, int z_order) = 0;
    virtual void RemoveInputListener(WindowInputListener* listener) = 0;
};

} // namespace vell::ui
