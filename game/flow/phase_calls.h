// The calls the in-game phase machine makes into other subsystems, gathered in
// one table so that the phase bodies read as the game's steps while tests can
// put recorders in their place. Every entry starts as the subsystem's own
// function.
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
    void (*drawString)(vell::GuestAddr font, vell::GuestAddr text, uint32_t colour, uint32_t flags,
                       float x, float y);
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
// owners' addresses.
vell::GuestAddr Phase_FrontEndScreenAddr();   // the front end's FrontEndScreen
vell::GuestAddr Phase_ResultLevelIndexAddr(); // the front end's FrontEndResultLevel
vell::GuestAddr Phase_LevelSeedTableAddr();   // the world's LevelSeedTable, 100 words
vell::GuestAddr Phase_WorldTalliesAddr();     // the world's WorldTallies, 4 words
vell::GuestAddr Phase_BonusPickupFlagAddr();  // the world's BonusPickupFlag
vell::GuestAddr Phase_SeededNameAddr();       // the world's seeded-name buffer

} // namespace phases
