// Steps of FrontEnd_Run shared between the front end's files.
#pragma once

#include <cstdint>

#include "game/core/front_end_context.h"
#include "game/core/game_log.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_globals.h"
#include "platform/sys/sys_results.h"
#include "runtime/log/logging.h"

namespace fe {

inline constexpr uint32_t kNoHandle = 0xFFFFFFFFu;

// Request codes.
inline constexpr int32_t kRequestAwards = 9;
inline constexpr int32_t kRequestSizedRead = 51;
inline constexpr int32_t kRequestRead = 52;
inline constexpr int32_t kRequestWrite = 54;
inline constexpr int32_t kRequestWriteDone = 55;
inline constexpr int32_t kRequestOptionsWrite = 58;
// The storage screen's requests and markers.
inline constexpr int32_t kRequestDevice = 40;
inline constexpr int32_t kRequestEnumerate = 41;
inline constexpr int32_t kRequestNoContent = 42;
inline constexpr int32_t kRequestContentFound = 43;
inline constexpr int32_t kRequestNotOnline = 44;
inline constexpr int32_t kRequestCreateContent = 45;
// The message box of a storage request that was refused or cancelled.
inline constexpr int32_t kStorageBox = 9;

// The menu user's words.
int32_t SignInState(const FrontEndContext& context);
bool SignedOutFlag(const FrontEndContext& context);
int32_t SignOutRestState(const FrontEndContext& context);

// Requests (frontend_requests.cpp): clears the completion record; the
// collection step (true when the frame ends with result 1); the failure step.
void ClearCompletion();
bool CollectRequest(FrontEndContext& context);
void HandleFailure(FrontEndContext& context);

// Profile (frontend_profile.cpp).
void StartProfileRead(FrontEndContext& context);
void ContinueProfileRead(FrontEndContext& context);
void TakeProfileRecord(FrontEndContext& context);
void ApplyVolume(const FrontEndContext& context);

// Drawing helpers (frontend_draw.cpp).
vell::GuestAddr RowText(uint32_t row);
vell::GuestAddr CurrentFont();
void DrawRow(uint32_t row, uint32_t flags, float x, float y);
void DrawRowOnPanel(uint32_t row, uint32_t flags, float x, float y);
void DrawBackdrop(const FrontEndContext& context);
void BindPicture(uint32_t texture);
void SetFontScale(float x, float y);
uint32_t PanelTexture(const FrontEndContext& context);
uint32_t LogoTexture(const FrontEndContext& context);
uint32_t ControllerTexture(const FrontEndContext& context);
uint32_t SplashTexture(const FrontEndContext& context, int32_t which);

// Screens (frontend_screens.cpp, frontend_menus.cpp): the shared screen
// code, run after the frame's requests and waits; true when the frame ends
// with result.
bool RunScreens(FrontEndContext& context, int32_t& result);
// Alpha 0..255 of the splash pictures while the second splash timer holds b.
uint32_t SplashAlpha(int32_t b);
void DrawWaitPanel(FrontEndContext& context);
// The profile states, the not-online notice and the message boxes (drawing
// and answers); the notices' and title screens' input (true: the run starts).
void RunNoticeDrawing(FrontEndContext& context);
bool RunNoticeInput(FrontEndContext& context);
void DrawQuitConfirm(const FrontEndContext& context);
// Options menu and audio settings (frontend_options.cpp).
void DrawOptions(FrontEndContext& context);
void OptionsInput(FrontEndContext& context);
void AudioStep(FrontEndContext& context);
// Help pages and credits roll, with their shared back (frontend_help.cpp);
// controller set-up (frontend_controls.cpp).
void HelpStep();
void CreditsStep(FrontEndContext& context);
void HelpCreditsBack();
void ControllerStep(FrontEndContext& context);
// The storage screen and the completions of its requests
// (frontend_storage.cpp).
void StorageStep(FrontEndContext& context);
void StorageDeviceChosen();
void ContentEnumerated();
void ContentCreated();
void StorageRequestFailed(int32_t code);

} // namespace fe
