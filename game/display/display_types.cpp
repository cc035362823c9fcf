// The element types the display engine's spine owns: 0 (layer clock) and 12
// (camera).
#include "game/display/element_types.h"
#include "game/display/layer_clock.h"
#include "game/display/layer_projection.h"

void Display_RegisterElementTypes()
{
    ElementType_Register(0, {Element00_Dispatch, Element00_Destroy});
    ElementType_Register(12, {Element12_Dispatch, nullptr});
}
