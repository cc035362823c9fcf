// The HRESULT-style result words of the game: 0 success, negative failure.
#pragma once

#include <cstdint>

inline constexpr int32_t S_OK = 0;
inline constexpr int32_t E_FAIL = int32_t(0x80004005);
inline constexpr int32_t E_OUTOFMEMORY = int32_t(0x8007000E);
inline constexpr int32_t E_INVALIDARG = int32_t(0x80070057);
