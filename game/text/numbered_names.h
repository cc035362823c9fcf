// Small text services: the 10,000 numbered names, decimal formatting, rank
// titles, UTF-8 encoding of a code point and the front end's row comparator.
#pragma once

#include <cstdint>

#include "runtime/memory/guest_memory.h"

inline constexpr int32_t kNumberedNameCount = 10000;

// Builds the names "nnnn <template from its sixth character>" for n = 0..9999.
// 0; 1 when the name block and 3 when the table cannot be allocated.
int32_t Text_BuildNumberedNames();
// Replaces name numbers 1..9999 of a 0-ended word list by their name pointers,
// at most maxCount words (outside 1..10,000: 10,000). A word above 9,999 (a
// pointer already resolved) ends the list.
void Text_ResolveNumberedNames(vell::GuestAddr list, int32_t maxCount);
// Resolves the start-up name list of the image.
void Text_ResolveInitNames();

// Digits of n (at least four, leading zeros; 0000 for n <= 0) in the static
// decimal buffer, valid until the next call.
vell::GuestAddr Text_FormatDecimal16(int32_t n);
// n in decimal with a comma before every group of three trailing characters.
void Text_FormatThousands(int32_t n, vell::GuestAddr out);
// Copies the rank title (string-table rows 107..147) that the value earns
// against threshold t into out.
void Text_GetRankTitle(int32_t value, int32_t t, vell::GuestAddr out, int32_t span,
                       int32_t language);
// Appends the UTF-8 form of cp at *cursor and advances *cursor; nothing for
// code points above 0x1FFFFF. No NUL is written.
void Text_EncodeUtf8(uint32_t cp, vell::GuestAddr cursor);
// qsort comparator of two leaderboard rows: third word of a minus that of b.
int32_t FrontEnd_CompareRows(vell::GuestAddr a, vell::GuestAddr b);
