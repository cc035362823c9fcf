// Image items of the in-game phase machine: its constants, texts and tables, and
// the guest block of its globals (phase_globals.h). The two floating-text
// definitions it spawns are img::PhaseAnnouncementText and img::PhaseTallyText. Addresses the game
// fixes are used as they are; the others lie in the phase machine's part of the core's region.
#pragma once

#include "game/core/image_layout_core.h"

namespace img {

namespace phase_layout {
inline constexpr GuestAddr kBase = region::kCore + 0x18000;
inline constexpr GuestAddr kValues = kBase + 0x000;  // scalar constants
inline constexpr GuestAddr kTables = kBase + 0x200;  // positions, level names, line arrays
inline constexpr GuestAddr kFormats = kBase + 0x600; // fixed formats, 64 bytes each
inline constexpr uint32_t kFormatSize = 64;
inline constexpr GuestAddr kTexts = kBase + 0x1000; // level names (a TextArea)
inline constexpr GuestAddr kTextsEnd = kBase + 0x2000;
// The phase machine's globals (PhaseGlobals), zero in the image.
inline constexpr GuestAddr kGlobals = kBase + 0x2000;
inline constexpr uint32_t kGlobalsSize = 0x1000;

inline constexpr GuestAddr Format(uint32_t n)
{
    return kFormats + n * kFormatSize;
}
} // namespace phase_layout

// The transition quad. Off-screen frames: position v = slope x (-FadeLevel) -
// rest, quad (x, width, height). Frames drawn straight into the back buffer:
// v = slope x (-FadeLevel) - s x directRest, quad s x (x, width, height), with s
// the second float argument of Game_Initialize.
inline constexpr ImageValue<float> TransitionSlope{phase_layout::kValues + 0x00};
inline constexpr ImageValue<float> TransitionRest{phase_layout::kValues + 0x04};
inline constexpr ImageValue<float> TransitionX{phase_layout::kValues + 0x08};
inline constexpr ImageValue<float> TransitionWidth{phase_layout::kValues + 0x0C};
inline constexpr ImageValue<float> TransitionHeight{phase_layout::kValues + 0x10};
inline constexpr ImageValue<float> TransitionDirectRest{phase_layout::kValues + 0x14};
inline constexpr ImageValue<float> TransitionDirectX{phase_layout::kValues + 0x18};
inline constexpr ImageValue<float> TransitionDirectWidth{phase_layout::kValues + 0x1C};
inline constexpr ImageValue<float> TransitionDirectHeight{phase_layout::kValues + 0x20};

// The music and ambience fade rates (WorldFloatA, WorldFloatB) the phase changes set:
// at rest (a reset, a return to the title, the end of a run), when a run is
// prepared or continued, and when a run is quit during an interlude.
inline constexpr ImageValue<float> RestMusicFadeRate{phase_layout::kValues + 0x24};      // KA
inline constexpr ImageValue<float> RestAmbienceFadeRate{phase_layout::kValues + 0x28};   // KB
inline constexpr ImageValue<float> ChoiceAmbienceFadeRate{phase_layout::kValues + 0x2C}; // KC
inline constexpr ImageValue<float> QuitMusicFadeRate{phase_layout::kValues + 0x30};      // KD
inline constexpr ImageValue<float> QuitAmbienceFadeRate{phase_layout::kValues + 0x34};   // KE
inline constexpr ImageValue<float> ChoiceMusicFadeRate{phase_layout::kValues + 0x38};    // KF

// Speeds and the score factor: the base speed S0, the factor of a shuffled run's
// speed (D3) and the score-factor steps of every completed level (D1, plus D2 in
// shuffled order).
inline constexpr ImageValue<float> BaseSpeed{phase_layout::kValues + 0x3C};
inline constexpr ImageValue<double> ShuffledSpeedFactor{phase_layout::kValues + 0x40};
inline constexpr ImageValue<double> ScoreFactorStep{phase_layout::kValues + 0x48};
inline constexpr ImageValue<double> ShuffledScoreFactorStep{phase_layout::kValues + 0x50};

// Level end: the progress above which a level is complete, the value the tally
// definition's rate gets before each spawn, the colour numbers of the two
// notices, and the guard word that must be at most 0 for levels to end.
inline constexpr ImageValue<float> LevelCompleteThreshold{phase_layout::kValues + 0x58};
inline constexpr ImageValue<float> TallyRate{phase_layout::kValues + 0x5C};
inline constexpr ImageValue<uint32_t> NoticeBonusColour{phase_layout::kValues + 0x60};
inline constexpr ImageValue<uint32_t> NoticeBestColour{phase_layout::kValues + 0x64};
inline constexpr ImageValue<int32_t> LevelEndGuard{phase_layout::kValues + 0x68};

// Text positions (x, then one y per line).
inline constexpr ImageValue<float> StartChoiceTextX{phase_layout::kTables + 0x00};
inline constexpr ImageTable<float, 3> StartChoiceTextY{phase_layout::kTables + 0x04};
inline constexpr ImageValue<float> LevelSelectTextX{phase_layout::kTables + 0x10};
inline constexpr ImageTable<float, 3> LevelSelectTextY{phase_layout::kTables + 0x14};
inline constexpr ImageValue<float> ResultsTextX{phase_layout::kTables + 0x20};
// Rows 87 and 88, the level line, the three score lines.
inline constexpr ImageTable<float, 6> ResultsTextY{phase_layout::kTables + 0x24};
inline constexpr ImageValue<float> TutorialResultTextX{phase_layout::kTables + 0x3C};
inline constexpr ImageTable<float, 2> TutorialResultTextY{phase_layout::kTables + 0x40};

// The fixed level names of the normal order, one text pointer per level index.
inline constexpr uint32_t kLevelCount = 100;
inline constexpr int32_t kLastLevelIndex = int32_t(kLevelCount) - 1;
inline constexpr ImageTable<uint32_t, kLevelCount> LevelNameTable{phase_layout::kTables + 0x50};
// Null-terminated line arrays of the two floating-text definitions: the notice
// (one line, the text pointer set before each spawn) and the tally (the five
// tally lines of the globals block).
inline constexpr ImageTable<uint32_t, 2> NoticeLines{phase_layout::kTables + 0x1E0};
inline constexpr ImageTable<uint32_t, 6> TallyLineArray{phase_layout::kTables + 0x1E8};

// Fixed formats.
inline constexpr uint32_t kFormatCapacity = phase_layout::kFormatSize;
inline constexpr ImageText<kFormatCapacity> BonusNoticeFormat{phase_layout::Format(0)}; // %d
inline constexpr ImageText<kFormatCapacity> BestNoticeFormat{phase_layout::Format(1)};  // %d %d
inline constexpr ImageText<kFormatCapacity> TallyRankFormat{phase_layout::Format(2)};   // %s
inline constexpr ImageText<kFormatCapacity> TallyTutorialFormat{phase_layout::Format(3)};
inline constexpr ImageText<kFormatCapacity> TallyPickupFormat{phase_layout::Format(4)};      // %d
inline constexpr ImageText<kFormatCapacity> TallyTargetFormat{phase_layout::Format(5)};      // %d
inline constexpr ImageText<kFormatCapacity> TallyLivesFormat{phase_layout::Format(6)};       // %d
inline constexpr ImageText<kFormatCapacity> InterludeNoBonusFormat{phase_layout::Format(7)}; // F1
inline constexpr ImageText<kFormatCapacity> InterludeNextFormat{phase_layout::Format(8)};    // F2
inline constexpr ImageText<kFormatCapacity> InterludeCountFormat{phase_layout::Format(9)};  // F3 %d
inline constexpr ImageText<kFormatCapacity> TutorialResultFormat{phase_layout::Format(10)}; // %s %s
inline constexpr ImageText<kFormatCapacity> ResultsLevelFormat{
    phase_layout::Format(11)}; // %s %d %s
inline constexpr ImageText<kFormatCapacity> ResultsScoreFormat{
    phase_layout::Format(12)};                                                          // %s %s %s
inline constexpr ImageText<kFormatCapacity> ResultsRowFormat{phase_layout::Format(13)}; // %s

} // namespace img
