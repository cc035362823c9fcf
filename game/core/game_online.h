// The game's link to the system services: sign-in, guide, storage and controller
// changes kept in the FrontEndContext, the music title, and the only asynchronous
// traffic of the frame loop: awards one at a time from a small queue and the
// presence context and property, each sent at most once every 20,000 ms. At most
// one request is in flight; it completes into the context's RequestRecord.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

using vell::GuestAddr;

void GameOnline_OnSigninChanged(GuestAddr state, uint32_t unused);
void GameOnline_SetGuideVisible(GuestAddr state, int32_t flag);
void GameOnline_OnStorageChanged(GuestAddr state);
void GameOnline_OnInputDevicesChanged(GuestAddr state);
// Copies at most 64 bytes of text into the music title, always terminated.
void Game_SetMusicTitle(GuestAddr state, GuestAddr text);
int32_t GameOnline_TakeMusicCommand(GuestAddr state);
int32_t GameOnline_RequestPending(GuestAddr state);
void GameOnline_SetRequestPending(GuestAddr state, int32_t value);
// 1 once the request in flight has completed.
int32_t GameOnline_RequestDone(GuestAddr state);
// The completed request's result word.
int32_t GameOnline_RequestResult(GuestAddr state);
int32_t GameOnline_AwardCount(GuestAddr state);
// Writes the first queued award. 0, or -3 when the write failed at once (the
// award is then lost).
int32_t GameOnline_SendNextAward(GuestAddr state);
void GameOnline_UpdatePresenceProperty(GuestAddr state);
void GameOnline_UpdatePresenceContext(GuestAddr state);
void GameOnline_ClearPresenceInFlight(GuestAddr state);
// Records new presence values for sending (property -1: leave it); a value that
// arrives while its kind is being sent is dropped.
void GameOnline_SetPresence(int32_t context, int32_t property);

// The presence identifiers the game sends and the throttle between two sends.
inline constexpr uint32_t kPresenceContextId = 0x8001;
inline constexpr uint32_t kPresencePropertyId = 0x10000002;
inline constexpr uint32_t kPresencePropertySize = 4;
inline constexpr uint32_t kPresenceInterval = 20000;
// An empty entry of the award queue holds kAwardEmpty as its controller word;
// the main menu's play item empties the twelve entries and writes
// kAwardEmptyNumber as their award word.
inline constexpr int32_t kAwardEmpty = 50;
inline constexpr int32_t kAwardEmptyNumber = 33;
