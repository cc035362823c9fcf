// Guest records of the text subsystem: the Font record, a titled record, the
// text subsystem's fields of TextState, and its globals block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/render/image_layout_render.h"
#include "game/text/image_layout_text.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace text {

using vell::be;
using vell::GuestAddr;

// One loaded font (68 bytes). CharMap and Glyphs point into the metrics file
// image at FileData, which stays in memory for the font's life.
struct Font {
    be<uint32_t> height;      // glyph cell height in texels (float bits)
    be<uint32_t> metric1;     // copied, not read
    be<uint32_t> metric2;     // copied, not read
    be<uint32_t> lineAdvance; // line step (float bits)
    be<float> xScale;
    be<float> yScale;
    be<float> penX;
    be<float> penY;
    be<uint16_t> highestChar; // H: the highest code with a map entry
    be<uint16_t> unused34;
    be<uint32_t> charMap;    // H + 1 big-endian u16 glyph numbers
    be<uint32_t> glyphCount; // glyph records that follow the map
    be<uint32_t> glyphs;     // first 16-byte glyph record
    be<uint32_t> texture;    // page texture
    be<float> invTexWidth;
    be<float> invTexHeight;
    be<uint32_t> fileData; // the metrics file image
    be<uint32_t> unused64;
};
static_assert(sizeof(Font) == 68);
static_assert(offsetof(Font, xScale) == 16);
static_assert(offsetof(Font, yScale) == 20);
static_assert(offsetof(Font, charMap) == 36);
static_assert(offsetof(Font, fileData) == 60);

// A glyph record of a metrics file (16 bytes, byte-aligned in the file).
struct FontGlyph {
    be<uint16_t> left, top, right, bottom;
    be<int16_t> offset;  // pen to the glyph's left edge
    be<int16_t> width;   // drawn width
    be<int16_t> advance; // left edge to the next pen position
    be<uint16_t> unused;
};
static_assert(sizeof(FontGlyph) == 16);

// A title line and the body text after it (the body runs to the next "#").
struct TitledRecord {
    be<uint32_t> title;
    be<uint32_t> body;
};
static_assert(sizeof(TitledRecord) == 8);

// TextState from +0x74: the text subsystem's fields (the batcher owns the words
// before them, render::TextStateBatch).
inline constexpr uint32_t kTextFieldsOffset = 0x74;
struct TextStateText {
    be<uint32_t> currentFont; // +0x74
    Font fonts[img::kFontCount];
    be<uint32_t> recordLists[img::kRecordSectionCount]; // TitledRecord arrays
    be<int32_t> recordCounts[img::kRecordSectionCount];
    be<int32_t> language;
    be<uint32_t> stringTableText;
    be<int32_t> widescreen;   // the display words: non-zero on a wide display,
    be<int32_t> displayWidth; // and the display's size in pixels
    be<int32_t> displayHeight;
    be<uint32_t> lineListText;
    be<int32_t> lineCount;
};
static_assert(offsetof(TextStateText, fonts) + kTextFieldsOffset == 0x78);
static_assert(offsetof(TextStateText, recordLists) + kTextFieldsOffset == 0x188);
static_assert(offsetof(TextStateText, recordCounts) + kTextFieldsOffset == 0x1A8);
static_assert(offsetof(TextStateText, language) + kTextFieldsOffset == 0x1C8);
static_assert(offsetof(TextStateText, stringTableText) + kTextFieldsOffset == 0x1CC);
static_assert(offsetof(TextStateText, lineListText) + kTextFieldsOffset == 0x1DC);
// Byte offsets in TextState of the words that readers holding its address use.
inline constexpr uint32_t kCurrentFontOffset =
    kTextFieldsOffset + offsetof(TextStateText, currentFont);
inline constexpr uint32_t kLanguageOffset = kTextFieldsOffset + offsetof(TextStateText, language);
inline constexpr uint32_t kWidescreenOffset =
    kTextFieldsOffset + offsetof(TextStateText, widescreen);
inline constexpr uint32_t kDisplayWidthOffset =
    kTextFieldsOffset + offsetof(TextStateText, displayWidth);
inline constexpr uint32_t kDisplayHeightOffset =
    kTextFieldsOffset + offsetof(TextStateText, displayHeight);
static_assert(kWidescreenOffset == 464 && kDisplayHeightOffset == 472);
static_assert(offsetof(TextStateText, lineCount) + kTextFieldsOffset == 0x1E0);
static_assert(sizeof(TextStateText) + kTextFieldsOffset <= img::render_layout::kTextStateSize);

inline constexpr uint32_t kStringTableRows = 177;
inline constexpr uint32_t kLanguageColumns = 8;
inline constexpr uint32_t kMaxRowFields = 20;
inline constexpr uint32_t kNarrowBufferBytes = 512;
inline constexpr uint32_t kWideBufferUnits = 1024;

// The text subsystem's static words and buffers (zero in the image).
struct TextGlobals {
    be<uint32_t> stringTable[kStringTableRows * kLanguageColumns];
    be<uint32_t> fieldArray[kMaxRowFields]; // TextFieldArray
    be<uint32_t> lineIndex;                 // LineIndex: heap array of line pointers
    be<uint32_t> numberedNameBlock;
    be<uint32_t> numberedNameTable;
    be<int32_t> languageIndex;   // LanguageIndex
    be<int32_t> styleFontSlot;   // StyleFontSlot
    be<int32_t> wideTextFlag;    // WideTextFlag
    uint8_t emptyString[4];      // the shared empty string that pads short rows
    char decimalBuffer[16];      // DecimalBuffer
    be<uint32_t> sectionAddress; // out words of the section look-up
    be<uint32_t> sectionSize;
    be<uint32_t> rowConsumed; // out word of a table row's parse
    be<uint32_t> copyWord;    // out word of a record section's copy
    be<uint32_t> fileSize[2]; // 64-bit size of a metrics file (high word first)
    be<uint32_t> bytesRead;
    be<uint32_t> fileImage; // out word of a font's file image
    uint8_t levelDesc[32];  // level description of a font page
    char formatScratch[32]; // a number formatted before its separators go in
    uint8_t narrowText[kNarrowBufferBytes];
    be<uint16_t> wideText[kWideBufferUnits];
};
static_assert(sizeof(TextGlobals) <= img::text_layout::kGlobalsSize);

using TextBlock = vell::GuestGlobals<TextGlobals, img::text_layout::kGlobals>;
inline constexpr GuestAddr kStringTableAddr = VELL_GLOBAL_ADDR(TextBlock, stringTable);
inline constexpr GuestAddr kFieldArrayAddr = VELL_GLOBAL_ADDR(TextBlock, fieldArray);
inline constexpr GuestAddr kEmptyStringAddr = VELL_GLOBAL_ADDR(TextBlock, emptyString);
inline constexpr GuestAddr kDecimalBufferAddr = VELL_GLOBAL_ADDR(TextBlock, decimalBuffer);
inline constexpr GuestAddr kSectionAddressAddr = VELL_GLOBAL_ADDR(TextBlock, sectionAddress);
inline constexpr GuestAddr kSectionSizeAddr = VELL_GLOBAL_ADDR(TextBlock, sectionSize);
inline constexpr GuestAddr kRowConsumedAddr = VELL_GLOBAL_ADDR(TextBlock, rowConsumed);
inline constexpr GuestAddr kCopyWordAddr = VELL_GLOBAL_ADDR(TextBlock, copyWord);
inline constexpr GuestAddr kFileSizeAddr = VELL_GLOBAL_ADDR(TextBlock, fileSize);
inline constexpr GuestAddr kBytesReadAddr = VELL_GLOBAL_ADDR(TextBlock, bytesRead);
inline constexpr GuestAddr kFileImageAddr = VELL_GLOBAL_ADDR(TextBlock, fileImage);
inline constexpr GuestAddr kLevelDescAddr = VELL_GLOBAL_ADDR(TextBlock, levelDesc);
inline constexpr GuestAddr kFormatScratchAddr = VELL_GLOBAL_ADDR(TextBlock, formatScratch);
inline constexpr GuestAddr kNarrowTextAddr = VELL_GLOBAL_ADDR(TextBlock, narrowText);
inline constexpr GuestAddr kWideTextAddr = VELL_GLOBAL_ADDR(TextBlock, wideText);

inline TextGlobals& Globals()
{
    return TextBlock::Get();
}

using TextFieldsBlock =
    vell::GuestGlobals<TextStateText, img::render_layout::kTextState + kTextFieldsOffset>;
inline TextStateText& TextFields()
{
    return TextFieldsBlock::Get();
}

inline GuestAddr FontAddr(uint32_t k)
{
    return img::render_layout::kTextState + kTextFieldsOffset +
           uint32_t(offsetof(TextStateText, fonts)) + k * uint32_t(sizeof(Font));
}

} // namespace text
