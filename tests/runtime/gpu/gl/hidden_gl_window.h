// A hidden SDL window with an OpenGL 3.3 core context, handed to the gl back
// end as its GlContext. For tests and benchmarks under a (virtual) display.
#pragma once

#include <memory>

#include "runtime/gpu/gl/gl_context.h"

struct SDL_Window;

namespace vell::test {

class HiddenGlWindow : public gpu::GlContext {
  public:
    // Null when no display or no 3.3 core context is available.
    static std::shared_ptr<HiddenGlWindow> Create(int width, int height);
    ~HiddenGlWindow() override;

    bool MakeCurrent() override;
    void SwapBuffers() override;
    void DrawableSize(int& width, int& height) override;

  private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
};

} // namespace vell::test
