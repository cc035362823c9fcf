// The spring chains' records, their integration step and the frame handler.
#include "game/elements/spring_chains/spring_chains.h"

#include <cmath>

#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/display/element_frame.h"
#include "game/render/matrix.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/services/vector.h"

namespace {

using namespace chains;
namespace k = img::chains;
namespace g = img::geometry;

using chains::kChainTexture;

} // namespace

namespace chains {

// The check covers the whole header's address range but not its contents, so the stored count and
// node addresses still go through ChainCountOf and NodesOf.
ChainHeader* HeaderAt(GuestAddr header)
{
    if (header == 0u || !vell::Memory().isCommitted(header, sizeof(ChainHeader)))
        return nullptr;
    return vell::Memory().as<ChainHeader>(header);
}

// A stored count of -5 gives 0 and 40 gives 32, which keeps loops over the slots inside the array.
int32_t ChainCountOf(const ChainHeader& header)
{
    const int32_t count = header.count;
    return count < 0 ? 0 : (count > kChainSlots ? kChainSlots : count);
}

// A non-null result means there is at least one node and the whole array is in memory, so callers
// may use nodes 0 and nodeCount - 1. The size is computed in 64 bits so that a large count cannot
// wrap.
ChainNode* NodesOf(const SpringChain& chain)
{
    const int32_t n = chain.nodeCount;
    if (uint32_t(chain.nodes) == 0u || n <= 0 ||
        !vell::Memory().isCommitted(chain.nodes, uint64_t(n) * sizeof(ChainNode)))
        return nullptr;
    return vell::Memory().as<ChainNode>(chain.nodes);
}

void MirrorCopy(int32_t m, float x, float y, float& outX, float& outY)
{
    // Copies 0..3 keep the axes and 4..7 swap them before the factors apply: for m = 5, the point
    // (2, 3) becomes (3 * MirrorX[5], 2 * MirrorY[5]).
    const float u = m < 4 ? x : y;
    const float v = m < 4 ? y : x;
    outX = u * k::MirrorX[uint32_t(m)];
    outY = v * k::MirrorY[uint32_t(m)];
}

} // namespace chains

GuestAddr Element26_Setup(int32_t count)
{
    const GuestAddr headerAddr = GameMem_Alloc(int32_t(sizeof(ChainHeader)));
    ChainHeader* header = HeaderAt(headerAddr);
    if (header == nullptr) {
        Game_SetError(kErrorOutOfMemory, k::HeaderMessage(), 0);
        return 0;
    }
    // The header has room for 32 chains.
    count = count < 1 ? 1 : (count > kChainSlots ? kChainSlots : count);
    header->count = count;
    for (int32_t i = 0; i < count; ++i) {
        // This relies on the chains being the header's first member: slot 3 is at 3 * 40 = 120
        // bytes.
        const GuestAddr slot = headerAddr + uint32_t(i) * sizeof(SpringChain);
        Element26_AllocChain(slot, 10 + 2 * i);
        // AllocChain returns nothing, so a node address of zero is the sign that it failed.
        // Cutting the count to i then keeps FreeChains away from slots that were never filled.
        if (uint32_t(header->chains[i].nodes) == 0u) {
            Game_SetError(kErrorOutOfMemory, k::ChainMessage(), 0);
            // The chains made so far and the header go back to the pools.
            header->count = i;
            Element26_FreeChains(headerAddr);
            return 0;
        }
    }
    header->firstNodeCount = int32_t(header->chains[0].nodeCount);
    // With 16 chains this is 10 + 2 * 15 = 40; the quad pass divides its v spans by it.
    header->lastNodeCount = int32_t(header->chains[count - 1].nodeCount);
    return headerAddr;
}

void Element26_AllocChain(GuestAddr chainAddr, int32_t n)
{
    vell::GuestMemory& memory = vell::Memory();
    if (!memory.isCommitted(chainAddr, sizeof(SpringChain)))
        return;
    SpringChain& chain = *memory.as<SpringChain>(chainAddr);
    // A count of zero or less allocates nothing and so ends in the error branch below.
    const GuestAddr nodes = n > 0 ? GameMem_Alloc(int32_t(sizeof(ChainNode)) * n) : 0;
    chain.nodes = nodes;
    if (nodes == 0u || !memory.isCommitted(nodes, uint64_t(n) * sizeof(ChainNode))) {
        chain.nodes = 0u;
        Game_SetError(kErrorOutOfMemory, k::NodeMessage(), n);
        return;
    }
    ChainNode* node = memory.as<ChainNode>(nodes);
    const float base = g::BaseValue();
    // The nodes start in a straight line along y with equal velocities. The pull is not set here;
    // the frame handler writes it before each simulation step.
    for (int32_t i = 0; i < n; ++i) {
        node[i].position[0] = base;
        node[i].position[1] = float(i) * k::NodeSpacing();
        node[i].position[2] = k::NodeDepth();
        for (int c = 0; c < 3; ++c)
            node[i].velocity[c] = base;
    }
    chain.nodeCount = n;
    chain.timeStep = k::TimeStep();
    chain.restLength = k::RestLength();
    chain.stiffness = k::Stiffness();
    chain.mass = k::Mass();
    chain.damping = k::Damping();
}

void Element26_FreeChains(GuestAddr headerAddr)
{
    ChainHeader* header = HeaderAt(headerAddr);
    if (header == nullptr)
        return;
    const int32_t count = ChainCountOf(*header);
    // The node arrays go first because their addresses are stored in the header, which is released
    // last.
    for (int32_t i = 0; i < count; ++i)
        if (uint32_t(header->chains[i].nodes) != 0u)
            GameMem_Free(header->chains[i].nodes);
    GameMem_Free(headerAddr);
}

void Element26_Destroy(GuestAddr elementAddr)
{
    Element* element = Element_At(elementAddr);
    if (element == nullptr)
        return;
    if (uint32_t(element->Private[0]) != 0u)
        Element26_FreeChains(element->Private[0]);
    // Clearing the address stops a second call from freeing the chains again and lets a later
    // setup request build new ones.
    element->Private[0] = 0u;
}

namespace {

// Element26_Spring over node records already checked.
void SpringBetween(const ChainNode* nodes, int32_t a, int32_t b, float* force,
                   const SpringChain& chain, float rest)
{
    // The difference points from b to a, so a positive scale pulls b toward a.
    const float d[3] = {nodes[a].position[0] - nodes[b].position[0],
                        nodes[a].position[1] - nodes[b].position[1],
                        nodes[a].position[2] - nodes[b].position[2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A slack or compressed spring adds no force. The negated test also rejects a NaN length, and
    // for a rest length of zero or more it keeps the division below away from zero.
    if (!(len > rest))
        return;
    // For d = (3, 4, 0) the length is 5; with rest 3 and stiffness 2 the force is 4, the scale
    // 0.8, and (2.4, 3.2, 0) is added. The cap grows with the length, so a capped spring's scale
    // is about ForceCap.
    const float e = (len - rest) * float(chain.stiffness);
    const float cap = len * k::ForceCap();
    const float f = e > cap ? cap : e;
    const float scale = f / len;
    for (int c = 0; c < 3; ++c)
        force[c] = force[c] + d[c] * scale;
}

} // namespace

// This checks the array but not the indices: a and b must both lie in 0..nodeCount - 1.
void Element26_Spring(int32_t a, int32_t b, float* force, const SpringChain& chain, float rest)
{
    if (const ChainNode* nodes = NodesOf(chain))
        SpringBetween(nodes, a, b, force, chain, rest);
}

void Element26_Simulate(GuestAddr chainAddr, float restOffset, float dampingOffset)
{
    vell::GuestMemory& memory = vell::Memory();
    if (!memory.isCommitted(chainAddr, sizeof(SpringChain)))
        return;
    const SpringChain& chain = *memory.as<SpringChain>(chainAddr);
    const int32_t n = chain.nodeCount;
    ChainNode* nodes = NodesOf(chain);
    if (n < 2 || nodes == nullptr)
        return;
    const float pull[3] = {chain.pull[0], chain.pull[1], chain.pull[2]};
    const float base = g::BaseValue();
    // Nodes are updated in place, so node i sees the new position of node i - 1 and the old one of
    // node i + 1. Changing the order changes the motion. The last node has a single spring but is
    // moved as well.
    for (int32_t i = 1; i < n; ++i) {
        float force[3] = {base, base, base};
        const float rest = float(chain.restLength) + restOffset;
        SpringBetween(nodes, i - 1, i, force, chain, rest);
        if (i < n - 1)
            SpringBetween(nodes, i + 1, i, force, chain, rest);
        const float damping = -(float(chain.damping) + dampingOffset);
        const float inverseMass = g::UnitValue() / float(chain.mass);
        ChainNode& node = nodes[i];
        // The pull is added after the division by mass, so it acts equally on light and heavy
        // nodes. The time step scales the velocity change but not the move. With no spring force,
        // velocity 2, damping 0.5, mass 2, pull 1.5, time step 0.1 and UnitValue 1: -1 becomes
        // -0.5, then 1.0, then 0.1; the velocity is 2.1 and the node moves by 2.1.
        for (int c = 0; c < 3; ++c) {
            float total = force[c] + float(node.velocity[c]) * damping;
            float a = total * inverseMass;
            a = a + pull[c];
            a = a * float(chain.timeStep);
            node.velocity[c] = float(node.velocity[c]) + a;
            node.position[c] = float(node.position[c]) + float(node.velocity[c]);
        }
    }
}

void Element26_Run(GuestAddr elementAddr, GuestAddr view)
{
    vell::GuestBlock state = Game_State();
    Element* element = Element_At(elementAddr);
    if (!state || element == nullptr)
        return;
    // Chains are built only if the element has none yet. The request is completed even when Setup
    // fails, and the error and header checks below then end the frame.
    if (Element_SetupRequested(*element)) {
        if (Element_Private(*element, 0) == 0u)
            element->Private[0] = Element26_Setup(kChainCount);
        Element_CompleteSetup(*element);
    }
    if (Element_ErrorRecorded())
        return;
    const GuestAddr headerAddr = element->Private[0];
    ChainHeader* header = HeaderAt(headerAddr);
    if (header == nullptr)
        return;
    auto F = [&](int i) { return float(element->FloatValue[i]); };

    Tex_BindStatic0(kChainTexture);
    const float scale = k::AnchorScale();
    const float ax = F(param::kAnchorAX) * scale, ay = F(param::kAnchorAY) * scale,
                bx = F(param::kAnchorBX) * scale, by = F(param::kAnchorBY) * scale;
    const float az = k::AnchorDepth() - F(param::kAnchorADepth),
                bz = k::AnchorDepth() - F(param::kAnchorBDepth);

    ChainGlobals& g = Globals();
    const GuestAddr rotation = VELL_GLOBAL_ADDR(ChainBlock, rotation);
    const GuestAddr seed = VELL_GLOBAL_ADDR(ChainBlock, seed);
    // The seed is reset every frame because the chain loop leaves it rotated.
    g.seed[0] = img::geometry::BaseValue();
    g.seed[1] = k::RestLength();
    g.seed[2] = img::geometry::BaseValue();
    Mat_RotateScaledAngle(rotation, 'z', F(param::kPullAngle));
    Vec_TransformCoord(rotation, seed, seed);
    // The matrix first turns the seed by the start angle and is then rebuilt for the step per
    // chain. The loop turns the seed before using it, so chain j gets angle + (j + 1) * step: with
    // 10 and 5, chain 0 has 15 and chain 2 has 25.
    Mat_RotateScaledAngle(rotation, 'z', F(param::kPullStep));
    Shader_SelectDrawingMode(element->IntValue[param::kDrawingMode]);

    for (int32_t j = 0; j < ChainCountOf(*header); ++j) {
        Vec_TransformCoord(rotation, seed, seed);
        SpringChain& chain = header->chains[j];
        const float vx = g.seed[0], vy = g.seed[1];
        chain.pull[0] = vx;
        chain.pull[1] = vy;
        chain.pull[2] = -F(param::kPullZ);
        ChainNode* nodes = NodesOf(chain);
        if (nodes != nullptr) {
            const int32_t n = chain.nodeCount;
            // The anchors spread along the chain's own pull direction in proportion to j, so chain
            // 0 hangs exactly at the given points. The fused multiply-add rounds once; separate
            // operations could differ in the last bits.
            const float f = F(param::kSpreadA) * float(j);
            nodes[0].position[0] = std::fma(f, vx, ax);
            nodes[0].position[1] = std::fma(f, vy, ay);
            nodes[0].position[2] = az;
            const float s = F(param::kSpreadB) * float(j);
            nodes[n - 1].position[0] = std::fma(s, vx, bx);
            nodes[n - 1].position[1] = std::fma(s, vy, by);
            nodes[n - 1].position[2] = bz;
        }
        // The anchors are placed before this step, so node 0 stays where it was put while the last
        // node is moved on from its anchor before it is drawn.
        Element26_Simulate(headerAddr + uint32_t(j) * sizeof(SpringChain),
                           img::geometry::BaseValue(), F(param::kDampingOffset));
    }

    // Drawing waits until every chain has been stepped, because the quads join each chain to the
    // next and would otherwise mix old and new positions.
    const int32_t passes = element->IntValue[param::kPasses];
    if ((passes & kDrawSprites) != 0)
        Element26_DrawSprites(headerAddr, view, elementAddr);
    if ((passes & kDrawQuads) != 0)
        Element26_DrawQuads(headerAddr, view, elementAddr);
}

void SpringChains_RegisterElementTypes()
{
    // The destroy routine is registered along with the handler because the element owns the
    // allocated header and node arrays.
    ElementType_Register(element_type::kSpringChains,
                         {&element_call::WithView<&Element26_Run>, &Element26_Destroy});
}
