/*
 * Draws a rectangular frame, with optional diagonals, as rows of small dots and as strips of
 * shrinking quads, all in one quad batch. Element08_Run turns the layer's size and the element's
 * parameters into extents, steps and colours, binds the textures, then walks the lines chosen by
 * the flags, once or a second time at negated depth. Dots go straight to Element08_EmitQuad,
 * strips through Element08_EmitStrip, which calls it for each quad. Both emitters only add
 * vertices, so they need the batch that Element08_Run opens.
 */
#include "game/display/element_frames.h"

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/layer_records.h"
#include "game/render/batch.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "platform/crt/crt.h"

namespace {

// The frame's measures for one run.
struct Frame {
    float nx, ny; // extents
    float sx, sy; // dot steps
    float dx, dy; // strip steps
    float x0, x1, y0, y1;
    float k, t;       // centre factor and strip centre parameter
    float h;          // dot half-size
    int32_t n, count; // divisions and strip quads per side
};

uint32_t ScaleAlpha(uint32_t colour, uint32_t scale)
{
    // Alpha is the low byte. A scale of 256 keeps it and 128 turns 0xFF into 0x7F (255 * 128 >> 8
    // = 127); scales 0..256 keep the product inside the byte.
    return (colour & 0xFFFFFF00u) | (((colour & 0xFF) * scale) >> 8);
}

uint32_t PaletteColour(vell::GuestBlock& state, int32_t index)
{
    // The mask wraps the index into 0..255, so -1 reads entry 255 and no parameter value reaches
    // past the table's 256 entries.
    return state[gs::FrameColourTable][uint32_t(index) & 0xFF];
}

} // namespace

void Element08_EmitQuad(float x, float y, float z, float h, uint32_t colour)
{
    // The corners go round the quad in order, as a quad batch needs; both coordinate sets run from
    // 0 to 256 texels, whatever the quad's size.
    Batch_VertexColourTexel(colour, 0, 0, 0, 0, x - h, y - h, z);
    Batch_VertexColourTexel(colour, 256, 0, 256, 0, x + h, y - h, z);
    Batch_VertexColourTexel(colour, 256, 256, 256, 256, x + h, y + h, z);
    Batch_VertexColourTexel(colour, 0, 256, 0, 256, x - h, y + h, z);
}

void Element08_EmitStrip(const quad_frames::Strip& strip)
{
    const float x = strip.x, y = strip.y, z = strip.z, ox = strip.offsetX, oy = strip.offsetY;
    const float stepX = strip.stepX, stepY = strip.stepY, endSize = strip.endSize;
    const int32_t count = strip.count, mirror = strip.mirror;
    const uint32_t colour = strip.colour;
    float g = strip.size;
    const float cx = x + ox, cy = y + oy;
    // The sign changes before the offset is added, so the copy mirrors about the frame's centre
    // and not about the origin: x 10 with offset 100 puts the strip at 110 and its copy at 90.
    const float mx = ((mirror & 1) ? -x : x) + ox, my = ((mirror & 2) ? -y : y) + oy;
    Element08_EmitQuad(cx, cy, z, g, colour);
    if (mirror != 0)
        Element08_EmitQuad(mx, my, z, g, colour);
    // The centre quad is already out; leaving here also keeps a count of 0 out of the division
    // below.
    if (count < 1)
        return;
    // The size falls evenly and reaches endSize at the last quad: size 8, endSize 2 and count 3
    // give 6, 4 and 2.
    const float shrink = (g - endSize) / float(count);
    for (int32_t i = 1; i <= count; ++i) {
        g = g - shrink;
        const float ax = float(i) * stepX, ay = float(i) * stepY;
        Element08_EmitQuad(cx + ax, cy + ay, z, g, colour);
        Element08_EmitQuad(cx - ax, cy - ay, z, g, colour);
        if (mirror != 0) {
            Element08_EmitQuad(mx + ax, my + ay, z, g, colour);
            Element08_EmitQuad(mx - ax, my - ay, z, g, colour);
        }
    }
}

void Element08_Run(GuestAddr elementAddr, GuestAddr /*layer*/, int32_t /*unused*/,
                   int32_t alphaScale)
{
    vell::GuestBlock state = Game_State();
    Element* element = Element_At(elementAddr);
    Layer* layer = state ? vell::Memory().as<Layer>(state[gs::CurrentLayer]) : nullptr;
    if (element == nullptr || layer == nullptr)
        return;
    namespace p = quad_frames::param;
    auto I = [&](int i) { return int32_t(element->IntValue[i]); };
    auto F = [&](int i) { return float(element->FloatValue[i]); };
    const float one = img::UnitValue(), zero = img::RestValue();
    const double span = img::scenes::SpanConstant();

    Frame f;
    // The extents are cut to whole units before the steps and edges are derived from them.
    f.nx = float(crt::trunc_sat(double(float(layer->Width)) * (double(F(p::kSizeX)) + span)));
    f.ny = float(crt::trunc_sat(double(float(layer->Height)) * (double(F(p::kSizeY)) + span)));
    f.n = I(p::kDivisions);
    f.count = I(p::kStripQuads);
    const float n = float(f.n), m = float(f.count);
    f.sx = f.nx / n;
    f.sy = f.ny / n;
    f.dx = (f.nx / m) * (one + F(p::kStripStep));
    f.dy = (f.ny / m) * (one + F(p::kStripStep));
    f.k = img::scenes::CentreFactor();
    // The edges lie k extents either side of the centre. Taking k as 0.5, an nx of 640 and a
    // centre of 0.25 give x0 = 160 - 320 = -160 and x1 = 480.
    f.x0 = f.nx * F(p::kCentreX) - f.k * f.nx;
    f.x1 = f.k * f.nx + f.nx * F(p::kCentreX);
    f.y0 = f.ny * F(p::kCentreY) - f.k * f.ny;
    f.y1 = f.k * f.ny + f.ny * F(p::kCentreY);
    float z = F(p::kDepth) + img::scenes::QuadDepth();
    f.h = float(I(p::kDotSize));
    // A position of -1 gives t = 0, 0 gives k and 1 gives 2k; less k again below, the strip's
    // centre moves by k * position extents.
    f.t = f.k * F(p::kStripPosition) + f.k;

    if (element->SetupState != 0)
        element->SetupState = 0;
    int32_t dotScale = I(p::kDotAlpha);
    // The product is formed unsigned, so a large one wraps instead of overflowing a signed
    // integer; 200 with alphaScale 128 becomes 100.
    if (alphaScale >= 0)
        dotScale = int32_t(uint32_t(dotScale) * uint32_t(alphaScale)) >> 8;
    uint32_t dot = ScaleAlpha(PaletteColour(state, I(p::kDotColour)), uint32_t(dotScale));
    uint32_t strip =
        ScaleAlpha(PaletteColour(state, I(p::kStripColour)), uint32_t(I(p::kStripAlpha)));
    // Blue is bits 8..15. The mask clears just that byte, so the alpha scaled above stays; a value
    // of 0..255 fits the gap.
    if (I(p::kDrawingMode) != 0)
        dot = (dot & 0xFFFF00FFu) | (uint32_t(crt::trunc_sat(F(p::kDotBlue))) << 8);
    if (I(p::kStripBlueOn) != 0)
        strip = (strip & 0xFFFF00FFu) | (uint32_t(crt::trunc_sat(F(p::kStripBlue))) << 8);

    Tex_BindSlot0(I(p::kTexture0));
    Tex_BindSlot1(I(p::kTexture1));
    if (I(p::kTexture2) != 0)
        Tex_BindSlot2(I(p::kTexture2));
    else
        Tex_BindStatic2(6);
    Shader_SelectDrawingMode(I(p::kDrawingMode));
    Batch_Begin(render::kQuads, 1, 1);

    const uint32_t flags = uint32_t(I(p::kFlags));
    const bool dots = I(p::kTexture0) != 0, strips = I(p::kStrips) != 0;
    const int32_t mirrorOn = (flags & quad_frames::kMirrorStrips) != 0 ? 1 : 0;
    const float ox = f.nx * F(p::kCentreX), oy = f.ny * F(p::kCentreY);
    const float nxk = f.k * f.nx, nyk = f.k * f.ny;
    const float along = f.nx * f.t, alongY = f.ny * f.t;

    // Both lambdas capture by reference, so the second pass picks up the z negated at the end of
    // the first.
    for (int pass = 0; pass < 2; ++pass) {
        // A row of dots from (x, y), `count` of them, each a step further.
        auto dotRow = [&](float x, float y, float stepX, float stepY, int32_t first, int32_t last) {
            if (!dots)
                return;
            // first and last let lines share corners without doubling dots. With k at 0.5 the four
            // edges together place each corner once: for n = 4 they draw 3 + 5 + 4 + 4 = 16 dots.
            x = x + float(first) * stepX;
            y = y + float(first) * stepY;
            for (int32_t i = first; i <= last; ++i) {
                Element08_EmitQuad(x, y, z, f.h, dot);
                x = x + stepX;
                y = y + stepY;
            }
        };
        // The mirror argument names the axis the line runs along: 1 for x, 2 for y, 3 for both.
        // Multiplying by mirrorOn turns it into 0, no copy, when the flag is clear.
        auto stripAt = [&](float x, float y, float stepX, float stepY, int32_t mirror) {
            if (strips)
                Element08_EmitStrip({.x = x,
                                     .y = y,
                                     .z = z,
                                     .offsetX = ox,
                                     .offsetY = oy,
                                     .count = f.count,
                                     .stepX = stepX,
                                     .stepY = stepY,
                                     .size = F(p::kStripCentreSize),
                                     .endSize = F(p::kStripEndSize),
                                     .colour = strip,
                                     .mirror = mirrorOn * mirror});
        };
        if (flags & quad_frames::kBottomEdge) {
            dotRow(f.x0, f.y0, f.sx, zero, 1, f.n - 1);
            // Offsets here are measured from the frame's centre. With k 0.5, nx 640 and position
            // 0.5, t is 0.75 and x = 480 - 320 = 160.
            stripAt(along - nxk, -nyk, f.dx, zero, 1);
        }
        if (flags & quad_frames::kRightEdge) {
            dotRow(f.x1, f.y0, zero, f.sy, 0, f.n);
            stripAt(nxk, alongY - nyk, zero, f.dy, 2);
        }
        if (flags & quad_frames::kTopEdge) {
            dotRow(f.x1, f.y1, -f.sx, zero, 1, f.n);
            // The sign is reversed against the bottom edge, so the same position of 0.5 puts this
            // strip at -160 and the two travel in opposite directions.
            stripAt(-(along - (f.nx - nxk)), nyk, f.dx, zero, 1);
        }
        if (flags & quad_frames::kLeftEdge) {
            dotRow(f.x0, f.y1, zero, -f.sy, 1, f.n);
            stripAt(-nxk, -(alongY - (f.ny - nyk)), zero, f.dy, 2);
        }
        if (flags & quad_frames::kRisingDiagonal) {
            dotRow(f.x0, f.y0, f.sx, f.sy, 0, f.n - 1);
            stripAt(along - nxk, alongY - nyk, f.dx, f.dy, 3);
        }
        if (flags & quad_frames::kFallingDiagonal) {
            dotRow(f.x0, f.y1, f.sx, -f.sy, 0, f.n - 1);
            stripAt(along - nxk, -(alongY - (f.ny - nyk)), f.dx, -f.dy, 3);
        }
        // The second pass needs the flag and a depth of zero or more; a negative depth is drawn
        // once.
        if (!(flags & quad_frames::kDepthMirror) || !(z >= zero))
            break;
        z = -z;
    }
    Batch_End();
}
