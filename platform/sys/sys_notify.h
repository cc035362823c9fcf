// The system library's notification calls: a listener for the title's areas,
// reading its next notification, and placing the system's pop-ups.
#pragma once

#include <cstdint>

#include "runtime/kernel/notifications.h"
#include "runtime/memory/be.h"

namespace vell::sys {
// The notification ids and listener areas (runtime/kernel/notifications.h).
using kernel::kAreaMusicPlayer;
using kernel::kAreaSystem;
using kernel::kNotifyGuideVisible;
using kernel::kNotifyInputDevicesChanged;
using kernel::kNotifyMusicPlaybackChanged;
using kernel::kNotifyMusicSongChanged;
using kernel::kNotifySigninChanged;
using kernel::kNotifyStorageDevicesChanged;
} // namespace vell::sys

// A listener for the areas in areaMask (0x01 system, 0x20 music player), which
// receives the notifications posted from now on. Returns its handle, or 0.
uint32_t Sys_CreateNotificationListener(uint64_t areaMask);

// Takes the listener's oldest notification (with wantedId non-zero, the oldest
// one with that id) and stores its id and parameter through the out pointers
// (either may be 0). Returns 1, or 0 when there is none or the handle is not a
// listener.
uint32_t Sys_NotifyGetNext(uint32_t listener, uint32_t wantedId, vell::GuestAddr outId,
                           vell::GuestAddr outParam);

// Places the system's notification pop-ups (position code of the title).
void Sys_NotifyPositionUI(uint32_t position);
