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
#include "game/world/world_frame.h"

void Game_RegisterElementTypes()
{
    // Display engine: layer clock, camera and the display's own drawing types.
    Display_RegisterElementTypes();
    // Game world: type 14.
    World_RegisterElementTypes();
    // Element modules.
    SourcePlot_RegisterElementTypes();   // type 2
    Surface3_RegisterElementTypes();     // type 3
    Player_RegisterElementTypes();       // type 13
    Tunnel_RegisterElementTypes();       // type 15
    ObjectMap_RegisterElementTypes();    // type 17
    HudPanel_RegisterElementTypes();     // type 20
    DotText_RegisterElementTypes();      // type 21
    TrailField_RegisterElementTypes();   // type 22
    HistoryPlot_RegisterElementTypes();  // type 23
    SetPiece_RegisterElementTypes();     // types 24 and 34
    SpringChains_RegisterElementTypes(); // type 26
    PyramidTube_RegisterElementTypes();  // type 27
    RenderState_RegisterElementTypes();  // type 33
    ParticleField_RegisterElementTypes(); // type 1
    Surface_RegisterElementTypes();       // types 10 and 18
    Faces_RegisterElementTypes();         // type 11
    Solid_RegisterElementTypes();         // type 16
}
