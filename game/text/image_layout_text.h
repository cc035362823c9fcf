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

// The dot-matrix font of the floating texts: 256 pointers to glyph records.
inline constexpr uint32_t kVectorGlyphCount = 256;
inline constexpr ImageTable<uint32_t, kVectorGlyphCount> VectorFont{0x8236D6E0};
inline constexpr ImageValue<float> VectorDotDepth{0x82002C88};
inline constexpr ImageValue<float> VectorLineHeight{0x82001D80};

// Floating texts: the item template (a pointer word), the colour-cycle table and
// the constants of their motion, reveal and fade.
inline constexpr ImageValue<uint32_t> FloatItemTemplate{0x82368F7C};
inline constexpr ImageTable<uint32_t, 5> CycleColours{0x8236DF08};
namespace float_text {
inline constexpr ImageValue<float> Z{0x82000E9C};
inline constexpr ImageValue<float> U{0x82000ED0};
inline constexpr ImageValue<float> S{0x82001D80};
inline constexpr ImageValue<double> D{0x82078CE0};
inline constexpr ImageValue<float> A{0x82001D78};
inline constexpr ImageValue<float> H{0x82078CB0};
inline constexpr ImageValue<float> L{0x82002C98};
inline constexpr ImageValue<float> P{0x82002C90};
inline constexpr ImageValue<float> G{0x82002C74};
inline constexpr ImageValue<float> E{0x82004AF8};
inline constexpr ImageValue<float> W{0x82016054};
inline constexpr ImageValue<float> R{0x820175CC};
inline constexpr ImageValue<float> X{0x82078CA8};
inline constexpr ImageValue<float> T{0x82001D70};
inline constexpr ImageValue<float> M{0x82002C94};
inline constexpr ImageValue<float> Q{0x82013D38};
inline constexpr ImageValue<float> F4{0x820175D4};
inline constexpr ImageValue<float> SX4{0x82002CD0};
inline constexpr ImageValue<float> SX5{0x82002C9C};
inline constexpr ImageValue<float> SY{0x820175D0};
inline constexpr ImageValue<float> C0{0x82002C80};
inline constexpr ImageValue<float> K{0x82008F20};
} // namespace float_text

// Floating-text definitions the game spawns (FloatingTextDefinition records).
inline constexpr GuestAddr PhaseAnnouncementText = 0x82368F90; // kind 5
inline constexpr GuestAddr PhaseTallyText = 0x82369630;        // kind 0
inline constexpr GuestAddr WorldEventText = 0x8238E6E8;        // kind 5
inline constexpr GuestAddr WorldCaptionText = 0x8238E5A0;      // kind 4
inline constexpr GuestAddr WorldStackText = 0x8238F058;        // kind 2
inline constexpr GuestAddr MultiplierText = 0x8238F1B8;        // kind 2
inline constexpr GuestAddr TargetEchoText = 0x8238E998;        // kind 1
inline constexpr GuestAddr ScoreBurstText = 0x8238EDB8;        // kind 3, copied with the points

// Image-folder textures: the pattern list (pointers ended by a null pointer),
// the pointer to the listing root, and the parts of the listing and loading
// paths.
inline constexpr uint32_t kMaxFilePatterns = 3; // the hint table follows the list
inline constexpr ImageTable<uint32_t, kMaxFilePatterns + 1> FilePatterns{0x8236DF48};
inline constexpr ImageValue<uint32_t> ListingRoot{0x823941E8};
inline constexpr ImageText<10> ListingPathPrefix{0x82017570};
inline constexpr ImageText<4> ListingSeparator{0x8201757C};
inline constexpr ImageText<20> LoadingPathPrefix{0x82017548};
inline constexpr ImageText<4> LoadingSeparator{0x82017580};
inline constexpr ImageText<20> FixedPictureName{0x8201755C};

// The HUD block, menus, panels and message boxes.
namespace hud_text {
inline constexpr ImageValue<float> Z{0x82000E9C};
inline constexpr ImageValue<float> U{0x82000ED0};
inline constexpr ImageValue<float> Wd{0x82002CC0}; // horizontal factor when wide
inline constexpr ImageValue<float> S{0x82001D80};  // message box title layout
inline constexpr ImageValue<float> Z3{0x82002C88}; // depth of panels, boxes and bars
inline constexpr ImageValue<float> C0{0x82002C80}; // message box title offset
inline constexpr ImageValue<float> N{0x82001B00};  // bars and labels at or beyond it are not drawn
inline constexpr ImageValue<float> B{0x8201F0B8};  // bar width factor
inline constexpr ImageValue<float> HS{0x820091D4}; // HUD text scale
inline constexpr ImageValue<float> MS{0x82016598}; // menu text scale
inline constexpr ImageValue<float> X{0x82078CA8};  // scale of the HUD style
inline constexpr ImageValue<float> M{0x82002C94};  // hint ticker limit of the player's countdown
inline constexpr ImageValue<float> PY{0x82017594}; // pause message y
inline constexpr ImageValue<float> PC{0x82017598}; // panel cap width
inline constexpr ImageValue<float> PH{0x82016644}; // pause message panel height
inline constexpr ImageValue<float> MH{0x820123DC}; // selected menu item's panel height
inline constexpr ImageValue<float> DW{0x820175A8}; // dimming panel
inline constexpr ImageValue<float> DH{0x820175AC};
inline constexpr ImageValue<float> BW{0x82017954}; // message box width factor, height, y
inline constexpr ImageValue<float> BH{0x82017950};
inline constexpr ImageValue<float> BY{0x82017958};
inline constexpr ImageValue<float> TK{0x820177D8};  // message box title column factor
inline constexpr ImageValue<float> TY{0x82017924};  // message box title y
inline constexpr ImageValue<float> BY0{0x82017820}; // first body line y
inline constexpr ImageValue<float> BY7{0x82021C64}; // the same in language 7
inline constexpr ImageValue<float> K{0x82008F20};
} // namespace hud_text
inline constexpr uint32_t kHintRows = 16;
inline constexpr ImageTable<uint32_t, kHintRows> HintRowTable{0x8236DF58};
// Five words: the modulation sources' default amplitudes follow at 0x82369128.
inline constexpr uint32_t kMenuTextCodes = 5;
inline constexpr ImageTable<uint32_t, kMenuTextCodes> MenuTextRowTable{0x82369114};
inline constexpr ImageTable<uint32_t, 5> SlowCycleColours{0x8236DF28};
inline constexpr ImageValue<uint32_t> HudTextStyle{0x82368F8C}; // pointer to a style item

namespace text_layout {
// The text subsystem's region: its globals block (text_globals.h), then texts
// the generator places (file and section names, the name template).
inline constexpr GuestAddr kGlobals = region::kText + 0x1000;
inline constexpr uint32_t kGlobalsSize = 0x3000;
inline constexpr GuestAddr kTexts = region::kText + 0x4000;
inline constexpr GuestAddr kTextsEnd = region::kText + 0x5000;
// The floating texts' slots and item banks (floating_text.h), zero in the image.
inline constexpr GuestAddr kFloatingTexts = region::kText + 0x8000;
inline constexpr uint32_t kFloatingTextsSize = 0x4000;
// The image-folder listing's path buffer and out words (file_textures.cpp).
inline constexpr GuestAddr kFileListing = region::kText + 0xC000;
inline constexpr uint32_t kFileListingSize = 0x1000;
// The HUD and front-end blocks' buffers and words (hud_text.cpp).
inline constexpr GuestAddr kHudText = region::kText + 0xD000;
inline constexpr uint32_t kHudTextSize = 0x1000;
// Sample data the generator places: vector-font glyphs, floating-text
// definitions and their lines.
inline constexpr GuestAddr kSampleData = region::kText + 0x10000;
inline constexpr GuestAddr kSampleDataEnd = region::kText + 0x20000;
} // namespace text_layout

} // namespace img
