// One trail item's frame (motion, mapping into the view, the trail ring and
// its mirrored images) and the quads of one image with their edge copies.
#include <algorithm>
#include <cmath>

#include "game/core/game_state.h"
#include "game/elements/trail_field/trail_field.h"
#include "game/render/batch.h"
#include "game/render/image_layout_render.h"
#include "game/render/matrix.h"
#include "game/services/colour.h"
#include "game/services/vector.h"
#include "platform/crt/crt.h"

namespace {

using namespace trail_field;
namespace k = img::trail_field;
namespace g = img::geometry;

// The eight symmetries of the square, by bit of int parameter 13.
Vec2 Mirror(int32_t bit, float px, float py)
{
    // Bits 0 to 3 change signs only; 4 to 7 also exchange the axes: (3, 1) becomes (1, 3) for bit
    // 4 and (1, -3) for bit 7.
    switch (bit) {
    case 0:
        return {px, py};
    case 1:
        return {-px, py};
    case 2:
        return {-px, -py};
    case 3:
        return {px, -py};
    case 4:
        return {py, px};
    case 5:
        return {-py, px};
    case 6:
        return {-py, -px};
    default:
        return {py, -px};
    }
}

float HalfExtent(int32_t size)
{
    const float half = float(size) * g::HalfExtentScale();
    return float(std::fma(double(half), k::WrapScale(), k::WrapMargin()));
}

// The horizontal place of a drawn point: periodic, or folded back at the edges.
float MapX(float x, float xw, bool fold)
{
    // fmod keeps the sign of x, and the closing shift by xw centres the result: x = 0 lands on
    // -xw, while a value just below 0 lands just under +xw.
    const float base = g::BaseValue();
    const float pf = g::PeriodFactor();
    float r;
    if (!fold) {
        r = float(std::fmod(double(x), k::WrapPeriod() * double(xw)));
    } else {
        r = float(std::fmod(double(x), k::FoldPeriod() * double(xw)));
        if (r < base) {
            if (r < k::FoldLimit() * xw)
                r = k::FoldLimit() * xw - (pf * xw + r);
        } else if (r > pf * xw) {
            // The excess is reflected back: with a period factor of 2 and xw = 100, r = 230
            // becomes 170, then 70 after the closing shift.
            r = pf * xw - (r - pf * xw);
        }
    }
    return r < 0.0f ? r + xw : r - xw;
}

float MapY(float y, float yh)
{
    const float r = float(std::fmod(double(y), k::WrapPeriod() * double(yh)));
    return r < 0.0f ? r + yh : r - yh;
}

} // namespace

// Moves the item, stores its mapped place in the ring, draws the ring from newest to oldest and
// only then advances the write index. On a paused frame the position, ring and index stand still,
// but the trail is drawn and the trigger and acceleration still apply.
void Element22_DrawItem(GuestAddr itemAddr, const trail_field::ItemDraw& draw,
                        GuestAddr elementAddr)
{
    float dx = draw.drift[0], dy = draw.drift[1];
    const float dz = draw.drift[2];
    const uint32_t c1 = draw.colourHead, c2 = draw.colourTail;
    const int32_t sizeHead = draw.sizeHead, sizeTail = draw.sizeTail;
    int32_t len = draw.length;
    const uint32_t flagsWord = draw.flagsWord, bits = draw.bits, mask = draw.pointMask;
    const GuestAddr m = draw.rotation;
    const float aHead = draw.alphaHead, aTail = draw.alphaTail, polar = draw.polarScale;
    vell::GuestBlock state = Game_State();
    vell::GuestMemory& memory = vell::Memory();
    const Element* element = Element_At(elementAddr);
    if (!state || element == nullptr || !memory.isCommitted(itemAddr, sizeof(TrailItem)))
        return;
    TrailItem& item = *memory.as<TrailItem>(itemAddr);
    // The ring holds 64 points: a length outside 1..64 is taken as the nearest.
    len = std::clamp(len, 1, kTrailCapacity);
    if (int32_t(item.writeIndex) < 0 || int32_t(item.writeIndex) >= kTrailCapacity)
        item.writeIndex = 0;

    const float base = g::BaseValue();
    const float unit = g::UnitValue();
    // Sizes from 20 to 4 over 4 points step by -4 and give 20, 16, 12, 8: the tail value lies one
    // step past the last point. Alpha and colour move the same way.
    const int32_t dsize = crt::div(int32_t(uint32_t(sizeTail) - uint32_t(sizeHead)), len);
    const float xw = HalfExtent(state[gs::LayerTargetWidth]);
    const float yh = HalfExtent(state[gs::LayerTargetHeight]);
    const float da = (aTail - aHead) / float(len);
    const float dt = unit / float(len);
    const bool paused = geometry::WorldPaused(state);

    switch (flagsWord & 0xFF) {
    case kActionSwap:
        item.flags = uint32_t(item.flags) ^ kFlagSwap;
        break;
    case kActionNegate:
        item.flags = uint32_t(item.flags) ^ (kFlagNegateX | kFlagNegateY);
        break;
    default:
        break;
    }
    const uint32_t flags = item.flags;
    // The swap must come before the signs: a drift of (3, 1) with swap and negated x gives (-1,
    // 3), whereas the other order would give (1, -3).
    if ((flags & kFlagSwap) != 0)
        std::swap(dx, dy);
    if ((flags & kFlagNegateX) != 0)
        dx = -dx;
    if ((flags & kFlagNegateY) != 0)
        dy = -dy;

    const float accel = element->FloatValue[param::kAcceleration];
    if ((bits & kBounceY) != 0)
        item.velocity[1] = float(item.velocity[1]) + accel;
    if ((bits & kBounceX) != 0)
        item.velocity[0] = float(item.velocity[0]) + accel;

    if (!paused) {
        // The matrix routine takes guest addresses, so the drift goes through the shared scratch
        // record and is rotated in place. The item's own velocity is not rotated.
        Globals().drift[0] = dx;
        Globals().drift[1] = dy;
        Globals().drift[2] = dz;
        Vec_TransformCoord(m, kDriftAddr, kDriftAddr);
        for (int i = 0; i < 3; ++i) {
            const float moved = float(Globals().drift[i]) + float(item.position[i]);
            item.position[i] = float(item.velocity[i]) + moved;
        }
        // Only the copies xd and yd are mapped; the stored position runs on unwrapped.
        float xd = MapX(item.position[0], xw, (bits & kFoldX) != 0);
        float yd = MapY(item.position[1], yh);
        const float margin = element->FloatValue[param::kAlphaHead];
        // Looks one step ahead at the upper edge only. With yh = 100, no margin, yd = 97 and
        // velocity 5, 102 is past the edge: the velocity becomes -5 and the position gives back
        // the 5 just added. yd is left alone, so this frame's point stays where it was mapped.
        if ((bits & kBounceY) != 0 && margin + float(item.velocity[1]) + yd > yh) {
            const float old = item.velocity[1];
            item.velocity[1] = -old;
            item.position[1] = float(item.position[1]) - old;
        }
        if ((bits & kBounceX) != 0 && margin + float(item.velocity[0]) + xd > xw) {
            const float old = item.velocity[0];
            item.velocity[0] = -old;
            item.position[0] = float(item.position[0]) - old;
        }
        // Must follow the bounce tests, which compare flat coordinates with the view's edges; here
        // xd turns into an angle and yd into a radius.
        if ((flagsWord & kPolarMapping) != 0) {
            const float angle = (xd / xw) * k::PolarAngleScale();
            const float px = (Math_Sin(angle) * yd) * polar;
            const float py = (Math_Cos(angle) * yd) * polar;
            xd = px;
            yd = py;
        }
        auto& point = item.trail[int32_t(item.writeIndex)];
        point[0] = xd;
        point[1] = yd;
        point[2] = float(item.position[2]);
    }

    int32_t size = sizeHead;
    float a = aHead;
    float t = base;
    for (int32_t j = 1; j <= len; ++j) {
        // With write index 1 and length 4 the slots are read as 1, 0, 3, 2.
        int32_t index = int32_t(item.writeIndex) - (j - 1);
        if (index < 0)
            index += len;
        const auto& point = item.trail[index];
        const float pz = point[2];
        // An empty point takes no step of size, alpha or colour, whereas a point hidden by the
        // mask does.
        if (pz == base)
            continue;
        const uint32_t c = c1 == c2 ? c1 : Colour_Lerp(c1, c2, t);
        const int32_t alpha = crt::trunc_sat(float(c & 0xFF) * a);
        const uint32_t colour = (c & 0xFFFFFF00u) | uint32_t(alpha);
        a = a + da;
        t = t + dt;
        // The shift wraps at 32, so point 33 shares bit 0 with point 1.
        if ((mask & (1u << ((j - 1) & 31))) != 0) {
            const float s = float(size) * g::HalfExtentScale();
            for (int32_t bit = 0; bit < 8; ++bit) {
                if ((bits & (1u << bit)) == 0)
                    continue;
                const Vec2 p = Mirror(bit, point[0], point[1]);
                Element22_DrawPiece(colour, p.x, p.y, pz, xw, yh, s);
            }
        }
        size = int32_t(uint32_t(size) + uint32_t(dsize));
    }

    if (!paused) {
        // Advances after drawing, since the loop above starts at the newest slot. If the length
        // drops to 10 while the index is 40, the index comes down over the next frames as 31, 22,
        // 13, 4.
        int32_t next = int32_t(item.writeIndex) + 1;
        if (next >= len)
            next -= len;
        item.writeIndex = next;
    }
}

void Element22_DrawPiece(uint32_t colour, float x, float y, float z, float xw, float yh, float s)
{
    Element22_EmitQuads(colour, x, y, z, xw, s);
    if (y < s - yh)
        Element22_EmitQuads(colour, x, g::PeriodFactor() * yh + y, z, xw, s);
    // With yh = 100 and s = 10, y = 95 is past 90, so the square is drawn again at -105 and its
    // cut part shows at the opposite edge.
    if (y > yh - s)
        Element22_EmitQuads(colour, x, (y - yh) - yh, z, xw, s);
}

void Element22_EmitQuads(uint32_t colour, float x, float y, float z, float xw, float s)
{
    const float scale = img::TexelScale();
    const float lo = Batch_Texel(0, scale), hi = Batch_Texel(256, scale);
    auto quad = [&](float left, float right) {
        // When no room for four vertices is handed out, the same corners go one by one through the
        // call that takes texels, 0 and 256, instead of the scaled lo and hi.
        if (render::BatchVertex* v = Batch_Reserve(4)) {
            Batch_PutVertex(v[0], colour, lo, lo, lo, lo, left, y - s, z);
            Batch_PutVertex(v[1], colour, hi, lo, hi, lo, right, y - s, z);
            Batch_PutVertex(v[2], colour, hi, hi, hi, hi, right, y + s, z);
            Batch_PutVertex(v[3], colour, lo, hi, lo, hi, left, y + s, z);
            Batch_Commit(4);
            return;
        }
        Batch_VertexColourTexel(colour, 0, 0, 0, 0, left, y - s, z);
        Batch_VertexColourTexel(colour, 256, 0, 256, 0, right, y - s, z);
        Batch_VertexColourTexel(colour, 256, 256, 256, 256, right, y + s, z);
        Batch_VertexColourTexel(colour, 0, 256, 0, 256, left, y + s, z);
    };
    quad(x - s, x + s);
    const float period = g::PeriodFactor() * xw;
    if (x < s - xw)
        quad((x - s) + period, (period + x) + s);
    // With xw = 100, s = 10 and x = 95, the copy spans -115 to -95.
    if (x > xw - s)
        quad(((x - s) - xw) - xw, ((x + s) - xw) - xw);
}
