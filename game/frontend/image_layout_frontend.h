// Image items of the front end: its layout constants, row lists, splash timers
// and the guest block of its globals (frontend_globals.h), in the front end's
// region.
#pragma once

#include "game/core/image_layout.h"

namespace img {

namespace frontend_layout {
inline constexpr GuestAddr kBase = region::kFrontEnd;
inline constexpr GuestAddr kValues = kBase + 0x000; // scalar constants, 4 bytes each
inline constexpr GuestAddr kTables = kBase + 0x400; // row lists
inline constexpr GuestAddr kTexts = kBase + 0x800;  // fixed texts
// The front end's globals (FrontEndGlobals), zero in the image but for the
// start state.
inline constexpr GuestAddr kGlobals = kBase + 0x8000;
inline constexpr uint32_t kGlobalsSize = 0x2000;
// Its online words and records (frontend_online.h), zero in the image.
inline constexpr GuestAddr kOnlineGlobals = kBase + 0xC000;
inline constexpr uint32_t kOnlineGlobalsSize = 0x2000;
inline constexpr GuestAddr Value(uint32_t n)
{
    return kValues + 4 * n;
}
} // namespace frontend_layout

namespace fl = frontend_layout;

// Layout: the horizontal scale on a standard and a widescreen display, the
// left edge of captions and lists, the shift per entry of the diagonal lists
// and the scale of the menu text.
inline constexpr ImageValue<float> FrontEndUnit{fl::Value(0)};
inline constexpr ImageValue<float> FrontEndWidescreenScaleX{fl::Value(1)};
inline constexpr ImageValue<float> FrontEndMenuColumnX{fl::Value(2)};
inline constexpr ImageValue<float> FrontEndGridScale{fl::Value(3)};
inline constexpr ImageValue<float> FrontEndSpanScale{fl::Value(4)};
// Heights of the screens' lines: caption or title, body lines 1 to 5, the
// short box's body line, the footer and the title screen's prompt.
inline constexpr ImageValue<float> FrontEndTitleY{fl::Value(5)};
inline constexpr ImageTable<float, 5> FrontEndBodyY{fl::Value(6)};
inline constexpr ImageValue<float> FrontEndShortBodyY{fl::Value(11)};
inline constexpr ImageValue<float> FrontEndFooterY{fl::Value(12)};
inline constexpr ImageValue<float> FrontEndPromptY{fl::Value(13)};
// The x of centred body text (X0) and the reduced body scale of long texts.
inline constexpr ImageValue<float> FrontEndCentreX{fl::Value(14)};
inline constexpr ImageValue<float> FrontEndReducedScale{fl::Value(15)};
// The backdrop quad: width, height and z; the title picture: width, height, y.
inline constexpr ImageValue<float> FrontEndBackdropWidth{fl::Value(16)};
inline constexpr ImageValue<float> FrontEndBackdropHeight{fl::Value(17)};
inline constexpr ImageValue<float> FrontEndQuadZ{fl::Value(18)};
inline constexpr ImageValue<float> FrontEndLogoWidth{fl::Value(19)};
inline constexpr ImageValue<float> FrontEndLogoHeight{fl::Value(20)};
inline constexpr ImageValue<float> FrontEndLogoY{fl::Value(21)};
// Menu lists: list scale, list offset, list base, first-entry gap; the panel
// geometry of the highlighted entry (cap width, panel height, fixed width).
inline constexpr ImageValue<float> FrontEndListScale{fl::Value(22)};
inline constexpr ImageValue<float> FrontEndListOffset{fl::Value(23)};
inline constexpr ImageValue<float> FrontEndListBase{fl::Value(24)};
inline constexpr ImageValue<float> FrontEndListGap{fl::Value(25)};
inline constexpr ImageValue<float> FrontEndPanelCap{fl::Value(26)};
inline constexpr ImageValue<float> FrontEndPanelHeight{fl::Value(27)};
inline constexpr ImageValue<float> FrontEndPanelWidth{fl::Value(28)};
// Splash: the two pictures' sizes (picture B: d = B x K_B1 - unit, size K_B2 -
// d x K_B3), the region text's scale; the timers' start values.
inline constexpr ImageValue<float> SplashWidthA{fl::Value(29)};
inline constexpr ImageValue<float> SplashHeightA{fl::Value(30)};
inline constexpr ImageValue<float> SplashGrowthB1{fl::Value(31)};
inline constexpr ImageValue<float> SplashSizeB2{fl::Value(32)};
inline constexpr ImageValue<float> SplashGrowthB3{fl::Value(33)};
inline constexpr ImageValue<float> SplashRegionScale{fl::Value(34)};
inline constexpr ImageValue<int32_t> SplashTimerAStart{fl::Value(35)};
inline constexpr ImageValue<int32_t> SplashTimerBStart{fl::Value(36)};
// Narrow-language x scales of the signed-out notice; the quit confirmation's
// title scale; the pause menu's list constants K1, K2.
inline constexpr ImageValue<float> FrontEndNarrowScale{fl::Value(37)};
inline constexpr ImageValue<float> FrontEndNarrowScale2{fl::Value(38)};
inline constexpr ImageValue<float> FrontEndQuitTitleScale{fl::Value(39)};
inline constexpr ImageValue<float> PauseListK1{fl::Value(40)};
inline constexpr ImageValue<float> PauseListK2{fl::Value(41)};
// Options list: x offset and top; audio settings: top, value offset and the
// value panel's width.
inline constexpr ImageValue<float> OptionsListX{fl::Value(42)};
inline constexpr ImageValue<float> OptionsListTop{fl::Value(43)};
inline constexpr ImageValue<float> AudioTop{fl::Value(44)};
inline constexpr ImageValue<float> AudioValueOffset{fl::Value(45)};
inline constexpr ImageValue<float> AudioValueWidth{fl::Value(46)};
inline constexpr ImageValue<float> FrontEndCaptionY{fl::Value(47)};
inline constexpr uint32_t kFrontEndValueCount = 48;

// String-table rows of the main menu and the pause menu (one per entry).
inline constexpr ImageTable<uint32_t, 6> MainMenuRows{fl::kTables + 0x00};
inline constexpr ImageTable<uint32_t, 5> OptionsMenuRows{fl::kTables + 0x20};
inline constexpr ImageTable<uint32_t, 6> PauseMenuRows{fl::kTables + 0x40};
inline constexpr ImageTable<uint32_t, 2> AudioSettingRows{fl::kTables + 0x60};
// The format of an audio setting's value (one integer).
inline constexpr ImageText<16> AudioValueFormat{fl::kTexts + 0x40};
// The region text of the splash.
inline constexpr ImageText<64> SplashRegionText{fl::kTexts + 0x00};

// The leaderboards and the end-of-run results, in their own ranges of the
// values (from value 160), the row lists (from +0x200) and the texts (from
// +0x400).
namespace frontend_online_layout {
inline constexpr GuestAddr kValue0 = fl::Value(160);
inline constexpr GuestAddr Value(uint32_t n)
{
    return kValue0 + 4 * n;
}
inline constexpr GuestAddr kTables = fl::kTables + 0x200;
inline constexpr GuestAddr kTexts = fl::kTexts + 0x400;
} // namespace frontend_online_layout
namespace fol = frontend_online_layout;

// Leaderboard screen: the notice position (x, y); the table's backdrop (width,
// height, centre x, centre y); the view and board names' positions; the
// columns x1..x4 of rank, name, value and rating and the headings' y; the
// heading and base text scales and the notice's scales A and B; the paging
// constants k1, k2, k3; the footer's five texts (x, y each).
inline constexpr ImageValue<float> LeaderboardNoticeX{fol::Value(0)};
inline constexpr ImageValue<float> LeaderboardNoticeY{fol::Value(1)};
inline constexpr ImageValue<float> LeaderboardTableWidth{fol::Value(2)};
inline constexpr ImageValue<float> LeaderboardTableHeight{fol::Value(3)};
inline constexpr ImageValue<float> LeaderboardTableX{fol::Value(4)};
inline constexpr ImageValue<float> LeaderboardTableY{fol::Value(5)};
inline constexpr ImageValue<float> LeaderboardViewNameX{fol::Value(6)};
inline constexpr ImageValue<float> LeaderboardViewNameY{fol::Value(7)};
inline constexpr ImageValue<float> LeaderboardBoardNameX{fol::Value(8)};
inline constexpr ImageValue<float> LeaderboardBoardNameY{fol::Value(9)};
inline constexpr ImageTable<float, 4> LeaderboardColumnX{fol::Value(10)};
inline constexpr ImageValue<float> LeaderboardHeadingY{fol::Value(14)};
inline constexpr ImageValue<float> LeaderboardHeadingScale{fol::Value(15)};
inline constexpr ImageValue<float> LeaderboardBaseScale{fol::Value(16)};
inline constexpr ImageValue<float> LeaderboardNoticeScaleA{fol::Value(17)};
inline constexpr ImageValue<float> LeaderboardNoticeScaleB{fol::Value(18)};
inline constexpr ImageValue<float> LeaderboardPageK1{fol::Value(19)};
inline constexpr ImageValue<float> LeaderboardPageK2{fol::Value(20)};
inline constexpr ImageValue<float> LeaderboardPageK3{fol::Value(21)};
inline constexpr ImageTable<float, 5> LeaderboardFooterX{fol::Value(22)};
inline constexpr ImageTable<float, 5> LeaderboardFooterY{fol::Value(27)};
// End-of-run results: the x of the level lines' left column (X0) and right
// column (X1), and the tops of the heading, the score (both centred) and the
// level lines' upper and lower rows.
inline constexpr ImageValue<float> ResultsX0{fol::Value(32)};
inline constexpr ImageValue<float> ResultsX1{fol::Value(33)};
inline constexpr ImageTable<float, 4> ResultsHeights{fol::Value(34)};

// String-table rows of the leaderboards' board names and view names.
inline constexpr ImageTable<uint32_t, 3> BoardNameRows{fol::kTables + 0x00};
inline constexpr ImageTable<uint32_t, 3> ViewNameRows{fol::kTables + 0x10};

// Leaderboard rows: the formats of the rank (an integer), the name (a text)
// and the value (an integer).
inline constexpr ImageText<16> LeaderboardRankFormat{fol::kTexts + 0x00};
inline constexpr ImageText<16> LeaderboardNameFormat{fol::kTexts + 0x10};
inline constexpr ImageText<16> LeaderboardValueFormat{fol::kTexts + 0x20};
// The diagnostic line of an enumeration that cannot be read (its answer).
inline constexpr ImageText<32> LeaderboardErrorFormat{fol::kTexts + 0xC0};
// End-of-run results: the score line (two texts), the level line (a text, a
// number, a text), a rating line (three texts) and the line of a level without
// a score (one text).
inline constexpr ImageText<32> FrontEndScoreFormat{fol::kTexts + 0x40};
inline constexpr ImageText<32> FrontEndLevelFormat{fol::kTexts + 0x60};
inline constexpr ImageText<32> FrontEndRatingFormat{fol::kTexts + 0x80};
inline constexpr ImageText<32> FrontEndNoScoreFormat{fol::kTexts + 0xA0};

} // namespace img
