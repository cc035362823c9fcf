#include "runtime/kernel/guest_thread.h"

#include <pthread.h>

namespace vell::kernel {

GuestThread::GuestThread(std::string name, Body body)
    : name_(std::move(name)), body_(std::move(body))
{
}

GuestThread::~GuestThread()
{
    if (!host_.joinable())
        return;
    // The running thread holds a reference of its own, so a thread deleted
    // elsewhere has finished its body; one deleted by its own last release
    // cannot join itself.
    if (host_.get_id() == std::this_thread::get_id())
        host_.detach();
    else
        host_.join();
}

void GuestThread::Resume()
{
    std::lock_guard lock(start_mutex_);
    if (started_.load())
        return;
    started_.store(true);
    Retain(); // the running thread's own reference
    host_ = std::thread([this] { Run(); });
}

void GuestThread::Run()
{
    // Host names are limited to 15 characters.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    exit_code_.store(body_());
    Signal();
    Release();
}

void GuestThread::Reap()
{
    std::lock_guard lock(start_mutex_);
    if (host_.joinable() && host_.get_id() != std::this_thread::get_id() && signalled())
        host_.join();
}

} // namespace vell::kernel
