// The drawing element types 4 (shape trails), 6 and 9 (feedback quads), 8
// (quad frames) and 19 (glow rings), through the recording device.
#include <gtest/gtest.h>

#include "game/core/error.h"
#include "game/display/element_feedback.h"
#include "game/display/element_frames.h"
#include "game/display/element_rings.h"
#include "game/display/element_trails.h"
#include "tests/game/display/scene_test_support.h"
#include "tests/support/render_fixture.h"

namespace {

using namespace scene_test;
using vell::gpu::Topology;

// Byte offsets into one recorded vertex: the colour word, then the first texture pair at 28 and 32
// and the second pair from 36.
constexpr uint32_t kColour = 24, kU0 = 28, kV0 = 32, kU1 = 36;

// Colours reach the recorded vertices byte-swapped.
uint32_t Rgba(uint32_t colour)
{
    return __builtin_bswap32(colour);
}

// Sums over the batches, so an expected count holds however the element splits its vertices
// between draws.
size_t VertexCount(const vell::test::RenderFixture& game)
{
    size_t n = 0;
    for (const auto& d : game.Draws())
        n += d.vertexCount;
    return n;
}

// Element, layer and view live in guest memory, and the host pointers here refer to those same
// bytes. A test can therefore set parameters through them after construction and the element sees
// the values on its next run.
struct ElementFixture : vell::test::RenderFixture {
    explicit ElementFixture(int32_t type)
    {
        element = &MakeElement(memory, type, elementAddr);
        layer = &MakeLayer(memory, layerAddr, 256.0f, 128.0f);
        state[gs::CurrentLayer] = layerAddr;
        view = Zeroed(memory, 64);
        // Byte offsets 0, 20, 40 and 60 are the diagonal of a 4 x 4 float matrix, which turns the
        // zeroed view into the identity.
        for (int i = 0; i < 4; ++i)
            memory.write<float>(view + 20 * i, 1.0f);
    }
    GuestAddr elementAddr = 0, layerAddr = 0, view = 0;
    Element* element = nullptr;
    Layer* layer = nullptr;
};

// --- Type 4 ----------------------------------------------------------------------

// A shape list in the guest heap entered as shape number 5.
void ShapeList(vell::GuestMemory& memory, std::vector<int32_t> words)
{
    const GuestAddr list = Zeroed(memory, uint32_t(4 * words.size()));
    for (size_t i = 0; i < words.size(); ++i)
        memory.write<int32_t>(list + 4 * uint32_t(i), words[i]);
    memory.write<uint32_t>(img::scenes::ShapeListTable.at(5), list);
}

// A trail element ready for its first run. IntValue[7] names shape number 5, the entry ShapeList
// fills, so a test has to call ShapeList before Run. The colour is in entry 7 because the lists
// used below reach it, either with an offset of 7 alone or as 4 + 3.
struct TrailFixture : ElementFixture {
    TrailFixture() : ElementFixture(4)
    {
        Element& e = *element;
        // Requests the set-up, which the first run performs and acknowledges by putting the word
        // back to 0.
        e.SetupState = 1;
        e.IntValue[7] = 5;
        e.IntValue[3] = 1; // flat quads
        e.IntValue[2] = 0x01;
        for (int k : {4, 5, 6, 7, 12, 13})
            e.FloatValue[k] = 1.0f;
        e.FloatValue[3] = 256.0f;
        state[gs::FrameColourTable][7] = 0x336699FFu;
    }
    void Run() { Element04_Run(elementAddr, layerAddr, 0, -1); }
    // Valid only after a Run, as Private[0] gets its block during the set-up.
    ShapeHistory& History() { return *memory.as<ShapeHistory>(element->Private[0]); }
};

TEST(TrailElement, EveryFrameWritesOnePointEvenWithoutCopies)
{
    TrailFixture game;
    // A first word of 0 asks for no copies, so the history has to advance without anything being
    // drawn.
    ShapeList(game.memory, {0, int32_t(img::scenes::kShapeListEnd)});
    game.element->FloatValue[0] = 0.5f;
    game.element->FloatValue[8] = 0.25f;
    game.element->FloatValue[10] = -2.0f;
    game.element->IntValue[6] = 2;
    game.Run();
    game.Run();
    EXPECT_EQ(int32_t(game.element->SetupState), 0);
    ShapeHistory& h = game.History();
    // One point per run: the second run wrote Entries[1]. Its X is the parameter 0.5 scaled by
    // CentreFactor times 256, while angle and depth are stored as given.
    EXPECT_EQ(uint32_t(h.WriteCount), 2u);
    const float half = img::scenes::CentreFactor();
    EXPECT_FLOAT_EQ(float(h.Entries[1].X), 0.5f * (half * 256.0f));
    EXPECT_FLOAT_EQ(float(h.Entries[1].Angle), 0.25f);
    EXPECT_FLOAT_EQ(float(h.Entries[1].Z), -2.0f);
    // Two runs come nowhere near entry 200, so its -1 is the mark the set-up leaves in unwritten
    // entries.
    EXPECT_EQ(int32_t(h.Entries[200].Reserved), -1);
    EXPECT_TRUE(game.Draws().empty());
    EXPECT_EQ(int32_t(game.state[gs::CurrentDrawingMode]), 2);
}

TEST(TrailElement, SymmetryMaskAndStyleChooseThePrimitives)
{
    struct Case {
        const char* what;
        int32_t mask, style;
        Topology topology;
        size_t vertices; // for two copies of one point
    };
    // The low eight mask bits choose orientations and 0x100 doubles those chosen, so alone it has
    // nothing to mirror. Per orientation a flat quad takes 4 vertices, the prism walls 16 and the
    // pyramid 12. Mask 0x03 with style 3 thus gives 2 copies x 2 orientations x 12 = 48.
    const Case cases[] = {
        {"one quad", 0x01, 1, Topology::Quads, 2 * 4},
        {"eight orientations", 0xFF, 1, Topology::Quads, 2 * 8 * 4},
        {"depth mirror only", 0x100, 1, Topology::Quads, 0},
        {"no bits", 0, 1, Topology::Quads, 0},
        {"prism walls", 0x01, 2, Topology::Quads, 2 * 16},
        {"pyramid", 0x03, 3, Topology::Triangles, 2 * 2 * 12},
        {"mirrored in depth", 0x101, 1, Topology::Quads, 2 * 2 * 4},
        {"style outside 0..3", 0x01, 5, Topology::Quads, 0},
    };
    for (const Case& c : cases) {
        // A new fixture per case gives an empty draw list and a fresh set-up, so counts do not add
        // up across cases.
        TrailFixture game;
        ShapeList(game.memory, {2, 7, 7, 1, 1, int32_t(img::scenes::kShapeListEnd)});
        game.element->IntValue[2] = c.mask;
        game.element->IntValue[3] = c.style;
        game.Run();
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VertexCount(game), c.vertices);
        // Cases without vertices may have no first draw to look at.
        if (c.vertices != 0) {
            EXPECT_EQ(game.Draws()[0].topology, c.topology);
            EXPECT_EQ(Rgba(game.Draws()[0].WordAt(0, kColour)), 0x336699FFu);
        }
        // Holds for the cases that draw nothing too: the batch kind is set whatever the mask and
        // style.
        EXPECT_EQ(int32_t(game.state[gs::ShapeBatchKind]), 12);
    }
}

TEST(TrailElement, ColourTakesThePaletteOffsetAlphaScaleAndBlueOverride)
{
    TrailFixture game;
    ShapeList(game.memory, {1, 3, 0, 0, int32_t(img::scenes::kShapeListEnd)});
    game.element->IntValue[0] = 4; // 4 + offset 3 = entry 7
    // Wider than a byte, so bit 8 spills into green: 0x66 becomes 0x67, blue 0x99 gives way to
    // 0xAB, and the expected word is 0x3367AB7F.
    game.element->IntValue[1] = 0x1AB;
    game.element->FloatValue[3] = 128.0f;
    game.Run();
    ASSERT_FALSE(game.Draws().empty());
    // Alpha 0xFF x 128 >> 8; the override ORs 0x1AB << 8 over red and green.
    EXPECT_EQ(Rgba(game.Draws()[0].WordAt(0, kColour)), (0x33660000u | 0x1AB00u) | 0x7Fu);
}

// --- Types 6 and 9 ------------------------------------------------------------------

TEST(FeedbackElement, AlphaColourAndZoomLimit)
{
    struct Case {
        int32_t type, alpha, colour;
        // Added to one to form the zoom. With -0.5 the zoom is 0.5 and the shift of 1 becomes u0 =
        // 2, while -1 gives a zoom of zero, where the minimum scale takes over as divisor.
        float zoomX;
        uint32_t rgba;
        float u0; // FloatValue[2] = 1: the shift divided by the zoom
    };
    // Type 6 folds alpha above 255 back down, 511 - 300 = 211 = 0xD3, and turns a negative one
    // into 0. Type 9 does not fold: 300 is 0x12C, whose upper bit spills into the colour byte
    // above and makes 0x34 into 0x35.
    const Case cases[] = {
        {6, 256, 0x1234, 0.0f, 0xFF1234FFu, 1.0f}, {6, 300, 0, 0.0f, 0xFF0000D3u, 1.0f},
        {6, -1, 0, 0.0f, 0xFF000000u, 1.0f},       {9, 300, 0x1234, 0.0f, 0xFFFF352Cu, 1.0f},
        {6, 10, 0, -1.0f, 0xFF00000Au, -1.0f},     {6, 10, 0, -0.5f, 0xFF00000Au, 2.0f},
    };
    for (const Case& c : cases) {
        ElementFixture game(c.type);
        // The element returns before drawing if its layer has no target, so even a zeroed record
        // is needed here.
        game.layer->RenderTarget = Zeroed(game.memory, 28);
        Element& e = *game.element;
        e.IntValue[1] = c.alpha;
        e.IntValue[4] = c.colour;
        e.FloatValue[0] = c.zoomX;
        e.FloatValue[2] = 1.0f;
        if (c.type == 6)
            Element06_Run(game.elementAddr, game.layerAddr);
        else
            Element09_Run(game.elementAddr, game.layerAddr);
        SCOPED_TRACE(c.alpha);
        ASSERT_EQ(game.Draws().size(), 1u);
        const auto& d = game.Draws()[0];
        EXPECT_EQ(d.vertexCount, 4u);
        EXPECT_EQ(Rgba(d.WordAt(0, kColour)), c.rgba);
        // -1: the shift over the substitute zoom.
        const float u0 = c.u0 < 0.0f ? 1.0f / img::scenes::FeedbackMinScaleValue() : c.u0;
        EXPECT_FLOAT_EQ(d.FloatAt(0, kU0), u0);
        EXPECT_EQ(int32_t(game.state[gs::TextureTransformActive]), 0);
        EXPECT_EQ(int32_t(game.state[gs::CurrentDrawingMode]), 0);
    }
}

TEST(FeedbackElement, ImageFileTextureMarksShiftOneElementOnce)
{
    for (int32_t type : {6, 9}) {
        ElementFixture game(type);
        game.layer->RenderTarget = Zeroed(game.memory, 28);
        // These marks are shared state that the next feedback element to draw uses up. Type 9
        // moves both texture pairs by -1 and type 6 only the second, and afterwards the three
        // marks read 0, so a further element is not shifted.
        auto marks = game.state[gs::FileImage0Bound];
        marks[1] = 1;
        marks[2] = 1;
        type == 6 ? Element06_Run(game.elementAddr, game.layerAddr)
                  : Element09_Run(game.elementAddr, game.layerAddr);
        const auto& d = game.Draws()[0];
        EXPECT_FLOAT_EQ(d.FloatAt(0, kU1), -1.0f) << type;
        EXPECT_FLOAT_EQ(d.FloatAt(0, kU0), type == 9 ? -1.0f : 0.0f) << type;
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(uint32_t(marks[i]), 0u);
    }
}

TEST(FeedbackElement, NoRenderTargetMeansNothingHappens)
{
    ElementFixture game(6);
    auto marks = game.state[gs::FileImage0Bound];
    marks[0] = 1;
    // A run that draws leaves mode 0, so 17 surviving shows that the element returned early. The
    // mark has to survive as well, for the next element that does draw.
    game.state[gs::CurrentDrawingMode] = 17;
    Element06_Run(game.elementAddr, game.layerAddr);
    EXPECT_TRUE(game.Draws().empty());
    EXPECT_EQ(uint32_t(marks[0]), 1u);
    EXPECT_EQ(int32_t(game.state[gs::CurrentDrawingMode]), 17);
}

// --- Type 8 -------------------------------------------------------------------------

TEST(FrameElement, FlagsChooseEdgesDotsAndStrips)
{
    struct Case {
        const char* what;
        int32_t flags, n, count;
        bool dots, strips;
        float depth;
        size_t quads;
    };
    // Bits 0x01 to 0x20 select six edges. As dots they take n - 1, n + 1 and four times n quads,
    // so n = 4 gives 3 + 5 + 16 = 24. As strips an edge takes 2 x count + 1 quads, so a count of 2
    // gives 5. Bit 0x40 mirrors the lot, and 0x80 adds a depth mirror unless the depth is
    // negative.
    const Case cases[] = {
        {"nothing selected", 0, 1, 0, true, true, 0.0f, 0},
        {"dots of n = 1", 0x3F, 1, 0, true, false, 0.0f, 0 + 2 + 1 + 1 + 1 + 1},
        {"dots of n = 4", 0x3F, 4, 0, true, false, 0.0f, 3 + 5 + 4 + 4 + 4 + 4},
        {"single-quad strips", 0x3F, 4, 0, false, true, 0.0f, 6},
        {"mirrored strips", 0x7F, 4, 0, false, true, 0.0f, 12},
        {"strips of two each side", 0x20, 4, 2, false, true, 0.0f, 5},
        {"depth mirror in front", 0xA0, 4, 0, false, true, 0.0f, 2},
        {"depth mirror behind", 0xA0, 4, 0, false, true, -1.0f, 1},
    };
    for (const Case& c : cases) {
        ElementFixture game(8);
        Element& e = *game.element;
        e.IntValue[0] = c.n;
        e.IntValue[1] = 2;
        e.IntValue[4] = c.count;
        e.IntValue[8] = c.dots ? 1 : 0;
        e.IntValue[9] = c.strips ? 1 : 0;
        e.IntValue[12] = c.flags;
        e.FloatValue[2] = 4.0f;
        // Cancels the base depth QuadDepth, so that c.depth is the depth the mirror test sees.
        e.FloatValue[8] = c.depth - img::scenes::QuadDepth();
        Element08_Run(game.elementAddr, game.layerAddr, 0, -1);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VertexCount(game), 4 * c.quads);
    }
}

TEST(FrameElement, ColoursScaleAlphaAndReplaceBlue)
{
    ElementFixture game(8);
    game.state[gs::FrameColourTable][3] = 0x11223380u;
    Element& e = *game.element;
    e.IntValue[0] = 1;
    e.IntValue[2] = 128; // dot alpha scale
    // Selects colour table entry 3, filled above.
    e.IntValue[3] = 3;
    e.IntValue[8] = 1;
    e.IntValue[12] = 0x10;
    Element08_Run(game.elementAddr, game.layerAddr, 0, 128);
    ASSERT_FALSE(game.Draws().empty());
    // 0x80 x (128 x 128 >> 8) >> 8 = 0x20.
    EXPECT_EQ(Rgba(game.Draws()[0].WordAt(0, kColour)), 0x11223320u);
}

// --- Type 19 --------------------------------------------------------------------------

TEST(RingElement, SegmentsPassesAndFoldedTexture)
{
    struct Case {
        const char* what;
        int32_t segments, flags;
        size_t draws, vertices;
    };
    // A segment takes 8 vertices, so 4 segments make 32. Flag 1 adds a second draw for the
    // mirrored pass, but with no segments neither pass draws.
    const Case cases[] = {
        {"one pass", 4, 0, 1, 32},
        {"mirrored in depth", 4, 1, 2, 64},
        {"no segments", 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        ElementFixture game(19);
        game.FillSineTable();
        game.element->IntValue[0] = c.segments;
        game.element->IntValue[9] = c.flags;
        Element19_Run(game.elementAddr, game.view, -1);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(game.Draws().size(), c.draws);
        EXPECT_EQ(VertexCount(game), c.vertices);
    }

    ElementFixture game(19);
    game.FillSineTable();
    game.memory.write<float>(img::scenes::ShapeColourSpan.addr, 2.0f);
    Element& e = *game.element;
    e.IntValue[0] = 4;
    e.IntValue[2] = 0x80;
    e.IntValue[3] = 4; // u span
    // Bit 8 of 0x1C5 falls into green, which is already 0xFF, so the override shows only as the
    // blue byte 0xC5.
    e.IntValue[7] = 0x1C5;
    e.IntValue[9] = 0x02;
    Element19_Run(game.elementAddr, game.view, 128);
    const auto& d = game.Draws()[0];
    // The step is 4 / 4 x 2 = 2, so u runs 0, 2, 4, 6. Flag 0x02 folds values beyond the span of 4
    // back, which makes the last one 4 - (6 - 4) = 2.
    const float du = 4.0f / 4.0f * img::scenes::ShapeColourSpan();
    float u = 0.0f;
    for (uint32_t s = 0; s < 4; ++s, u += du) {
        const float drawn = u > 4.0f ? 4.0f - (u - 4.0f) : u;
        // Vertex 8 * s is the first vertex of segment s.
        EXPECT_FLOAT_EQ(d.FloatAt(8 * s, kU0), drawn) << s;
    }
    EXPECT_EQ(Rgba(d.WordAt(0, kColour)), 0xFFFFC500u);         // clear: alpha 0
    EXPECT_EQ(Rgba(d.WordAt(1, kColour)), 0xFFFFC500u | 0x40u); // solid: 0x80 x 128 >> 8
}

} // namespace
