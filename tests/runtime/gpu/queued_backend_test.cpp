// The queued back end: calls reach the inner back end on the drawing thread,
// in order, with copies of what they point at; a present lets the game run at
// most one frame ahead; the drawing thread ends with the thread that attached.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "runtime/gpu/queued/queued_backend.h"
#include "runtime/gpu/recording/recording_backend.h"

namespace {

using namespace vell::gpu;

// Records besides everything else the thread each call was made on.
class ThreadRecording : public RecordingBackend {
  public:
    bool Attach() override
    {
        attachedOn.push_back(std::this_thread::get_id());
        return true;
    }
    void Draw(const DrawCall& call) override
    {
        drawnOn.push_back(std::this_thread::get_id());
        RecordingBackend::Draw(call);
    }
    void Present(uint32_t surface) override
    {
        if (gate)
            gate->wait();
        RecordingBackend::Present(surface);
    }
    std::vector<std::thread::id> attachedOn, drawnOn;
    std::shared_future<void>* gate = nullptr;
};

TEST(QueuedBackend, CallsReachTheInnerBackEndInOrderWithWhatTheyPointedAtWhenMade)
{
    auto inner = std::make_shared<ThreadRecording>();
    auto queued = std::make_shared<QueuedBackend>(inner);
    ASSERT_TRUE(queued->Attach());
    const uint32_t target = queued->CreateSurface(64, 32);
    const uint32_t buffer = queued->CreateVertexBuffer(16);
    EXPECT_NE(target, 0u);
    EXPECT_NE(buffer, 0u);

    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    queued->UpdateVertexBuffer(buffer, 0, bytes);
    bytes.assign(bytes.size(), 0xEE); // after the call: not what it sent
    std::vector<VertexElement> layout(1);
    layout[0].offset = 4;
    ConstantFile constants;
    constants.regs[3][1] = 1.5f;
    constants.serial = 7;
    DrawCall call;
    call.target = target;
    call.vertexBuffer = buffer;
    call.stride = 4;
    call.vertexCount = 2;
    call.layout = layout;
    call.vertexConstants = &constants;
    call.pixelConstants = &constants;
    queued->Draw(call);
    layout[0].offset = 12;
    constants.regs[3][1] = 2.5f;
    constants.serial = 8;
    queued->Draw(call);
    queued->Draw(call); // the same file unchanged since the last draw
    queued->Clear(target, ClearRequest{true, false, false, 0xFF00FF00u});
    queued->Present(target);
    queued->Finish();

    ASSERT_EQ(inner->draws.size(), 3u);
    EXPECT_EQ(inner->draws[0].vertices, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(inner->draws[0].layout[0].offset, 4u);
    EXPECT_EQ(inner->draws[1].layout[0].offset, 12u);
    EXPECT_EQ(inner->draws[0].vertexConstants.regs[3][1], 1.5f);
    EXPECT_EQ(inner->draws[1].vertexConstants.regs[3][1], 2.5f);
    EXPECT_EQ(inner->draws[1].pixelConstants.regs[3][1], 2.5f);
    // Each change is a copy with a serial of its own; draws between changes
    // share one.
    EXPECT_NE(inner->draws[0].vertexConstants.serial, inner->draws[1].vertexConstants.serial);
    EXPECT_EQ(inner->draws[1].vertexConstants.serial, inner->draws[2].vertexConstants.serial);
    ASSERT_EQ(inner->clears.size(), 1u);
    EXPECT_EQ(inner->clears[0].request.argb, 0xFF00FF00u);
    EXPECT_EQ(inner->presents, (std::vector<uint32_t>{target}));

    // Everything ran on one thread, not the caller's.
    ASSERT_EQ(inner->attachedOn.size(), 1u);
    EXPECT_NE(inner->attachedOn[0], std::this_thread::get_id());
    for (std::thread::id id : inner->drawnOn)
        EXPECT_EQ(id, inner->attachedOn[0]);
}

TEST(QueuedBackend, APresentWaitsUntilThePresentBeforeItHasBeenMade)
{
    auto inner = std::make_shared<ThreadRecording>();
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    inner->gate = &gate;
    auto queued = std::make_shared<QueuedBackend>(inner);
    std::atomic<int> presented{0};
    std::thread game([&] {
        queued->Attach();
        const uint32_t target = queued->CreateSurface(8, 8);
        queued->Present(target); // the first frame may be drawn behind the game
        presented = 1;
        queued->Present(target); // the second waits for the first on screen
        presented = 2;
        queued->Finish();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (presented < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(presented, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(presented, 1) << "a second frame went on before the first was presented";
    open.set_value();
    game.join();
    EXPECT_EQ(presented, 2);
    EXPECT_EQ(inner->presents.size(), 2u);
}

TEST(QueuedBackend, TheDrawingThreadEndsWithTheThreadThatAttachedAndStartsAgainOnTheNextAttach)
{
    auto inner = std::make_shared<ThreadRecording>();
    auto queued = std::make_shared<QueuedBackend>(inner);
    uint32_t target = 0;
    std::thread first([&] {
        queued->Attach();
        target = queued->CreateSurface(8, 8);
        queued->Clear(target, ClearRequest{true});
        // Not waited for: the thread's end makes it before the drawing stops.
        queued->Draw(DrawCall{});
    });
    first.join();
    ASSERT_EQ(inner->attachedOn.size(), 1u);
    EXPECT_EQ(inner->clears.size(), 1u);
    EXPECT_EQ(inner->drawnOn.size(), 1u);

    std::thread second([&] {
        queued->Attach();
        queued->Draw(DrawCall{});
        queued->Finish();
    });
    second.join();
    ASSERT_EQ(inner->attachedOn.size(), 2u);
    ASSERT_EQ(inner->drawnOn.size(), 2u);
    EXPECT_EQ(inner->drawnOn[1], inner->attachedOn[1]);
}

} // namespace
