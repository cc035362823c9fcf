/*
 * Gathers the registration calls of the display engine, the world and the element modules into one
 * function, so that a single call sets up their element types, and also passes a front-end address
 * to the HUD panel.
 */
#include "game/flow/element_registry.h"

#include "game/display/element_types.h"
#include "game/elements/dot_text/dot_text.h"
#include "game/elements/faces/faces.h"
#include "game/elements/history_plot/history_plot.h"
#include "game/elements/hud_panel/hud_panel.h"
#include "game/elements/object_map/object_map.h"
#include "game/elements/particles/particles.h"
#include "game/elements/player/player.h"
#include "game/elements/pyramid_tube/pyramid_tube.h"
#include "game/elements/render_state/render_state_element.h"
#include "game/elements/set_piece/set_piece.h"
#include "game/elements/solid/solid.h"
#include "game/elements/source_plot/source_plot.h"
#include "game/elements/spring_chains/spring_chains.h"
#include "game/elements/surface/surface.h"
#include "game/elements/surface3/surface3.h"
#include "game/elements/trail_field/trail_field.h"
#include "game/elements/tunnel/tunnel.h"
#include "game/frontend/frontend.h"
#include "game/world/world_frame.h"

// Runs straight through with no result and no check between calls, so a failure in one would not
// be seen here. A new module registered this way needs its header above and a call in this list.
void Game_RegisterElementTypes()
{
    // Display engine: layer clock, camera and the display's own drawing types.
    Display_RegisterElementTypes();
    World_RegisterElementTypes();
    // Element modules.
    SourcePlot_RegisterElementTypes();
    Surface3_RegisterElementTypes();
    Player_RegisterElementTypes();
    Tunnel_RegisterElementTypes();
    ObjectMap_RegisterElementTypes();
    HudPanel_RegisterElementTypes();
    // Joins two modules: the panel is handed the address of the front end's result level here.
    hud_panel::SetCursorLevelWord(FrontEnd_ResultLevelAddr());
    DotText_RegisterElementTypes();
    TrailField_RegisterElementTypes();
    HistoryPlot_RegisterElementTypes();
    SetPiece_RegisterElementTypes();
    SpringChains_RegisterElementTypes();
    PyramidTube_RegisterElementTypes();
    RenderState_RegisterElementTypes();
    ParticleField_RegisterElementTypes();
    Surface_RegisterElementTypes();
    Faces_RegisterElementTypes();
    Solid_RegisterElementTypes();
}
