// What the files of the online services share: the open store and the users.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/online/online_store.h"
#include "platform/sys/sys_enumerate.h"
#include "platform/sys/sys_input.h"
#include "platform/sys/sys_requests.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/memory/guest_memory.h"

namespace vell::online::detail {

// The open store, opening it under the user data root on first use; null
// when there is none (the calls then fail their requests).
OnlineStore* Store();

// Why a write to the store failed, for a log line: the store's own cause, or
// that there is no store.
inline std::string WhyWriteFailed(const OnlineStore* store)
{
    return store ? store->lastError() : "the online services database is not open";
}

// The player id of a signed-in user (locally or online), nothing otherwise.
std::optional<uint64_t> SignedInPlayer(uint32_t user);

// 0 with the player id of a signed-in user; 87 for no such user, 1245 for
// a user who is not signed in.
uint32_t CheckUser(uint32_t user, uint64_t& player);

// The outcome of a request that succeeded with count items, and of one that
// failed with the HRESULT.
inline sys::RequestOutcome Done(uint32_t count = 0)
{
    return {0, count, 0};
}
inline sys::RequestOutcome Failed(uint32_t hresult)
{
    // The status word takes the Win32 code inside the HRESULT.
    return {hresult & 0xFFFF, 0, hresult};
}
inline sys::RequestOutcome NoMoreItems()
{
    return {sys::kErrorNoMoreItems, 0, sys::kHresultNoMoreItems};
}

// Completes an enumeration: the items through the record, or, without one,
// the answer with the count stored through outCount.
inline uint32_t Answer(GuestAddr outCount, GuestAddr record, sys::RequestWork work)
{
    if (record != 0)
        return sys::StartRequest(record, std::move(work));
    const sys::RequestOutcome outcome = work();
    if (outCount)
        Memory().write<uint32_t>(outCount, outcome.count);
    return outcome.status;
}

// An enumeration that delivers its items when its request completes; it
// stays alive until then even when its handle is closed.
template <class Self>
class DeliveringEnumerator : public sys::Enumerator, public std::enable_shared_from_this<Self> {
  public:
    uint32_t Enumerate(GuestAddr buffer, uint32_t size, GuestAddr outCount,
                       GuestAddr record) override
    {
        std::shared_ptr<Self> self = this->shared_from_this();
        return Answer(outCount, record,
                      [self, buffer, size] { return self->Deliver(buffer, size); });
    }
};

} // namespace vell::online::detail
