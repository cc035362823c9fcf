/*
 * Covers how guest threads start, signal and stay alive, the reference counting beneath them, and
 * the kernel state that creates them. CreateThread hands back a suspended thread; Resume starts
 * its body, and the body's return value becomes the exit code and signals the object, which wakes
 * whoever is in Wait. A running thread keeps its own object alive, so outside references may go
 * first. The bodies are steered through atomics, since they run beside the test's thread.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/program_end.h"

namespace vell::kernel {
namespace {

using namespace std::chrono_literals;

TEST(GuestThread, RunsOnlyOnceResumedAndSignalsWithItsExitCode)
{
    KernelState kernel;
    std::atomic<int> runs{0};
    ObjectRef<GuestThread> thread = kernel.CreateThread("test", [&] {
        ++runs;
        return 0x1234u;
    });
    // The last argument is the timeout: 20ms here, no limit with std::nullopt, and a mere poll
    // with 0ms.
    EXPECT_EQ(thread->Wait(0, 0, 0, 20ms), kStatusTimeout) << "a suspended thread has not run";
    EXPECT_EQ(runs.load(), 0);
    thread->Resume();
    thread->Resume();
    EXPECT_EQ(thread->Wait(0, 0, 0, std::nullopt), kStatusSuccess);
    EXPECT_EQ(thread->exit_code(), 0x1234u);
    EXPECT_EQ(runs.load(), 1) << "a second resume starts nothing";
    EXPECT_EQ(thread->Wait(0, 0, 0, 0ms), kStatusSuccess) << "it stays signalled";
}

TEST(GuestThread, WaitersOnSeveralThreadsAllWakeWhenTheBodyReturns)
{
    KernelState kernel;
    std::atomic<bool> release{false};
    ObjectRef<GuestThread> thread = kernel.CreateThread("test", [&] {
        while (!release.load())
            std::this_thread::sleep_for(1ms);
        return 7u;
    });
    thread->Resume();
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    // Every waiter captures its own ObjectRef copy, yet all three wait on one object, so the
    // signal has to release all of them and not just one.
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&, ref = thread] {
            if (ref->Wait(0, 0, 0, std::nullopt) == kStatusSuccess)
                ++woken;
        });
    // Gives the waiters time to block. One that is late finds the thread signalled already, so the
    // count still comes to 3.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(woken.load(), 0);
    release.store(true);
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), 3);
}

// Counts its own destruction.
class Counted : public KernelObject {
  public:
    explicit Counted(int& destroyed) : destroyed_(destroyed) {}

  protected:
    // Protected, so that outside code cannot delete the object directly and has to go through the
    // references.
    ~Counted() override { ++destroyed_; }

  private:
    // Refers to a local of the test, which has to outlive the object.
    int& destroyed_;
};

TEST(ObjectRef, TheLastReferenceDeletesTheObject)
{
    int destroyed = 0;
    {
        // Adopt takes over the reference a new object starts with (1), the copy adds one (2),
        // Share adds one (3), and the move only passes one on (3). The two resets leave `moved` as
        // the last holder, and the end of its scope deletes the object.
        auto first = ObjectRef<Counted>::Adopt(new Counted(destroyed));
        ObjectRef<Counted> copy = first;
        ObjectRef<Counted> shared = ObjectRef<Counted>::Share(first.get());
        ObjectRef<Counted> moved = std::move(copy);
        EXPECT_FALSE(copy);
        first.reset();
        shared.reset();
        EXPECT_EQ(destroyed, 0) << "one reference is left";
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(GuestThread, ARunningThreadOutlivesItsLastOutsideReference)
{
    // Both flags live outside the block below, because the body still uses them after the kernel
    // state is gone.
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    {
        KernelState kernel;
        ObjectRef<GuestThread> thread = kernel.CreateThread("test", [&] {
            while (!release.load())
                std::this_thread::sleep_for(1ms);
            finished.store(true);
            return 0u;
        });
        thread->Resume();
    }
    // The kernel state and every outside reference are gone; the body still
    // runs on an object it keeps alive itself.
    release.store(true);
    // With the deadline, a body that does not finish fails the check below and does not hang the
    // test.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!finished.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(finished.load());
}

TEST(KernelState, TitleTerminationAndTheCurrentState)
{
    EXPECT_EQ(CurrentKernelState(), nullptr);
    {
        KernelState kernel;
        InitializeKernel(kernel);
        EXPECT_EQ(CurrentKernelState(), &kernel);
        kernel.SetTitle(0x51560801, "\"game:\\default.xex\"");
        EXPECT_EQ(kernel.title_id(), 0x51560801u);
        EXPECT_EQ(kernel.command_line(), "\"game:\\default.xex\"");
        EXPECT_FALSE(kernel.title_terminating());
        // What the services finish before the process ends runs as the
        // title is terminated, once.
        int ended = 0;
        // The address of `ended` is the key under which remove() finds the step again. The step
        // captures that local, so it has to be removed before the block ends.
        ProgramEndSteps().set(&ended, [&ended] { ++ended; });
        kernel.TerminateTitle();
        EXPECT_TRUE(kernel.title_terminating());
        EXPECT_EQ(ended, 1);
        kernel.TerminateTitle();
        EXPECT_EQ(ended, 1) << "told twice, the steps run once";
        ProgramEndSteps().remove(&ended);
    }
    EXPECT_EQ(CurrentKernelState(), nullptr) << "a kernel state that goes is no longer current";
}

} // namespace
} // namespace vell::kernel
