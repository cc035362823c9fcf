// What a frame's read of a pad shows of buttons (or keys) that events press
// and let go between two reads. The game reads a pad once a frame and counts a
// press where a button is up in one read and down in the next: a quick tap
// whose press and release both come before the next read would never be seen.
// So a button pressed since the last read shows held in the next read, even if
// it was let go again, and up in the read after (a tap, or several taps between
// two reads, count as exactly one press). A button shown held in the last read,
// let go and pressed again before this one, shows up in this read and held in
// the next, so the new press counts too. A button held across reads shows held,
// as it did without the latch. The owner keeps it under its own lock.
#pragma once

#include <cstdint>

namespace vell::input {

class PressLatch {
  public:
    // Events: the bits pressed or let go since the last read.
    void Press(uint32_t bits) { pressed_ |= bits; }
    void Release(uint32_t bits) { released_ |= bits; }

    // The bits this read shows, given the bits held now.
    uint32_t Read(uint32_t held)
    {
        const uint32_t was = shown_;
        // Up at the last read: held now, or pressed since (a tap). Down at the
        // last read: held now and not let go in between.
        shown_ = (~was & (held | pressed_)) | (was & held & ~released_);
        // What this read could not show yet waits for the next one: the
        // release of a tap shown held, and a press made after a release
        // this read shows.
        released_ = shown_ & ~held;
        pressed_ = was & ~shown_ & pressed_;
        return shown_;
    }

  private:
    uint32_t shown_ = 0;    // what the last read showed
    uint32_t pressed_ = 0;  // since the last read, or waiting from it
    uint32_t released_ = 0; // likewise
};

} // namespace vell::input
