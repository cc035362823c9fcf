// The GL attributes of a window the gl back end draws in, set before the
// window is made: an OpenGL 3.3 core context, and the pixel format in which
// it draws a back buffer of the window's size straight into the window (the
// alpha a texture target has, and no depth: draws that test depth are drawn
// in a texture, with the depth all targets share, so a window depth buffer
// would only cost its writes). The program's window and the tests' hidden
// windows both take them.
#pragma once

#include <SDL.h>

namespace vell::ui {

inline void SetGlWindowAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

} // namespace vell::ui
