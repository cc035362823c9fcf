// The front end's one asynchronous request: collecting its completion, the
// action of each request code, and the failures with the message box each
// one shows.
#include <cstring>

#include "game/frontend/frontend_internal.h"
#include "game/frontend/frontend_online.h"
#include "platform/sys/sys_handles.h"
#include "platform/sys/sys_overlapped.h"
#include "platform/sys/sys_ui.h"
#include "platform/sys/users.h"

namespace fe {

namespace {

bool InSessionChain(int32_t code)
{
    switch (code) {
    case 10:
    case 11:
    case 13:
    case 14:
    case 15:
    case 17:
    case 18:
        return true;
    default:
        return false;
    }
}

void CloseHandleWord(be<uint32_t>& handle)
{
    if (handle != kNoHandle)
        Sys_CloseHandle(handle);
    handle = kNoHandle;
}

// The message box a failed request shows; kinds the request has none of get
// the neutral kind 0 rather than the box of an older failure.
int32_t FailureBox(int32_t code, int32_t screen, FrontEndGlobals& g)
{
    if (code == kRequestAwards)
        return 0;
    if (InSessionChain(code) && screen == fe_state::kUpload) {
        g.returnScreen = fe_state::kResults;
        return 5;
    }
    switch (code) {
    case kRequestSizedRead:
    case kRequestRead:
        return 1;
    case kRequestWrite:
        return screen == fe_state::kResults ? 8 : 2;
    case kRequestOptionsWrite:
        return screen == fe_state::kAudio ? 6 : 7;
    case kRequestDevice:
    case kRequestEnumerate:
        // No device to show: the box leads back to the main menu, from which
        // the storage screen is entered.
        g.returnScreen = fe_state::kMainMenu;
        return kStorageBox;
    case kRequestCreateContent:
        // The saved content could not be written: the storage box says so
        // and returns to the screen that asked.
        g.returnScreen = screen;
        return kStorageBox;
    default:
        break;
    }
    if (screen == fe_state::kLeaderboardWait || screen == fe_state::kPlayerListWait ||
        screen == fe_state::kListStatsWait)
        return 4;
    return 0;
}

} // namespace

void ClearCompletion()
{
    for (auto& word : Globals().completion)
        word = 0;
}

void HandleFailure(FrontEndContext& context)
{
    FrontEndGlobals& g = Globals();
    const int32_t code = g.request;
    const int32_t screen = g.screen;
    g.lastResult = int32_t(uint32_t(int32_t(g.lastResult)) & 0xFFFF);
    g.startPending = 0;
    g.onlineBusy = 0;
    if ((code >= 2 && code <= 5) || code == 17 || screen == fe_state::kUpload)
        TearDownSession();
    CloseHandleWord(g.enumHandle);
    CloseHandleWord(g.sessionHandle);
    StorageRequestFailed(code);
    context.awardCount = 0;
    context.endedRunScore = 0;
    const uint32_t user = uint32_t(int32_t(g.userIndex)) & 3;
    context.signinStates[user] = int32_t(Sys_GetUserSigninState(user));
    // A device selector the player closed without a choice failed nothing:
    // the storage screen is left as its B leaves it, with no box.
    if (code == kRequestDevice &&
        uint32_t(int32_t(g.lastResult)) == (vell::sys::kHresultCancelled & 0xFFFF)) {
        g.screen = fe_state::kMainMenu;
    } else {
        g.messageBox = FailureBox(code, screen, g);
        g.screen = fe_state::kMessageBox;
    }
    g.request = 0;
    if (context.signinStates[user] == 0)
        g.screen = SignOutRestState(context);
    g.lastResult = 0;
}

bool CollectRequest(FrontEndContext& context)
{
    FrontEndGlobals& g = Globals();
    g.lastResult = 0;
    if (g.completion[0] == vell::sys::kErrorIoPending)
        return false;
    const uint32_t result =
        Sys_GetOverlappedExtendedError(VELL_GLOBAL_ADDR(::fe::FrontEndBlock, completion));
    g.lastResult = int32_t(result);
    g.requestInFlight = 0;
    if (int32_t(result) < 0 && (result & 0xFFFF) != vell::sys::kErrorNoMoreItems) {
        HandleFailure(context);
        return false;
    }
    g.lastResult = int32_t(result & 0xFFFF);

    const int32_t screen = g.screen;
    const uint32_t user = uint32_t(int32_t(g.userIndex)) & 3;
    bool leaderboardStep = true;
    switch (int32_t(g.request)) {
    case kRequestAwards:
        context.awardCount = 0;
        g.request = 0;
        break;
    case 10:
    case 15:
    case 14:
    case 11:
    case 17:
    case 13:
    case 18:
        leaderboardStep = ContinueSession(context, user);
        break;
    case kRequestSizedRead:
        ContinueProfileRead(context);
        leaderboardStep = g.request == kRequestRead;
        break;
    case kRequestRead:
        TakeProfileRecord(context);
        g.request = 0;
        g.screen = fe_state::kMainMenu;
        if (g.startPending != 0) {
            g.startPending = 0;
            return true;
        }
        leaderboardStep = false;
        break;
    case kRequestDevice:
        StorageDeviceChosen();
        break;
    case kRequestEnumerate:
        ContentEnumerated();
        break;
    case kRequestCreateContent:
        ContentCreated();
        leaderboardStep = false;
        break;
    case kRequestWrite:
        g.request = kRequestWriteDone;
        context.storageChanged = 0;
        break;
    case kRequestOptionsWrite:
        context.storageChanged = 0;
        if (screen == fe_state::kAudio)
            g.cursor = 2;
        g.screen = fe_state::kOptions;
        g.menuInput = 0;
        g.helpFirstLine = 0;
        g.creditsFrame = 0;
        g.request = 0;
        leaderboardStep = false;
        break;
    default:
        // Markers and codes without an action (42, 43, 44, 55 and unknown
        // codes) are dropped here.
        g.request = 0;
        break;
    }
    if (leaderboardStep)
        TakeLeaderboardRows(context);
    g.lastResult = 0;
    return false;
}

} // namespace fe
