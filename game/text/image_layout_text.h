// Items of the game image that the text subsystem reads: section names, the
// font file names, the constants of text drawing, the numbered-name template,
// the rank thresholds, and the text subsystem's own globals block.
#pragma once

#include <cstdint>

#include "game/core/image_layout.h"

namespace img {

// Sections of the image holding the texts.
inline constexpr ImageText<12> StringTableSectionName{0x82016C40};
inline constexpr ImageText<12> LineListSectionName{0x82016C34};
inline constexpr uint32_t kRecordSectionCount = 8;
inline constexpr ImageTable<uint32_t, kRecordSectionCount> RecordSectionNames{0x82368A58};
// Keyword of a titled-record section's header; the record count is read with
// the count format from 11 bytes after the keyword's first byte.
inline constexpr ImageText<32> RecordCountKeyword{0x82021C58};
inline constexpr ImageText<8> RecordCountFormat{0x82000D5C};

// Fonts: pointers to the page-texture file name (0x82368A30 + 8k) and to the
// metrics file name (0x82368A34 + 8k) of font k.
inline constexpr uint32_t kFontCount = 4;
inline constexpr ImageTable<uint32_t, 2 * kFontCount> FontFileNames{0x82368A30};

// Constants of text drawing.
inline constexpr ImageValue<float> TextUnit{0x82000ED0};        // unit factor, icon scale
inline constexpr ImageValue<float> TextRest{0x82000E9C};        // start width, pen start
inline constexpr ImageValue<float> TextStartHeight{0x82000DE8}; // start height of a measurement
inline constexpr ImageValue<float> TextAltFactor{0x82002CC0};   // alternative horizontal factor
inline constexpr ImageValue<float> TextDepth{0x82002C88};       // z of every text vertex
inline constexpr ImageValue<float> TextAlignK1{0x820091AC};     // flags 0x01 and 0x04
inline constexpr ImageValue<float> TextCentreK2{0x82078CB0};    // flag 0x20, centring
inline constexpr ImageValue<float> TextTabColumn{0x820177D8};   // column of the tab escape
inline constexpr ImageValue<double> PanelCapScale{0x82021C38};  // panel caps' width and height
inline constexpr ImageText<10> NullSourceText{0x82021B58};      // shown for a null source

// Numbered names, number formatting and rank titles.
inline constexpr ImageValue<uint32_t> NumberedNameTemplate{0x8236DFAC}; // pointer to the text
inline constexpr GuestAddr InitNameList = 0x823693B8;
inline constexpr uint32_t kRankThresholdCount = 100;
inline constexpr ImageTable<int32_t, kRankThresholdCount> RankThresholds{0x82369228};
inline constexpr ImageValue<float> RankFactor{0x82004AE8};
inline constexpr ImageText<8> ThousandsFormat{0x820175A0};

namespace text_layout {
// The text subsystem's region: its globals block (text_globals.h), then texts
// the generator places (file and section names, the name template).
inline constexpr GuestAddr kGlobals = region::kText + 0x1000;
inline constexpr uint32_t kGlobalsSize = 0x3000;
inline constexpr GuestAddr kTexts = region::kText + 0x4000;
inline constexpr GuestAddr kTextsEnd = region::kText + 0x5000;
} // namespace text_layout

} // namespace img
