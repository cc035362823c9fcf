// A back end that hands every call to another back end on a thread of its
// own, so that the game's thread builds the next frame while the frame before
// it is drawn. The launcher puts it in front of the gl back end: on a software
// rasteriser the drawing takes most of a frame, and the game's own work then
// no longer adds to it.
//
// Calls come from one thread at a time (the device's, as with any back end)
// and reach the inner back end in the order they were made. What a call
// points at is copied with it (vertex and texel bytes, the vertex layout, the
// constant files as they stand at the draw). Calls that return a value wait
// for it; a present waits until the present before it has been made, so one
// frame at most is drawn behind the game.
//
// The inner back end is attached on the drawing thread. That thread ends
// when the back end is destroyed, or when the thread that attached it ends
// (a device's thread lets go of its GL context so, and the launcher's window
// can take it back); the next attach starts it again. The device's call
// traces are not passed on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "runtime/gpu/backend.h"

namespace vell::gpu {

class QueuedBackend : public Backend, public std::enable_shared_from_this<QueuedBackend> {
  public:
    explicit QueuedBackend(std::shared_ptr<Backend> inner);
    ~QueuedBackend() override;

    const char* Name() const override { return inner_->Name(); }
    bool Attach() override;
    uint32_t CreateSurface(uint32_t width, uint32_t height) override;
    void DestroySurface(uint32_t surface) override;
    uint32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels) override;
    void UpdateTexture(uint32_t texture, uint32_t level, const Rect& area,
                       const uint8_t* rgba) override;
    void DestroyTexture(uint32_t texture) override;
    uint32_t CreateVertexBuffer(uint32_t size) override;
    void UpdateVertexBuffer(uint32_t buffer, uint32_t offset,
                            std::span<const uint8_t> bytes) override;
    void DestroyVertexBuffer(uint32_t buffer) override;
    bool KeepsVertexData() const override { return inner_->KeepsVertexData(); }
    uint32_t CreateShader(const ShaderSource& source) override;
    void DestroyShader(uint32_t shader) override;
    void Clear(uint32_t target, const ClearRequest& request) override;
    void Draw(const DrawCall& call) override;
    void Resolve(uint32_t surface, const Rect& area, uint32_t texture, uint32_t level, int32_t x,
                 int32_t y) override;
    void Present(uint32_t surface) override;

    // Runs the function on the drawing thread after every call made before
    // it, and returns when it has run (for tests and screenshots, which read
    // the inner back end's pictures).
    void RunOnDrawingThread(const std::function<void()>& function);
    // Waits until every call made so far has reached the inner back end.
    void Finish();
    // Makes every call made so far and ends the drawing thread.
    void StopDrawing();

  private:
    using Command = std::function<void()>;

    void Post(Command command);
    // Hands the calls gathered on the calling thread to the drawing thread.
    void Publish();
    template <class T> T Ask(std::function<T()> question);
    void StartDrawing();
    void Run();
    // The constant file as it stands now, copied once for each change: draws
    // between two changes share one copy.
    std::shared_ptr<const ConstantFile> Snapshot(const ConstantFile* file);

    std::shared_ptr<Backend> inner_;

    // Gathered on the calling thread, handed over in runs.
    std::vector<Command> gathered_;

    std::mutex mutex_;
    std::condition_variable wake_;     // the drawing thread: calls to make, or stop
    std::condition_variable progress_; // callers: a present made, a call answered
    std::vector<Command> pending_;
    bool stopping_ = false;
    bool idle_ = false;
    uint64_t presentsMade_ = 0;
    uint64_t answered_ = 0;
    std::thread thread_;

    uint64_t presentsPosted_ = 0;
    uint64_t asked_ = 0;

    struct Copy {
        uint64_t serial = 0;
        std::shared_ptr<const ConstantFile> file;
    };
    std::unordered_map<const ConstantFile*, Copy> copies_;
    uint64_t copySerial_ = 0;
};

} // namespace vell::gpu
