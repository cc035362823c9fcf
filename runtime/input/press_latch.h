// What the reads of a pad show of buttons (or keys) that events press and let
// go between two of the game's frames. The game reads a pad once a frame and
// counts a press where a button is up in one frame and down in the next: a
// quick tap whose press and release both come before the next frame's read
// would never be seen. So a button pressed since the last frame shows held in
// the next frame, even if it was let go again, and up in the frame after (a
// tap, or several taps between two frames, count as exactly one press). A
// button shown held in the last frame, let go and pressed again before this
// one, shows up in this frame and held in the next, so the new press counts
// too. A button held across frames shows held, as it did without the latch.
//
// A frame may read the pad more than once (a check of which controllers are
// there, then the frame's own read): every read of a frame shows the frame's
// taps, and reading uses nothing up. EndFrame closes the frame: what its last
// read showed is what the next frame's reads go on from. The owner keeps it
// under its own lock.
#pragma once

#include <cstdint>

namespace vell::input {

class PressLatch {
  public:
    // Events: the bits pressed or let go.
    void Press(uint32_t bits)
    {
        pressed_ |= bits;
        pressedSinceRead_ |= bits;
    }
    void Release(uint32_t bits)
    {
        released_ |= bits;
        releasedSinceRead_ |= bits;
    }

    // The bits a read shows, given the bits held now.
    uint32_t Read(uint32_t held)
    {
        // Up in the last frame: held now, or pressed since (a tap). Down in
        // the last frame: held now and not let go in between.
        const uint32_t shown = (~was_ & (held | pressed_)) | (was_ & held & ~released_);
        // What this frame could not show yet waits for the next one: the
        // release of a tap shown held, and a press made after a release this
        // frame shows.
        carriedReleased_ = shown & ~held;
        carriedPressed_ = was_ & ~shown & pressed_;
        pressedSinceRead_ = releasedSinceRead_ = 0;
        shown_ = shown;
        read_ = true;
        return shown;
    }

    // The frame is over. A frame that never read the pad leaves everything
    // for the next one.
    void EndFrame()
    {
        if (!read_)
            return;
        was_ = shown_;
        pressed_ = carriedPressed_ | pressedSinceRead_;
        released_ = carriedReleased_ | releasedSinceRead_;
        pressedSinceRead_ = releasedSinceRead_ = 0;
        read_ = false;
    }

  private:
    uint32_t was_ = 0;      // what the last frame showed
    uint32_t pressed_ = 0;  // since the last frame, or waiting from it
    uint32_t released_ = 0; // likewise
    // This frame's last read: what it showed, what it left for the next frame,
    // and the events after it.
    bool read_ = false;
    uint32_t shown_ = 0;
    uint32_t carriedPressed_ = 0;
    uint32_t carriedReleased_ = 0;
    uint32_t pressedSinceRead_ = 0;
    uint32_t releasedSinceRead_ = 0;
};

} // namespace vell::input
