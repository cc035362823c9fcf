#include <cstddef>
#include <cstring>
#include <vector>

#include "game/frontend/frontend.h"
#include "game/frontend/frontend_globals.h"
#include "game/frontend/frontend_online.h"
#include "game/frontend/image_layout_frontend.h"
#include "game/frontend/image_layout_options.h"
#include "game/text/string_rows.h"
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

namespace {

// A big-endian word into a block the generator builds.
void PutWord(std::vector<uint8_t>& block, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        block[offset + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

void PutValues(ImageBuilder& image)
{
    image.put(img::FrontEndUnit, 1.0f);
    image.put(img::FrontEndWidescreenScaleX, 0.75f);
    // Positions and sizes are in the game camera's units: 1280 x 720 about
    // the centre of the screen, y down; x positions shrink by the widescreen
    // scale on a wide display.
    // Captions and footers start inside the message boxes' backdrop.
    image.put(img::FrontEndMenuColumnX, -560.0f);
    image.put(img::FrontEndGridScale, 32.0f);
    image.put(img::FrontEndSpanScale, 1.0f);
    image.put(img::FrontEndTitleY, -300.0f);
    const float body[] = {-160.0f, -104.0f, -48.0f, 8.0f, 64.0f};
    image.put(img::FrontEndBodyY, std::span<const float>(body));
    image.put(img::FrontEndShortBodyY, -130.0f);
    image.put(img::FrontEndFooterY, 290.0f);
    image.put(img::FrontEndPromptY, 220.0f);
    image.put(img::FrontEndCentreX, 0.0f);
    image.put(img::FrontEndReducedScale, 0.85f);
    image.put(img::FrontEndBackdropWidth, 1240.0f);
    image.put(img::FrontEndBackdropHeight, 690.0f);
    image.put(img::FrontEndQuadZ, 0.0f);
    image.put(img::FrontEndLogoWidth, 512.0f);
    image.put(img::FrontEndLogoHeight, 192.0f);
    image.put(img::FrontEndLogoY, -150.0f);
    image.put(img::FrontEndListScale, 1.0f);
    image.put(img::FrontEndListOffset, -20.0f);
    image.put(img::FrontEndListBase, 0.0f);
    image.put(img::FrontEndListGap, 8.0f);
    image.put(img::FrontEndPanelCap, 20.0f);
    image.put(img::FrontEndPanelHeight, 52.0f);
    image.put(img::FrontEndPanelWidth, 0.0f);
    image.put(img::SplashWidthA, 680.0f);
    image.put(img::SplashHeightA, 340.0f);
    image.put(img::SplashGrowthB1, 0.002f);
    image.put(img::SplashSizeB2, 420.0f);
    image.put(img::SplashGrowthB3, 52.0f);
    image.put(img::SplashRegionScale, 0.75f);
    image.put(img::SplashTimerAStart, 0);
    image.put(img::SplashTimerBStart, 280);
    image.put(img::FrontEndNarrowScale, 0.85f);
    image.put(img::FrontEndNarrowScale2, 0.75f);
    image.put(img::FrontEndQuitTitleScale, 1.25f);
    image.put(img::PauseListK1, -340.0f);
    image.put(img::PauseListK2, 1.0f);
    image.put(img::OptionsListX, 260.0f);
    image.put(img::OptionsListTop, 120.0f);
    image.put(img::AudioTop, 80.0f);
    image.put(img::AudioValueOffset, 16.0f);
    // The value's panel is as wide as "10", whichever value it holds.
    image.put(img::AudioValueWidth, 28.0f);
    image.put(img::FrontEndCaptionY, -220.0f);
}

// The leaderboard table and the end-of-run results.
void PutOnlineValues(ImageBuilder& image)
{
    image.put(img::LeaderboardNoticeX, 0.0f);
    image.put(img::LeaderboardNoticeY, -26.0f);
    image.put(img::LeaderboardTableWidth, 1100.0f);
    image.put(img::LeaderboardTableHeight, 440.0f);
    image.put(img::LeaderboardTableX, 0.0f);
    image.put(img::LeaderboardTableY, -10.0f);
    image.put(img::LeaderboardViewNameX, 500.0f);
    // The board's and the view's names lie inside the table's top corners,
    // the headings below them.
    image.put(img::LeaderboardViewNameY, -212.0f);
    image.put(img::LeaderboardBoardNameX, -500.0f);
    image.put(img::LeaderboardBoardNameY, -212.0f);
    const float columns[] = {-500.0f, -400.0f, 80.0f, 500.0f};
    image.put(img::LeaderboardColumnX, std::span<const float>(columns));
    image.put(img::LeaderboardHeadingY, -176.0f);
    image.put(img::LeaderboardHeadingScale, 0.8f);
    image.put(img::LeaderboardBaseScale, 1.0f);
    image.put(img::LeaderboardNoticeScaleA, 0.9f);
    image.put(img::LeaderboardNoticeScaleB, 0.8f);
    // Pages of ten: the last page of n rows starts at floor(n / 10) * 10,
    // the last page of ranks at that plus one.
    image.put(img::LeaderboardPageK1, 0.1f);
    image.put(img::LeaderboardPageK2, 10.0f);
    image.put(img::LeaderboardPageK3, 1.0f);
    // The footer in two lines: "LB/RB: page" (ending at its x), "Y: board"
    // (centred) and "A: player card" (from its x), then "X: view" (ending
    // where "LB/RB: page" ends) and "B: back" (centred under "Y: board").
    const float footerX[] = {-200.0f, 200.0f, -200.0f, 0.0f, 0.0f};
    const float footerY[] = {236.0f, 236.0f, 290.0f, 236.0f, 290.0f};
    image.put(img::LeaderboardFooterX, std::span<const float>(footerX));
    image.put(img::LeaderboardFooterY, std::span<const float>(footerY));
    // The results: the heading and the score between the large message at
    // the top (down to -275) and the level chart (-155 to 155); the level's
    // lines in two rows under the chart, above the footer, in its columns:
    // the left one where "A: continue" starts (the menu column, -560 times
    // the widescreen scale), the right one at the tab column of
    // "B: main menu".
    image.put(img::ResultsX0, -420.0f);
    image.put(img::ResultsX1, 183.0f);
    const float heights[] = {-235.0f, -190.0f, 175.0f, 225.0f};
    image.put(img::ResultsHeights, std::span<const float>(heights));
    const uint32_t boardRows[] = {text_row::kBoardAllRuns, text_row::kBoardBestRuns,
                                  text_row::kBoardFromLevel1};
    image.put(img::BoardNameRows, std::span<const uint32_t>(boardRows));
    const uint32_t viewRows[] = {text_row::kViewByRank, text_row::kViewAroundYou,
                                 text_row::kViewFriends};
    image.put(img::ViewNameRows, std::span<const uint32_t>(viewRows));
    image.put(img::LeaderboardRankFormat, "%d");
    image.put(img::LeaderboardNameFormat, "%s");
    image.put(img::LeaderboardValueFormat, "%d");
    image.put(img::LeaderboardErrorFormat, "enumeration answered %u");
    image.put(img::FrontEndScoreFormat, "%s %s");
    image.put(img::FrontEndLevelFormat, "%s %d: %s");
    image.put(img::FrontEndRatingFormat, "%s %s (%s)");
    image.put(img::FrontEndNoScoreFormat, "%s -");
    image.putBytes(img::frontend_layout::kOnlineGlobals,
                   std::vector<uint8_t>(sizeof(fe::OnlineGlobals), 0));
}

void PutTables(ImageBuilder& image)
{
    const uint32_t mainRows[] = {text_row::kPlay,         text_row::kLeaderboards,
                                 text_row::kAchievements, text_row::kOptions,
                                 text_row::kStorage,      text_row::kQuit};
    image.put(img::MainMenuRows, std::span<const uint32_t>(mainRows));
    const uint32_t optionsRows[] = {text_row::kHelp, text_row::kControllerSetup, text_row::kAudio,
                                    text_row::kCredits, text_row::kBack};
    image.put(img::OptionsMenuRows, std::span<const uint32_t>(optionsRows));
    // Entry 1 is never shown.
    const uint32_t pauseRows[] = {text_row::kResume,
                                  text_row::kResumeUnseen,
                                  text_row::kPauseOptions,
                                  text_row::kPauseLeaderboards,
                                  text_row::kPauseAchievements,
                                  text_row::kQuitGame};
    image.put(img::PauseMenuRows, std::span<const uint32_t>(pauseRows));
    const uint32_t audioRows[] = {text_row::kMusicVolume, text_row::kSoundVolume};
    image.put(img::AudioSettingRows, std::span<const uint32_t>(audioRows));
    image.put(img::AudioValueFormat, "%d");
    image.put(img::SplashRegionText, "For sale and use in this region only");
}

// The help pages, credits, controller set-up and storage screens.
void PutOptionScreens(ImageBuilder& image)
{
    image.put(img::HelpMarksY, 230.0f);
    // The clip band runs from 20% to 80% of the display's height; the roll
    // enters at its foot and leaves at its head.
    image.put(img::CreditsClipK0, 1.0f);
    image.put(img::CreditsClipK1, 0.2f);
    image.put(img::CreditsClipK2, 0.8f);
    image.put(img::CreditsRollOrigin, 0.0f);
    image.put(img::CreditsRollTop, 290.0f);
    image.put(img::CreditsLowerLimit, -290.0f);
    image.put(img::CreditsUpperLimit, 320.0f);
    image.put(img::CreditsLogoWidth, 512.0f);
    image.put(img::CreditsLogoHeight, 192.0f);
    image.put(img::CreditsLogoX, 0.0f);
    image.put(img::CreditsLogoY, -80.0f);
    image.put(img::CreditsEndY1, 108.0f);
    image.put(img::CreditsEndY2, 160.0f);
    image.put(img::CreditsRollSpeed, 2.0);
    image.put(img::HelpMarksFormat, "%s      %s");
    image.put(img::HelpEmptyMark, "");
    image.put(img::CreditsEndText1, "Thank you for playing");
    image.put(img::CreditsEndText2, "Press B to go back");

    image.put(img::ControlCaptionY2, -180.0f);
    image.put(img::ControlCaptionY3, 268.0f);
    image.put(img::ControlTriggerThreshold, 0.5f);
    // The picture lies under every label of the assignment and clear of the
    // captions above it.
    image.put(img::ControlPictureWidth, 1080.0f);
    image.put(img::ControlPictureHeight, 288.0f);
    image.put(img::ControlPictureX, 0.0f);
    image.put(img::ControlPictureY, -6.0f);
    image.put(img::ControlBlockX, 0.0f);
    image.put(img::ControlBlockY, 26.0f);
    const int32_t codeToSlot[] = {1, 2, 4, 3, 7, 0};
    image.put(img::ControlCodeToSlot, std::span<const int32_t>(codeToSlot));
    const int32_t slotToCode[] = {5, 0, 1, 3, 2, -1, -1, 4, -1};
    image.put(img::SlotToControlCode, std::span<const int32_t>(slotToCode));
    // One label a slot round the picture: the triggers above it, the face
    // buttons to the right, the stick roles to the left; none on the
    // picture's edge. Bars are not drawn.
    struct Label {
        float x, y;
        uint32_t flags;
    };
    const Label labels[8] = {{160, -170, 0}, {320, 52, 0},    {320, 0, 0},    {320, -106, 0},
                             {320, -52, 0},  {-320, -26, 16}, {-320, 80, 16}, {-160, -170, 16}};
    std::vector<uint8_t> block(img::kControlLabelBlockBytes, 0);
    auto putWord = [&](size_t offset, uint32_t value) { PutWord(block, offset, value); };
    auto putFloat = [&](size_t offset, float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        putWord(offset, bits);
    };
    for (size_t i = 0; i < 8; ++i) {
        const size_t item = i * sizeof(text::MenuItemLayout);
        for (size_t bar :
             {offsetof(text::MenuItemLayout, barA), offsetof(text::MenuItemLayout, barB)})
            putFloat(item + bar, 5000.0f);
        const size_t label = item + offsetof(text::MenuItemLayout, labelA);
        putFloat(label + 0, labels[i].x);
        putFloat(label + 4, labels[i].y);
        putWord(label + 8, 1);
        putWord(label + 12, labels[i].flags);
        putFloat(item + offsetof(text::MenuItemLayout, labelB), 5000.0f);
    }
    image.putBytes(img::ControlLabelBlock, block);

    image.put(img::StorageCaptionY, -214.0f);
    image.put(img::StorageListD1, 1.0);
    image.put(img::StorageListD2, 54.0);
    image.put(img::StorageCaption1, "A: create   Y: other device   B: back");
    image.put(img::StorageCaption2, "Storage");
    const char* const entries[3] = {"Saved content", "Storage device", "Create saved content"};
    for (uint32_t i = 0; i < 3; ++i) {
        const GuestAddr text = img::kStorageEntryTexts + 64 * i;
        image.putText(text, entries[i], 64);
        image.put<uint32_t>(img::StorageMenuTexts.at(i), text);
    }
    image.put(img::ContentRootName, "save");
    image.put(img::ContentFilePrefix, "QUORVSAV");
    image.put(img::ContentFileFormat, "%04d");
    image.put(img::ContentDisplayFormat, "Saved %02d:%02d:%02d %02d/%02d/%04d");
    image.put(img::ContentRecordPath, "save:\\record.dat");
}

// The screens' state: the controller set-up builds its slots on its first
// visit; the record file starts with its own mark.
void PutScreenGlobals(ImageBuilder& image)
{
    std::vector<uint8_t> block(sizeof(fe::ScreenGlobals), 0);
    block[offsetof(fe::ScreenGlobals, controlSetupRebuild) + 3] = 1;
    const char mark[] = "QVRC";
    std::memcpy(&block[offsetof(fe::ScreenGlobals, contentRecord)], mark, 4);
    image.putBytes(img::options_layout::kGlobals, block);
}

// The globals: the front end starts on the splash with no handle open.
void PutGlobals(ImageBuilder& image)
{
    std::vector<uint8_t> block(sizeof(fe::FrontEndGlobals), 0);
    auto putWord = [&](size_t offset, uint32_t value) { PutWord(block, offset, value); };
    putWord(offsetof(fe::FrontEndGlobals, screen), uint32_t(fe_state::kSplash));
    putWord(offsetof(fe::FrontEndGlobals, enumHandle), 0xFFFFFFFFu);
    putWord(offsetof(fe::FrontEndGlobals, sessionHandle), 0xFFFFFFFFu);
    putWord(offsetof(fe::FrontEndGlobals, leaderboardStartRank), 1);
    putWord(offsetof(fe::FrontEndGlobals, leaderboardView), 2);
    image.putBytes(img::frontend_layout::kGlobals, block);
}

} // namespace

void GenFrontEnd(GameData& data)
{
    PutValues(data.image);
    PutOnlineValues(data.image);
    PutTables(data.image);
    PutGlobals(data.image);
    PutOptionScreens(data.image);
    PutScreenGlobals(data.image);
}

} // namespace mkgamedata
