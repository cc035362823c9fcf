// The calls the in-game phase machine makes into other subsystems, gathered in
// one table so that the phase bodies read as the game's steps while tests can
// put recorders in their place. Every entry starts as the subsystem's own
// function; where that function is not written yet, as a placeholder of this
// folder (PhasePlaceholder_*), with stand-in words in phase_layout::kPlaceholders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/core/image_layout_phases.h"
#include "runtime/memory/guest_memory.h"

namespace phases {

struct PhaseCalls {
    // Front end: one frame of the menu machine and its result.
    int32_t (*frontEndRun)();
    // Game core: round values of a new run, presence.
    int32_t (*resetRoundValues)(int32_t flag);
    void (*setPresence)(int32_t context, int32_t property);
    // Text: floating texts, styles, strings.
    int32_t (*updateFloatingTexts)(vell::GuestAddr definition, int32_t kind, int32_t spawn);
    void (*selectStyle)(int32_t style);
    void (*drawString)(vell::GuestAddr font, vell::GuestAddr text, uint32_t colour,
                       uint32_t flags, float x, float y);
    void (*setBlend)(int32_t enable, int32_t source, int32_t destination);
    // Display engine: the transition quad, scene rebuild, running the layers.
    void (*drawTransition)(float x, vell::GuestAddr y, float width, float height, int32_t object,
                           int32_t second, int32_t flags);
    void (*sceneRebuild)(vell::GuestAddr layerSet, vell::GuestAddr block, int32_t mode,
                         int32_t flag);
    void (*runLayers)(vell::GuestAddr layerSet);
    // Game world.
    void (*announceEvent)(int32_t event);
    void (*addScore)(int32_t points);
    void (*makeSeededName)(uint32_t seed);
    // Sound.
    int32_t (*playCue)(uint16_t cue);
};

// The table the phase machine calls through.
PhaseCalls& Phase_Calls();
// The table as the game starts it.
PhaseCalls Phase_DefaultCalls();

// Words of other subsystems that the phase machine reads or writes, at their
// owners' addresses (stand-ins while an owner's word is not written yet).
vell::GuestAddr Phase_FrontEndScreenAddr();   // FrontEndScreen
vell::GuestAddr Phase_ResultLevelIndexAddr(); // ResultLevelIndex
vell::GuestAddr Phase_LevelSeedTableAddr();   // LevelSeedTable, 100 words
vell::GuestAddr Phase_WorldTalliesAddr();     // WorldTallies, 4 words
vell::GuestAddr Phase_BonusPickupFlagAddr();  // BonusPickupFlag
vell::GuestAddr Phase_SeededNameAddr();       // the text MakeSeededName writes

// Stand-ins of the words above, in the phase machine's placeholder block.
struct PhasePlaceholderData {
    vell::be<int32_t> frontEndScreen;
    vell::be<int32_t> resultLevelIndex;
    vell::be<uint32_t> levelSeedTable[img::kLevelCount]; // seeds of the image
    vell::be<int32_t> worldTallies[4];
    vell::be<int32_t> bonusPickupFlag;
    char seededName[64];
};
static_assert(sizeof(PhasePlaceholderData) <=
              img::phase_layout::kPlaceholdersEnd - img::phase_layout::kPlaceholders);
inline constexpr vell::GuestAddr kLevelSeedPlaceholderAddr =
    img::phase_layout::kPlaceholders + uint32_t(offsetof(PhasePlaceholderData, levelSeedTable));

} // namespace phases

// Placeholders for functions other subsystems have not written yet; each keeps
// the game's call and its arguments. The front end's answers just enough to
// move between the phases: A or Start starts a run from the title menu, Start
// resumes a pause.
int32_t PhasePlaceholder_FrontEnd_Run();
int32_t PhasePlaceholder_Game_ResetRoundValues(int32_t flag);
void PhasePlaceholder_GameOnline_SetPresence(int32_t context, int32_t property);
void PhasePlaceholder_Scene_DrawTransition(float x, vell::GuestAddr y, float width, float height,
                                           int32_t object, int32_t second, int32_t flags);
void PhasePlaceholder_Scene_Rebuild(vell::GuestAddr layerSet, vell::GuestAddr block, int32_t mode,
                                    int32_t flag);
void PhasePlaceholder_LayerSet_RunLayers(vell::GuestAddr layerSet);
void PhasePlaceholder_World_AnnounceEvent(int32_t event);
// The score arithmetic of the game world without its floating number.
void PhasePlaceholder_World_AddScore(int32_t points);
// Writes the seed in hexadecimal as the name.
void PhasePlaceholder_MakeSeededName(uint32_t seed);
