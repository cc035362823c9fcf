// The in-game phase machine's module globals: the level select, the run's
// levels and scores, the score factor that the game world reads, the texts the
// phase bodies format. They live in guest memory, zero in the image, at
// img::phase_layout::kGlobals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/core/image_layout_phases.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace phases {

using vell::be;
using vell::GuestAddr;

inline constexpr uint32_t kLevelCount = img::kLevelCount;
inline constexpr uint32_t kTallyLineCount = 5;
inline constexpr uint32_t kTextBytes = 128;

struct PhaseGlobals {
    be<int32_t> phaseLanguage;           // PhaseLanguage: string-table column of this frame
    be<int32_t> selectCursor;            // SelectCursor: level index under the level-select cursor
    be<int32_t> startLevel;              // StartLevel: level index the next run starts from
    be<int32_t> selectLimit;             // SelectLimit: largest cursor value
    be<uint32_t> stickBitsPrevious;      // StickBitsPrevious
    be<int32_t> savedScenePair[2];       // SavedScenePair: block and bank after an interlude
    be<int32_t> levelOrder[kLevelCount]; // LevelOrder: level index to level played (shuffled)
    // RunLevelScores: entry n, the run's total at the end of level number n (at
    // a game over, its score in the level it ended in)
    be<int32_t> runLevelScores[kLevelCount];
    be<int32_t> levelStartScore;    // LevelStartScore
    be<int32_t> continueAllowed;    // ContinueAllowed: -1, 0 or 1
    be<float> scoreFactor;          // ScoreFactor: read by World_AddScore
    be<int32_t> interludeCount;     // InterludeCount
    be<uint32_t> announcedEvents;   // AnnouncedEvents: set by World_AnnounceEvent
    be<float> speedAtTutorialStart; // SpeedAtTutorialStart
    // The HUD panel's level chart reads the next four as its run range
    // (RunFirstLevel, RunLastLevel), its reset request and its full-view flag.
    be<int32_t> startLevelCopy;     // StartLevelCopy: start level for the HUD panel
    be<int32_t> resultLevel;        // ResultLevel: level the HUD panel shows after a run
    be<int32_t> resultWords[2];     // ResultWords: (1, 0) once a run has ended
    char controlCharStrings[12][8]; // ControlCharStrings: code points 1..12 as texts
    char noticeText[kTextBytes];    // NoticeText
    char tallyLines[kTallyLineCount][kTextBytes]; // TallyLines
    char rankTitle[kTextBytes];                   // RankTitleBuffer
    char numberText[32];                          // a number with its thousands separators
    char lineText[2 * kTextBytes];                // a line formatted for drawing
    be<float> transitionPosition; // the quad position Scene_DrawTransition takes by address
    be<uint32_t> textCursor;      // the text pointer Text_EncodeUtf8 advances
    // LevelNumber of the level whose tally was shown, 0 until a level's tally
    // shows: a life lost while the level ends starts its timer again, and the
    // tally (with its bonus and its count toward the interlude) shows once.
    be<int32_t> talliedLevel;
};
static_assert(sizeof(PhaseGlobals) <= img::phase_layout::kGlobalsSize);

using PhaseBlock = vell::GuestGlobals<PhaseGlobals, img::phase_layout::kGlobals>;
inline constexpr GuestAddr kScoreFactorAddr = VELL_GLOBAL_ADDR(PhaseBlock, scoreFactor);
inline constexpr GuestAddr kAnnouncedEventsAddr = VELL_GLOBAL_ADDR(PhaseBlock, announcedEvents);
inline constexpr GuestAddr kRunLevelScoresAddr = VELL_GLOBAL_ADDR(PhaseBlock, runLevelScores);
inline constexpr GuestAddr kNoticeTextAddr = VELL_GLOBAL_ADDR(PhaseBlock, noticeText);
inline constexpr GuestAddr kTallyLinesAddr = VELL_GLOBAL_ADDR(PhaseBlock, tallyLines);
inline constexpr GuestAddr kRankTitleAddr = VELL_GLOBAL_ADDR(PhaseBlock, rankTitle);
inline constexpr GuestAddr kNumberTextAddr = VELL_GLOBAL_ADDR(PhaseBlock, numberText);
inline constexpr GuestAddr kLineTextAddr = VELL_GLOBAL_ADDR(PhaseBlock, lineText);
inline constexpr GuestAddr kControlCharStringsAddr =
    VELL_GLOBAL_ADDR(PhaseBlock, controlCharStrings);
inline constexpr GuestAddr kTransitionPositionAddr =
    VELL_GLOBAL_ADDR(PhaseBlock, transitionPosition);
inline constexpr GuestAddr kTextCursorAddr = VELL_GLOBAL_ADDR(PhaseBlock, textCursor);

inline PhaseGlobals& Phase_Globals()
{
    return PhaseBlock::Get();
}

} // namespace phases
