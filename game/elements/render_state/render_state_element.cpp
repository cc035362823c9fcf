// Element type 33: render-state flags, vertex-shader choice and the element's
// vertex constants.
#include "game/elements/render_state/render_state_element.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_frame.h"
#include "game/display/element_record.h"
#include "game/render/batch.h"
#include "game/render/shaders.h"

namespace {

namespace k = img::render_state_element;

// Registers 20..22 for vertex shader 6: a uniform scale, then rows 1 and 2 of a
// rotation about x.
void SetScaleAndRotation(float source)
{
    // Adding the magnitude of the source keeps the logarithm's argument at or above UnitValue, so
    // a source and its negative give the same scale. The angle keeps the sign and turns the other
    // way.
    const float k0 = img::RestValue(), k1 = img::UnitValue();
    const float s = float(std::log(double(k1 + std::fabs(source)))) * k::K2();
    const float a = source * k::K3();
    const float c = float(std::cos(double(a)));
    const float n = float(std::sin(double(a)));
    // Four floats to a register: 20 holds the scale three times and k1, 21 holds (k0, c, n, k0),
    // and 22 holds (k0, -n, c, k0).
    const float values[12] = {s, s, s, k1, k0, c, n, k0, k0, -n, c, k0};
    vell::GuestMemory& memory = vell::Memory();
    for (uint32_t i = 0; i < 12; ++i)
        memory.write<float>(k::kExtraConstants + 4 * i, values[i]);
    Batch_SetExtraConstants(k::kExtraConstants, 3, 20);
}

} // namespace

// Flags and vertex shader are set on every run with a valid element; the constant blocks follow
// only when the element's own flags include the depth-test bit.
void Element33_Run(vell::GuestAddr elementAddr)
{
    Element* element = Element_At(elementAddr);
    if (!element)
        return;
    namespace p = render_state::param;
    vell::GuestBlock state = Game_State();
    state[gs::RenderStateFlags] = uint32_t(int32_t(element->IntValue[p::kFlags]));
    Shader_SelectVertexShaderFromTable(element->IntValue[p::kVertexShader]);
    // This reads back the word stored above, so the bit tested is this element's and not one left
    // by an earlier element.
    if ((state[gs::RenderStateFlags] & kDepthTestFlag) == 0)
        return;

    // The point as a row vector with w = 1 through the screen matrix; w is dropped.
    auto m = state[gs::ScreenMatrix];
    const float px = element->FloatValue[p::kPointX], py = element->FloatValue[p::kPointY],
                pz = element->FloatValue[p::kPointZ];
    float out[3];
    // The matrix is stored by rows with the translation in entries 12 to 14, so the point (0, 0,
    // 0) comes out as (m[12], m[13], m[14]).
    for (uint32_t c = 0; c < 3; ++c)
        out[c] = px * m[c] + py * m[4 + c] + pz * m[8 + c] + m[12 + c];

    const float k0 = img::RestValue(), k1 = img::UnitValue();
    // Four vectors of four: the turned point, vector B, vector C, and a last one that carries just
    // an x.
    const float block[16] = {out[0],
                             out[1],
                             out[2],
                             k1,
                             element->FloatValue[p::kVectorB],
                             element->FloatValue[p::kVectorB + 1],
                             element->FloatValue[p::kVectorB + 2],
                             k0,
                             element->FloatValue[p::kVectorC],
                             element->FloatValue[p::kVectorC + 1],
                             element->FloatValue[p::kVectorC + 2],
                             k0,
                             element->FloatValue[p::kVectorDX],
                             k0,
                             k0,
                             k0};
    auto constants = state[gs::StateConstantBlock];
    for (uint32_t i = 0; i < 16; ++i)
        constants[i] = block[i];

    // Reached only with the depth-test bit set, so choosing shader 6 without that bit leaves
    // registers 20 to 22 as they were.
    if (element->IntValue[p::kVertexShader] == kScaleRotateShader)
        SetScaleAndRotation(element->FloatValue[p::kScaleAngle]);
}

void RenderState_RegisterElementTypes()
{
    // The element allocates nothing, so the empty destroy routine is enough.
    ElementType_Register(element_type::kRenderState,
                         {&element_call::ElementOnly<&Element33_Run>, &Element_DestroyNone});
}
