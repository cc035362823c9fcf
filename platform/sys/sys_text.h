// Text conversion between the game's multibyte texts and wide (UTF-16) texts.
// Wide texts in guest memory are big-endian 16-bit units. The code pages are
// 65001 (UTF-8) and 0, the system's default, which on this system is UTF-8 too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/memory/be.h"

namespace vell::sys {

inline constexpr uint32_t kCodePageDefault = 0;
inline constexpr uint32_t kCodePageUtf8 = 65001;

// Host-side conversions. Malformed input (bad UTF-8 sequences, overlong forms,
// encoded surrogates, unpaired surrogates) becomes U+FFFD, one per bad unit.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace vell::sys

// Converts the multibyte text at source (sourceLength bytes, or -1 for a
// NUL-terminated text, whose terminator is converted too) into wide units at
// destination, room for destinationLength units. Returns the units written; with
// destinationLength 0, the units needed (nothing is written). Returns 0 for an
// unknown code page, a text or buffer outside guest memory, or a buffer too
// small (the whole characters that fit are written).
int32_t Sys_MultiByteToWide(uint32_t codePage, uint32_t flags, vell::GuestAddr source,
                            int32_t sourceLength, vell::GuestAddr destination,
                            int32_t destinationLength);

// The reverse: wide units at source (or -1: NUL-terminated) into bytes at
// destination, room for destinationLength bytes; the same results. The default
// character arguments do not apply to UTF-8 and are not used.
int32_t Sys_WideToMultiByte(uint32_t codePage, uint32_t flags, vell::GuestAddr source,
                            int32_t sourceLength, vell::GuestAddr destination,
                            int32_t destinationLength, vell::GuestAddr defaultChar,
                            vell::GuestAddr usedDefaultChar);
