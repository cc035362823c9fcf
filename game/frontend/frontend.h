// The front end: the menu machine that runs once a frame inside the game's
// frame (title, sign-in, main menu, message boxes, pause menu), its one
// asynchronous platform request at a time, and the player's profile record.
#pragma once

#include <cstdint>

#include "platform/crt/format.h"
#include "runtime/memory/be.h"

// Results of FrontEnd_Run.
inline constexpr int32_t kFrontEndNothing = 0;
inline constexpr int32_t kFrontEndStartRun = 1;
inline constexpr int32_t kFrontEndResults = 2;
inline constexpr int32_t kFrontEndInGameMenu = 3;
inline constexpr int32_t kFrontEndResume = 4;
inline constexpr int32_t kFrontEndSplash = 100;

// States of FrontEndScreen.
namespace fe_state {
inline constexpr int32_t kMainMenu = 0;
// The system overlays: each waits for the guide to appear, then for it to close.
inline constexpr int32_t kOverlayWait = 1;      // guide visible -> kOverlayOpen
inline constexpr int32_t kOverlayOpen = 2;      // closed -> main menu or kAchievementsWait
inline constexpr int32_t kAchievementsWait = 3; // guide visible -> kAchievementsOpen
inline constexpr int32_t kAchievementsOpen = 4; // closed -> the return screen
inline constexpr int32_t kLeaderboard = 5;
inline constexpr int32_t kLeaderboardGuide = 6; // guide visible -> kLeaderboard
inline constexpr int32_t kBoardOverlayWait = 7; // guide visible -> kBoardOverlayOpen
inline constexpr int32_t kBoardOverlayOpen = 8; // closed -> main menu or kLeaderboardGuide
inline constexpr int32_t kLeaderboardWait = 9;
inline constexpr int32_t kUpload = 11;
inline constexpr int32_t kPlayerCardOpen = 12; // closed -> kLeaderboard
inline constexpr int32_t kPlayerCardWait = 13; // guide visible -> kPlayerCardOpen
inline constexpr int32_t kPlayerListWait = 20;
inline constexpr int32_t kListStatsWait = 21;
inline constexpr int32_t kOptions = 24;
inline constexpr int32_t kPauseMenu = 25;
inline constexpr int32_t kAudio = 26;
inline constexpr int32_t kHelp = 27;
inline constexpr int32_t kController = 28;
inline constexpr int32_t kCredits = 29;
inline constexpr int32_t kResults = 30;
inline constexpr int32_t kQuitConfirm = 31;
inline constexpr int32_t kStorage = 34;
inline constexpr int32_t kProfileRead = 50;
inline constexpr int32_t kProfileWrite = 53;
inline constexpr int32_t kNotOnline = 56;
inline constexpr int32_t kSigninOpen = 58;
inline constexpr int32_t kSignedOut = 59;
inline constexpr int32_t kSplash = 980;
inline constexpr int32_t kTitle = 990;
inline constexpr int32_t kMessageBox = 999;
} // namespace fe_state

// One frame of the front end; its result tells the phase machine what to do.
int32_t FrontEnd_Run();

// The FrontEndScreen word and the level the run reached, which the phase
// machine reads and writes.
vell::GuestAddr FrontEnd_ScreenAddr();
vell::GuestAddr FrontEnd_ResultLevelAddr();

// Formats into a guest buffer of size bytes (cut at the buffer) and returns
// the characters stored.
template <class... A>
int32_t FrontEnd_FormatString(vell::GuestAddr buffer, uint32_t size, vell::GuestAddr format,
                              A... args)
{
    return crt::sprintf(buffer, size, format, args...);
}
// Formats into a buffer of 256 bytes; a text that does not fit leaves an
// empty text and gives -1.
inline constexpr uint32_t kFrontEndBoundedBytes = 256;
template <class... A>
int32_t FrontEnd_FormatBounded(vell::GuestAddr buffer, vell::GuestAddr format, A... args)
{
    return crt::sprintf_s(buffer, kFrontEndBoundedBytes, format, args...);
}

// Writes the profile record back; the completion continues with code.
void FrontEnd_SaveProfile(int32_t code);
