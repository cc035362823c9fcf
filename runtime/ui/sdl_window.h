// The program's window on SDL2.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ui/window.h"

struct SDL_Window;
union SDL_Event;

namespace vell::ui {

class SDLWindowedAppContext;

class SDLWindow : public Window {
  public:
    // Null (with SDL's reason logged) when SDL cannot make the window.
    static std::unique_ptr<SDLWindow> Create(SDLWindowedAppContext& context, std::string_view title,
                                             uint32_t width, uint32_t height);
    ~SDLWindow() override;

    SDL_Window* native() const { return window_; }
    SDLWindowedAppContext& context() const { return context_; }
    // True when the window can carry an OpenGL context.
    bool supports_opengl() const { return opengl_; }

    // Handlers of the SDL events that concern this window, or no window at all
    // (controllers), called before the window itself handles the event.
    using RawEventHandler = std::function<void(const SDL_Event&)>;
    uint64_t AddRawEventHandler(RawEventHandler handler);
    void RemoveRawEventHandler(uint64_t id);

    // What the context hands the window.
    void HandleEvent(const SDL_Event& event);
    void Tick();
    // Tells the listeners that the window is asked to close.
    void RequestClose();

    uint32_t mode() const override;
    uint32_t physical_width() const override;
    uint32_t physical_height() const override;
    uint32_t base_dpi() const override { return kBaseDpi; }
    uint32_t dpi() const override;

    void SetTitle(std::string_view title) override;
    bool Open() override;
    void SetFullscreen(bool fullscreen) override;
    bool IsFullscreen() const override;

    void SetPresenter(Presenter* presenter) override;
    void AddListener(WindowListener* listener) override;
    void RemoveListener(WindowListener* listener) override;
    void AddInputListener(WindowInputListener* listener, int z_order) override;
    void RemoveInputListener(WindowInputListener* listener) override;

    static constexpr uint32_t kBaseDpi = 96;

  private:
    SDLWindow(SDLWindowedAppContext& context, SDL_Window* window, bool opengl);
    void HandleWindowEvent(const SDL_Event& event);
    void HandleKeyDown(const SDL_Event& event);

    struct InputListener {
        WindowInputListener* listener;
        int z_order;
    };
    struct RawHandler {
        uint64_t id;
        RawEventHandler handler;
    };

    SDLWindowedAppContext& context_;
    SDL_Window* window_;
    bool opengl_;
    bool open_ = false;
    Presenter* presenter_ = nullptr;
    std::vector<WindowListener*> listeners_;
    std::vector<InputListener> input_listeners_;
    std::vector<RawHandler> raw_handlers_;
    uint64_t next_raw_id_ = 1;
};

} // namespace vell::ui
