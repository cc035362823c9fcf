// The texts of the game image: named sections copied into heap blocks, the
// string table (177 rows of eight language columns), the line list and the
// titled-record sections.
#pragma once

#include <cstdint>

#include "runtime/memory/guest_memory.h"

// Copies the named section into a malloc block stored in *outCopy. kind -1
// indexes the copy as a line list and returns the line count; any other kind
// parses it as a string table of `columns` language columns and returns the
// parser's result. 1: no such section; 2: no memory.
int32_t Text_LoadImageSection(vell::GuestAddr name, vell::GuestAddr outCopy, int32_t kind,
                              int32_t columns);
// Copies the named section into a process-heap block of its size + 32 bytes
// (the extra bytes cleared, so the copy ends with a NUL). 0, or E_FAIL when the
// section is missing (*outCopy unchanged) or no block can be had (*outCopy 0).
// An empty section gives *outCopy = 0 and 0.
int32_t Text_LoadSectionCopy(vell::GuestAddr name, vell::GuestAddr outCopy);

// Parses a string table of `size` bytes into the table at outTable (8 pointers
// a row, at most 177 rows). Returns the pointers stored, -1 for a row with the
// wrong number of fields, -2 for a row with an empty key.
int32_t Text_ParseStringTable(uint32_t size, vell::GuestAddr text, vell::GuestAddr outTable,
                              int32_t columns);
// Parses one row of at most `available` bytes into the field array (at most
// fieldLimit fields). Returns the field count (at least 9, short rows padded
// with the shared empty string) and stores the bytes consumed, or -1 when the
// row has too many fields or runs past the available bytes.
int32_t Text_ParseTableRow(vell::GuestAddr row, uint32_t available, int32_t fieldLimit,
                           vell::GuestAddr outFields, vell::GuestAddr outConsumed);

// Line feeds of the text, plus one for a last line without one.
int32_t Text_CountLines(vell::GuestAddr text, uint32_t size);
// Splits the text into lines (breaks overwritten with NUL) and stores at most
// capacity line starts at out. Returns the lines stored.
int32_t Text_IndexLines(uint32_t size, vell::GuestAddr text, vell::GuestAddr out, int32_t capacity);

// Parses a NUL-terminated titled-record section copy into a process-heap array
// of TitledRecord stored in *outArray. Returns the record count.
int32_t Text_ParseRecordSection(vell::GuestAddr text, vell::GuestAddr outArray);

namespace text {
// Loads the eight titled-record sections, the string table and the line list
// into TextState, as the rendering layer's start-up does.
void LoadTextSections();
// StringTable[row * 8 + language]: a text of the string-table copy, or 0.
vell::GuestAddr StringTableText(uint32_t row, uint32_t language);
} // namespace text
