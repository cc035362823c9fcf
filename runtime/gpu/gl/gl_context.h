// The GL context the launcher hands to the gl back end: an OpenGL 3.3 core
// context of its window, made current on the game's thread when the device is
// created there.
#pragma once

namespace vell::gpu {

class GlContext {
  public:
    virtual ~GlContext() = default;

    // Makes the context current on the calling thread; false when it cannot.
    virtual bool MakeCurrent() = 0;
    virtual void SwapBuffers() = 0;
    // The size in pixels of the window's drawable (the default framebuffer).
    virtual void DrawableSize(int& width, int& height) = 0;
    // The display's refresh rate, which presenting keeps to.
    virtual double RefreshRate() { return 60.0; }
    // Draws over the presented frame just before the swap (the overlay user
    // interface); GL state it leaves behind does not matter.
    virtual void DrawOverlay() {}
};

} // namespace vell::gpu
