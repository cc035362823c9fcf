// What the files of the online services share: the open store and the users.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/online/online_store.h"
#include "platform/sys/sys_input.h"
#include "platform/sys/sys_requests.h"
#include "runtime/log/logging.h"

namespace vell::online::detail {

LogCategoryId Log();

// The open store, opening it under the user data root on first use; null
// when there is none (the calls then fail their requests).
OnlineStore* Store();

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

} // namespace vell::online::detail
