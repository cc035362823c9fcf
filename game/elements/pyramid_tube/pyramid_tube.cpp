/*
 * Draws a tube of open four-sided pyramids, set in rows along z and in columns around a centre, as
 * one triangle list. Element27_Run reads the element's values, binds textures, stores the scroll
 * phase for the next call and builds each cell as twelve points. EmitCopy then writes a cell once
 * for each bit set in the copy mask, mirrored and with x and y exchanged as the copy requires. The
 * texel offsets must be in the game state before any cell is emitted, because the vertex-by-vertex
 * path reads them from there.
 */
#include "game/elements/pyramid_tube/pyramid_tube.h"

#include <algorithm>
#include <cmath>

#include "game/core/game_state.h"
#include "game/display/element_frame.h"
#include "game/render/batch.h"
#include "game/render/image_layout_render.h"
#include "game/render/shaders.h"
#include "platform/crt/crt.h"

namespace {

using namespace pyramid_tube;
namespace k = img::pyramid_tube;
namespace g = img::geometry;

// The last first index from which a whole run fits in 256 entries: a run of 8 may start at 248 and
// ends at 255.
constexpr int32_t kHighestColour = 256 - kColourRun;

struct Point {
    float x, y, z;
    uint32_t colour;
    int32_t u, v;
};

// Writes the same texel twice, once with each pair of offsets, for two sets of texture
// coordinates. The sums wrap at 16 bits, so an offset of 0xFFFF acts as -1: 256 becomes 255.
void EmitVertex(uint32_t colour, int32_t u, int32_t v, float x, float y, float z)
{
    vell::GuestBlock state = Game_State();
    auto offsets = state[gs::TexelOffsets];
    Batch_Colour(colour);
    Batch_TexCoordTexel(int16_t(uint16_t(u) + uint16_t(offsets[0])),
                        int16_t(uint16_t(v) + uint16_t(offsets[1])));
    Batch_TexCoordTexel(int16_t(uint16_t(u) + uint16_t(offsets[2])),
                        int16_t(uint16_t(v) + uint16_t(offsets[3])));
    Batch_VertexEntry(x, y, z);
}

// The cell's twelve vertices in one copy: (x, y) through a sign change, the
// copies 5..8 through the emitter that exchanges x and y. Written whole into
// the batch when it has room for them, else vertex by vertex.
void EmitCopy(const Point (&cell)[12], int32_t copy, const uint16_t (&offsets)[4], float scale)
{
    // Copies 0 to 3 have the signs (+,+), (-,+), (-,-) and (+,-), and 4 to 7 repeat them before
    // the exchange. Copy 5 turns (3, 1) into (-3, 1) and then into (1, -3).
    const float sx = (copy & 3) == 1 || (copy & 3) == 2 ? -1.0f : 1.0f;
    const float sy = (copy & 3) >= 2 ? -1.0f : 1.0f;
    render::BatchVertex* staged = Batch_Reserve(12);
    for (const Point& p : cell) {
        const float x = sx < 0 ? -p.x : p.x;
        const float y = sy < 0 ? -p.y : p.y;
        if (staged == nullptr) {
            if (copy < 4)
                Element27_EmitVertexA(p.colour, p.u, p.v, x, y, p.z);
            else
                Element27_EmitVertexB(p.colour, p.u, p.v, x, y, p.z);
            continue;
        }
        auto texel = [&](int32_t value, uint16_t offset) {
            return Batch_Texel(int16_t(uint16_t(value) + offset), scale);
        };
        // This path does the offsets and the exchange itself, so a change to EmitVertex or
        // Element27_EmitVertexB has to be made here too, or cells would differ with the room left
        // in the batch.
        Batch_PutVertex(*staged++, p.colour, texel(p.u, offsets[0]), texel(p.v, offsets[1]),
                        texel(p.u, offsets[2]), texel(p.v, offsets[3]), copy < 4 ? x : y,
                        copy < 4 ? y : x, p.z);
    }
    // Without a reservation the vertices have already gone through the emitters, and there is
    // nothing to commit.
    if (staged != nullptr)
        Batch_Commit(12);
}

} // namespace

void Element27_EmitVertexA(uint32_t colour, int32_t u, int32_t v, float x, float y, float z)
{
    EmitVertex(colour, u, v, x, y, z);
}

void Element27_EmitVertexB(uint32_t colour, int32_t u, int32_t v, float x, float y, float z)
{
    EmitVertex(colour, u, v, y, x, z);
}

void Element27_Run(GuestAddr elementAddr)
{
    vell::GuestBlock state = Game_State();
    Element* element = Element_At(elementAddr);
    if (!state || element == nullptr)
        return;
    auto I = [&](int i) { return int32_t(element->IntValue[i]); };
    auto F = [&](int i) { return float(element->FloatValue[i]); };

    const int32_t columns = I(param::kColumns);
    // The eight colours of a row must stay inside the table.
    const int32_t ia = std::clamp(crt::trunc_sat(F(param::kBaseColour)), 0, kHighestColour);
    const int32_t ib = std::clamp(crt::trunc_sat(F(param::kApexColour)), 0, kHighestColour);
    const int32_t blue = crt::trunc_sat(F(param::kBlueOverride));
    const int32_t rows = crt::trunc_sat(F(param::kRows));
    // A full turn is 16384 units, shared out among the columns, plus an extra step for each.
    // Sixteen columns with a step of 10 give 1024 + 10 = 1034.
    const int32_t angular =
        int32_t(uint32_t(crt::div(16384, columns)) + uint32_t(I(param::kColumnStep)));

    Shader_SelectDrawingMode(I(param::kDrawingMode));
    Element_BindTexture(1, I(param::kTexture1));
    Element_BindTexture(0, I(param::kTexture0));
    // A value of 0 leaves texture slot 2 as it was.
    const int32_t third = crt::trunc_sat(F(param::kTexture2));
    if (third != 0)
        Element_BindTexture(2, third);
    auto offsets = state[gs::TexelOffsets];
    uint16_t texelOffsets[4];
    // The offsets are kept twice: in the game state for EmitVertex and as a local copy for the
    // reserved path of EmitCopy.
    for (int i = 0; i < 4; ++i) {
        offsets[i] = uint16_t(I(param::kTexelOffsets + i));
        texelOffsets[i] = offsets[i];
    }
    const float texelScale = img::TexelScale();

    const float phi = F(param::kScrollPhase);
    const float length = F(param::kLength);
    const float spacing = length / F(param::kRows);
    const float cellDepth = F(param::kCellDepth) * spacing;
    const float apexDepth = k::CentreFraction() * cellDepth;
    // With a centre fraction of 0.5, a length of 100 and 5 rows, the spacing is 20 and the rows
    // start at 50, 30, 10, -10 and -30; a phase of 0.25 moves each of them by -5.
    float z = k::CentreFraction() * length - phi * spacing;
    // Turns the tube by the share of one row's drift that has been scrolled. With 16 columns, a
    // step of 10 and a twist of 40, a row drifts by 200 units, so phase 0.5 starts at 100. At
    // phase 1 the first row has the place and angle the second had at 0, which hides the wrap when
    // the columns divide 16384 evenly.
    int32_t phase =
        crt::trunc_sat((float(I(param::kTwist)) +
                        float(int32_t(uint32_t(I(param::kColumnStep)) * uint32_t(columns)))) *
                       phi);
    // Angles are added as unsigned numbers so that overflow wraps; the table lookups mask the
    // result anyway.
    phase = int32_t(uint32_t(phase) + uint32_t(I(param::kPhaseOffset)));

    // The scroll phase advances while the world runs and is kept in range.
    float next = phi;
    if (!geometry::WorldPaused(state))
        next = next + F(param::kScrollSpeed);
    // With a unit and a wrap of 1, 0.9 plus 0.2 becomes 0.1. Each test corrects by one wrap only,
    // so the scroll speed has to stay below that.
    if (next > g::UnitValue())
        next = float(double(next) - k::RangeWrap());
    if (next < g::BaseValue())
        next = float(double(next) + k::RangeWrap());
    // This call still draws with phi, read earlier; the new phase shows in the next one.
    element->FloatValue[param::kScrollPhase] = next;

    Batch_Begin(render::kTriangleList, 6, 1);
    if (rows > 0) {
        auto sine = state[gs::SineTable];
        const int32_t yShift = I(param::kYPhaseOffset);
        const int32_t half = I(param::kHalfWidth);
        // Base corners lie at rOut and apexes at rIn, so a positive kBaseRadiusAdd points the
        // pyramids inwards.
        const float rOut = F(param::kApexRadius) + F(param::kBaseRadiusAdd);
        const float rIn = F(param::kApexRadius);
        const float cx = F(param::kCentreX), cy = F(param::kCentreY);
        const float shiftX = F(param::kApexShiftX) * k::ApexShiftScale();
        const float shiftY = F(param::kApexShiftY) * k::ApexShiftScale();
        auto sx = [&](int32_t a) { return float(sine[uint32_t(a) & 16383]); };
        // The mask folds any angle into the table, negative ones too: -1 reads entry 16383. For a
        // sine table, a y offset of 4096, a quarter turn, makes the ring round.
        auto sy = [&](int32_t a) { return float(sine[(uint32_t(a) + uint32_t(yShift)) & 16383]); };
        auto corner = [&](int32_t q, float w, uint32_t colour, int32_t u, int32_t v) {
            const float x = float(std::fma(double(sx(q)), double(rOut), double(cx)));
            const float y = float(std::fma(double(sy(q)), double(rOut), double(cy)));
            return Point{x, y, w, colour, u, v};
        };
        const uint32_t copies = uint32_t(I(param::kCopyMask)) & 0xFF;
        const uint32_t blueBits = uint32_t(blue) << 8;
        float t = g::BaseValue();
        const float fadeStep = k::FadeSpan() / float(rows);
        for (int32_t row = 0; row < rows; ++row) {
            t = t + fadeStep;
            // Folds the ramp so that the tube fades at both ends. With a span of 2, a unit of 1
            // and 4 rows, t is 0.5, 1, 1.5, 2 and the result 0.5, 1, 0.5, 0.
            const float folded = t <= g::UnitValue() ? t : 2.0f * g::UnitValue() - t;
            const int32_t fade = crt::trunc_sat(folded * k::FadeScale());
            for (int32_t j = 0; j < columns; ++j) {
                // The run of eight colours repeats around the ring, so column 9 takes the same
                // entry as column 1.
                uint32_t a = geometry::FrameColour(state, ia + (j & 7));
                uint32_t b = geometry::FrameColour(state, ib + (j & 7));
                // The override replaces bits 8 to 15, and 0 means keep the table's own value. An
                // override of 0x80 turns 0x11223344 into 0x112280 followed by the alpha byte.
                // Values above 255 would spill into the higher bytes.
                if (blueBits != 0) {
                    a = (a & 0xFFFF0000u) | blueBits | uint32_t(I(param::kBaseAlpha));
                    b = (b & 0xFFFF0000u) | blueBits | uint32_t(I(param::kApexAlpha));
                } else {
                    a = (a & 0xFFFFFF00u) | uint32_t(I(param::kBaseAlpha));
                    b = (b & 0xFFFFFF00u) | uint32_t(I(param::kApexAlpha));
                }
                // The fade has to follow the alpha replacement above, which would otherwise
                // overwrite it.
                a = geometry::ScaleAlpha(a, fade);
                b = geometry::ScaleAlpha(b, fade);
                if (copies != 0) {
                    const float ax =
                        float(std::fma(double(sx(phase)), double(rIn), double(shiftX))) + cx;
                    const float ay =
                        float(std::fma(double(sy(phase)), double(rIn), double(shiftY))) + cy;
                    const Point apex{ax, ay, z - apexDepth, b, 128, 256};
                    const int32_t lo = int32_t(uint32_t(phase) - uint32_t(half));
                    const int32_t hi = int32_t(uint32_t(phase) + uint32_t(half));
                    const float far = z - cellDepth;
                    // Four triangles share the apex: over the near edge, the far edge, then the lo
                    // and hi edges that join them. Each has u running from 0 to 256 along its
                    // base, with the apex halfway at 128.
                    const Point cell[12] = {
                        corner(lo, z, a, 0, 0),   corner(hi, z, a, 256, 0),   apex,
                        corner(lo, far, a, 0, 0), corner(hi, far, a, 256, 0), apex,
                        corner(lo, z, a, 0, 0),   corner(lo, far, a, 256, 0), apex,
                        corner(hi, z, a, 0, 0),   corner(hi, far, a, 256, 0), apex,
                    };
                    // Bit m selects copy m: a mask of 0x11 draws the plain cell and the one with x
                    // and y exchanged.
                    for (int32_t m = 0; m < 8; ++m)
                        if ((copies & (1u << m)) != 0)
                            EmitCopy(cell, m, texelOffsets, texelScale);
                }
                phase = int32_t(uint32_t(phase) + uint32_t(angular));
            }
            z = z - spacing;
            // The phase carries over from the last column, so each row starts turned by the twist
            // and the summed column steps.
            phase = int32_t(uint32_t(phase) + uint32_t(I(param::kTwist)));
        }
    }
    Batch_End();
}

// Element27_Run allocates nothing and keeps its phase in the element's own values, so the type is
// registered with a destroy call for elements that have nothing to release.
void PyramidTube_RegisterElementTypes()
{
    ElementType_Register(element_type::kPyramidTube,
                         {&element_call::ElementOnly<&Element27_Run>, &Element_DestroyNone});
}
