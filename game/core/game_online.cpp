/*
 * Event handlers, request queries and the senders all work on one FrontEndContext, looked up again
 * from the GameState address on each call; most do nothing or return 0 when it is absent.
 * GameOnline_SetPresence marks values to send, the two update functions start the sends, and
 * GameOnline_ClearPresenceInFlight makes room for new values. Award writes and presence sends
 * share requestRecord, so they must not overlap: the presence updates test requestInFlight
 * themselves, while GameOnline_SendNextAward leaves that to its caller. Completion does not reset
 * requestInFlight here; the caller does so through GameOnline_SetRequestPending.
 */
#include "game/core/game_online.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "game/core/core_globals.h"
#include "game/core/front_end_context.h"
#include "game/core/game_state.h"
#include "platform/online/online.h"
#include "platform/sys/sys_input.h"
#include "platform/sys/sys_overlapped.h"
#include "platform/sys/sys_results.h"
#include "platform/sys/sys_time.h"
#include "platform/sys/users.h"

namespace {

constexpr uint32_t kUsers = 4;
constexpr uint32_t kAwardEntries = 13;
constexpr int32_t kAwardWriteFailed = -3;
// A tick this far behind the stored time (up to 65,535 ms) re-arms the timer.
constexpr uint32_t kTickBehind = 0xFFFF0001;

// The FrontEndContext the block points to (null without a block or record).
FrontEndContext* ContextOf(GuestAddr block)
{
    vell::GuestBlock state = GameState_At(block);
    if (!state)
        return nullptr;
    return vell::Memory().as<FrontEndContext>(state[gs::FrontEndContextPtr]);
}

GuestAddr ContextAddr(GuestAddr block)
{
    return GameState_At(block)[gs::FrontEndContextPtr];
}

GuestAddr RequestRecordAddr(GuestAddr block)
{
    return ContextAddr(block) + uint32_t(offsetof(FrontEndContext, requestRecord));
}

// Word w (0 the controller, 1 the award) of award entry e of the 13: the 13th
// entry is the word after the queue and the count, its second word.
vell::be<int32_t>& AwardWord(FrontEndContext& context, uint32_t e, uint32_t w)
{
    if (e < std::size(context.awardQueue))
        return w == 0 ? context.awardQueue[e].controller : context.awardQueue[e].award;
    return w == 0 ? context.awardEntry12 : context.awardCount;
}

// The common form of the two presence updates.
struct PresenceKind {
    // These refer to the context's own words, so what UpdatePresence assigns lands in the record.
    vell::be<int32_t>& sendState;
    vell::be<uint32_t>& sentTime;
};

template <class Send> void UpdatePresence(FrontEndContext& context, PresenceKind kind, Send send)
{
    if (kind.sendState != 1)
        return;
    const uint32_t now = Sys_GetTickCount();
    // Unsigned subtraction survives the tick counter's wrap: sent at 0xFFFFFFF0 and now 0x10 gives
    // 0x20, or 32 ms.
    const uint32_t elapsed = now - uint32_t(kind.sentTime);
    // A stored time of 5000 with a tick of 4000 gives 0xFFFFFC18, which would otherwise pass the
    // interval test and send at once. Restarting from the current tick makes the send wait a full
    // interval instead.
    if (elapsed >= kTickBehind) {
        kind.sentTime = now;
        return;
    }
    // Leaving here keeps sendState at 1, so the update stays due and a later call tries again.
    if (elapsed < kPresenceInterval || context.requestInFlight != 0)
        return;
    const uint32_t r = send();
    // Immediate success is treated like a pending request, so both wait for the caller to clear
    // the flag and the state. Any other result changes nothing, and the next call may retry
    // without a new wait.
    if (r == 0 || r == vell::sys::kErrorIoPending) {
        context.requestInFlight = 1;
        kind.sendState = -1;
        kind.sentTime = Sys_GetTickCount();
    }
}

} // namespace

void GameOnline_OnSigninChanged(GuestAddr state, uint32_t)
{
    FrontEndContext* context = ContextOf(state);
    if (!context)
        return;
    for (uint32_t user = 0; user < kUsers; ++user) {
        const int32_t now = int32_t(Sys_GetUserSigninState(user));
        // Only a change from signed in to signed out raises the flag; a user who was already at 0
        // does not. The old state must be tested before it is overwritten below.
        if (context->signinStates[user] != 0 && now == 0)
            context->signedOutFlags[user] = 1;
        context->signinStates[user] = now;
    }
}

void GameOnline_SetGuideVisible(GuestAddr state, int32_t flag)
{
    if (FrontEndContext* context = ContextOf(state))
        context->guideVisible = flag;
}

void GameOnline_OnStorageChanged(GuestAddr state)
{
    if (FrontEndContext* context = ContextOf(state))
        context->storageChanged = 1;
}

void GameOnline_OnInputDevicesChanged(GuestAddr state)
{
    FrontEndContext* context = ContextOf(state);
    if (!context)
        return;
    // The four queries share one scratch state buffer, since only the return code matters: 0 means
    // the controller answered.
    for (uint32_t c = 0; c < kUsers; ++c)
        context->controllerPresent[c] =
            Sys_InputGetState(c, VELL_GLOBAL_ADDR(::core::CoreBlock, presenceState)) == 0 ? 1 : 0;
}

void Game_SetMusicTitle(GuestAddr block, GuestAddr text)
{
    vell::GuestBlock state = GameState_At(block);
    if (!state)
        return;
    auto title = state[gs::MusicTitle];
    // Clearing the whole field first leaves no tail of a longer earlier title, and makes a null
    // text an empty title.
    std::memset(title.data(), 0, title.size());
    if (text != 0) {
        const std::string source = vell::Memory().readString(text, title.size());
        std::memcpy(title.data(), source.data(), source.size());
    }
    // A text that fills the field gives up its last byte to the terminator.
    title[title.size() - 1] = 0;
}

int32_t GameOnline_TakeMusicCommand(GuestAddr state)
{
    FrontEndContext* context = ContextOf(state);
    if (!context)
        return 0;
    const int32_t command = context->musicCommand;
    // Clearing after the read hands each command out once; a second call returns 0 until a new one
    // is stored.
    context->musicCommand = 0;
    return command;
}

int32_t GameOnline_RequestPending(GuestAddr state)
{
    FrontEndContext* context = ContextOf(state);
    return context ? int32_t(context->requestInFlight) : 0;
}

void GameOnline_SetRequestPending(GuestAddr state, int32_t value)
{
    if (FrontEndContext* context = ContextOf(state))
        context->requestInFlight = value;
}

int32_t GameOnline_RequestDone(GuestAddr state)
{
    FrontEndContext* context = ContextOf(state);
    if (!context)
        return 0;
    const auto& record =
        *reinterpret_cast<const vell::sys::GuestOverlapped*>(context->requestRecord);
    // Anything but pending counts as done, including a failed request and a record that was merely
    // zeroed, so the answer means something only while a request is in flight.
    return record.status != vell::sys::kErrorIoPending ? 1 : 0;
}

int32_t GameOnline_RequestResult(GuestAddr state)
{
    return int32_t(Sys_GetOverlappedExtendedError(RequestRecordAddr(state)));
}

int32_t GameOnline_AwardCount(GuestAddr state)
{
    FrontEndContext* context = ContextOf(state);
    return context ? int32_t(context->awardCount) : 0;
}

// Call this only with an award queued and no request in flight: the count drops on each call that
// has a context, and the shared request record is cleared for the new write.
int32_t GameOnline_SendNextAward(GuestAddr state)
{
    FrontEndContext* context = ContextOf(state);
    if (!context)
        return 0;
    uint32_t r = 0;
    for (uint32_t e = 0; e < kAwardEntries; ++e) {
        if (AwardWord(*context, e, 0) == kAwardEmpty)
            continue;
        // The pair is copied out because its queue entry is freed before the write, which is given
        // awardRecord's address. The copy must also precede the count's decrement: for entry 12
        // the award word is awardCount itself.
        context->awardRecord.award = int32_t(AwardWord(*context, e, 1));
        context->awardRecord.controller = int32_t(AwardWord(*context, e, 0));
        AwardWord(*context, e, 0) = kAwardEmpty;
        std::memset(context->requestRecord, 0, sizeof(context->requestRecord));
        const GuestAddr base = ContextAddr(state);
        r = Online_WriteAchievements(1, base + uint32_t(offsetof(FrontEndContext, awardRecord)),
                                     base + uint32_t(offsetof(FrontEndContext, requestRecord)));
        break;
    }
    context->awardCount = context->awardCount - 1;
    // Only a pending write occupies the request slot; one that finished at once leaves
    // requestInFlight as it was.
    if (r == vell::sys::kErrorIoPending) {
        context->requestInFlight = 1;
        return 0;
    }
    return r != 0 ? kAwardWriteFailed : 0;
}

void GameOnline_UpdatePresenceProperty(GuestAddr state)
{
    FrontEndContext* context = ContextOf(state);
    if (!context)
        return;
    const GuestAddr base = ContextAddr(state);
    // The property is passed by address, unlike the context value. GameOnline_SetPresence does not
    // replace it while its send state is non-zero, so the word stays steady during the send.
    UpdatePresence(*context, {context->propertySendState, context->propertySentTime}, [&] {
        return Online_SetUserProperty(
            uint32_t(int32_t(context->activeUser)), kPresencePropertyId, kPresencePropertySize,
            base + uint32_t(offsetof(FrontEndContext, presencePropertyValue)),
            RequestRecordAddr(state));
    });
}

void GameOnline_UpdatePresenceContext(GuestAddr state)
{
    FrontEndContext* context = ContextOf(state);
    if (!context)
        return;
    UpdatePresence(*context, {context->contextSendState, context->contextSentTime}, [&] {
        return Online_SetUserContext(uint32_t(int32_t(context->activeUser)), kPresenceContextId,
                                     uint32_t(int32_t(context->presenceContextValue)),
                                     RequestRecordAddr(state));
    });
}

void GameOnline_ClearPresenceInFlight(GuestAddr state)
{
    FrontEndContext* context = ContextOf(state);
    if (!context)
        return;
    // Only a sent value (-1) becomes clean. A state of 1 is still waiting and must survive the
    // completion of some other request, such as an award.
    if (context->contextSendState == -1)
        context->contextSendState = 0;
    if (context->propertySendState == -1)
        context->propertySendState = 0;
}

void GameOnline_SetPresence(int32_t contextValue, int32_t property)
{
    const GuestAddr block = vell::Memory().read<uint32_t>(img::g_GameState);
    FrontEndContext* context = ContextOf(block);
    if (!context)
        return;
    // A changed property also resends the context with its stored value. The test below then finds
    // state 1, so a new contextValue in the same call is not taken; a later call can bring it once
    // the state is 0 again.
    if (property != -1 && property != context->presencePropertyValue &&
        context->propertySendState == 0) {
        context->presencePropertyValue = property;
        context->propertySendState = 1;
        context->contextSendState = 1;
    }
    if (contextValue != context->presenceContextValue && context->contextSendState == 0) {
        context->presenceContextValue = contextValue;
        context->contextSendState = 1;
    }
}
