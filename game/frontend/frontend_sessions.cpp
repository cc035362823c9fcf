// The one-player online session that uploads a run's score and level reached
// to the leaderboards: creation, the steps join, start, write, flush and
// leave, and end, delete and close; the chain that issues one link per
// completed request, and the synchronous tear-down after a failure.
#include <cstring>

#include "game/frontend/frontend_internal.h"
#include "game/frontend/frontend_online.h"
#include "platform/online/online.h"
#include "platform/sys/sys_handles.h"

namespace fe {

namespace {

constexpr uint32_t kCreateFlags = 0x706;
constexpr uint32_t kContextId = 0x800A;

// Session steps of FrontEnd_SessionStatsStep and FrontEnd_EndSession.
enum SessionStep : int32_t {
    kStepJoin = 1,
    kStepStart = 2,
    kStepWrite = 3,
    kStepFlush = 4,
    kStepLeave = 5,
    kStepEnd = 6,
    kStepDelete = 7,
    kStepClose = 8,
};

// Request codes of the upload chain, in the order they complete.
enum ChainCode : int32_t {
    kCreated = 10,
    kJoined = 15,
    kStarted = 14,
    kWritten = 11,
    kFlushed = 17,
    kEnded = 13,
    kDeleted = 18,
};

bool Accepted(uint32_t answer)
{
    return answer == 0 || answer == vell::sys::kErrorIoPending;
}

// The statistics of the run as the write step hands them over: the three
// views, all with the same two properties.
void BuildStatistics(const FrontEndContext& context)
{
    OnlineGlobals& o = Online();
    std::memset(o.sessionProperties, 0, sizeof(o.sessionProperties));
    for (uint32_t v = 0; v < kBoardCount; ++v) {
        o.sessionViews[v].viewId = kBoardViews[v];
        o.sessionViews[v].propertyCount = 2;
        o.sessionViews[v].properties = VELL_GLOBAL_ADDR(::fe::OnlineBlock, sessionProperties);
    }
    StatsPropertyRecord& score = o.sessionProperties[0];
    score.id = vell::online::kScoreProperty;
    score.type = vell::online::kPropertyType64;
    vell::StoreBE<int64_t>(score.value, int64_t(int32_t(context.endedRunScore)));
    StatsPropertyRecord& level = o.sessionProperties[1];
    level.id = vell::online::kLevelProperty;
    level.type = vell::online::kPropertyType32;
    vell::StoreBE<int32_t>(level.value, int32_t(context.endedRunLevel));
}

// The one-user list of join and leave, with the user's player id.
uint64_t FillUserList(uint32_t user)
{
    OnlineGlobals& o = Online();
    o.playerIdOut = 0;
    Online_GetUserPlayerId(user, VELL_GLOBAL_ADDR(::fe::OnlineBlock, playerIdOut));
    std::memset(&o.sessionUsers, 0, sizeof(o.sessionUsers));
    o.sessionUsers.userIndex = user;
    o.sessionUsers.privateFlag = 1;
    o.sessionUsers.playerId = o.playerIdOut;
    return o.playerIdOut;
}

// A link of the chain that the platform refused: its code is already set,
// so it is handled as a failed completion of that code (the session is torn
// down and the message box shows) instead of waiting for a completion that
// never comes.
bool Refused(FrontEndContext& context, int32_t code)
{
    FrontEndGlobals& g = Globals();
    g.request = code;
    HandleFailure(context);
    return false;
}

// The chain's links write, flush and end go on only in the upload state. When
// the state was left mid-chain the session is closed and the score dropped,
// so the results screen can save the profile and be left.
void AbandonChain(FrontEndContext& context)
{
    FrontEndGlobals& g = Globals();
    TearDownSession();
    FrontEnd_EndSession(kStepClose);
    context.endedRunScore = 0;
    g.request = 0;
    g.onlineBusy = 0;
}

} // namespace

bool ContinueSession(FrontEndContext& context, uint32_t user)
{
    FrontEndGlobals& g = Globals();
    const bool uploading = g.screen == fe_state::kUpload;
    const int32_t u = int32_t(user);
    switch (int32_t(g.request)) {
    case kCreated:
        g.request = kJoined;
        if (FrontEnd_SessionStatsStep(u, kStepJoin) != 0)
            return Refused(context, kJoined);
        break;
    case kJoined:
        g.request = kStarted;
        if (FrontEnd_SessionStatsStep(u, kStepStart) != 0)
            return Refused(context, kStarted);
        break;
    case kStarted:
        if (!uploading) {
            AbandonChain(context);
            break;
        }
        g.request = kWritten;
        if (FrontEnd_SessionStatsStep(u, kStepWrite) != 0)
            return Refused(context, kWritten);
        break;
    case kWritten:
        if (!uploading) {
            AbandonChain(context);
            break;
        }
        g.request = kFlushed;
        if (FrontEnd_SessionStatsStep(u, kStepFlush) != 0)
            return Refused(context, kFlushed);
        break;
    case kFlushed:
        if (!uploading) {
            AbandonChain(context);
            break;
        }
        g.request = kEnded;
        if (FrontEnd_EndSession(kStepEnd) != 0)
            return Refused(context, kEnded);
        break;
    case kEnded:
        g.request = kDeleted;
        if (FrontEnd_EndSession(kStepDelete) != 0)
            return Refused(context, kDeleted);
        break;
    case kDeleted:
        FrontEnd_EndSession(kStepClose);
        g.request = 0;
        g.onlineBusy = 0;
        if (uploading) {
            g.screen = fe_state::kResults;
            return false;
        }
        break;
    default:
        break;
    }
    return true;
}

void TearDownSession()
{
    FrontEndGlobals& g = Globals();
    FrontEnd_SessionStatsStep(~int32_t(g.userIndex), kStepLeave);
    if (g.sessionHandle != kNoHandle)
        FrontEnd_EndSession(-kStepEnd);
    if (g.sessionHandle != kNoHandle)
        FrontEnd_EndSession(-kStepDelete);
}

} // namespace fe

int32_t FrontEnd_CreateSession(uint32_t user)
{
    using namespace fe;
    FrontEndGlobals& g = Globals();
    const FrontEndContext* context = FrontEnd_Context();
    if (context == nullptr || context->signinStates[user & 3] == 0)
        return -1;
    Online_SetUserContextSync(user, kContextId, 1);
    // A session left open by an earlier upload is closed, not lost.
    if (g.sessionHandle != kNoHandle)
        Sys_CloseHandle(g.sessionHandle);
    g.sessionHandle = kNoHandle;
    ClearCompletion();
    const uint32_t answer = Online_SessionCreate(
        kCreateFlags, user, 0, 1, VELL_GLOBAL_ADDR(::fe::OnlineBlock, sessionInstanceId),
        VELL_GLOBAL_ADDR(::fe::OnlineBlock, sessionInfo),
        VELL_GLOBAL_ADDR(::fe::FrontEndBlock, completion),
        VELL_GLOBAL_ADDR(::fe::FrontEndBlock, sessionHandle));
    return Accepted(answer) ? 0 : -2;
}

int32_t FrontEnd_SessionStatsStep(int32_t user, int32_t step)
{
    using namespace fe;
    FrontEndGlobals& g = Globals();
    FrontEndContext* context = FrontEnd_Context();
    const bool sync = user < 0;
    if (sync)
        user = ~user;
    if (g.sessionHandle == kNoHandle || context == nullptr)
        return -1;
    BuildStatistics(*context);
    const uint32_t index = user >= 0 && user < 4 ? uint32_t(user) : 0u;
    const uint64_t playerId = FillUserList(index);
    if (step < kStepJoin || step > kStepLeave)
        return -1;
    const GuestAddr record = sync ? 0u : VELL_GLOBAL_ADDR(::fe::FrontEndBlock, completion);
    if (!sync)
        ClearCompletion();
    const uint32_t session = g.sessionHandle;
    const GuestAddr users = VELL_GLOBAL_ADDR(::fe::OnlineBlock, sessionUsers);
    uint32_t answer = 0;
    switch (step) {
    case kStepJoin:
        answer = Online_SessionJoin(
            session, 1, users, users + uint32_t(offsetof(SessionUserList, privateFlag)), record);
        break;
    case kStepStart:
        answer = Online_SessionStart(session, 0, record);
        break;
    case kStepWrite:
        answer =
            Online_SessionWriteStats(session, playerId, context->startedAtLevelZero != 0 ? 3u : 2u,
                                     VELL_GLOBAL_ADDR(::fe::OnlineBlock, sessionViews), record);
        context->startedAtLevelZero = 0;
        break;
    case kStepFlush:
        answer = Online_SessionFlushStats(session, record);
        context->endedRunScore = 0;
        break;
    default:
        answer = Online_SessionLeave(session, 1, users, record);
        break;
    }
    if (!Accepted(answer))
        return -1;
    if (!sync)
        g.requestInFlight = 1;
    return 0;
}

int32_t FrontEnd_EndSession(int32_t step)
{
    using namespace fe;
    FrontEndGlobals& g = Globals();
    const bool sync = step < 0;
    if (sync)
        step = -step;
    if (g.sessionHandle == kNoHandle)
        return -3;
    const GuestAddr record = sync ? 0u : VELL_GLOBAL_ADDR(::fe::FrontEndBlock, completion);
    uint32_t answer = 0;
    switch (step) {
    case kStepEnd:
    case kStepDelete:
        if (!sync)
            ClearCompletion();
        answer = step == kStepEnd ? Online_SessionEnd(g.sessionHandle, record)
                                  : Online_SessionDelete(g.sessionHandle, record);
        if (!Accepted(answer))
            return step == kStepEnd ? -1 : -2;
        if (!sync)
            g.requestInFlight = 1;
        return 0;
    case kStepClose:
        Sys_CloseHandle(g.sessionHandle);
        g.sessionHandle = kNoHandle;
        return 0;
    default:
        return -3;
    }
}
