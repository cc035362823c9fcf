// Holds the first thread that calls hold() (the audio thread inside a packet,
// an effect or a callback): waitEntered() returns once it is in, and it stays
// until the test has looked, or a bound passes, so that a call that rightly
// waits for it is not blocked for good. Later calls of hold() pass straight on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vell::test {

class HoldOnce {
  public:
    void hold()
    {
        std::unique_lock lock(mutex_);
        if (used_)
            return;
        used_ = inside_ = entered_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::milliseconds(200), [this] { return looked_; });
        inside_ = false;
    }
    bool waitEntered()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return entered_; });
    }
    bool inside()
    {
        std::lock_guard lock(mutex_);
        return inside_;
    }
    void looked()
    {
        std::lock_guard lock(mutex_);
        looked_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool used_ = false, inside_ = false, entered_ = false, looked_ = false;
};

} // namespace vell::test
