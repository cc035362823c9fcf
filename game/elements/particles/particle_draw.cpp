// Drawing of the particle field: turned sprites in one quad batch, or per
// particle a world matrix under which the layers' geometry sets or a small
// double cone are drawn.
#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_particles.h"
#include "game/display/element_record.h"
#include "game/display/layer_records.h"
#include "game/elements/elements_b_globals.h"
#include "game/elements/particles/particles.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "platform/crt/crt.h"

namespace {

namespace k = img::eb;
using elements_b::ScratchMatrix;

constexpr int32_t kConeSegments = 32;
constexpr int32_t kConeTexRepeats = 4;
// Cosine is read as sine a quarter turn further on. The index is masked before the 4096 is added,
// so it can reach 16383 + 4096 = 20479 and the sine table has to extend that far.
constexpr uint32_t kSineQuarter = 4096;
constexpr uint32_t kSineMask = 16383;

// The geometry set of main-set layer slot n, or 0.
GuestAddr GeometrySet(vell::GuestBlock state, uint32_t n)
{
    const Layer* layer = vell::Memory().as<Layer>(state[gs::MainLayerSlots][n]);
    return layer != nullptr ? GuestAddr(layer->Shape) : 0u;
}

// M = S x Rz x Ry x Rx x T x L into matrix slot 0.
void SetParticleMatrix(const float rotation[3], const float position[3], GuestAddr layerMatrix,
                       const Element& e, double scale)
{
    // The product goes to the third argument, which here is also one of the factors. Rz and S are
    // multiplied in from the left, T and the layer matrix from the right. Scratch matrices 0 to 2
    // are overwritten, so a caller can't keep values in them across this call.
    const GuestAddr m = ScratchMatrix(0), r = ScratchMatrix(1), s = ScratchMatrix(2);
    Mat_RotationAxis(m, 'y', rotation[1]);
    Mat_RotationAxis(r, 'x', rotation[0]);
    Mat_Multiply(m, r, m);
    Mat_RotationAxis(r, 'z', rotation[2]);
    Mat_Multiply(r, m, m);
    Mat_Scaling(s, float(double(float(e.FloatValue[particle_sprites::param::kSizeX])) * scale),
                float(double(float(e.FloatValue[particle_sprites::param::kSizeY])) * scale),
                float(double(float(e.FloatValue[particle_sprites::param::kSizeZ])) * scale));
    Mat_Multiply(s, m, m);
    Mat_Translation(r, position[0], position[1], position[2]);
    Mat_Multiply(m, r, m);
    Mat_Multiply(m, layerMatrix, m);
    Mat_SetSlot(m, 0);
}

} // namespace

// Turns the four corners about the particle's position in the x-y plane, with the angle in
// radians, and leaves z alone. It only adds vertices, so the caller must have a quad batch open,
// as Step does for the flat style. At a quarter turn the corner (-hw, -hh) lands at (x + hh, y -
// hw).
void Element01_EmitSpriteQuad(float width, float height, float angle, uint32_t colour,
                              const float position[3])
{
    const double c = std::cos(double(angle));
    const double s = std::sin(double(angle));
    const float hw = k::kMid() * width;
    const float hh = k::kMid() * height;
    struct Corner {
        float lx, ly;
        int32_t u, v;
    };
    // The corners run round the outline, as a quad needs, and each keeps its own texel corner of
    // the 256 by 256 range.
    const Corner corners[4] = {
        {-hw, -hh, 0, 0}, {hw, -hh, 256, 0}, {hw, hh, 256, 256}, {-hw, hh, 0, 256}};
    for (const Corner& q : corners) {
        const float x = float(double(position[0]) + double(q.lx) * c - double(q.ly) * s);
        const float y = float(double(position[1]) + double(q.lx) * s + double(q.ly) * c);
        Batch_VertexColourTexel(colour, q.u, q.v, q.u, q.v, x, y, position[2]);
    }
}

// Draws the particle once for each scanned layer that has a geometry set, so several sets appear
// on top of each other under one matrix. The double cone is drawn only if no layer has a set.
void Element01_DrawParticle(const float rotation[3], const float position[3], GuestAddr layerMatrix,
                            uint32_t colour, GuestAddr elementAddr)
{
    vell::GuestBlock state = Game_State();
    const Element* e = Element_At(elementAddr);
    if (!state || e == nullptr)
        return;
    const int32_t detail = e->IntValue[particle_sprites::param::kDetail];
    // The matrix is the same for all the sets, so it is built at the first one found. The flag
    // also tells the code after the loop whether anything was drawn.
    bool built = false;
    for (uint32_t n = 0; n < kScannedLayers; ++n) {
        const GuestAddr set = GeometrySet(state, n);
        if (set == 0u)
            continue;
        if (!built) {
            SetParticleMatrix(rotation, position, layerMatrix, *e, k::kParticleScale());
            built = true;
        }
        // The faces are drawn in the drawing mode this element selected for the
        // frame, keeping the bound samplers: the detail's twist value pushes
        // each face out along its first corner, the spin is kBase (the faces
        // keep their orientation), and without an element the vertex colours
        // give way to the particle's colour.
        const float twist = float(detail) * k::kDetailScale();
        Element_DrawParticles(set, -1, -1, twist, k::kBase(), k::kUnit(),
                              ParticleAxis{k::kBase(), k::kBase(), k::kBase()}, colour, 0);
    }
    if (built)
        return;
    // The matrix is built here for the first time, because the cone uses a scale of its own.
    SetParticleMatrix(rotation, position, layerMatrix, *e, k::kConeScale());
    // The alpha of 255 takes the place of the alpha in the particle's colour, so the cone doesn't
    // follow the depth fade.
    Element01_DrawDoubleCone(kConeSegments, 0, 255, kConeTexRepeats, k::kConeInnerRadius(),
                             k::kConeOuterRadius(), k::kBase(), k::kConeHeight(),
                             float(detail) * k::kDetailScale(), colour);
}

// Builds two bands of quads per pass: from radius r1 to r2, then from r2 to r3. With twist 0 the
// rings lie at z 0, w and span * w, and the bands meet at r2. Another twist shifts the bands along
// z by different amounts and pushes each segment outwards, which pulls the surface apart.
void Element01_DrawDoubleCone(int32_t segments, int32_t startAngle, int32_t alpha,
                              int32_t texRepeats, float r1, float r2, float r3, float height,
                              float twist, uint32_t colour)
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    auto sine = state[gs::SineTable];
    const uint32_t vertexColour = (colour & 0xFFFFFF00u) | (uint32_t(alpha) & 0xFFu);
    // Angles keep the table index in their upper 16 bits, so 0x40000000 is one full turn of 16384
    // entries. With 32 segments the step is 0x02000000, or 512 entries, and the last edge closes
    // exactly on the first.
    const uint32_t step = uint32_t(crt::div(0x40000000, segments));
    const float base = k::kBase(), mid = k::kMid(), unit = k::kUnit(), span = k::kSpanScale();
    const float du = float(texRepeats) / float(segments);
    const float pull = k::kConeTwistRadius() - r1;
    // The second pass repeats the shape with the height negated, which mirrors it through the
    // plane z = 0.
    for (int pass = 0; pass < 2; ++pass) {
        const float w = pass == 0 ? height : -height;
        const float h1 = w * twist;
        const float h2 = w + w * twist;
        const float h3 = w + (span * w - w) * twist;
        const float h4 = span * w + (span * w - w) * twist;
        Batch_Begin(render::kQuads, 1, 1);
        // The mask keeps the start within one turn, so a start angle of 16384 is the same as 0.
        uint32_t a = (uint32_t(startAngle) << 16) & 0x3FFF0000u;
        float u = base;
        for (int32_t n = 0; n < segments; ++n) {
            const uint32_t b = a + step;
            const float uNext = u + du;
            auto sinOf = [&](uint32_t angle) { return float(sine[(angle >> 16) & kSineMask]); };
            auto cosOf = [&](uint32_t angle) {
                return float(sine[((angle >> 16) & kSineMask) + kSineQuarter]);
            };
            // All eight vertices of a segment use the offset of its first edge, so the segment
            // moves as a rigid piece. With twist 0 the offset vanishes and neighbouring segments
            // share their edges.
            const float ox = twist * (pull * sinOf(a));
            const float oy = twist * (pull * cosOf(a));
            auto emit = [&](float radius, uint32_t angle, float z, float tu, float tv) {
                const float x = radius * sinOf(angle) + ox;
                const float y = radius * cosOf(angle) + oy;
                Batch_VertexColourTex(vertexColour, tu, tv, tu, tv, x, y, z);
            };
            emit(r1, a, h1, u, base);
            emit(r2, a, h2, u, mid);
            emit(r2, b, h2, uNext, mid);
            emit(r1, b, h1, uNext, base);
            emit(r2, a, h3, u, mid);
            emit(r3, a, h4, u, unit);
            emit(r3, b, h4, uNext, unit);
            emit(r2, b, h3, uNext, mid);
            a = b;
            u = uNext;
        }
        Batch_End();
    }
}
