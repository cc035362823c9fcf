/*
 * Creates a hidden SDL window with an OpenGL context and forwards the make-current, swap and size
 * calls to SDL. Create returns either an object holding both handles or null, so the other methods
 * use them unchecked.
 */
#include "tests/runtime/gpu/gl/hidden_gl_window.h"

#include <SDL2/SDL.h>

#include "runtime/ui/gl/gl_window_attributes.h"

namespace vell::test {

std::shared_ptr<HiddenGlWindow> HiddenGlWindow::Create(int width, int height)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    // The program's window's attributes: the gl back end draws a back buffer
    // of the window's size straight into it.
    ui::SetGlWindowAttributes();
    // Held by the shared pointer before SDL makes anything, so the early returns below run the
    // destructor on whatever exists.
    auto window = std::shared_ptr<HiddenGlWindow>(new HiddenGlWindow);
    window->window_ = SDL_CreateWindow("gfx test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window->window_)
        return nullptr;
    window->context_ = SDL_GL_CreateContext(window->window_);
    if (!window->context_)
        return nullptr;
    return window;
}

HiddenGlWindow::~HiddenGlWindow()
{
    // The context goes before the window it was made for.
    if (context_)
        SDL_GL_DeleteContext(context_);
    if (window_)
        SDL_DestroyWindow(window_);
}

bool HiddenGlWindow::MakeCurrent()
{
    return SDL_GL_MakeCurrent(window_, context_) == 0;
}

void HiddenGlWindow::SwapBuffers()
{
    SDL_GL_SwapWindow(window_);
}

void HiddenGlWindow::DrawableSize(int& width, int& height)
{
    SDL_GL_GetDrawableSize(window_, &width, &height);
}

} // namespace vell::test
