// The spring chains' two drawing passes: sprites at the nodes with a colour
// gradient per chain, and textured quads between neighbouring chains; both in
// up to eight mirror copies, and again mirrored in depth on request.
#include <algorithm>
#include <bit>

#include "game/core/game_state.h"
#include "game/display/element_frame.h"
#include "game/elements/spring_chains/spring_chains.h"
#include "game/render/batch.h"
#include "game/render/image_layout_render.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/services/colour.h"
#include "platform/crt/crt.h"

namespace {

using namespace chains;
namespace k = img::chains;
namespace g = img::geometry;

using chains::kChainTexture;

// Four 16-bit channel accumulators stepped along a chain.
struct Gradient {
    // Channel 0 is the top byte of the packed colour and channel 3 the lowest.
    uint16_t channel[4];
    int16_t step[4];

    // The steps are delivered through the shared globals and copied out at once, because the next
    // Gradient overwrites them. The divisor is the caller's node count, and the last of n nodes is
    // drawn after n - 1 advances.
    Gradient(uint32_t head, uint32_t tail, int32_t divisor)
    {
        Colour_LerpInverse(head, tail, float(divisor), VELL_GLOBAL_ADDR(ChainBlock, steps));
        for (int c = 0; c < 4; ++c) {
            channel[c] = uint16_t((head >> (24 - 8 * c)) & 0xFF);
            step[c] = Globals().steps[c];
        }
    }
    uint32_t Colour() const
    {
        // The channels are not masked here, so each must stay within 0..255; higher bits would be
        // merged into the neighbouring channel.
        return (uint32_t(channel[0]) << 24) | (uint32_t(channel[1]) << 16) |
               (uint32_t(channel[2]) << 8) | uint32_t(channel[3]);
    }
    void Advance()
    {
        // Negative steps work through 16-bit wraparound: 100 plus a step of -3 is 100 + 65533,
        // which wraps to 97.
        for (int c = 0; c < 4; ++c)
            channel[c] = uint16_t(channel[c] + uint16_t(step[c]));
    }
};

int32_t CornerOffset(int32_t value)
{
    return std::clamp(value, 0, 1);
}

} // namespace

void Element26_DrawSprites(GuestAddr headerAddr, GuestAddr view, GuestAddr elementAddr)
{
    vell::GuestBlock state = Game_State();
    const ChainHeader* header = HeaderAt(headerAddr);
    const Element* element = Element_At(elementAddr);
    if (!state || header == nullptr || element == nullptr)
        return;
    auto I = [&](int i) { return int32_t(element->IntValue[i]); };
    const int32_t alphaStart = crt::trunc_sat(float(element->FloatValue[param::kAlphaA]));
    const int32_t alphaEnd = crt::trunc_sat(float(element->FloatValue[param::kAlphaB]));
    Shader_SelectDrawingMode(0);
    Element_SetWorldTransform(view);
    Batch_SetPointSize(float(crt::trunc_sat(float(element->FloatValue[param::kSpriteSize]))));
    Tex_BindStatic0(kChainTexture);
    const int32_t count = ChainCountOf(*header);
    // The blend position grows by this much per chain. With 16 chains the last one is drawn after
    // 15 increments, one short of the full range. A count of zero leaves the loop below empty, so
    // the quotient is then unused.
    const float step = g::UnitValue() / float(count);
    float t = g::BaseValue();
    const uint32_t headFrom =
        geometry::ScaleAlpha(geometry::FrameColour(state, I(param::kHeadColour)), alphaStart);
    const uint32_t tailFrom =
        geometry::ScaleAlpha(geometry::FrameColour(state, I(param::kTailColour)), alphaStart);
    const uint32_t headTo =
        geometry::ScaleAlpha(geometry::FrameColour(state, I(param::kHeadColourTo)), alphaEnd);
    const uint32_t tailTo =
        geometry::ScaleAlpha(geometry::FrameColour(state, I(param::kTailColourTo)), alphaEnd);
    const uint32_t copies = uint32_t(I(param::kPasses));
    const MirrorFactors mirrors;
    // One batch takes the sprites of every chain, so the drawing mode, transform, point size and
    // texture have to be set before it.
    Batch_Begin(render::kSprites, 1, 1);
    for (int32_t j = 0; j < count; ++j) {
        const uint32_t head = Colour_Lerp(headFrom, headTo, t);
        const uint32_t tail = Colour_Lerp(tailFrom, tailTo, t);
        // Advancing before the node check means that a chain without nodes does not shift the
        // blend of the chains after it.
        t = t + step;
        const SpringChain& chain = header->chains[j];
        const int32_t n = chain.nodeCount;
        Gradient gradient(head, tail, n);
        const ChainNode* nodes = NodesOf(chain);
        if (nodes == nullptr)
            continue;
        for (int32_t node = 0; node < n; ++node) {
            const uint32_t colour = gradient.Colour();
            for (int32_t pass = 0; pass < 2; ++pass) {
                // The depth mirror repeats the copies chosen by bits 0..7, so a node gives up to
                // 16 sprites, and none when those eight bits are clear.
                if (pass == 1 && (copies & kDepthMirror) == 0)
                    break;
                const float z =
                    pass == 0 ? float(nodes[node].position[2]) : -float(nodes[node].position[2]);
                const float px = nodes[node].position[0], py = nodes[node].position[1];
                for (int32_t m = 0; m < 8; ++m) {
                    if ((copies & (1u << m)) == 0)
                        continue;
                    float x, y;
                    mirrors.Copy(m, px, py, x, y);
                    Batch_ColourVertex(colour, x, y, z);
                }
            }
            // The colour advances once per node, after all its copies, so that every copy of a
            // node has the same colour.
            gradient.Advance();
        }
    }
    Batch_End();
}

void Element26_DrawQuads(GuestAddr headerAddr, GuestAddr view, GuestAddr elementAddr)
{
    vell::GuestBlock state = Game_State();
    const ChainHeader* header = HeaderAt(headerAddr);
    const Element* element = Element_At(elementAddr);
    if (!state || header == nullptr || element == nullptr)
        return;
    auto I = [&](int i) { return int32_t(element->IntValue[i]); };
    auto F = [&](int i) { return float(element->FloatValue[i]); };
    const int32_t count = ChainCountOf(*header);
    // Setup makes each chain longer than the one before, so the last chain's node count is the
    // largest and sets the v step for all pairs.
    const int32_t maxNodes = header->lastNodeCount;
    // Spans are multiplied by 256 before the division, while start values are used as they are. A
    // u span of 4 over 16 chains gives 1024 / 16 = 64 per chain. The unsigned product wraps
    // instead of overflowing a signed integer.
    auto span = [](int32_t value, int32_t divisor) {
        return int16_t(crt::div(int32_t(uint32_t(value) * 256u), divisor));
    };
    const int16_t dA = span(I(param::kSpanUA), count), dB = span(I(param::kSpanUB), count);
    const int16_t dAn = span(I(param::kSpanVA), maxNodes), dBn = span(I(param::kSpanVB), maxNodes);
    int16_t uA0 = int16_t(I(param::kStartUA)), uB0 = int16_t(I(param::kStartUB));
    const int32_t blue = crt::trunc_sat(F(param::kBlue));

    Shader_SelectDrawingMode(I(param::kDrawingMode));
    Element_BindTexture(1, I(param::kTexture1));
    Element_BindTexture(2, crt::trunc_sat(F(param::kPullZ)));
    const uint32_t head = geometry::ScaleAlpha(geometry::FrameColour(state, I(param::kHeadColour)),
                                               crt::trunc_sat(F(param::kAlphaA)));
    const uint32_t tail = geometry::ScaleAlpha(geometry::FrameColour(state, I(param::kTailColour)),
                                               crt::trunc_sat(F(param::kAlphaB)));
    Element_SetWorldTransform(view);
    Element_BindTexture(0, I(param::kTexture0));
    Batch_Begin(render::kQuads, 6, 1);

    int32_t cornerChain[4], cornerNode[4];
    // For each corner these tell which of the two chains it lies on and whether it uses the
    // current node or the next.
    for (uint32_t c = 0; c < 4; ++c) {
        cornerChain[c] = CornerOffset(k::QuadCornerChain[c]);
        cornerNode[c] = CornerOffset(k::QuadCornerNode[c]);
    }
    const uint32_t copies = uint32_t(I(param::kPasses));
    const MirrorFactors mirrors;
    const float scale = img::TexelScale();
    // Each pass joins chain j to chain j + 1, so fewer than two chains draw nothing.
    for (int32_t j = 0; j + 1 < count; ++j) {
        // v starts afresh for each pair, whereas u carries on from one pair to the next.
        int16_t vA = int16_t(I(param::kStartVA)), vB = int16_t(I(param::kStartVB));
        const SpringChain* pair[2] = {&header->chains[j], &header->chains[j + 1]};
        const int32_t nA = pair[0]->nodeCount, nB = pair[1]->nodeCount;
        // The shorter chain sets the limit: chains of 10 and 12 nodes give 9 quads, and the longer
        // one's last two nodes stay unused. It also keeps node + 1 within both arrays.
        const int32_t quads = std::min(nA, nB) - 1;
        Gradient gradient(head, tail, nA);
        const ChainNode* nodes[2] = {NodesOf(*pair[0]), NodesOf(*pair[1])};
        if (quads > 0 && nodes[0] != nullptr && nodes[1] != nullptr) {
            const int16_t uA1 = int16_t(uA0 + dA), uB1 = int16_t(uB0 + dB);
            for (int32_t node = 0; node < quads; ++node) {
                // Set again for each node because Advance has stepped this channel since the last
                // quad. Zero leaves the gradient's own value in place.
                if (blue != 0)
                    gradient.channel[2] = uint16_t(blue);
                const uint32_t colour = gradient.Colour();
                // The corners run (u0, v0), (u1, v0), (u1, v1), (u0, v1), with u across the chains
                // and v along the nodes. The corner tables choose the positions separately, so
                // both orders must agree.
                const int16_t uA[4] = {uA0, uA1, uA1, uA0}, uB[4] = {uB0, uB1, uB1, uB0};
                const int16_t vA1 = int16_t(vA + dAn), vB1 = int16_t(vB + dBn);
                const int16_t vAs[4] = {vA, vA, vA1, vA1}, vBs[4] = {vB, vB, vB1, vB1};
                // The quad's corners and coordinates are the same for every copy.
                float px[4], py[4], pz[4], texels[4][4];
                for (int32_t c = 0; c < 4; ++c) {
                    const ChainNode& p = nodes[cornerChain[c]][node + cornerNode[c]];
                    px[c] = p.position[0];
                    py[c] = p.position[1];
                    pz[c] = p.position[2];
                    texels[c][0] = Batch_Texel(uA[c], scale);
                    texels[c][1] = Batch_Texel(vAs[c], scale);
                    texels[c][2] = Batch_Texel(uB[c], scale);
                    texels[c][3] = Batch_Texel(vBs[c], scale);
                }
                const int32_t quadCopies = std::popcount(copies & 0xFFu);
                for (int32_t pass = 0; pass < 2; ++pass) {
                    if (pass == 1 && (copies & kDepthMirror) == 0)
                        break;
                    // All of this pass's copies go into the batch at once when
                    // it has room for them; otherwise quad by quad, as ever.
                    render::BatchVertex* all =
                        quadCopies > 0 ? Batch_Reserve(4 * quadCopies) : nullptr;
                    for (int32_t m = 0, q = 0; m < 8; ++m) {
                        if ((copies & (1u << m)) == 0)
                            continue;
                        // q counts the enabled copies alone, so they are packed without gaps: for
                        // bits 0 and 2, copy 0 starts at vertex 0 and copy 2 at vertex 4. Without
                        // the large block each quad asks for its own four vertices, and if that
                        // fails too its vertices are added one at a time.
                        render::BatchVertex* staged = all ? all + 4 * q++ : Batch_Reserve(4);
                        for (int32_t c = 0; c < 4; ++c) {
                            float x, y;
                            mirrors.Copy(m, px[c], py[c], x, y);
                            const float z = pass == 0 ? pz[c] : -pz[c];
                            if (staged)
                                Batch_PutVertex(staged[c], colour, texels[c][0], texels[c][1],
                                                texels[c][2], texels[c][3], x, y, z);
                            else
                                Batch_VertexColourTexel(colour, uA[c], vAs[c], uB[c], vBs[c], x, y,
                                                        z);
                        }
                        // A quad reserved on its own is committed here. Quads in the large block
                        // wait for the single commit after the loop, so no vertex is committed
                        // twice.
                        if (staged && !all)
                            Batch_Commit(4);
                    }
                    if (all)
                        Batch_Commit(4 * quadCopies);
                }
                gradient.Advance();
                vA = vA1;
                vB = vB1;
            }
        }
        // This stands outside the node check, so a pair that is skipped still takes up its share
        // of u.
        uA0 = int16_t(uA0 + dA);
        uB0 = int16_t(uB0 + dB);
    }
    Batch_End();
}
