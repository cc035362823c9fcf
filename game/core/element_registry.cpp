#include "game/core/element_registry.h"

#include "game/display/element_types.h"
#include "game/elements/dot_text/dot_text.h"
#include "game/elements/render_state/render_state_element.h"
#include "game/elements/surface3/surface3.h"
#include "game/world/world_frame.h"

void Game_RegisterElementTypes()
{
    // Display engine: layer clock, camera and the display's own drawing types.
    Display_RegisterElementTypes();
    // Game world: type 14.
    World_RegisterElementTypes();
    // Element modules.
    Surface3_RegisterElementTypes();    // type 3
    DotText_RegisterElementTypes();     // type 21
    RenderState_RegisterElementTypes(); // type 33
}
