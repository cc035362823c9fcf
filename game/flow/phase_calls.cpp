/*
 * Fills the table of calls through which the in-game phase machine reaches other subsystems, and
 * looks up the addresses of the words it shares with them. The phase code fetches the one table by
 * reference at each call, so a replaced entry works from the next call on.
 */
#include "game/flow/phase_calls.h"

#include <cstddef>

#include "game/core/front_end_context.h"
#include "game/core/game_online.h"
#include "game/core/game_state.h"
#include "game/core/phase_globals.h"
#include "game/display/layer_set.h"
#include "game/display/scene.h"
#include "game/flow/game_mode.h"
#include "game/frontend/frontend.h"
#include "game/render/render_state.h"
#include "game/sound/sound.h"
#include "game/text/floating_text.h"
#include "game/text/text_draw.h"
#include "game/world/image_layout_world.h"
#include "game/world/scoring.h"
#include "game/world/seeded_names.h"
#include "game/world/world_globals.h"
#include "platform/crt/crt.h"

namespace phases {

namespace {

// The phase machine hands over the quad's y by address and the kept layer as
// `second`; the picture is drawn from that layer's render target.
void Phase_DrawTransition(float x, vell::GuestAddr y, float width, float height, int32_t /*object*/,
                          int32_t second, int32_t /*flags*/)
{
    // An address of 0 stands for a y of 0.
    const float top = y != 0 ? float(vell::Memory().read<float>(y)) : 0.0f;
    Scene_DrawTransition(second, x, top, width, height, 0);
}

} // namespace

namespace {

// Filled during static initialisation; this only stores function addresses, so it does not depend
// on other objects being ready.
PhaseCalls g_calls = Phase_DefaultCalls();

} // namespace

// Builds a fresh table by value, so assigning it to Phase_Calls() undoes all replacements.
PhaseCalls Phase_DefaultCalls()
{
    PhaseCalls calls{};
    calls.frontEndRun = FrontEnd_Run;
    calls.resetRoundValues = Game_ResetRoundValues;
    calls.setPresence = GameOnline_SetPresence;
    calls.updateFloatingTexts = UpdateFloatingTexts;
    calls.selectStyle = Text_SelectStyle;
    calls.drawString = Text_DrawString;
    calls.setBlend = Render_SetBlend;
    calls.drawTransition = Phase_DrawTransition;
    calls.sceneRebuild = Scene_Rebuild;
    calls.runLayers = LayerSet_RunLayers;
    calls.announceEvent = World_AnnounceEvent;
    calls.addScore = World_AddScore;
    calls.makeSeededName = MakeSeededName;
    calls.playCue = Sound_PlayCue;
    return calls;
}

// Returns the live table, not a copy: writes through the reference change what the phase machine
// calls.
PhaseCalls& Phase_Calls()
{
    return g_calls;
}

vell::GuestAddr Phase_FrontEndScreenAddr()
{
    return FrontEnd_ScreenAddr();
}
vell::GuestAddr Phase_ResultLevelIndexAddr()
{
    return FrontEnd_ResultLevelAddr();
}
vell::GuestAddr Phase_LevelSeedTableAddr()
{
    return img::LevelSeedTable.addr;
}
vell::GuestAddr Phase_WorldTalliesAddr()
{
    // The tallies are a member of the world's globals; the phase code needs their guest address,
    // as it steps through the four words itself.
    return WorldBlock::AddressOf(World_Globals().worldTallies);
}
vell::GuestAddr Phase_BonusPickupFlagAddr()
{
    return WorldBlock::AddressOf(World_Globals().bonusPickupFlag);
}
vell::GuestAddr Phase_SeededNameAddr()
{
    return World_SeededNameBuffer();
}

} // namespace phases
