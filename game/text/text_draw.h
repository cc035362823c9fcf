// Text drawing: styles and scales, the one-byte (Latin-1) and UTF-16 paths,
// measuring with inline icon escapes, strings as glyph quads, and strings on a
// three-piece panel.
#pragma once

#include <cstdint>

#include "game/text/text_records.h"

// Flags of Text_DrawString and Text_DrawStringOnPanel.
inline constexpr uint32_t kTextCentre = 0x01;   // x = K1 x w
inline constexpr uint32_t kTextModeZero = 0x02; // after an icon, drawing mode 0
inline constexpr uint32_t kTextCentre2 = 0x04;  // x = K1 x w (after 0x20)
inline constexpr uint32_t kTextFixedPanel = 0x08;
inline constexpr uint32_t kTextRight = 0x10;    // the text ends at x
inline constexpr uint32_t kTextHalfLeft = 0x20; // x = x - K2 x w
inline constexpr uint32_t kTextWhite = 0x40;    // panel text in white, flags 0
inline constexpr uint32_t kTextOwnFont = 0x80;  // codes below 256 from the font passed in

// The language column of a console language (1-based) and locale.
int32_t Text_LanguageColumn(uint32_t consoleLanguage, uint32_t locale);
// Sets LanguageIndex and TextState.Language from the console's language.
void Text_SelectConsoleLanguage();

void Text_SelectStyle(int32_t style);
void Text_SetScale(vell::GuestAddr font, float sx, float sy);

// Converts UTF-8 to one byte a character into at most capacity bytes (the
// NUL included); returns the bytes written before the NUL.
int32_t Text_Utf8ToLatin1(vell::GuestAddr source, vell::GuestAddr destination,
                          uint32_t capacity = text::kNarrowBufferBytes);
// Unscaled advance width and height of a one-byte or UTF-16 string.
void Text_MeasureNarrow(vell::GuestAddr font, vell::GuestAddr s, float& width, float& height);
void Text_MeasureWide(vell::GuestAddr font, vell::GuestAddr s, float& width, float& height);

void Text_DrawString(vell::GuestAddr font, vell::GuestAddr text, uint32_t colour, uint32_t flags,
                     float x, float y);
void Text_DrawStringOnPanel(vell::GuestAddr font, vell::GuestAddr text, uint32_t colour,
                            uint32_t flags, float x, float y, float capWidth, float panelHeight,
                            float fixedWidth);
