// The gl back end as scripted play's drawing back end, for tests that run
// under a (virtual) display.
#pragma once

#include <SDL.h>

#include <memory>

#include "runtime/gpu/gl/gl_backend.h"
#include "tests/integration/scripted_play.h"
#include "tests/runtime/gpu/gl/hidden_gl_window.h"

namespace vell::test {

// A gl back end drawing with the window's context, and the reads of its
// pictures. The game's thread draws with the context, so this thread lets go
// of it.
inline DrawingBackend GlDrawing(std::shared_ptr<HiddenGlWindow> window)
{
    SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    auto gl = std::make_shared<gpu::GlBackend>(std::move(window));
    return DrawingBackend{gl, [gl](uint32_t s) { return gl->ReadSurface(s); },
                          [gl](uint32_t t) { return gl->ReadTexture(t, 0); }};
}

// The same, recording the calls and draws of the drawn frames only: the frames
// played on the way to what a check looks at cost no copies of their vertices.
inline DrawingBackend GlDrawingOfDrawnFrames(std::shared_ptr<HiddenGlWindow> window)
{
    DrawingBackend drawing = GlDrawing(std::move(window));
    drawing.recordDrawnFramesOnly = true;
    return drawing;
}

// The step after which the gl back end draws every frame of the level played
// into, and keeps its pictures for the checks.
inline Step GlDrawsTheLevel()
{
    return Step("the gl back end draws the level").Check([](PlaySession& play) {
        play.Draw(true);
    });
}

} // namespace vell::test
