// The tunnel's walls: eight quads between the rings of neighbouring keys, from
// keys 1 and 2 on, with an alpha that peaks at the camera's key.
#include <cmath>

#include "game/core/game_state.h"
#include "game/display/element_frame.h"
#include "game/elements/tunnel/tunnel.h"
#include "game/render/batch.h"

namespace {

using namespace tunnel;
namespace k = img::tunnel;

// Reflects values beyond the bound back below it.
float MirrorAt(float x, float bound)
{
    return x > bound ? bound - (x - bound) : x;
}

// Red and green are full, tint is blue and alpha is the low byte. Key 8 has step 7, so brightness
// 128 gives 224 * 128 / 256 = 112; key 4 gives 48, and keys 1 and 15 give 0. Tint bits above the
// low eight fall on bits already set. Alpha is not masked and fits its byte for brightness 0 to
// 292.
uint32_t KeyColour(int32_t key, int32_t tint, int32_t brightness)
{
    const int32_t d = std::abs(8 - key);
    const int32_t step = d < 8 ? 7 - d : 0;
    const int32_t alpha = int32_t(uint32_t(step * 32) * uint32_t(brightness)) >> 8;
    return 0xFFFF0000u | (uint32_t(tint) << 8) | uint32_t(alpha);
}

} // namespace

void Element15_Draw(GuestAddr view, GuestAddr recordAddr, int32_t brightness, GuestAddr eyeAddr,
                    GuestAddr elementAddr)
{
    vell::GuestMemory& memory = vell::Memory();
    const Element* element = Element_At(elementAddr);
    if (element == nullptr || !memory.isCommitted(recordAddr, sizeof(TunnelRecord)))
        return;
    const TunnelRecord& record = *memory.as<TunnelRecord>(recordAddr);
    Element_SetWorldTransform(view);
    const bool mirrored = (int32_t(element->IntValue[param::kOptions]) & kMirroredTexture) != 0;
    const float factor = k::MirrorFactor();
    const float uStep = mirrored ? float(record.uStep) * factor : float(record.uStep);
    const float vStep = mirrored ? float(record.vStep) * factor : float(record.vStep);
    const float uBound = float(int32_t(element->IntValue[param::kTilingU]));
    const float vBound = float(int32_t(element->IntValue[param::kTilingV]));
    const float vPeriod = factor * float(int32_t(element->IntValue[param::kTilingV]));
    // The start moves on one step with each new segment while the keys move back one, so a wall
    // keeps its texture: key 3 at count 5 and key 2 at count 6 both end at 9 steps.
    const float vStart = float(int32_t(uint32_t(int32_t(record.segmentCounter)) & 31)) * vStep;
    const float eye[3] = {memory.read<float>(eyeAddr), memory.read<float>(eyeAddr + 4),
                          memory.read<float>(eyeAddr + 8)};
    const float scale[3] = {element->FloatValue[param::kOffsetScale],
                            element->FloatValue[param::kOffsetScale + 1],
                            element->FloatValue[param::kOffsetScale + 2]};

    Element_BindTexture(0, record.textureA);
    Element_BindTexture(1, record.textureB);
    Element_BindTexture(2, element->IntValue[param::kTexture2]);
    Batch_Begin(render::kQuads, 6, 16);

    auto m = [&](float x, float bound) { return mirrored ? MirrorAt(x, bound) : x; };
    float runA = vStart, runB = vStart;
    for (int32_t key = 0; key < kKeys; ++key) {
        // MirrorAt folds only once, so the running v is brought down by a period before it is
        // folded.
        if (mirrored) {
            if (runA > vPeriod)
                runA = runA - vPeriod;
            if (runB > vPeriod)
                runB = runB - vPeriod;
        }
        const float vPrevA = m(runA, vBound), vCurA = m(runA + vStep, vBound);
        const float vPrevB = m(runB, vBound), vCurB = m(runB + vStep, vBound);
        runA = runA + vStep;
        runB = runB + vStep;
        // Tested after the v values advance. With no texture nothing is emitted, but the batch is
        // still open for the caller to close.
        if (int32_t(record.textureA) <= 0)
            continue;
        const uint32_t colourPrev = KeyColour(key - 1, record.tint, brightness);
        const uint32_t colour = KeyColour(key, record.tint, brightness);
        float u = record.uStart;
        // Row 8 repeats row 0's points but has its own u, eight steps past uStart, so the last
        // quad closes the ring without running the texture backwards.
        for (int32_t r = 0; r <= 8; ++r) {
            // A quad needs the previous row and key, so row 0 only advances u and keys 0 and 1
            // only advance v.
            if (r >= 1 && key >= 2) {
                const float u0 = m(u - uStep, uBound), u1 = m(u, uBound);
                const auto& corner = record.grid[r][key].position;
                float offset[3];
                // One corner sets the shift for all four, so the quad moves without changing
                // shape. Corner x 3, eye x 1 and scale 0.5 shift it by 1; a scale of 0 leaves that
                // axis alone.
                for (int c = 0; c < 3; ++c)
                    offset[c] = (float(corner[c]) - eye[c]) * scale[c];
                auto emit = [&](int32_t row, int32_t at, uint32_t c, float uu, float va, float vb) {
                    const auto& p = record.grid[row][at].position;
                    Batch_VertexColourTex(c, uu, va, uu, vb, float(p[0]) + offset[0],
                                          float(p[1]) + offset[1], float(p[2]) + offset[2]);
                };
                // The corners go round the edge of the quad; another order would make its sides
                // cross.
                emit(r - 1, key - 1, colourPrev, u0, vPrevA, vPrevB);
                emit(r - 1, key, colour, u0, vCurA, vCurB);
                emit(r, key, colour, u1, vCurA, vCurB);
                emit(r, key - 1, colourPrev, u1, vPrevA, vPrevB);
            }
            u = u + uStep;
        }
    }
}
