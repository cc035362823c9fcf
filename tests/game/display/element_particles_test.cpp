// Particle fields (the face drawer, types 7 and 31, the latter two through the
// element-type table) and the scene transition picture, over the recording
// device.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/core/game_mem.h"
#include "game/display/display_globals.h"
#include "game/display/element_particles.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/scene.h"
#include "game/render/texture_record.h"
#include "platform/crt/crt.h"
#include "platform/gfx/gfx_objects.h"
#include "tests/game/display/display_fixture.h"
#include "tests/game/display/scene_test_support.h"

namespace {

using namespace scene_test;
using vell::gpu::Topology;

// Byte offsets into one recorded vertex: position, colour word, then the texture pairs.
constexpr uint32_t kX = 0, kY = 4, kZ = 8, kColour = 24, kU0 = 28, kV0 = 32, kU1 = 36;

uint32_t Rgba(uint32_t colour)
{
    return __builtin_bswap32(colour);
}

// The back end's texture behind the texture of a TextureRecord.
uint32_t BackendTexture(GuestAddr record)
{
    // The first word of a record is the handle of its texture. If no texture is found the result
    // is 0, so two empty records would compare equal.
    auto texture = vell::gfx::FindResource<vell::gfx::Texture>(
        vell::Memory().read<uint32_t>(record), vell::gfx::ResourceKind::Texture, "test");
    return texture ? texture->backendId : 0u;
}

// A corner as the tests describe it. MakeShape splits it into the separate vertex and texture
// coordinate arrays of a LayerShape.
struct Corner {
    float x, y, z;
    float u = 0.0f, v = 0.0f;
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// A LayerShape in pooled memory: one vertex per corner, faces of the kinds given.
GuestAddr MakeShape(vell::GuestMemory& memory, const std::vector<Corner>& corners,
                    const std::vector<uint32_t>& faceKinds)
{
    const GuestAddr shape = Zeroed(memory, sizeof(LayerShape));
    LayerShape& s = *memory.as<LayerShape>(shape);
    const uint32_t n = uint32_t(corners.size());
    // A vertex is 28 bytes, three position and four colour floats. The 4 spare bytes keep the
    // array sizes above zero for a shape without corners or faces.
    s.Vertices = Zeroed(memory, 28 * n + 4);
    s.CornerIndices = Zeroed(memory, 4 * n + 4);
    s.TexCoords = Zeroed(memory, 8 * n + 4);
    s.FaceKinds = Zeroed(memory, 4 * uint32_t(faceKinds.size()) + 4);
    s.CornerCount = int32_t(n);
    s.FaceCount = int32_t(faceKinds.size());
    for (uint32_t i = 0; i < n; ++i) {
        ShapeVertex& v = *memory.as<ShapeVertex>(s.Vertices + 28 * i);
        v.Position[0] = corners[i].x;
        v.Position[1] = corners[i].y;
        v.Position[2] = corners[i].z;
        for (int c = 0; c < 4; ++c)
            v.Colour[c] = corners[i].colour[c];
        // Corner i uses vertex i, so no vertex is shared and a test can redirect one corner by
        // changing a single index.
        memory.write<uint32_t>(s.CornerIndices + 4 * i, i);
        memory.write<float>(s.TexCoords + 8 * i, corners[i].u);
        memory.write<float>(s.TexCoords + 8 * i + 4, corners[i].v);
    }
    for (uint32_t f = 0; f < faceKinds.size(); ++f)
        memory.write<uint32_t>(s.FaceKinds + 4 * f, faceKinds[f]);
    return shape;
}

// A unit square with its left edge at x. Tests place shapes 2 apart, so the x of a recorded vertex
// tells which face it came from.
std::vector<Corner> Quad(float x)
{
    return {{x, 0, 0, 0, 0}, {x + 1, 0, 0, 1, 0}, {x + 1, 1, 0, 1, 1}, {x, 1, 0, 0, 1}};
}

std::vector<Corner> Triangle(float x)
{
    return {{x, 0, 0, 0, 0}, {x + 1, 0, 0, 1, 0}, {x, 1, 0, 0, 1}};
}

// Fills in neutral defaults: without push and spin the corners are drawn where they are, and
// without an element the colour word is used unchanged. The parameter order differs from that of
// Element_DrawParticles, where alpha comes before the axis and the element last.
void Draw(GuestAddr shape, GuestAddr element = 0, float push = 0.0f, float spin = 0.0f,
          ParticleAxis axis = {0, 0, 0}, uint32_t colour = 0x11223344u, float alpha = 1.0f)
{
    Element_DrawParticles(shape, 0, 0, push, spin, alpha, axis, colour, element);
}

// --- The face drawer ----------------------------------------------------------------

TEST(ParticleFaces, RunsOfOneKindShareABatchAndOtherKindsAreSkipped)
{
    vell::test::RenderFixture game;
    std::vector<Corner> corners;
    for (auto part : {Quad(0), Quad(2), Triangle(4), Triangle(6), Quad(8)})
        corners.insert(corners.end(), part.begin(), part.end());
    // Kind 2 between the first two quads takes no corners and keeps the batch.
    const GuestAddr shape = MakeShape(game.memory, corners, {0, 2, 0, 1, 1, 0});
    Draw(shape);
    const auto& draws = game.Draws();
    // Kinds 0, 2, 0 give one batch of 8 vertices, 1, 1 one of 6, and the last 0 starts a new batch
    // of 4. Faces keep their order and are not gathered by kind, or the last quad would join the
    // first batch.
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].topology, Topology::Quads);
    EXPECT_EQ(draws[0].vertexCount, 8u);
    EXPECT_EQ(draws[1].topology, Topology::Triangles);
    EXPECT_EQ(draws[1].vertexCount, 6u);
    EXPECT_EQ(draws[2].vertexCount, 4u);
    EXPECT_EQ(draws[2].FloatAt(0, kX), 8.0f);
    // Without an element the colour word is drawn as it is.
    EXPECT_EQ(Rgba(draws[1].WordAt(0, kColour)), 0x11223344u);
    // Vertex 5 is the last corner of the second triangle, where v is 1.
    EXPECT_EQ(draws[1].FloatAt(5, kV0), 1.0f);
}

TEST(ParticleFaces, FacesPastTheCornerCountAreNotDrawn)
{
    vell::test::RenderFixture game;
    // Two quads would need 8 corners but the shape has 4, so the second face is dropped whole.
    const GuestAddr shape = MakeShape(game.memory, Quad(0), {0, 0});
    Draw(shape);
    ASSERT_EQ(game.Draws().size(), 1u);
    EXPECT_EQ(game.Draws()[0].vertexCount, 4u);
}

TEST(ParticleFaces, AFaceWithACornerOutsideGuestMemoryIsNotDrawn)
{
    vell::test::RenderFixture game;
    std::vector<Corner> corners;
    for (auto part : {Quad(0), Quad(2), Quad(4)})
        corners.insert(corners.end(), part.begin(), part.end());
    const GuestAddr shape = MakeShape(game.memory, corners, {0, 0, 0});
    // The middle quad's third corner names a vertex far past any committed page.
    const LayerShape& s = *game.memory.as<LayerShape>(shape);
    // Chosen so that the vertex address, Vertices + 28 * far, ends up just below 0x20000000.
    const uint32_t far = (0x20000000u - uint32_t(s.Vertices)) / 28u;
    // Corner 6 is the third corner of the middle quad, whose corners are 4 to 7.
    game.memory.write<uint32_t>(s.CornerIndices + 4 * 6, far);
    // Guards the test itself: if that address were committed, the face would be drawn and nothing
    // would be proved.
    ASSERT_FALSE(game.memory.isCommitted(uint32_t(s.Vertices) + 28u * far, 28));
    Draw(shape);
    ASSERT_EQ(game.Draws().size(), 1u);
    const auto& draw = game.Draws()[0];
    ASSERT_EQ(draw.vertexCount, 8u) << "the first and the last quad";
    EXPECT_EQ(draw.FloatAt(0, kX), 0.0f);
    // The dropped face still uses up its four corners. Otherwise the last quad would start at
    // corner 4 instead of 8 and show the wrong x.
    EXPECT_EQ(draw.FloatAt(4, kX), 4.0f) << "the last quad keeps its own corners";
    EXPECT_EQ(draw.FloatAt(6, kY), 1.0f);
}

TEST(ParticleFaces, NoShapeDrawsNothingAndEmptyShapesKeepTheCallersRandomSequence)
{
    vell::test::RenderFixture game;
    // Notes the first two values after seed 5, then seeds again, so the later checks can tell
    // whether and how the drawer moved the sequence.
    crt::srand(5);
    const int32_t first = crt::rand();
    const int32_t second = crt::rand();
    crt::srand(5);
    Draw(0);
    EXPECT_EQ(crt::rand(), first); // untouched
    EXPECT_TRUE(game.Draws().empty());

    // An empty shape still draws one value and re-seeds from it afterwards.
    crt::srand(uint32_t(first));
    // The value expected after an empty shape: the drawer takes the first value of seed 5 and
    // seeds with it at the end.
    const int32_t afterwards = crt::rand();
    crt::srand(5);
    Draw(MakeShape(game.memory, {}, {}));
    EXPECT_EQ(crt::rand(), afterwards);
    // Without the seeding at the end the caller would simply get the second value of seed 5, so
    // the two must differ for the check to mean anything.
    EXPECT_NE(afterwards, second);
    EXPECT_TRUE(game.Draws().empty());
}

TEST(ParticleFaces, ElementColoursAndTextureRepeat)
{
    vell::test::RenderFixture game;
    GuestAddr elementAddr = 0;
    Element& e = MakeElement(game.memory, 31, elementAddr);
    // Repeat counts of the texture, IntValue[10] along u and IntValue[11] along v. The negative
    // one checks that the count is not clamped.
    e.IntValue[10] = 2;
    e.IntValue[11] = -1;
    std::vector<Corner> corners = Triangle(0);
    const float scale = img::scenes::ParticleColourScale();
    // Dividing by the scale the drawer multiplies with gives channel values near 0x12, 0x345 and
    // 0x40. Green is wider than a byte, to show how it spills into red.
    const float red = 0x12 / scale, green = 0x345 / scale, alpha = 0x40 / scale;
    for (Corner& c : corners) {
        c.u = 0.5f, c.v = 2.0f;
        c.colour[0] = red, c.colour[1] = green, c.colour[2] = 0.75f, c.colour[3] = alpha;
    }
    Draw(MakeShape(game.memory, corners, {1}), elementAddr, 0.0f, 0.0f, {0, 0, 0}, 0x00000077u,
         2.0f);
    ASSERT_EQ(game.Draws().size(), 1u);
    const auto& d = game.Draws()[0];
    // Repeats the drawer's multiplication and truncation, so the expected word stays right even if
    // the division above was rounded.
    const int32_t r = crt::trunc_sat(red * scale), g = crt::trunc_sat(green * scale);
    const int32_t a = crt::trunc_sat(scale * (alpha * 2.0f));
    // With exact values 0x12 << 16 combined with 0x345 << 8 is 0x134500. The blue byte 0x77 comes
    // from the colour argument and not from the corner's 0.75, and alpha 0x40 doubles to 0x80,
    // which gives 0x13457780.
    const uint32_t expected = ((uint32_t(r << 16 | g << 8) | 0x77u) & 0xFFFFFFu) << 8 | uint32_t(a);
    EXPECT_EQ(Rgba(d.WordAt(0, kColour)), expected);
    // The product is rounded to float first, then the fma rounds once in double. The checks below
    // compare exactly, so this order of rounding matters.
    auto repeat = [](int32_t n) {
        const float p = float(n) * img::scenes::ParticleTexStep();
        return float(
            std::fma(double(p), double(img::scenes::ParticleTexFactor()), double(img::ImageOne())));
    };
    EXPECT_EQ(d.FloatAt(0, kU0), 0.5f * repeat(2));
    EXPECT_EQ(d.FloatAt(0, kV0), 2.0f * repeat(-1));
    EXPECT_EQ(d.FloatAt(0, kU1), 0.5f * repeat(2));
}

TEST(ParticleFaces, PushMovesFacesOutAlongTheirFirstCorner)
{
    vell::test::RenderFixture game;
    std::vector<Corner> corners = {{2, 4, 6}, {3, 4, 6}, {2, 5, 6}};
    // The first corner (2, 4, 6) times 0.5 is (1, 2, 3). That one offset is added to the three
    // corners, so the face moves without changing shape.
    Draw(MakeShape(game.memory, corners, {1}), 0, 0.5f);
    const auto& d = game.Draws()[0];
    for (uint32_t j = 0; j < 3; ++j) {
        EXPECT_EQ(d.FloatAt(j, kX), corners[j].x + 1.0f) << j;
        EXPECT_EQ(d.FloatAt(j, kY), corners[j].y + 2.0f) << j;
        EXPECT_EQ(d.FloatAt(j, kZ), corners[j].z + 3.0f) << j;
    }
}

TEST(ParticleFaces, SpinTurnsAboutTheFirstCornerOnTheSameRandomAxisEveryTime)
{
    vell::test::RenderFixture game;
    std::vector<Corner> corners = {{2, 4, 6}, {3, 4, 6}, {2, 5, 7}};
    const GuestAddr shape = MakeShape(game.memory, corners, {1});
    // Returns the nine position floats of the triangle. Records are cleared first, so draw 0
    // belongs to this call.
    auto drawn = [&](ParticleAxis axis) {
        game.backend->ClearRecords();
        Draw(shape, 0, 0.0f, 0.7f, axis);
        std::vector<float> out;
        for (uint32_t j = 0; j < 3; ++j)
            for (uint32_t o : {kX, kY, kZ})
                out.push_back(game.Draws().at(0).FloatAt(j, o));
        return out;
    };
    // Components below the threshold come from the fixed seed, x first.
    crt::srand(img::scenes::kParticleSeed);
    const float rx = float(crt::rand() & 63), ry = float(crt::rand() & 63);
    // Needed for the last comparison below: a value under the threshold would itself be replaced
    // when passed in as an axis component.
    ASSERT_GE(std::min(rx, ry), 1.0f);
    const std::vector<float> random = drawn({0.0f, 0.0f, 3.0f});
    // Equal results from two calls show that the seed is set anew on each call, so a face does not
    // flicker between frames.
    EXPECT_EQ(random, drawn({0.0f, 0.0f, 3.0f}));
    EXPECT_EQ(random, drawn({rx, ry, 3.0f}));
    // The pivot stays, the other corners keep their distance to it and move.
    EXPECT_EQ(random[0], 2.0f);
    EXPECT_EQ(random[1], 4.0f);
    EXPECT_EQ(random[2], 6.0f);
    // The second corner starts one unit from the pivot, and a turn keeps that distance. The
    // tolerance covers float rounding.
    const float d1 = std::hypot(random[3] - 2.0f, random[4] - 4.0f, random[5] - 6.0f);
    EXPECT_NEAR(d1, 1.0f, 1e-5f);
    EXPECT_NE(random[3], 3.0f);
    // No spin: the corners are drawn where they are.
    game.backend->ClearRecords();
    Draw(shape);
    EXPECT_EQ(game.Draws()[0].FloatAt(2, kZ), 7.0f);
}

// --- Types 7 and 31 through the element-type table ---------------------------------------

struct FieldFixture : testing::Test, display_test::DisplayFixture {
    // Runs after the DisplayFixture constructor has emptied the table, so these registrations last
    // until its destructor.
    FieldFixture() { Display_RegisterElementTypes(); }
    void Run()
    {
        // Leaves only the draws of the latest run in Draws().
        backend->ClearRecords();
        LayerSet_Run(MainSet());
    }
    uint32_t TargetTexture(int32_t slot) { return BackendTexture(LayerOf(slot)->RenderTarget); }
};

TEST_F(FieldFixture, TypeSevenSizesItsTargetAndDrawsTheShapesOnlyWhileInputSnaps)
{
    // Layer 0: a triangle and the field; layer 1: a second triangle.
    Build({0x20, 0x07, 0xFF, 0x20, 0xFF, 0xFE});
    // The triangle is element 0 of the layer and the field element 1.
    Element& field = *ElementOf(0, 1);
    // Sizes are given as shifts: 1 << 9 = 512 wide and 1 << 8 = 256 high.
    field.IntValue[0] = 9;
    field.IntValue[1] = 8;
    // Bit 1 selects TargetOptionA and bit 0 TargetOptionB, each as 1 when clear and 2 when set, so
    // 2 gives A = 2 and B = 1.
    field.IntValue[7] = 2;
    state[gs::InputSnap] = 0;
    Run();
    const Layer& layer = *LayerOf(0);
    EXPECT_EQ(float(layer.Width), 512.0f);
    EXPECT_EQ(float(layer.Height), 256.0f);
    EXPECT_EQ(int32_t(layer.TargetOptionsSet), 1);
    EXPECT_EQ(int32_t(layer.TargetOptionA), 2);
    EXPECT_EQ(int32_t(layer.TargetOptionB), 1);
    EXPECT_EQ(int32_t(field.SetupState), 0);
    EXPECT_EQ(uint16_t(field.Slots[7].FirstGroup.ParameterRefs[0]), 9);
    EXPECT_NE(uint32_t(LayerOf(1)->Shape), 0u);
    // With InputSnap clear the field still does its set-up but draws no shape.
    EXPECT_TRUE(Draws().empty());

    state[gs::InputSnap] = 1;
    Run();
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Rgba(Draws()[0].WordAt(0, kColour)), 0xC0C0C0C0u); // its own layer's shape
    EXPECT_EQ(Rgba(Draws()[1].WordAt(0, kColour)), 0x00C000C0u);
    EXPECT_EQ(Draws()[0].vertexCount, 3u);
    // The layer was drawn at its new size.
    EXPECT_EQ(int32_t(state[gs::LayerTargetWidth]), 512);
    EXPECT_EQ(Error(), 0);
    TearDownSet();
}

TEST_F(FieldFixture, TypeSevenSetUpWithoutDrawing)
{
    struct Case {
        const char* what;
        int32_t widthShift, options, setupState;
        uint32_t typeFlags;
        float width;
        int32_t optionA, optionB;
        bool releasesTarget;
    };
    // The width is 1 << shift, with 0 for a shift past 31 and a negative number for 31, where the
    // single bit is the sign. Options 0, 1 and 3 cover the remaining pairs of A and B.
    const Case cases[] = {
        {"shift of 40 gives 0", 40, 1, 1, 0, 0.0f, 1, 2, false},
        {"shift of 31 is the sign bit", 31, 3, 1, 0, -2147483648.0f, 2, 2, false},
        {"state 2 releases the target", 4, 0, 2, 0, 16.0f, 1, 1, true},
        {"a type-31 element in the layer", 4, 0, 1, 2, 16.0f, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build({0x20, 0x07, 0xFF, 0xFE});
        Run(); // the shape and the target exist from here on
        Element& field = *ElementOf(0, 1);
        Layer& layer = *LayerOf(0);
        const uint32_t record = layer.RenderTarget;
        // Read before the element runs, as state 2 takes the record away from the layer and its
        // tag is needed for the check afterwards.
        const int32_t tag = memory.as<TextureRecord>(record)->ownerTag;
        field.IntValue[0] = c.widthShift;
        field.IntValue[7] = c.options;
        field.SetupState = c.setupState;
        state[gs::InputSnap] = 1;
        state[gs::LayerTypeFlags] = c.typeFlags;
        backend->ClearRecords();
        Element07_Run(ElementAddr(0, 1), Set().Layers[0], display::kViewCopyAddr);
        EXPECT_EQ(float(layer.Width), c.width);
        EXPECT_EQ(int32_t(layer.TargetOptionA), c.optionA);
        EXPECT_EQ(int32_t(layer.TargetOptionB), c.optionB);
        EXPECT_EQ(int32_t(state[gs::LayerTargetWidth]), crt::trunc_sat(c.width));
        EXPECT_EQ(uint32_t(layer.RenderTarget) == 0u, c.releasesTarget);
        // The in-use mark has to change together with the layer's RenderTarget: a release that
        // cleared only the layer would keep the tag occupied.
        EXPECT_EQ(int32_t(state[gs::TargetRecordInUse][uint32_t(tag)]), c.releasesTarget ? 0 : 1);
        // The type-31 flag in LayerTypeFlags suppresses the drawing but not the set-up, so the
        // size and options above hold in that case too.
        EXPECT_EQ(Draws().empty(), c.typeFlags != 0);
        // Frees the layers before the next case builds into the same set.
        TearDownSet();
    }
}

TEST_F(FieldFixture, TypeThirtyOneDrawsTheFirstFourShapesWithItsTexturePairs)
{
    // The field in layer 0; shapes in layers 1, 2, 4, 6 and 7.
    Build(
        {0x1F, 0xFF, 0x20, 0xFF, 0x20, 0xFF, 0xFF, 0x20, 0xFF, 0xFF, 0x20, 0xFF, 0x20, 0xFF, 0xFE});
    Element& field = *ElementOf(0, 0);
    const int32_t shapeSlots[4] = {1, 2, 4, 6};
    for (int k = 0; k < 4; ++k) {
        // Texture number 31 + n stands for the target of layer n. Pair k belongs to the k-th shape
        // found and not to layer k, which is why slot 6 is served by pair 3.
        field.IntValue[2 * k] = 31 + shapeSlots[k]; // that layer's own target
        field.IntValue[2 * k + 1] = 31;             // the field's layer
    }
    field.IntValue[8] = 0;
    field.FloatValue[6] = field.FloatValue[7] = field.FloatValue[8] = 1.0f;
    Run(); // builds the shapes after the field's pass
    Run();
    // The description holds five shapes, and the one in layer 7 is left out because the field
    // stops after four.
    ASSERT_EQ(Draws().size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Draws()[k].textures[0], TargetTexture(shapeSlots[k]));
        EXPECT_EQ(Draws()[k].textures[1], TargetTexture(0));
    }
    EXPECT_EQ(Error(), 0);
    // Matrix slot 0 holds the view itself again after the fields are drawn.
    const float view[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
    const GuestAddr viewAddr = Matrix(view);
    field.FloatValue[0] = 9.0f;
    Element31_Run(ElementAddr(0, 0), viewAddr);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(float(state[gs::SlotMatrices][i]), view[i]) << i;
    TearDownSet();
}

// --- The scene transition picture ---------------------------------------------------------

struct TransitionFixture : vell::test::RenderFixture {
    // Puts a layer with a 64 x 64 target into main slot 3, the slot that Draw asks for.
    TransitionFixture()
    {
        layer = &MakeLayer(memory, layerAddr);
        state[gs::MainLayerSlots][3] = layerAddr;
        layer->RenderTarget = PoolRecord(5, 64);
    }
    GuestAddr PoolRecord(uint32_t tag, int32_t size)
    {
        const GuestAddr record = GameMem_Alloc(28);
        Tex_CreateRecord(record, 0, size, size, 7, 1, 1, 0);
        // The tag ties the record to its TargetRecordInUse entry. Setting that entry by hand lets
        // a test see the release as a change from 1 to 0.
        memory.as<TextureRecord>(record)->ownerTag = tag;
        state[gs::TargetRecordInUse][tag] = 1;
        return record;
    }
    uint32_t TextureOf(GuestAddr record) { return BackendTexture(record); }
    void Draw() { Scene_DrawTransition(3, 10.0f, 20.0f, 100.0f, 50.0f, 7); }
    GuestAddr layerAddr = 0;
    Layer* layer = nullptr;
};

TEST(SceneTransition, WithoutAnImageTheKeptLayerIsDrawnPlainly)
{
    TransitionFixture game;
    game.Draw();
    ASSERT_EQ(game.Draws().size(), 1u);
    const auto& d = game.Draws()[0];
    EXPECT_EQ(d.textures[0], game.TextureOf(game.layer->RenderTarget));
    EXPECT_EQ(Rgba(d.WordAt(0, kColour)), 0xFFFFFFFFu);
    const float f = img::scenes::CentreFactor();
    // Centre of the rectangle at (10, 20) with size 100 x 50. Only the height is padded, so the
    // left edge stays at 10 while the top rises by the pad times CentreFactor.
    const float cx = 10.0f + 100.0f * f, cy = 20.0f + 50.0f * f;
    EXPECT_EQ(d.FloatAt(0, kX), cx - 100.0f * f);
    EXPECT_EQ(d.FloatAt(0, kY), cy - (50.0f + img::scenes::TransitionHeightPad()) * f);
    EXPECT_EQ(d.FloatAt(0, kZ), img::scenes::TransitionDepth());
    EXPECT_EQ(int32_t(game.state[gs::CurrentDrawingMode]), 26);
}

TEST(SceneTransition, AKeptImageBlendsForThirtyTwoFramesAndIsThenReleased)
{
    TransitionFixture game;
    const GuestAddr old = game.PoolRecord(6, 32);
    game.state[gs::TransitionImage] = old;
    game.state[gs::TransitionCountdown] = 255;
    // This is frame 1. The loop therefore checks it without drawing again and draws from frame 2
    // on.
    game.Draw();
    // Kept to tell the blend from the plain drawing: both report drawing mode 26 afterwards, so
    // the mode alone would not show it.
    const uint32_t blendShader = game.Draws().at(0).pixelShader;
    for (uint32_t frame = 1; frame <= 33; ++frame) {
        SCOPED_TRACE(frame);
        if (frame > 1) {
            game.backend->ClearRecords();
            game.Draw();
        }
        ASSERT_EQ(game.Draws().size(), 1u);
        const auto& d = game.Draws()[0];
        EXPECT_EQ(int32_t(game.state[gs::CurrentDrawingMode]), 26);
        if (frame <= 32) {
            // Green carries the progress of the blend, 0 on frame 1 and 8 more per frame up to 248
            // on frame 32.
            EXPECT_EQ(Rgba(d.WordAt(0, kColour)), 0xFFFF00FFu | (8u * (frame - 1)) << 8);
            EXPECT_EQ(d.textures[0], game.TextureOf(old));
            EXPECT_EQ(d.textures[1], game.TextureOf(game.layer->RenderTarget));
            EXPECT_EQ(d.pixelShader, blendShader);
            // The countdown loses 8 per frame, 255 - 8 x 31 = 7 after frame 31 and -1 after frame
            // 32. The image goes when it drops below zero, so frame 32 is still drawn blended.
            const bool released = frame == 32;
            EXPECT_EQ(uint32_t(game.state[gs::TransitionImage]), released ? 0u : old);
            EXPECT_EQ(int32_t(game.state[gs::TargetRecordInUse][6]), released ? 0 : 1);
            EXPECT_EQ(int32_t(game.state[gs::TransitionCountdown]), 255 - 8 * int32_t(frame));
        } else {
            EXPECT_EQ(Rgba(d.WordAt(0, kColour)), 0xFFFFFFFFu);
            EXPECT_EQ(d.textures[0], game.TextureOf(game.layer->RenderTarget));
            EXPECT_NE(d.pixelShader, blendShader); // drawing mode 26, not 2
        }
    }
    // The released record is not left current for sampler 0.
    EXPECT_NE(uint32_t(game.state[gs::SlotRecords][0]), old);
}

} // namespace
