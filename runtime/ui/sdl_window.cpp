/*
 * Creates a desktop window through SDL, turns the SDL events meant for it into calls on registered
 * handlers and listeners, and answers questions about its size, state and density from SDL's own
 * data. An event enters at HandleEvent, passes the raw handlers first, and then, if it is a window
 * event or a fresh key press, goes on to the window or input listeners. Listener lists are copied
 * before each round of calls, so callbacks may change the registrations. The presenter draws on
 * the window and is detached before the SDL window is destroyed.
 */
#include "runtime/ui/sdl_window.h"

#include <algorithm>
#include <optional>

#include <SDL.h>

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/ui/display_loss.h"
#include "runtime/ui/key_names.h"
#include "runtime/ui/other_clients.h"
#include "runtime/ui/presenter.h"
#include "runtime/ui/sdl_windowed_app_context.h"

namespace vell::ui {
namespace {

// The window an event belongs to; nothing for events of no window.
std::optional<uint32_t> EventWindowId(const SDL_Event& event)
{
    // SDL_Event is a union, so the id is read only from the member that matches the type. A type
    // not listed here yields no id, and HandleEvent then lets the event through whichever window
    // it belongs to.
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTEDITING:
        return event.edit.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        return std::nullopt;
    }
}

} // namespace

std::unique_ptr<Window> Window::Create(WindowedAppContext& context, std::string_view title,
                                       uint32_t width, uint32_t height)
{
    auto* sdl_context = dynamic_cast<SDLWindowedAppContext*>(&context);
    if (!sdl_context) {
        Log(logcat::Ui(), spdlog::level::err, "Windows need the SDL UI context");
        return nullptr;
    }
    return SDLWindow::Create(*sdl_context, title, width, height);
}

std::unique_ptr<SDLWindow> SDLWindow::Create(SDLWindowedAppContext& context, std::string_view title,
                                             uint32_t width, uint32_t height)
{
    // A string_view need not end in a null character, which SDL requires, so the title is copied.
    const std::string text(title);
    // The window starts hidden and appears only when Open is called, which leaves time to attach a
    // presenter and listeners.
    const uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    // A window that can carry an OpenGL context when the display offers one;
    // otherwise a plain window (a display without OpenGL still shows the program).
    bool opengl = true;
    SDL_Window* window =
        SDL_CreateWindow(text.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(width),
                         int(height), flags | SDL_WINDOW_OPENGL);
    if (!window) {
        Log(logcat::Ui(), spdlog::level::debug, "No OpenGL window ({}); trying a plain one",
            SDL_GetError());
        opengl = false;
        window = SDL_CreateWindow(text.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  int(width), int(height), flags);
    }
    if (!window) {
        Log(logcat::Ui(), spdlog::level::err, "SDL could not create the window: {}",
            SDL_GetError());
        return nullptr;
    }
    return std::unique_ptr<SDLWindow>(new SDLWindow(context, window, opengl));
}

SDLWindow::SDLWindow(SDLWindowedAppContext& context, SDL_Window* window, bool opengl)
    : context_(context), window_(window), opengl_(opengl)
{
    context_.AddWindow(this);
    WatchOwnWindow(window_);
    FilterOtherClientsEvents(window_);
}

SDLWindow::~SDLWindow()
{
    // The steps before SDL_DestroyWindow need the window alive: the presenter lets go of its
    // surface, and ForgetHeldChanges looks up the X window's id to drop its held changes. A change
    // left behind would later be checked against a window that no longer exists.
    context_.RemoveWindow(this);
    if (presenter_)
        presenter_->AttachWindow(nullptr);
    ForgetOwnWindow(window_);
    ForgetHeldChanges(window_);
    SDL_DestroyWindow(window_);
}

uint64_t SDLWindow::AddRawEventHandler(RawEventHandler handler)
{
    const uint64_t id = next_raw_id_++;
    raw_handlers_.push_back({id, std::move(handler)});
    return id;
}

void SDLWindow::RemoveRawEventHandler(uint64_t id)
{
    std::erase_if(raw_handlers_, [id](const RawHandler& h) { return h.id == id; });
}

void SDLWindow::HandleEvent(const SDL_Event& event)
{
    if (const std::optional<uint32_t> id = EventWindowId(event);
        id && *id != SDL_GetWindowID(window_))
        return;
    // Handlers may remove themselves while they run.
    const std::vector<RawHandler> handlers = raw_handlers_;
    // The calls go through the copy, so a handler removed during this round is still called for
    // this event, and one added now first sees the next event. Raw handlers cannot stop an event
    // from going further.
    for (const RawHandler& h : handlers)
        h.handler(event);
    if (event.type == SDL_WINDOWEVENT)
        HandleWindowEvent(event);
    else if (event.type == SDL_KEYDOWN && !event.key.repeat)
        HandleKeyDown(event);
}

void SDLWindow::HandleWindowEvent(const SDL_Event& event)
{
    UIEvent ui_event{this};
    const std::vector<WindowListener*> listeners = listeners_;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
        // Closing is only a request passed to the listeners; the window stays until its owner
        // destroys it.
        RequestClose();
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
        for (WindowListener* l : listeners)
            l->OnWindowEventA(ui_event);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        for (WindowListener* l : listeners)
            l->OnWindowEventB(ui_event);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
        for (WindowListener* l : listeners)
            l->OnWindowEventC(ui_event);
        break;
    // SDL sends this for size changes made by the program as well as by the user, so both reach
    // the listeners.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        for (WindowListener* l : listeners)
            l->OnWindowResized(ui_event);
        break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        for (WindowListener* l : listeners)
            l->OnWindowScaleEvent(ui_event);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        for (WindowListener* l : listeners)
            l->OnWindowStateOn(ui_event);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        for (WindowListener* l : listeners)
            l->OnWindowStateOff(ui_event);
        break;
    default:
        break;
    }
}

void SDLWindow::HandleKeyDown(const SDL_Event& event)
{
    KeyEvent key_event;
    key_event.window = this;
    key_event.key = KeyNameFromSDL(event.key.keysym.sym);
    // A key without a name is dropped here; only the raw handlers have seen it.
    if (key_event.key.empty())
        return;
    const std::vector<InputListener> listeners = input_listeners_;
    // The list runs from the highest z_order down, and the same event object is handed along, so
    // the first listener to set handled keeps the key from those below.
    for (const InputListener& l : listeners) {
        l.listener->HandleKeyEvent(key_event);
        if (key_event.handled)
            break;
    }
}

void SDLWindow::RequestClose()
{
    UIEvent ui_event{this};
    const std::vector<WindowListener*> listeners = listeners_;
    for (WindowListener* l : listeners)
        l->OnClosing(ui_event);
}

void SDLWindow::Tick()
{
    if (presenter_)
        presenter_->TickFromUIThread();
}

uint32_t SDLWindow::mode() const
{
    const uint32_t flags = SDL_GetWindowFlags(window_);
    // The order of the tests matters: a minimized window counts as hidden even when it is also
    // fullscreen or maximized, and fullscreen wins over maximized.
    if (!open_ || (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)))
        return kModeHidden;
    if (flags & SDL_WINDOW_FULLSCREEN)
        return kModeFullscreen;
    if (flags & SDL_WINDOW_MAXIMIZED)
        return kModeMaximized;
    return kModeWindowed;
}

uint32_t SDLWindow::physical_width() const
{
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    // A negative size would turn into a huge unsigned number, so it is clamped to zero first.
    return uint32_t(std::max(width, 0));
}

uint32_t SDLWindow::physical_height() const
{
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    return uint32_t(std::max(height, 0));
}

uint32_t SDLWindow::dpi() const
{
    // A surface with more pixels than the window has points is that much denser
    // than the base density.
    int points = 0, unused = 0, pixels = 0;
    SDL_GetWindowSize(window_, &points, &unused);
    SDL_GetWindowSizeInPixels(window_, &pixels, &unused);
    // A window without a width has no density to work out, and the division needs a nonzero
    // divisor; callers get 0.
    if (points <= 0 || pixels <= 0)
        return 0;
    // Multiplying before dividing keeps the fraction: 1500 pixels over 1000 points gives one and a
    // half times kBaseDpi, where dividing first would give just kBaseDpi. The 64-bit product
    // cannot overflow.
    return uint32_t(uint64_t(kBaseDpi) * uint32_t(pixels) / uint32_t(points));
}

void SDLWindow::SetTitle(std::string_view title)
{
    SDL_SetWindowTitle(window_, std::string(title).c_str());
}

bool SDLWindow::Open()
{
    SDL_ShowWindow(window_);
    // Until this is set, mode() reports hidden whatever SDL's flags say.
    open_ = true;
    return true;
}

void SDLWindow::SetFullscreen(bool fullscreen)
{
    // Desktop fullscreen keeps the display's current resolution. A failure is only logged, so
    // callers who need the outcome ask IsFullscreen.
    if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        Log(logcat::Ui(), spdlog::level::warn, "Could not switch fullscreen {}: {}",
            fullscreen ? "on" : "off", SDL_GetError());
}

bool SDLWindow::IsFullscreen() const
{
    // The desktop fullscreen flag contains the SDL_WINDOW_FULLSCREEN bit, so this test covers it
    // too.
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SDLWindow::SetPresenter(Presenter* presenter)
{
    if (presenter_ == presenter)
        return;
    // The old presenter lets go before the new one attaches, so the two never hold the window's
    // surface together. Neither is owned here.
    if (presenter_)
        presenter_->AttachWindow(nullptr);
    presenter_ = presenter;
    if (presenter_)
        presenter_->AttachWindow(this);
}

void SDLWindow::AddListener(WindowListener* listener)
{
    listeners_.push_back(listener);
}

void SDLWindow::RemoveListener(WindowListener* listener)
{
    // Removes every entry of the listener, so one added twice is gone after a single call.
    std::erase(listeners_, listener);
}

void SDLWindow::AddInputListener(WindowInputListener* listener, int z_order)
{
    // Finds the first entry with a lower z_order, so equal ones keep the order they were added in:
    // adding 5 to 10, 5, 0 puts it between the old 5 and the 0.
    auto at = std::find_if(input_listeners_.begin(), input_listeners_.end(),
                           [z_order](const InputListener& l) { return l.z_order < z_order; });
    input_listeners_.insert(at, {listener, z_order});
}

void SDLWindow::RemoveInputListener(WindowInputListener* listener)
{
    std::erase_if(input_listeners_,
                  [listener](const InputListener& l) { return l.listener == listener; });
}

} // namespace vell::ui
