/*
 * Draws one quad with two texture-coordinate sets, each turned, zoomed and shifted separately.
 * Element06_Run and Element09_Run both go through RunFeedback: the first samples the layer's
 * render target in slot 0, the second a texture chosen by parameter. RunFeedback binds textures,
 * selects the drawing mode, loads both transforms and emits the quad, then puts back mode 0 and
 * identity matrices so that these do not carry over into later draws.
 */
#include "game/display/element_feedback.h"

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/layer_records.h"
#include "game/display/scene_globals.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/render/shader_constants.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"

namespace {

using namespace scenes;

// ImageOne + z, or the substitute when that falls below the smallest zoom.
float Zoom(float z)
{
    // The floor matters because RunFeedback divides by the result: with a unit of 1, z = -1 would
    // otherwise give 0.
    const float s = img::UnitValue() + z;
    return img::scenes::FeedbackMinScale() > double(s) ? img::scenes::FeedbackMinScaleValue() : s;
}

// T(pivot) x Rz(angle) x S(sx, sy, 1) x T(centre) into shader matrix `slot`,
// then loaded as the texture-coordinate transform of that set.
void LoadTransform(int32_t set, float angle, float sx, float sy)
{
    const float zero = img::RestValue(), pivot = img::scenes::FeedbackPivot(),
                centre = img::scenes::CentreFactor();
    // m gathers the product while f holds each new factor; both scratch matrices are overwritten
    // by the next call.
    const GuestAddr m = ScratchMatrix(0), f = ScratchMatrix(1);
    Mat_Translation(m, pivot, pivot, zero);
    Mat_RotationAxis(f, 'z', angle);
    Mat_Multiply(m, f, m);
    Mat_Scaling(f, sx, sy, img::UnitValue());
    Mat_Multiply(m, f, m);
    Mat_Translation(f, centre, centre, zero);
    Mat_Multiply(m, f, m);
    Render_SetShaderMatrix(m, set, 0);
    Render_LoadShaderMatrix(set, 1, 4 + set, set);
}

void RunFeedback(GuestAddr elementAddr, GuestAddr layerAddr, bool feedback)
{
    vell::GuestMemory& memory = vell::Memory();
    Element* element = Element_At(elementAddr);
    Layer* layer = memory.as<Layer>(layerAddr);
    vell::GuestBlock state = Game_State();
    // A layer without a render target draws nothing, even for the variant that does not sample it.
    if (element == nullptr || layer == nullptr || !state || layer->RenderTarget == 0u)
        return;
    namespace p = feedback_quad::param;
    auto I = [&](int k) { return int32_t(element->IntValue[k]); };
    auto F = [&](int k) { return float(element->FloatValue[k]); };
    const float one = img::UnitValue();

    // Slot 0 is left for later in the feedback case, where the render target goes into it just
    // before the quad.
    if (feedback) {
        Tex_BindSlot1(I(p::kTexture1));
        if (I(p::kFeedbackTexture2) != 0)
            Tex_BindSlot2(I(p::kFeedbackTexture2));
        else
            Tex_BindStatic2(6);
        state[gs::TextureTransformActive] = 1;
    } else {
        Tex_BindSlot0(I(p::kTexture0));
        Tex_BindSlot1(I(p::kTexture1));
        if (I(p::kTexture2) != 0)
            Tex_BindSlot2(I(p::kTexture2));
    }
    Shader_SelectDrawingMode(I(p::kDrawingMode));

    const float sx0 = Zoom(F(p::kZoomX0)), sy0 = Zoom(F(p::kZoomY0)), sx1 = Zoom(F(p::kZoomX1)),
                sy1 = Zoom(F(p::kZoomY1));
    auto zeroBound = state[gs::FileImage0Bound];
    LoadTransform(0, F(p::kAngle0), sx0, sy0);
    // The matrix scales the coordinates again, so the shift is divided by the zoom first: 0.5 at
    // zoom 2 is sent as 0.25 and comes out as 0.5.
    float u0 = F(p::kShiftU0) * (one / sx0);
    const float v0 = F(p::kShiftV0) * (one / sy0);
    // Set 0 ignores these flags for feedback, whereas set 1 below honours its flag in both
    // variants.
    if (!feedback && (zeroBound[0] != 0u || zeroBound[2] != 0u))
        u0 = u0 - one / sx0;
    LoadTransform(1, F(p::kAngle1), sx1, sy1);
    float u1 = F(p::kShiftU1) * (one / sx1);
    if (zeroBound[1] != 0u)
        u1 = u1 - one / sx1;
    const float v1 = F(p::kShiftV1) * (one / sy1);
    // Cleared once read, so the flags shift this quad alone.
    for (uint32_t i = 0; i < 3; ++i)
        zeroBound[i] = 0;

    if (feedback) {
        Tex_SetSlotRecord(layer->RenderTarget, 0);
        Tex_ReapplySlot(0);
    }
    uint32_t colour;
    if (feedback) {
        // Past 255 the alpha runs back down: 256 gives 255 and 300 gives 211.
        const uint32_t alpha =
            uint32_t(I(p::kAlpha)) < 256 ? uint32_t(I(p::kAlpha)) : ~uint32_t(I(p::kAlpha)) & 0xFF;
        colour = 0xFF000000u | (uint32_t(I(p::kColour)) << 8) | alpha;
    } else {
        // Just the low colour byte counts here: 0x8040 with alpha 0xFF gives 0xFFFF40FF, where the
        // feedback branch gives 0xFF8040FF.
        colour = 0xFFFF0000u | ((uint32_t(I(p::kColour)) & 0xFF) << 8) | uint32_t(I(p::kAlpha));
    }

    const float w = layer->Width, h = layer->Height;
    const double q = img::scenes::FeedbackQuadScale();
    const float k = img::scenes::CentreFactor();
    // With k = 0.5 and q = 1, a 1280 x 720 layer spans x from -640 to 640 and y from 360 down to
    // -360.
    const float x0 = float(double(-(w * k)) * q);
    const float x1 = float(double(w) * q) + x0;
    const float y0 = float(double(k * h) * q);
    const float y1 = float(double(-h) * q) + y0;
    const float z = img::scenes::QuadDepth();
    const double t = img::scenes::SpanConstant();
    auto plus = [t](float a) { return float(double(a) + t); };
    // The corners go round the edge, x0 y0, x1 y0, x1 y1, x0 y1; a crossed order would fold the
    // quad.
    Batch_Begin(render::kQuads, 1, 4);
    Batch_VertexColourTex(colour, u0, v0, u1, v1, x0, y0, z);
    Batch_VertexColourTex(colour, plus(u0), v0, plus(u1), v1, x1, y0, z);
    Batch_VertexColourTex(colour, plus(u0), plus(v0), plus(u1), plus(v1), x1, y1, z);
    Batch_VertexColourTex(colour, u0, plus(v0), u1, plus(v1), x0, y1, z);
    Batch_End();

    if (feedback)
        state[gs::TextureTransformActive] = 0;
    Shader_SelectDrawingMode(0);
    // Registers 4 and 5 match the 4 + set that LoadTransform used, so both transforms are
    // replaced.
    const GuestAddr identity = ScratchMatrix(0);
    Mat_Identity(identity);
    Render_SetShaderMatrix(identity, 0, 0);
    Render_LoadShaderMatrix(0, 1, 4, 0);
    Render_SetShaderMatrix(identity, 1, 0);
    Render_LoadShaderMatrix(1, 1, 5, 1);
}

} // namespace

void Element06_Run(GuestAddr element, GuestAddr layer)
{
    RunFeedback(element, layer, true);
}

void Element09_Run(GuestAddr element, GuestAddr layer)
{
    RunFeedback(element, layer, false);
}
