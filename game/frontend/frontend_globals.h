// The front end's state words and the records it hands to platform calls by
// address, in one guest block of the image (zero there), so every run and every
// test's fresh memory starts with the menu machine at rest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/frontend/image_layout_frontend.h"
#include "runtime/memory/be.h"
#include "runtime/memory/guest_globals.h"

namespace fe {

using vell::be;
using vell::GuestAddr;

inline constexpr uint32_t kProfileSettingCount = 4;
inline constexpr uint32_t kSettingRecordBytes = 40;
inline constexpr uint32_t kFormatBufferBytes = 256;

// The text layout record the menus draw with.
struct TextLayout {
    be<float> scaleX;
    be<float> scaleY;
    be<int32_t> size;
    be<uint32_t> colour;
    be<int32_t> listMode;
};

struct FrontEndGlobals {
    be<int32_t> screen;          // FrontEndScreen
    be<int32_t> request;         // FrontEndRequest
    be<int32_t> returnScreen;    // FrontEndReturnScreen
    be<int32_t> cursor;          // FrontEndCursor
    be<int32_t> messageBox;      // FrontEndMessageBox
    be<int32_t> userIndex;       // FrontEndUserIndex
    be<int32_t> requestInFlight; // FrontEndRequestInFlight
    be<uint32_t> completion[7];  // FrontEndCompletion
    be<int32_t> lastResult;      // FrontEndLastResult
    be<int32_t> startPending;    // FrontEndStartPending
    be<uint32_t> enumHandle;     // FrontEndEnumHandle, ~0 when none
    be<uint32_t> sessionHandle;  // SessionHandle, ~0 when none
    // Per-frame values of the frame head.
    be<uint32_t> menuInput; // FrontEndMenuInput
    be<float> layoutScale;
    be<int32_t> menuX;
    be<int32_t> listIndent;
    TextLayout textLayout; // FrontEndTextLayout
    // Profile settings (read and write).
    be<uint32_t> profileBuffer;     // FrontEndProfileBuffer
    be<uint32_t> profileBufferSize; // FrontEndProfileBufferSize
    be<uint32_t> profileSettingIds[kProfileSettingCount];
    uint8_t settingRecord[kSettingRecordBytes]; // ProfileSettingRecord
    // Words the screens keep.
    be<int32_t> onlineBusy;
    be<int32_t> storageDevice;        // 0 none, 1 selector shown, 2 device chosen
    be<int32_t> helpFirstLine;        // HelpFirstLine
    be<int32_t> creditsFrame;         // CreditsFrame
    be<int32_t> resultLevel;          // FrontEndResultLevel
    be<int32_t> quitToMenu;           // FrontEndQuitToMenu
    be<int32_t> profileLoaded;        // FrontEndProfileLoaded
    be<int32_t> splashTimerA;         // SplashTimerA
    be<int32_t> splashTimerB;         // SplashTimerB
    be<int32_t> splashStarted;        // the timers hold their start values
    be<int32_t> guideWaitFrames;      // frames waited for a system screen to appear
    be<int32_t> leaderboardStartRank; // LeaderboardStartRank
    be<int32_t> leaderboardView;      // LeaderboardView
    be<int32_t> audioRepeatTimer;     // AudioRepeatTimer
    be<int32_t> audioScreenOpen;      // the audio settings are open
    char valueText[16];               // an audio setting's value
    char formatBuffer[kFormatBufferBytes];
};
static_assert(sizeof(FrontEndGlobals) <= img::frontend_layout::kGlobalsSize);

using FrontEndBlock = vell::GuestGlobals<FrontEndGlobals, img::frontend_layout::kGlobals>;
inline FrontEndGlobals& Globals()
{
    return FrontEndBlock::Get();
}

} // namespace fe
