/*
 * Gives the world code access to the front-end options, element blocks and palette without
 * handling their records itself. Reads fall back to a default and writes are dropped when the
 * context or element is absent, so callers need no null checks of their own.
 */
#include "game/world/world_context.h"

#include "game/core/front_end_context.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/world/image_layout_world.h"

namespace {

// Palette entries of the world's own colours.
constexpr int32_t kWorldColourEntry = 4;
constexpr int32_t kIncomingLaneColourEntry = 28;

Element* ElementAt(vell::GuestAddr element)
{
    return element == 0 ? nullptr : vell::Memory().as<Element>(element);
}

} // namespace

WorldContextWords World_FrontEndWords()
{
    WorldContextWords words;
    FrontEndContext* fe = FrontEnd_Context();
    // Without a front-end context the struct's initial values stand: both scales are 1 and the
    // other words are 0.
    if (fe == nullptr)
        return words;
    words.speedOption = fe->speedOption;
    words.lifeOption = fe->speedRatio;
    words.variantFlag = fe->startBonus;
    words.levelsStarted = fe->selectableLevels;
    words.worldIdleMode = fe->worldReadyOverride;
    words.launchHold = fe->selectedLevelLocked;
    return words;
}

void World_SetWorldIdleMode(int32_t mode)
{
    if (FrontEndContext* fe = FrontEnd_Context())
        fe->worldReadyOverride = mode;
}

void World_AddLevelsStarted(int32_t amount)
{
    if (FrontEndContext* fe = FrontEnd_Context())
        fe->selectableLevels += amount;
}

vell::GuestAddr World_ElementPrivate(vell::GuestAddr element, int32_t n)
{
    Element* e = ElementAt(element);
    // A null element and a number outside the private block both read as 0, so a caller cannot
    // tell them from an empty entry.
    return e == nullptr || n < 0 || n >= kElementPrivateCount ? 0 : uint32_t(e->Private[n]);
}

void World_SetElementPrivate(vell::GuestAddr element, int32_t n, vell::GuestAddr value)
{
    Element* e = ElementAt(element);
    // A write with a bad number is dropped, keeping the neighbouring fields of the element intact.
    if (e != nullptr && n >= 0 && n < kElementPrivateCount)
        e->Private[n] = value;
}

int32_t World_ElementSetupRequest(vell::GuestAddr element)
{
    Element* e = ElementAt(element);
    return e == nullptr ? 0 : int32_t(e->SetupState);
}

void World_SetElementSetupRequest(vell::GuestAddr element, int32_t value)
{
    if (Element* e = ElementAt(element))
        e->SetupState = value;
}

float World_LandingX(vell::GuestAddr element)
{
    Element* e = ElementAt(element);
    return e == nullptr ? img::RestValue() : float(e->FloatValue[world_param::kLandingX]);
}

uint32_t World_PaletteEntry(int32_t index)
{
    vell::GuestBlock state = Game_State();
    // The mask keeps the index inside 256 entries: 256 reads entry 0 and -1 reads entry 255.
    // Without a game state the colour is 0.
    return state ? uint32_t(state[gs::WorldPalette][uint32_t(index) & 255u]) : 0u;
}

uint32_t World_WorldColour()
{
    return World_PaletteEntry(kWorldColourEntry);
}

uint32_t World_IncomingLaneColour()
{
    return World_PaletteEntry(kIncomingLaneColourEntry);
}
