// What the phase bodies share: the frame's locals and
// the small steps several phases take alike.
#pragma once

#include <cstdint>

#include "game/core/front_end_context.h"
#include "game/core/game_state.h"
#include "game/core/phase_globals.h"
#include "game/core/player_avatar.h"
#include "game/flow/phase_calls.h"

namespace phases {

inline constexpr uint32_t kTextColour = 0xF0F0F0FF;
inline constexpr uint32_t kWhite = 0xFFFFFFFF;

// The frame's locals: the active player's buttons, the scene pair the phase
// bodies request and whether the scene is rebuilt even when the pair stays.
struct PhaseFrame {
    vell::GuestBlock state;
    FrontEndContext& context;
    PhaseGlobals& globals;
    uint32_t user = 0; // ActiveUser, 0..3
    uint32_t pressed = 0;
    uint32_t held = 0;
    int32_t reqBlock = 0;
    int32_t reqBank = 0;
    bool rebuild = false;
};

// The player record at a published address (GameState PlayerAvatarPtr), or
// null when there is none.
inline PlayerAvatar* PhaseAvatar(vell::GuestAddr avatar)
{
    return avatar != 0 ? vell::Memory().as<PlayerAvatar>(avatar) : nullptr;
}

void Phase_Playing(PhaseFrame& frame);
void Phase_Interlude(PhaseFrame& frame);
void Phase_TitleMenu(PhaseFrame& frame);
void Phase_StartChoice(PhaseFrame& frame);
void Phase_LevelSelect(PhaseFrame& frame);
void Phase_Pause(PhaseFrame& frame);
void Phase_GameOver(PhaseFrame& frame);
void Phase_Results(PhaseFrame& frame);

// The scene pair of a level index: through LevelOrder in shuffled order, then
// block L & 15 of bank (L >> 4) + 1.
void RequestLevelScene(PhaseFrame& frame, int32_t levelIndex);
// The level index a level index plays: itself, or its LevelOrder entry when
// the shuffled-order flag is set.
int32_t PlayedLevel(const PhaseFrame& frame, int32_t levelIndex);
// Clears the per-run counters: the game world's four tallies, the word of the
// spawn record and the level whose tally was shown.
void ClearRunCounters(PhaseFrame& frame);
// The HUD panel's form word: hidden in the level select, the score counter
// while a run is played, the chart of scores per level once it has ended.
inline constexpr int32_t kHudHidden = -1;
inline constexpr int32_t kHudCounter = 0;
inline constexpr int32_t kHudChart = 1;
void SetHudPanelForm(int32_t form);
// Frees every floating text (clears the 16 in-use words).
void FreeFloatingTexts();
// The music and ambience fade rates at rest.
void RestFadeRates(PhaseFrame& frame);
// RunLevelScores[index] = score, for an index of the table.
void StoreRunLevelScore(PhaseFrame& frame, int32_t index, int32_t score);
// Clears RunLevelScores: a new run (from the level select or a continue)
// starts with no score at any level.
void ClearRunLevelScores(PhaseFrame& frame);
// A new best total brought into the level of index LevelNumber (the level
// after the one that just ended): stored in profile word LevelNumber while
// three lives remain and Score beats it, with the best-score notice naming
// that level.
void RecordBestScore(PhaseFrame& frame);
// The text of a string-table row in the frame's language column (0 when absent).
vell::GuestAddr PhaseText(const PhaseFrame& frame, uint32_t row);
// The current font of the text state.
vell::GuestAddr CurrentFont(const PhaseFrame& frame);
void DrawLine(const PhaseFrame& frame, vell::GuestAddr text, uint32_t flags, float x, float y,
              uint32_t colour = kTextColour);
// A word of another subsystem, by address.
vell::be<int32_t>& WordAt(vell::GuestAddr addr);

} // namespace phases
