/*
 * Draws a ring as two bands of quads, with the opaque edge at the middle radius and zero alpha at
 * the inner and outer edges. Element19_Run scales the alpha, binds the drawing mode and textures,
 * and builds the world matrix into matrix slot 0 before it calls Element19_Draw. The drawing step
 * takes radii, angle and colour as arguments but reads depths, pull factors and flags from the
 * element again, so both calls need the same element. It walks the circle in fixed point through
 * the game state's sine table.
 */
#include "game/display/element_rings.h"

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/scene_globals.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "platform/crt/crt.h"

void Element19_Run(GuestAddr elementAddr, GuestAddr view, int32_t alphaScale)
{
    using namespace scenes;
    Element* element = Element_At(elementAddr);
    if (element == nullptr)
        return;
    namespace p = glow_rings::param;
    auto I = [&](int i) { return int32_t(element->IntValue[i]); };
    auto F = [&](int i) { return float(element->FloatValue[i]); };
    int32_t alpha = I(p::kAlpha);
    // A negative scale leaves alpha alone; otherwise 256 stands for unchanged, so alpha 200 with
    // scale 128 gives 25600 >> 8 = 100.
    if (alphaScale >= 0)
        alpha = int32_t(uint32_t(alpha) * uint32_t(alphaScale)) >> 8;

    Shader_SelectDrawingMode(I(p::kDrawingMode));
    Tex_BindSlot0(I(p::kTexture0));
    Tex_BindSlot1(I(p::kTexture1));
    if (I(p::kTexture2) != 0)
        Tex_BindSlot2(I(p::kTexture2));

    // W = Rz x (Ry x Rx) x T x view.
    const GuestAddr w = ScratchMatrix(0), f = ScratchMatrix(1), rx = ScratchMatrix(2);
    // Mat_Multiply puts first times second into its third argument, which may be one of the
    // operands. That lets f hold Rz first and be reused for the translation once Rz is multiplied
    // in.
    Mat_RotationAxis(w, 'y', F(p::kAngleY));
    Mat_RotationAxis(rx, 'x', F(p::kAngleX));
    Mat_Multiply(w, rx, w);
    Mat_RotationAxis(f, 'z', F(p::kAngleZ));
    Mat_Multiply(f, w, w);
    Mat_Translation(f, img::RestValue(), img::RestValue(), F(p::kDepth));
    Mat_Multiply(w, f, w);
    Mat_Multiply(w, view, w);
    Mat_SetSlot(w, 0);

    Element19_Draw(I(p::kSegments), F(p::kInnerRadius), F(p::kMiddleRadius), F(p::kOuterRadius),
                   I(p::kStartAngle), alpha, I(p::kUSpan), img::RestValue(), I(p::kBlue),
                   elementAddr);
}

void Element19_Draw(int32_t segments, float r0, float r1, float r2, int32_t startAngle,
                    int32_t alpha, int32_t uSpan, float zc, int32_t blue, GuestAddr elementAddr)
{
    Element* element = Element_At(elementAddr);
    vell::GuestBlock state = Game_State();
    if (element == nullptr || !state)
        return;
    namespace param = glow_rings::param;
    auto F = [&](int i) { return float(element->FloatValue[i]); };
    const uint32_t flags = uint32_t(int32_t(element->IntValue[param::kFlags]));
    const float zero = img::RestValue(), one = img::UnitValue(), half = img::scenes::CentreFactor();
    const float colourSpan = img::scenes::ShapeColourSpan();
    const float reach = img::scenes::RingReachRadius();

    // Alpha is the low byte and blue the one above it, so clear and solid differ only in alpha.
    const uint32_t clear = 0xFFFF0000u | ((uint32_t(blue) & 0xFF) << 8);
    const uint32_t solid = clear | uint32_t(alpha);
    const float spanB = float(uSpan);
    float du = spanB / float(segments);
    if (flags & glow_rings::kFoldU)
        du = du * colourSpan;
    // The platform's divide guard reports a division by zero and gives 0.
    const int32_t step = crt::div(0x40000000, segments);
    const bool fold = (flags & glow_rings::kFoldU) != 0;
    // Past the span u runs back by the same distance: with a span of 4, u = 5 becomes 3.
    auto folded = [&](float u) { return fold && u > spanB ? spanB - (u - spanB) : u; };
    auto sine = state[gs::SineTable];

    const int passes = (flags & glow_rings::kDepthMirror) ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const float d4 = pass == 0 ? F(param::kMiddleDepth) : -F(param::kMiddleDepth);
        const float d5 = pass == 0 ? F(param::kOuterDepth) : -F(param::kOuterDepth);
        Batch_Begin(render::kQuads, 1, 1);
        if (segments >= 1) {
            // k moves each band in z by k times its own depth difference. With zc 0, depths 10 and
            // 30 and k 0.5, the inner band runs from 5 to 15 and the outer from 20 to 40; with k 0
            // they meet at 10.
            const float k = F(param::kDepthSplit);
            const float zInner = zc + k * (d4 - zc);
            const float zMidA = (d4 + zc) + k * (d4 - zc);
            const float zMidB = (d4 + zc) + k * (d5 - d4);
            const float zOuter = (d5 + zc) + k * (d5 - d4);
            // A full turn is 2^30, and the top 14 bits index the table. The low 16 bits keep the
            // fraction of a step, so 64 segments advance 256 entries each. Cosine is read 4096
            // entries, a quarter turn, further on.
            uint32_t p = (uint32_t(startAngle) & 0x3FFF) << 16;
            float u = zero;
            for (int32_t i = 0; i < segments; ++i) {
                const uint32_t i0 = (p >> 16) & 0x3FFF, i1 = ((p + uint32_t(step)) >> 16) & 0x3FFF;
                const float s0 = sine[i0], c0 = sine[i0 + 4096];
                const float s1 = sine[i1], c1 = sine[i1 + 4096];
                const float u0 = folded(u), u1 = folded(u + du);
                // The offset comes from the segment's first edge and applies to all eight
                // vertices, so the segment shifts without changing shape. A factor of 1 puts that
                // edge's inner corner on the reach radius.
                const float ox = F(param::kReachX) * (reach * s0 - r0 * s0);
                const float oy = F(param::kReachY) * (reach * c0 - r0 * c0);
                auto vertex = [&](uint32_t colour, float uu, float v, float r, float s, float c,
                                  float z) {
                    Batch_VertexColourTex(colour, uu, v, uu, v, r * s + ox, r * c + oy, z);
                };
                vertex(clear, u0, zero, r0, s0, c0, zInner);
                vertex(solid, u0, half, r1, s0, c0, zMidA);
                vertex(solid, u1, half, r1, s1, c1, zMidA);
                vertex(clear, u1, zero, r0, s1, c1, zInner);
                vertex(solid, u0, half, r1, s0, c0, zMidB);
                vertex(clear, u0, one, r2, s0, c0, zOuter);
                vertex(clear, u1, one, r2, s1, c1, zOuter);
                vertex(solid, u1, half, r1, s1, c1, zMidB);
                u = u + du;
                p = p + uint32_t(step);
            }
        }
        Batch_End();
    }
}
