// Result words of the audio calls, in the console's HRESULT convention.
#pragma once

#include <cstdint>

#include "platform/sys/sys_results.h"

namespace vell::audio::hr {
inline constexpr uint32_t kOk = sys::kHresultOk;
inline constexpr uint32_t kFail = sys::kHresultFail;
inline constexpr uint32_t kInvalidArg = sys::kHresultInvalidArg;
inline constexpr uint32_t kOutOfMemory = sys::kHresultOutOfMemory;
inline constexpr uint32_t kPending = sys::kErrorIoPending;
} // namespace vell::audio::hr
