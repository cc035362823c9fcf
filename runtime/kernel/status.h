// Status words of the runtime, in the console's convention: unsigned, and a
// value of 0x40000000 or more is a failure.
#pragma once

#include <cstdint>

namespace vell::status {

inline constexpr uint32_t kSuccess = 0x00000000;
inline constexpr uint32_t kUnsuccessful = 0xC0000001;
inline constexpr uint32_t kInvalidParameter = 0xC000000D;
inline constexpr uint32_t kObjectNameInvalid = 0xC0000033;
inline constexpr uint32_t kObjectNameNotFound = 0xC0000034;

inline constexpr bool Failed(uint32_t status)
{
    return status >= 0x40000000u;
}

} // namespace vell::status
