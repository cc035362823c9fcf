// The back end of a program without a GPU plugin: the device still checks and
// keeps everything, nothing is drawn, and presenting keeps the display's pace.
#pragma once

#include "runtime/gpu/backend.h"
#include "runtime/gpu/frame_limiter.h"

namespace vell::gpu {

class NoneBackend : public Backend {
  public:
    const char* Name() const override { return "none"; }
    bool Attach() override { return true; }
    uint32_t CreateSurface(uint32_t, uint32_t) override { return ++lastId_; }
    void DestroySurface(uint32_t) override {}
    uint32_t CreateTexture(uint32_t, uint32_t, uint32_t) override { return ++lastId_; }
    void UpdateTexture(uint32_t, uint32_t, const Rect&, const uint8_t*) override {}
    void DestroyTexture(uint32_t) override {}
    uint32_t CreateVertexBuffer(uint32_t) override { return ++lastId_; }
    void UpdateVertexBuffer(uint32_t, uint32_t, std::span<const uint8_t>) override {}
    bool KeepsVertexData() const override { return false; }
    void DestroyVertexBuffer(uint32_t) override {}
    uint32_t CreateShader(const ShaderSource&) override { return ++lastId_; }
    void DestroyShader(uint32_t) override {}
    void Clear(uint32_t, const ClearRequest&) override {}
    void Draw(const DrawCall&) override {}
    void Resolve(uint32_t, const Rect&, uint32_t, uint32_t, int32_t, int32_t) override {}
    void Present(uint32_t) override { limiter_.Wait(); }

  private:
    uint32_t lastId_ = 0;
    FrameLimiter limiter_;
};

} // namespace vell::gpu
