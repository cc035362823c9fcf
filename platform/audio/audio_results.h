// Result words of the audio calls, in the console's HRESULT convention.
#pragma once

#include <cstdint>

namespace vell::audio::hr {
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kFail = 0x80004005;
inline constexpr uint32_t kInvalidArg = 0x80070057;
inline constexpr uint32_t kOutOfMemory = 0x8007000E;
inline constexpr uint32_t kPending = 997;
} // namespace vell::audio::hr
