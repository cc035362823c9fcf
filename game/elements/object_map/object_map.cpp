// The object map: the list it shows is the world's active targets (pool C of
// the current world header), drawn as white translucent squares.
#include "game/elements/object_map/object_map.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_frame.h"
#include "game/render/batch.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/world/world_records.h"

namespace {

namespace k = img::object_map_layout;

constexpr int32_t kSquareTexture = 6;
// The low byte is alpha: 0x3F is 63 of 255, so each square covers about a quarter of what lies
// behind it.
constexpr uint32_t kSquareColour = 0xFFFFFF3F;
// A list longer than every pool together is a broken link: stop there.
constexpr int32_t kMaxObjects = 65536;

// First object of the shown list, or 0.
GuestAddr ListHead()
{
    vell::GuestBlock state = Game_State();
    // Without a registered type 13 element whose first private word is set, the list counts as
    // empty and the map draws nothing.
    const Element* player = Element_At(state[gs::RegisteredType13Element]);
    if (player == nullptr || player->Private[0] == 0u)
        return 0;
    const GuestAddr header = state[gs::WorldHeaderPtr];
    const WorldHeader* h = header ? vell::Memory().as<WorldHeader>(header) : nullptr;
    return h ? GuestAddr(h->targetsActive) : 0u;
}

} // namespace

void Element17_Run(GuestAddr addr)
{
    Element* element = Element_At(addr);
    if (!element)
        return;
    // Set-up is acknowledged before the list is looked at, so it also happens on frames with
    // nothing to draw.
    Element_AcknowledgeSetup(*element);
    GuestAddr object = ListHead();
    if (object == 0)
        return;
    Tex_BindStatic0(kSquareTexture);
    Shader_SelectDrawingMode(0);
    Batch_Begin(render::kQuads, 1, 2);
    const float base = img::RestValue(), unit = img::UnitValue();
    const float scale = k::MapScale(), offset = k::MapOffset(), h = k::HalfSize(), z = k::Depth();
    const double screen = k::ScreenScale();
    // The counter bounds the walk, so a list that loops back on itself still ends after
    // kMaxObjects squares.
    for (int32_t n = 0; object != 0 && n < kMaxObjects; ++n) {
        const WorldObject* o = vell::Memory().as<WorldObject>(object);
        // Leaves the loop instead of returning, because the open batch still has to reach
        // Batch_End.
        if (o == nullptr)
            break;
        // Each surface coordinate becomes position * scale - offset with a single rounding, so a
        // position of offset / scale lands on 0.
        const float a = std::fma(float(o->position[0]), scale, -offset);
        const float b = std::fma(float(o->position[1]), scale, -offset);
        // The second coordinate is negated, so targets with a larger one get a smaller screen y.
        const float sx = float(double(a) * screen), sy = float(double(-b) * screen);
        Batch_VertexColourTex(kSquareColour, base, base, base, base, sx - h, sy - h, z);
        Batch_VertexColourTex(kSquareColour, unit, base, unit, base, sx + h, sy - h, z);
        Batch_VertexColourTex(kSquareColour, unit, unit, unit, unit, sx + h, sy + h, z);
        Batch_VertexColourTex(kSquareColour, base, unit, base, unit, sx - h, sy + h, z);
        object = o->next;
    }
    Batch_End();
}

void ObjectMap_RegisterElementTypes()
{
    ElementType_Register(element_type::kObjectMap,
                         {&element_call::ElementOnly<&Element17_Run>, &Element_DestroyNone});
}
