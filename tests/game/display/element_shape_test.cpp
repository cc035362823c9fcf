// Layer shapes: the type-32 kinds, fixed and generated, and the copies of type 30.
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/error.h"
#include "game/display/element_shape.h"
#include "tests/game/display/scene_test_support.h"

namespace {

using namespace scene_test;

// Default member initialisers run before the constructor body, so the addresses and pointers
// assigned there survive. FloatValue 6 to 8 are the three scale factors; at 1 a generated or
// copied position keeps its size, which lets tests compare coordinates without a scale term.
struct ShapeFixture : vell::test::GameStateFixture {
    ShapeFixture()
    {
        element = &MakeElement(memory, 32, elementAddr);
        layer = &MakeLayer(memory, layerAddr);
        for (int k = 6; k <= 8; ++k)
            element->FloatValue[k] = 1.0f;
        // Colour slots 0 and 1 from two distinct table entries.
        auto table = state[gs::FrameColourTable];
        // Colour bytes are read most significant first, so entry 1 gives (0, 0, 0, 255) and entry
        // 2 gives (255, 0, 255, 0). IntValue 3 and 4 then point slots 0 and 1 at these entries. No
        // channel is equal in both, so any channel tells which slot a vertex took.
        table[1] = 0x000000FFu;
        table[2] = 0xFF00FF00u;
        element->IntValue[3] = 1;
        element->IntValue[4] = 2;
    }
    // Stores the kind and its two counts, then runs the element at once. Other Int and Float
    // values must be set before the call, as the run reads them; IntValue 0 to 2 are overwritten
    // here.
    void Build(int32_t kind, int32_t i1 = 0, int32_t i2 = 0)
    {
        element->IntValue[0] = kind;
        element->IntValue[1] = i1;
        element->IntValue[2] = i2;
        Element32_Run(elementAddr, layerAddr);
    }
    // Follows the layer's current shape address on each call, so the result is right after a run
    // that replaces the record. Tests first assert that the address is not zero where the record's
    // existence is in question.
    const LayerShape& Shape() const { return *memory.as<LayerShape>(layer->Shape); }
    ShapeView View() { return {memory, Shape()}; }
    GuestAddr elementAddr = 0, layerAddr = 0;
    Element* element = nullptr;
    Layer* layer = nullptr;
};

TEST(ShapeElement, GeneratedKindsWriteEveryFaceAndCorner)
{
    struct Case {
        const char* what;
        int32_t kind, i1, i2, i15;
        int32_t faces, corners;
        uint32_t faceKind;
    };
    // Cone faces have three corners and face kind 1, so 5 steps give 15 corners; the others have
    // four and kind 0, so a 3 by 4 torus gives 12 faces and 48 corners. The counts -2 and -3
    // multiply to +6, so checking only the product would wrongly build six faces.
    const Case cases[] = {
        {"cone", 3, 5, 0, 0, 5, 15, 1},
        {"ring of one face", 4, 1, 0, 0, 1, 4, 0},
        {"torus", 5, 3, 4, 0, 12, 48, 0},
        {"torus without slices", 5, 3, 0, 0, 0, 0, 0},
        {"torus of two negative counts", 5, -2, -3, 0, 0, 0, 0},
        {"twisted band", 6, 6, 3, 0, 6, 24, 0},
        {"helix", 7, 3, 10, 10, 30, 120, 0},
        {"helix without turns", 7, 3, 10, 0, 0, 0, 0},
        {"cone of no steps", 3, 0, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        ShapeFixture game;
        game.element->IntValue[15] = c.i15;
        game.element->FloatValue[11] = 4.0f;
        game.element->FloatValue[12] = 1.0f;
        game.Build(c.kind, c.i1, c.i2);
        SCOPED_TRACE(c.what);
        // A record is expected even for the rows without faces, and Shape() below reads through
        // this address.
        ASSERT_NE(uint32_t(game.layer->Shape), 0u);
        EXPECT_EQ(int32_t(game.Shape().FaceCount), c.faces);
        EXPECT_EQ(int32_t(game.Shape().CornerCount), c.corners);
        ShapeView v = game.View();
        // Corner i refers to vertex i: generated faces share no vertices, which is why the tests
        // below find a face's corners at 3 or 4 times its number. The loops do nothing for the
        // empty rows, where the counts alone are checked.
        for (int32_t i = 0; i < c.corners; ++i)
            ASSERT_EQ(v.Corner(uint32_t(i)), uint32_t(i));
        for (int32_t f = 0; f < c.faces; ++f)
            ASSERT_EQ(v.FaceKind(uint32_t(f)), c.faceKind);
        EXPECT_EQ(int32_t(game.state[gs::ErrorCode]), 0);
        // The set-up counts as finished for an empty shape as well, without an error.
        EXPECT_EQ(int32_t(game.element->SetupState), 0);
    }
}

TEST(ShapeElement, ConeCornersLieOnTheRimAndTheApexThroughTheModelMatrix)
{
    ShapeFixture game;
    Element& e = *game.element;
    e.FloatValue[0] = 1.0f; // translation x, applied before the scale
    for (int k = 6; k <= 8; ++k)
        e.FloatValue[k] = 1.5f;
    e.IntValue[13] = 5; // size step: + 5 x ShapeIntFactor on every scale
    e.FloatValue[9] = -3.0f;
    e.FloatValue[10] = 5.0f;
    e.FloatValue[11] = 2.0f;
    e.FloatValue[12] = 3.0f;
    game.Build(3, 4);
    // The effective scale is the float 1.5 plus five integer steps. It multiplies the already
    // translated position, so x is (0 + 1) * s; scaling first would give 0 * s + 1.
    const float s = 1.5f + img::scenes::ShapeIntFactor() * 5.0f;
    ShapeView v = game.View();
    const ShapeVertex& rim = v.Vertex(0); // angle 0: (0, F12, F9)
    EXPECT_FLOAT_EQ(float(rim.Position[0]), (0.0f + 1.0f) * s);
    EXPECT_FLOAT_EQ(float(rim.Position[1]), 3.0f * s);
    EXPECT_FLOAT_EQ(float(rim.Position[2]), -3.0f * s);
    // Each cone face is rim, rim, apex, so vertex 2 is the first face's apex. It sits on the axis
    // at z = FloatValue 10, and only the translation moves it off x = 0.
    const ShapeVertex& apex = v.Vertex(2);
    EXPECT_FLOAT_EQ(float(apex.Position[0]), 1.0f * s);
    EXPECT_FLOAT_EQ(float(apex.Position[1]), 0.0f);
    EXPECT_FLOAT_EQ(float(apex.Position[2]), 5.0f * s);
    // The rim takes colour slot 1, the apex slot 0; bytes most significant first.
    const float k = img::scenes::ColourByteScale();
    EXPECT_FLOAT_EQ(float(rim.Colour[0]), 255.0f * k);
    EXPECT_FLOAT_EQ(float(rim.Colour[1]), 0.0f);
    EXPECT_FLOAT_EQ(float(rim.Colour[2]), 255.0f * k);
    EXPECT_FLOAT_EQ(float(apex.Colour[3]), 255.0f * k);
    EXPECT_FLOAT_EQ(float(apex.Colour[0]), 0.0f);
    // The apex maps to the texture centre (h, h), and the rim corner at angle 0 lies one h further
    // along v.
    const float h = img::scenes::CentreFactor();
    EXPECT_FLOAT_EQ(v.U(0), h);
    EXPECT_FLOAT_EQ(v.V(0), 2 * h);
    EXPECT_FLOAT_EQ(v.U(2), h);
    EXPECT_FLOAT_EQ(v.V(2), h);
}

TEST(ShapeElement, SweptColourAndTextureFractionFoldBack)
{
    ShapeFixture game;
    // The span is written into guest memory before the run, since the slice fractions are computed
    // from it: slice 3 of 4 gives 3 / 4 * 2 = 1.5.
    game.memory.write<float>(img::scenes::ShapeColourSpan.addr, 2.0f);
    game.element->IntValue[11] = 4; // v repeat
    game.element->FloatValue[12] = 1.0f;
    game.Build(5, 1, 4); // one quad per slice, four slices: fractions 0, 0.5, 1, 1.5
    ShapeView v = game.View();
    // A fraction above 1 is mirrored, not wrapped: 1.5 becomes 2 - 1.5 = 0.5, so slice 3 matches
    // slice 1.
    const float expected[] = {0.0f, 0.5f, 1.0f, 0.5f};
    const float k = img::scenes::ColourByteScale();
    for (uint32_t slice = 0; slice < 4; ++slice) {
        // With one quad per slice, a slice's first vertex is 4 * slice. The repeat of 4 multiplies
        // the folded fraction, giving v values of 0, 2, 4 and 2.
        EXPECT_FLOAT_EQ(v.V(4 * slice), expected[slice] * 4.0f) << slice;
        // Red runs from slot 0 (0) towards slot 1 (255) and back.
        EXPECT_NEAR(float(v.Vertex(4 * slice).Colour[0]), expected[slice] * 255.0f * k, 1e-6f)
            << slice;
    }
}

TEST(ShapeElement, BandWithoutTwistKeepsItsCrossSectionUpright)
{
    ShapeFixture game;
    game.element->FloatValue[11] = 6.0f;
    game.element->FloatValue[12] = 2.0f;
    game.Build(6, 8, 1);
    ShapeView v = game.View();
    // Height stays at +2, +2, -2, -2 in corner order for all eight faces, so the cross-section
    // does not turn from one face to the next.
    for (uint32_t face = 0; face < 8; ++face) {
        // Corners P0, P2 lie on p(0) = (.., F12, 0), corners P3, P1 on p'(0).
        EXPECT_FLOAT_EQ(float(v.Vertex(4 * face + 0).Position[1]), 2.0f);
        EXPECT_FLOAT_EQ(float(v.Vertex(4 * face + 1).Position[1]), 2.0f);
        EXPECT_FLOAT_EQ(float(v.Vertex(4 * face + 2).Position[1]), -2.0f);
        EXPECT_FLOAT_EQ(float(v.Vertex(4 * face + 3).Position[1]), -2.0f);
        EXPECT_FLOAT_EQ(v.U(4 * face + 2), 0.0f); // I12 is 0
    }
}

TEST(ShapeElement, FixedKindsCopyTheirTemplateIntoBuffersOfTheirOwn)
{
    for (uint32_t kind : {0u, 1u, 2u}) {
        ShapeFixture game;
        game.element->FloatValue[2] = 4.0f; // z translation
        game.Build(int32_t(kind));
        SCOPED_TRACE(kind);
        const GuestAddr t = img::scenes::ShapeTemplateAddr(kind);
        const LayerShape& tpl = *game.memory.as<LayerShape>(t);
        const LayerShape& s = game.Shape();
        EXPECT_EQ(int32_t(s.CornerCount), int32_t(tpl.CornerCount));
        EXPECT_EQ(int32_t(s.FaceCount), int32_t(tpl.FaceCount));
        // The shape needs its own buffers because the z shift is written into its vertices, while
        // the template must stay unshifted to serve as the reference below.
        for (auto [own, from] : {std::pair{s.Vertices, tpl.Vertices},
                                 {s.CornerIndices, tpl.CornerIndices},
                                 {s.FaceKinds, tpl.FaceKinds},
                                 {s.TexCoords, tpl.TexCoords}})
            EXPECT_NE(uint32_t(own), uint32_t(from));
        ShapeView v = game.View();
        for (int32_t c = 0; c < s.CornerCount; ++c) {
            // Template data is read by raw stride: 4 bytes per corner index and 8 per texture
            // pair. A vertex below takes 28 bytes, three position floats and four colour floats,
            // with z at offset 8.
            EXPECT_EQ(v.Corner(uint32_t(c)), game.memory.read<uint32_t>(tpl.CornerIndices + 4 * c));
            EXPECT_EQ(v.U(uint32_t(c)), game.memory.read<float>(tpl.TexCoords + 8 * c));
        }
        // The templates have 3, 4 and 8 vertices for kinds 0, 1 and 2.
        const uint32_t vertices = kind == 2 ? 8 : kind + 3;
        for (uint32_t i = 0; i < vertices; ++i) {
            EXPECT_EQ(float(v.Vertex(i).Position[2]),
                      game.memory.read<float>(tpl.Vertices + 28 * i + 8) + 4.0f);
            // Vertex i takes colour slot i (slots 2.. come from table entry 0).
            EXPECT_EQ(float(v.Vertex(i).Colour[3]) != 0.0f, i == 0) << i;
        }
    }
}

TEST(ShapeElement, KindAboveSevenLeavesAnEmptyRecordAndNoError)
{
    // A negative kind must behave like one past the end. The record is allocated, but its buffer
    // addresses stay zero, so code that reads a shape has to check the face count first.
    for (int32_t kind : {8, -1}) {
        ShapeFixture game;
        game.Build(kind);
        ASSERT_NE(uint32_t(game.layer->Shape), 0u);
        EXPECT_EQ(int32_t(game.Shape().FaceCount), 0);
        EXPECT_EQ(uint32_t(game.Shape().Vertices), 0u);
        EXPECT_EQ(int32_t(game.state[gs::ErrorCode]), 0);
    }
}

TEST(ShapeElement, KindAboveSevenKeepsTheShapeAnEarlierElementBuilt)
{
    // Two shape elements of one layer run in the same pass: a quad, then one of
    // an unknown kind, which must leave the quad's buffers alone.
    ShapeFixture game;
    game.Build(1);
    // Held by value: a reference would show the record after the second run and the comparison
    // would prove nothing.
    const LayerShape before = game.Shape();
    ASSERT_NE(uint32_t(before.Vertices), 0u);
    GuestAddr secondAddr = 0;
    Element& second = MakeElement(game.memory, 32, secondAddr);
    second.IntValue[0] = 9;
    Element32_Run(secondAddr, game.layerAddr);
    EXPECT_EQ(int32_t(second.SetupState), 0);
    EXPECT_EQ(uint32_t(game.Shape().Vertices), uint32_t(before.Vertices));
    EXPECT_EQ(uint32_t(game.Shape().CornerIndices), uint32_t(before.CornerIndices));
    EXPECT_EQ(int32_t(game.Shape().FaceCount), 1);
    // Equal addresses do not show that the contents survived, so one corner index is read back as
    // well.
    EXPECT_EQ(game.View().Corner(3), 3u);
    EXPECT_EQ(int32_t(game.state[gs::ErrorCode]), 0);
}

TEST(ShapeElement, OversizedCountsFailAsAnAllocation)
{
    ShapeFixture game;
    // The product is 10,000,000,000 faces, beyond 32 bits. Wrapped, it would be 1,410,065,408,
    // still a positive count, so the size has to be caught before it is narrowed. The error text
    // is the one for kind 5.
    game.Build(5, 100000, 100000);
    EXPECT_EQ(int32_t(game.state[gs::ErrorCode]), kErrorOutOfMemory);
    EXPECT_EQ(game.TextAt(game.state.addressOf(gs::ErrorText)),
              game.TextAt(img::scenes::kShapeKindTexts[5]));
}

// --- Type 30 ----------------------------------------------------------------------

struct CopyFixture : ShapeFixture {
    // The type-30 element works on the same layer as the base fixture's type-32 element, so Quad()
    // followed by Copy() acts as two elements of one pass. Calling Copy() alone covers a layer
    // with no shape.
    CopyFixture() { copier = &MakeElement(memory, 30, copierAddr); }
    void Quad() // a flat quad of type 32 with corners (+-1, +-1, 0)
    {
        element->FloatValue[6] = element->FloatValue[7] = element->FloatValue[8] = 0.1f;
        Build(1);
    }
    void Copy() { Element30_Run(copierAddr, 0, layerAddr); }
    GuestAddr copierAddr = 0;
    Element* copier = nullptr;
};

TEST(CopyElement, MirrorCopiesTakeTheSetBitsInOrder)
{
    CopyFixture game;
    game.Quad();
    // Taken by value before Copy(), which replaces the geometry that View() reads.
    const ShapeVertex source = game.View().Vertex(0);
    game.copier->IntValue[4] = 0x0F;
    game.copier->FloatValue[9] = 0.25f; // translation applies before the symmetry
    game.Copy();
    ASSERT_EQ(int32_t(game.Shape().FaceCount), 4);
    ASSERT_EQ(int32_t(game.Shape().CornerCount), 16);
    ShapeView v = game.View();
    const float x = float(source.Position[0]) + 0.25f, y = source.Position[1];
    // Bits 0 to 3 give the original, x mirrored, both mirrored, and y mirrored. Because the shift
    // comes first, a source x of 1 would give 1.25 and -1.25; shifting after the mirror would give
    // -0.75.
    const float expected[4][2] = {{x, y}, {-x, y}, {-x, -y}, {x, -y}};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(float(v.Vertex(4 * k).Position[0]), expected[k][0]) << k;
        EXPECT_FLOAT_EQ(float(v.Vertex(4 * k).Position[1]), expected[k][1]) << k;
        EXPECT_EQ(v.Corner(4 * k + 3), 4 * k + 3);
    }
}

TEST(CopyElement, EchoCopiesStepFurtherAndFade)
{
    CopyFixture game;
    game.Quad();
    const ShapeVertex source = game.View().Vertex(0);
    Element& c = *game.copier;
    c.IntValue[0] = 3;   // copies
    c.IntValue[1] = 1;   // echo
    c.IntValue[2] = 255; // fade start 1.0 after the byte scale
    c.IntValue[3] = 102; // fade end 0.4
    // With no symmetry bits set, the three result faces come from the copy stage alone.
    c.IntValue[4] = 0;
    c.FloatValue[0] = 2.0f;                                             // each copy moves 2 along x
    // The value stored is 0, and the positions expected below are only shifted, so here 0 means
    // unit scale, whereas type 32 uses 1.
    c.FloatValue[6] = c.FloatValue[7] = c.FloatValue[8] = -1.0f + 1.0f; // unit scale
    game.Copy();
    ASSERT_EQ(int32_t(game.Shape().FaceCount), 3);
    ShapeView v = game.View();
    // The fade drops by (1.0 - 0.4) / 3 = 0.2 per copy, so the end value 0.4 is not reached by the
    // last one.
    const float fades[] = {1.0f, 0.8f, 0.6f};
    for (uint32_t k = 0; k < 3; ++k) {
        // Result face k is copy k of source face 0: corners 4k.. .
        const ShapeVertex& out = v.Vertex(4 * k);
        // Copy 0 has already moved one step, so the offsets are 2, 4 and 6 and the unmoved source
        // is not among the result faces.
        EXPECT_FLOAT_EQ(float(out.Position[0]), float(source.Position[0]) + 2.0f * float(k + 1));
        EXPECT_NEAR(float(out.Colour[3]), float(source.Colour[3]) * fades[k], 1e-5f) << k;
    }
}

TEST(CopyElement, StagesThatCopyNothingLeaveTheShape)
{
    CopyFixture game;
    game.Quad();
    const LayerShape before = game.Shape();
    const GuestAddr record = game.layer->Shape;
    // One copy and no symmetry bits leave both stages idle. The record and its vertex buffer must
    // then keep their addresses, not be rebuilt with equal contents.
    game.copier->IntValue[0] = 1;
    game.copier->IntValue[4] = 0;
    game.Copy();
    EXPECT_EQ(uint32_t(game.layer->Shape), record);
    EXPECT_EQ(uint32_t(game.Shape().Vertices), uint32_t(before.Vertices));
}

TEST(CopyElement, ALayerWithoutShapeGetsTheDefaultShapeOnce)
{
    CopyFixture game;
    game.copier->FloatValue[9] = 3.0f;
    game.copier->FloatValue[10] = -1.0f;
    game.Copy();
    ASSERT_NE(uint32_t(game.layer->Shape), 0u);
    // The image location holds the template's address, not the template, hence the extra read.
    const LayerShape& tpl = *game.memory.as<LayerShape>(
        game.memory.read<uint32_t>(img::scenes::DefaultShapeTemplate.addr));
    EXPECT_EQ(int32_t(game.Shape().FaceCount), int32_t(tpl.FaceCount));
    // The result is laid out by corner, so its vertex 0 is the template vertex named by the first
    // corner index, which need not be template vertex 0.
    const uint32_t first = game.memory.read<uint32_t>(tpl.CornerIndices);
    EXPECT_FLOAT_EQ(float(game.View().Vertex(0).Position[0]),
                    game.memory.read<float>(tpl.Vertices + 28 * first) + 3.0f);
    EXPECT_FLOAT_EQ(float(game.View().Vertex(0).Position[1]),
                    game.memory.read<float>(tpl.Vertices + 28 * first + 4) - 1.0f);
}

TEST(CopyElement, AnUnknownModeKeepsNoFaces)
{
    CopyFixture game;
    game.Quad();
    game.copier->IntValue[0] = 2;
    game.copier->IntValue[1] = 7;
    game.copier->IntValue[4] = 0;
    game.Copy();
    // Unlike an unknown type-32 kind, which keeps an earlier shape, an unknown copy mode empties
    // the one the quad left.
    EXPECT_EQ(int32_t(game.Shape().FaceCount), 0);
    EXPECT_EQ(int32_t(game.state[gs::ErrorCode]), 0);
}

} // namespace
