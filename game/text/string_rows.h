// The rows of the string table that the front end, the phase screens and the
// HUD draw by name, and that the sample data generator fills. One row has one
// role: a row drawn by two screens says the same thing on both. A row's text in
// each language column comes from the "strings" section (sections.h).
#pragma once

#include <cstdint>

#include "game/text/image_layout_text.h"

namespace text_row {

enum Row : uint32_t {
    // The main menu's entries (MainMenuRows; entry 0 is drawn from kPlay).
    kPlay = 0,
    kLeaderboards = 10,
    kAchievements = 11,
    kOptions = 12,
    kStorage = 13,
    kQuit = 14,
    // The options menu's entries (OptionsMenuRows).
    kHelp = 15,
    kControllerSetup = 16,
    kAudio = 17,
    kCredits = 18,
    kBack = 19,

    kPleaseWait = 21,
    // The quit confirmation: title, two body lines, footer.
    kQuitTitle = 22,
    kQuitWarning = 23,
    kQuitQuestion = 24,
    kQuitFooter = 25,
    kMainMenuTitle = 26,
    kOptionsFooter = 27,
    kResultsMenuFooter = 28, // set right of the tab column, clear of kResultsContinue
    kPreviousPage = 29,
    kNextPage = 30,
    kAudioFooter = 31,
    // The leaderboard's column headings, kColumnRank + column.
    kColumnRank = 32,
    kColumnPlayer = 33,
    kColumnLevel = 34, // also the results' level label
    kColumnScore = 35,
    kNoScores = 36,
    kBoardPageHint = 37,
    kBoardViewHint = 38,
    kBoardSwitchHint = 39,
    kBackFooter = 40,
    kResumeFooter = 41,
    // The not-signed-in notice: title, four lines (kNotOnlineTitle + 1 + line),
    // footer.
    kNotOnlineTitle = 42,
    kNotOnlineLine1 = 43,
    kNotOnlineLine2 = 44,
    kNotOnlineLine3 = 45,
    kNotOnlineLine4 = 46,
    kNotOnlineFooter = 47,
    // The board names (BoardNameRows) and view names (ViewNameRows).
    kBoardAllRuns = 48,
    kBoardBestRuns = 49,
    kBoardFromLevel1 = 50,
    kViewByRank = 51,
    kViewAroundYou = 52,
    kViewFriends = 53,
    // The pause menu's entries (PauseMenuRows).
    kPauseOptions = 54,
    kPauseLeaderboards = 55,
    kPauseAchievements = 56,
    // The audio settings (AudioSettingRows).
    kMusicVolume = 57,
    kSoundVolume = 58,
    // The controller set-up's actions (MenuTextRowTable, kActionSpecial + code).
    kActionSpecial = 60,
    kActionCharge = 61,
    kActionSteer = 62,
    kActionAim = 63,
    kActionSpeedUp = 64,
    // The in-game ticker's hints (HintRowTable): rows kHintFirst..kHintLast and
    // kHintExtra; kPressStart between them is the title's prompt.
    kHintFirst = 65,
    kHintLast = 79,
    kPressStart = 80,
    kHintExtra = 81,
    // The finished game's results.
    kCongratulations = 87,
    kAllLevelsCleared = 88,
    // The level select.
    kLevelSelectLine = 91,
    kLevelSelectStick = 92,
    kLevelSelectFooter = 93,
    kLevelLocked = 94,
    kLevelLockedHint = 95,
    kLevelLockedFooter = 96,
    // The start choice.
    kStartChooseLevel = 97,
    kStartTutorial = 98,
    kStartChoiceBack = 101,
    // The controller set-up's captions.
    kControlsCaption = 102,
    kControlsFooter = 103,
    kControlsSticksNote = 104,
    kScoreLabel = 105,
    // The results' heading, under the dot-matrix message ("GAME OVER") that
    // says how the run ended.
    kResultsHeading = 106,
    // The 41 rank titles, lowest first.
    kRankTitleFirst = 107,
    kRankTitleLast = 147,
    kPausedTitle = 148,
    kResume = 149,
    kResumeUnseen = 150, // the pause menu's entry 1, never shown
    kQuitGame = 151,
    kPlayerCardHint = 152,
    kStorageEmpty = 153,
    kStorageUnusable = 154,
    kStorageHasContent = 155,
    kTargetLabel = 156,
    kBestBroughtIn = 157,
    kThisRun = 158,
    kContinue = 159, // message boxes' footer and the HUD's pause message
    kResultsContinue = 160,
    // The message boxes.
    kStorageProblem = 161,
    kProfileReadFailed = 162,
    kDefaultsInUse = 163,
    kProfileWriteFailed = 164,
    kProgressNotStored = 165,
    kCheckStorage = 166,
    kCheckStorageLanguage3 = 167, // drawn in its place in language 3
    kTitleOrRetryFooter = 168,
    kOnlineProblem = 169,
    kBoardReadFailed = 170,
    kUploadFailed = 171,
    kStorageChanged = 172,
    kTryAgainNow = 173,
    kRetryFooter = 174,
    kSignInForBoards = 175,
    kSignedOut = 176,
};

// The row of ticker hint `hint` (0..15): kHintFirst.. for the first fifteen,
// then kHintExtra.
inline constexpr uint32_t kHintCount = img::kHintRows;
inline constexpr uint32_t HintRow(uint32_t hint)
{
    return hint < kHintLast - kHintFirst + 1 ? kHintFirst + hint : kHintExtra;
}
static_assert(HintRow(14) == kHintLast && HintRow(15) == kHintExtra);

} // namespace text_row
