// The result words the system's calls answer with: system error codes (small
// numbers, 0 for success) and HRESULTs (the high bit set for a failure). Every
// module of the platform layer and the game names them from here.
#pragma once

#include <cstdint>

namespace vell::sys {

// System error codes.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorInvalidDrive = 15;
inline constexpr uint32_t kErrorNoMoreItems = 18;
inline constexpr uint32_t kErrorBadArguments = 87;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
inline constexpr uint32_t kErrorBusy = 170;
inline constexpr uint32_t kErrorAlreadyExists = 183;
inline constexpr uint32_t kErrorIoIncomplete = 996;
inline constexpr uint32_t kErrorIoPending = 997; // the request completes later
inline constexpr uint32_t kErrorDeviceNotConnected = 1167;
inline constexpr uint32_t kErrorNotLoggedOn = 1245;

// HRESULTs.
inline constexpr uint32_t kHresultOk = 0;
inline constexpr uint32_t kHresultFail = 0x80004005;
inline constexpr uint32_t kHresultNotFound = 0x80070002;
inline constexpr uint32_t kHresultInvalidHandle = 0x80070006;
inline constexpr uint32_t kHresultOutOfMemory = 0x8007000E;
inline constexpr uint32_t kHresultNoMoreItems = 0x80070012;
inline constexpr uint32_t kHresultWriteFault = 0x8007001D;
inline constexpr uint32_t kHresultInvalidArg = 0x80070057;
inline constexpr uint32_t kHresultBufferTooSmall = 0x8007007A;
inline constexpr uint32_t kHresultAlreadyExists = 0x800700B7;
inline constexpr uint32_t kHresultCancelled = 0x800704C7; // a dialog the player cancelled
// A request refused at completion (a session step out of order, a store that
// cannot be written).
inline constexpr uint32_t kHresultInvalidState = 0x8007139F;

} // namespace vell::sys
