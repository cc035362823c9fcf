// Sessions: a small state machine per handle. Statistics written in a started
// session are buffered and reach the leaderboards when the session flushes
// them (or ends with some still buffered).
#include <memory>
#include <vector>

#include "platform/online/online.h"
#include "platform/online/online_internal.h"
#include "platform/sys/users.h"
#include "runtime/memory/guest_memory.h"

namespace vell::online {

namespace {

using namespace detail;
using sys::RequestOutcome;

// Each call resolves a guest handle to a Session and changes it inside a request tied to the
// caller's record. SessionStep is the common path: bad arguments and unknown handles are answered
// by the call itself, while a wrong state becomes the request's outcome. Statistics are copied out
// of guest memory first, gather in the session's buffer, and go to the store through Flush, which
// both the flush and the end calls use. Writing and flushing need a started session, and a deleted
// one refuses every further step.
constexpr uint32_t kViewRecordSize = 12;
constexpr uint32_t kPropertyRecordSize = 24;
constexpr uint32_t kMostViews = 16;
constexpr uint32_t kMostProperties = 64;

class Session : public HandleObject {
  public:
    enum class State { Created, Started, Ended, Deleted };

    uint32_t user = 0;
    uint64_t id = 0;
    State state = State::Created;
    uint32_t members = 0;
    // Kept in the order written: the store applies them in turn, and of two equal ratings the one
    // applied first ranks higher.
    std::vector<BoardWrite> buffered;
    bool failureLogged = false;

    // Commits the buffered statistics; false when the store refused them.
    // They stay buffered for the session's end to try again; the log tells
    // the session's first failure only (the end follows a failed flush).
    bool Flush()
    {
        // Nothing buffered counts as success before the store is looked up, so a session without
        // statistics ends well even with no store.
        if (buffered.empty())
            return true;
        OnlineStore* store = Store();
        if (!store || !store->writeBoards(buffered)) {
            if (!failureLogged)
                vell::Log(logcat::Online(), spdlog::level::err,
                          "Cannot save the statistics of session {}: {}", id,
                          WhyWriteFailed(store));
            failureLogged = true;
            return false;
        }
        // writeBoards commits the batch as one transaction, so a failure has stored none of it and
        // the whole buffer can be sent again.
        buffered.clear();
        return true;
    }
};

uint64_t g_nextSessionId = 1;

std::shared_ptr<Session> FindSession(uint32_t handle)
{
    return Memory().handles().get<Session>(handle);
}

// Runs a step of the session: refused at once for a handle that is not a
// session, otherwise the step's own outcome when the request completes.
template <class Step> uint32_t SessionStep(uint32_t handle, GuestAddr record, Step step)
{
    std::shared_ptr<Session> session = FindSession(handle);
    if (!session)
        return kErrorInvalidHandle;
    // The closure shares ownership of the session, so the object outlives the handle's entry if
    // the step runs later.
    return sys::RunRequest(record, [session, step]() -> RequestOutcome {
        // Deleting a session does not take its handle out of the table here, so later calls can
        // still find the object; this check turns them away, a second delete included.
        if (session->state == Session::State::Deleted)
            return Failed(kHresultInvalidState);
        return step(*session);
    });
}

// Searches the local user slots only; a player found in none of them gets an empty name on the
// board.
std::string NameOf(uint64_t playerId)
{
    for (uint32_t slot = 0; slot < sys::kUserCount; ++slot) {
        const sys::LocalUser user = sys::GetUser(slot);
        if (user.playerId == playerId)
            return user.name;
    }
    return {};
}

} // namespace

} // namespace vell::online

using namespace vell;
using namespace vell::online;
using namespace vell::online::detail;
using sys::RequestOutcome;

uint32_t Online_SessionCreate(uint32_t flags, uint32_t user, uint32_t /*publicSlots*/,
                              uint32_t /*privateSlots*/, GuestAddr outNonce, GuestAddr outInfo,
                              GuestAddr record, GuestAddr outHandle)
{
    GuestMemory& memory = Memory();
    // The handle's destination is checked before anything is created, so a bad address leaves no
    // session behind that the caller cannot name.
    if (user >= sys::kUserCount || !outHandle || !memory.span(outHandle, 4).data())
        return sys::kErrorBadArguments;
    if (sys::GetUser(user).signinState != sys::kSignedInOnline)
        return kErrorNotLoggedOn;
    auto session = std::make_shared<Session>();
    session->user = user;
    session->id = g_nextSessionId++;
    const uint32_t handle = memory.handles().add(session);
    memory.write<uint32_t>(outHandle, handle);
    if (outNonce)
        memory.write<uint64_t>(outNonce, session->id);
    // The info record takes 16 bytes: the id at 0, the user at 8 and the flags at 12.
    if (outInfo) {
        memory.write<uint64_t>(outInfo, session->id);
        memory.write<uint32_t>(outInfo + 8, user);
        memory.write<uint32_t>(outInfo + 12, flags);
    }
    return sys::RunRequest(record, [] { return Done(); });
}

uint32_t Online_SessionJoin(uint32_t session, uint32_t count, GuestAddr /*users*/,
                            GuestAddr /*privateFlags*/, GuestAddr record)
{
    return SessionStep(session, record, [count](Session& s) -> RequestOutcome {
        if (s.state != Session::State::Created && s.state != Session::State::Started)
            return Failed(kHresultInvalidState);
        s.members += count;
        return Done();
    });
}

uint32_t Online_SessionStart(uint32_t session, uint32_t /*flags*/, GuestAddr record)
{
    return SessionStep(session, record, [](Session& s) -> RequestOutcome {
        if (s.state != Session::State::Created)
            return Failed(kHresultInvalidState);
        s.state = Session::State::Started;
        return Done();
    });
}

uint32_t Online_SessionWriteStats(uint32_t session, uint64_t playerId, uint32_t viewCount,
                                  GuestAddr views, GuestAddr record)
{
    GuestMemory& memory = Memory();
    if (viewCount == 0 || viewCount > kMostViews)
        return sys::kErrorBadArguments;
    // The values are taken now, as the caller's records hold them.
    std::vector<BoardWrite> writes;
    const std::string name = NameOf(playerId);
    for (uint32_t v = 0; v < viewCount; ++v) {
        const GuestAddr view = views + kViewRecordSize * v;
        uint32_t viewId = 0, count = 0, properties = 0;
        // A view record holds the view id, the property count and the properties' address, 4 bytes
        // each. One bad view refuses the whole call: if the second cannot be read, the first is
        // not buffered either.
        if (!memory.read<uint32_t>(view, viewId) || !memory.read<uint32_t>(view + 4, count) ||
            !memory.read<uint32_t>(view + 8, properties) || count > kMostProperties)
            return sys::kErrorBadArguments;
        // Rating and level stay 0 when the view carries no such property; properties with other
        // ids are skipped.
        BoardWrite w{viewId, playerId, name, 0, 0};
        for (uint32_t p = 0; p < count; ++p) {
            // Property 2 starts at properties + 48, and its value lies 16 bytes further, at
            // properties + 64.
            const GuestAddr prop = properties + kPropertyRecordSize * p;
            uint32_t id = 0;
            if (!memory.read<uint32_t>(prop, id))
                return sys::kErrorBadArguments;
            if (id == kScoreProperty)
                memory.read<int64_t>(prop + 16, w.rating);
            else if (id == kLevelProperty)
                memory.read<int32_t>(prop + 16, w.level);
        }
        writes.push_back(std::move(w));
    }
    return SessionStep(session, record, [writes = std::move(writes)](Session& s) -> RequestOutcome {
        if (s.state != Session::State::Started)
            return Failed(kHresultInvalidState);
        s.buffered.insert(s.buffered.end(), writes.begin(), writes.end());
        return Done();
    });
}

uint32_t Online_SessionFlushStats(uint32_t session, GuestAddr record)
{
    return SessionStep(session, record, [](Session& s) -> RequestOutcome {
        if (s.state != Session::State::Started)
            return Failed(kHresultInvalidState);
        // A failed flush leaves the session started, so the caller can flush again or end it.
        return s.Flush() ? Done() : Failed(kHresultWriteFault);
    });
}

uint32_t Online_SessionLeave(uint32_t session, uint32_t count, GuestAddr /*users*/,
                             GuestAddr record)
{
    return SessionStep(session, record, [count](Session& s) -> RequestOutcome {
        // Stops at zero: 3 leaving a session of 2 gives 0, where unsigned subtraction would wrap
        // to 4294967295.
        s.members = s.members > count ? s.members - count : 0;
        return Done();
    });
}

uint32_t Online_SessionEnd(uint32_t session, GuestAddr record)
{
    return SessionStep(session, record, [](Session& s) -> RequestOutcome {
        // A session that never started may end too; its buffer is empty, so the flush succeeds at
        // once.
        if (s.state == Session::State::Ended)
            return Failed(kHresultInvalidState);
        const bool kept = s.Flush();
        // The session ends even when the flush failed, and no later call can then flush it.
        s.state = Session::State::Ended;
        return kept ? Done() : Failed(kHresultWriteFault);
    });
}

uint32_t Online_SessionDelete(uint32_t session, GuestAddr record)
{
    return SessionStep(session, record, [](Session& s) -> RequestOutcome {
        // Statistics not yet flushed are dropped, so a started session must be flushed or ended
        // first to keep them.
        s.buffered.clear();
        s.state = Session::State::Deleted;
        return Done();
    });
}
