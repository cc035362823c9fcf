// System notifications: the queue through which the runtime and the platform
// layer tell the game about controllers, the guide, sign-in, storage and the
// music player.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace vell::kernel {

// Notification ids the game handles.
inline constexpr uint32_t kNotifyGuideVisible = 0x09;  // param 1 while the guide is shown
inline constexpr uint32_t kNotifySigninChanged = 0x0A; // param: mask of the users that changed
inline constexpr uint32_t kNotifyStorageDevicesChanged = 0x0B; // param unused
inline constexpr uint32_t kNotifyInputDevicesChanged =
    0x12; // param: mask of the slots that changed
inline constexpr uint32_t kNotifyMusicSongChanged = 0x0A000001;
inline constexpr uint32_t kNotifyMusicPlaybackChanged = 0x0A000003;

// Areas a listener subscribes to, as bits of its area mask. The area of an id is
// given by bits 25..29 of the id: the system ids above lie in area 0x01 and the
// music player's in area 0x20.
inline constexpr uint32_t kAreaSystem = 0x01;
inline constexpr uint32_t kAreaMusicPlayer = 0x20;
uint32_t NotificationArea(uint32_t id);

struct Notification {
    uint32_t id;
    uint32_t param;
};

// One subscriber's queue. Thread-safe: notifications are posted from any thread
// (the UI thread for controller hot-plug, the audio thread for the music player)
// and read by the game's thread.
class NotificationListener {
  public:
    explicit NotificationListener(uint32_t areaMask) : areaMask_(areaMask) {}

    uint32_t areaMask() const { return areaMask_; }
    // Takes the oldest notification, or with a non-zero wantedId the oldest one
    // with that id. False when there is none.
    bool next(uint32_t wantedId, Notification& out);
    size_t pending() const;

  private:
    friend void PostNotification(uint32_t id, uint32_t param);
    void push(Notification n);

    const uint32_t areaMask_;
    mutable std::mutex mutex_;
    std::deque<Notification> queue_;
};

// A listener that receives every notification of its areas posted from now on.
// The queue keeps only a weak reference: a listener ends when its last owner
// lets go of it.
std::shared_ptr<NotificationListener> CreateNotificationListener(uint32_t areaMask);

// Delivers a notification to every live listener whose areas include its area.
void PostNotification(uint32_t id, uint32_t param);

// Where the title wants the system's pop-ups (the achievement toast and the
// like) placed on screen: a position code the overlay reads. 0 until set.
void SetNotificationPosition(uint32_t position);
uint32_t NotificationPosition();

} // namespace vell::kernel
