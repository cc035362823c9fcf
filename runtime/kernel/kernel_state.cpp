#include "runtime/kernel/kernel_state.h"

#include "runtime/kernel/program_end.h"

namespace vell::kernel {
namespace {

std::atomic<KernelState*> g_current{nullptr};

} // namespace

KernelState::~KernelState()
{
    ShutdownKernel(*this);
    for (ObjectRef<GuestThread>& thread : threads_)
        thread->Reap();
}

void KernelState::TerminateTitle()
{
    // The services put on the disk what their close would have (the process
    // ends next, without it), once however often the title is told to stop.
    if (!terminating_.exchange(true))
        ProgramEndSteps().run();
}

void KernelState::SetTitle(uint32_t title_id, std::string command_line)
{
    std::lock_guard lock(mutex_);
    title_id_ = title_id;
    command_line_ = std::move(command_line);
}

uint32_t KernelState::title_id() const
{
    std::lock_guard lock(mutex_);
    return title_id_;
}

std::string KernelState::command_line() const
{
    std::lock_guard lock(mutex_);
    return command_line_;
}

ObjectRef<GuestThread> KernelState::CreateThread(std::string name, GuestThread::Body body)
{
    auto thread = ObjectRef<GuestThread>::Adopt(new GuestThread(std::move(name), std::move(body)));
    std::lock_guard lock(mutex_);
    threads_.push_back(thread);
    return thread;
}

KernelState* CurrentKernelState()
{
    return g_current.load(std::memory_order_acquire);
}

void InitializeKernel(KernelState& kernel_state)
{
    g_current.store(&kernel_state, std::memory_order_release);
}

void ShutdownKernel(KernelState& kernel_state)
{
    KernelState* expected = &kernel_state;
    g_current.compare_exchange_strong(expected, nullptr);
}

} // namespace vell::kernel
