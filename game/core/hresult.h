// The HRESULT-style result words of the game: 0 success, negative failure.
#pragma once

#include <cstdint>

#include "platform/sys/sys_results.h"

inline constexpr int32_t S_OK = int32_t(vell::sys::kHresultOk);
inline constexpr int32_t E_FAIL = int32_t(vell::sys::kHresultFail);
inline constexpr int32_t E_OUTOFMEMORY = int32_t(vell::sys::kHresultOutOfMemory);
inline constexpr int32_t E_INVALIDARG = int32_t(vell::sys::kHresultInvalidArg);
