// The textured faces (type 11): the bulge profile, the colour, the box
// transform and the tiles of each face.
#include <gtest/gtest.h>

#include "game/render/batch_records.h"
#include "tests/game/elements/playfield_fixture.h"

namespace playfield_test {
namespace {

// Sample constants: span scale 2, bulge scale 1, half 0.5, face start -0.5.
struct FacesFixture : ElementsFixture {
    GuestAddr box = 0;
    FacesFixture()
    {
        box = NewElement(11);
        Element& e = At(box);
        e.FloatValue[2] = e.FloatValue[3] = e.FloatValue[5] = 5.0f; // extents 10
        e.IntValue[8] = 1;                                          // one texture repeat
    }
    // The grid is stored in rows of 32 entries, so point (2, 1) is entry 65, and b must stay below
    // 32 or it reads from the next row.
    float Bulge(int a, int b) { return state[gs::FaceBulgeGrid][uint32_t(a * 32 + b)]; }
};

TEST(TexturedFaces, NoTexturesDrawNothingButTheProfileSlotAndSamplersAreWritten)
{
    FacesFixture game;
    Element& e = game.At(game.box);
    e.IntValue[10] = 2; // N = 4
    e.FloatValue[9] = 1.0f;
    e.FloatValue[10] = 28.0f; // B = 28 / 28 = 1
    // A translation rather than the identity, so the slot check below would notice an identity or
    // the box's own transform left in slot 0.
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    game.Run(game.box, game.Matrix(view));
    EXPECT_TRUE(game.Draws().empty());
    // min(a, 4 - a) x min(b, 4 - b) x A + B with A = 5.
    struct Case {
        int a, b;
        float v;
    };
    // Four tiles have points 0 to 4 and the profile peaks in the middle: (2, 2) gives 2 x 2 x 5 +
    // 1 = 21, while the edge point (4, 2) gives 0 x 2 x 5 + 1 = 1, the offset B alone.
    for (const Case& c : {Case{0, 0, 1}, Case{1, 1, 6}, Case{2, 2, 21}, Case{3, 1, 6},
                          Case{4, 2, 1}, Case{2, 1, 11}})
        EXPECT_FLOAT_EQ(game.Bulge(c.a, c.b), c.v) << c.a << "," << c.b;
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(float(game.state[gs::SlotMatrices][i]), view[i])
            << "slot 0 gets the layer matrix back";
}

TEST(TexturedFaces, TileCountsOutsideTheTableAreHeldToIt)
{
    struct Case {
        int32_t tiles;
        int32_t verticesPerFace;
    };
    // N is IntValue[10] + 2, held to 0 to 31, and a face has N x N tiles of four vertices: -1
    // gives one tile, 29 gives 31 x 31, and 30 or 500 give no more. 31 tiles need 32 points, which
    // is a full row of the grid.
    for (const Case& c : {Case{-2, 0}, Case{-1, 4}, Case{0, 16}, Case{29, 31 * 31 * 4},
                          Case{30, 31 * 31 * 4}, Case{500, 31 * 31 * 4}, Case{-50, 0}}) {
        FacesFixture game;
        Element& e = game.At(game.box);
        e.IntValue[10] = c.tiles;
        e.IntValue[0] = 1;
        e.FloatValue[10] = 1.0f;
        game.Run(game.box);
        // N = 0 records no draw at all, so the list is tested before its first entry is read.
        const uint32_t drawn = game.Draws().empty() ? 0u : game.Draws()[0].vertexCount;
        EXPECT_EQ(drawn, uint32_t(c.verticesPerFace)) << c.tiles;
        EXPECT_EQ(int32_t(game.state[gs::ErrorCode]), 0) << c.tiles;
    }
}

TEST(TexturedFaces, ColourTakesAlphaAndOptionallyBlue)
{
    FacesFixture game;
    Element& e = game.At(game.box);
    e.IntValue[0] = 1;
    e.IntValue[6] = 0x40;
    e.IntValue[9] = 0x12;
    e.IntValue[10] = -1;
    game.Run(game.box);
    EXPECT_EQ(game.Draws()[0].WordAt(0, 24), 0x40FFFFFFu) << "drawing mode 0 keeps blue 0xFF";
    e.IntValue[7] = 1;
    game.Run(game.box);
    // Records pile up over the two runs, so entry 1 is the second run's draw.
    EXPECT_EQ(game.Draws()[1].WordAt(0, 24), 0x4012FFFFu)
        << "blue 0x12 in the vertex's colour word";
}

TEST(FaceSubdivision, TilesMeetEdgeToEdgeWithTheBulgeAlongTheNormal)
{
    FacesFixture game;
    Element& e = game.At(game.box);
    e.IntValue[10] = 0;       // N = 2
    e.FloatValue[10] = 30.0f; // B = 30 / 30 = 1, A = 0: flat faces moved by 1
    // The direct calls below read the bulge grid that this run fills, so the parameters must be
    // set before it.
    game.Run(game.box);
    game.backend->draws.clear();
    // Face 0: plane z = 0.5 x 10 + 1; columns along x from -5, rows along y from -5.
    Element11_DrawFace(0, 0xFFFFFFFFu, game.state.addressOf(gs::FaceBulgeGrid), 1, 2, 2, 2,
                       game.box, 10, 10, 10);
    ASSERT_EQ(game.Draws().size(), 1u);
    const gpu::RecordedDraw& d = game.Draws()[0];
    ASSERT_EQ(d.vertexCount, 16u);
    // Vertex 2 of a tile lies in its far column and vertex 4 opens the next tile. Two columns over
    // an extent of 10 are 5 wide each, so the first runs from -5 to 0 and takes u from 0 to 1 / 2.
    EXPECT_FLOAT_EQ(d.FloatAt(0, 0), -5.0f);
    EXPECT_FLOAT_EQ(d.FloatAt(0, 4), -5.0f);
    EXPECT_FLOAT_EQ(d.FloatAt(0, 8), 6.0f);
    EXPECT_FLOAT_EQ(d.FloatAt(2, 0), 0.0f);
    EXPECT_FLOAT_EQ(d.FloatAt(4, 0), 0.0f) << "the next tile starts where the first ends";
    EXPECT_FLOAT_EQ(d.FloatAt(2, 28), 0.5f) << "u of the far column";
    // Face 1, the pair of face 0: plane at -5 - 1, columns from +5 downwards.
    game.backend->draws.clear();
    Element11_DrawFace(1, 0xFFFFFFFFu, game.state.addressOf(gs::FaceBulgeGrid), 1, 2, 2, 2,
                       game.box, 10, 10, 10);
    EXPECT_FLOAT_EQ(game.Draws()[0].FloatAt(0, 8), -6.0f);
    EXPECT_FLOAT_EQ(game.Draws()[0].FloatAt(0, 0), 5.0f);
    EXPECT_FLOAT_EQ(game.Draws()[0].FloatAt(2, 0), 0.0f);
    // Spacing 2 opens gaps: the second tile starts at 2 x 0 + ... = 0 while the first ends at -5.
    e.FloatValue[11] = 1.0f;
    game.backend->draws.clear();
    Element11_DrawFace(0, 0xFFFFFFFFu, game.state.addressOf(gs::FaceBulgeGrid), 1, 2, 2, 2,
                       game.box, 10, 10, 10);
    // Spacing scales where a tile starts but not its width: -5 x 2 = -10 and 0 x 2 = 0, with the
    // first tile still 5 wide.
    EXPECT_FLOAT_EQ(game.Draws()[0].FloatAt(0, 0), -10.0f);
    EXPECT_FLOAT_EQ(game.Draws()[0].FloatAt(2, 0), -5.0f);
    EXPECT_FLOAT_EQ(game.Draws()[0].FloatAt(4, 0), 0.0f);
}

TEST(FaceSubdivision, EmptyFacesAndMirroredRepeats)
{
    FacesFixture game;
    Element& e = game.At(game.box);
    e.IntValue[10] = 2; // N = 4
    game.Run(game.box);
    const GuestAddr table = game.state.addressOf(gs::FaceBulgeGrid);
    // Faces are numbered 0 to 5; these are the nearest numbers past either end.
    for (int32_t face : {6, -1}) {
        game.backend->draws.clear();
        Element11_DrawFace(face, 0xFFFFFFFFu, table, 1, 4, 4, 4, game.box, 10, 10, 10);
        EXPECT_TRUE(game.Draws().empty()) << face;
    }
    game.backend->draws.clear();
    Element11_DrawFace(0, 0xFFFFFFFFu, table, 1, 0, 4, 4, game.box, 10, 10, 10);
    EXPECT_TRUE(game.Draws().empty()) << "no rows";
    // Mirror mode: u climbs 0, 0.5, 1 and comes back down to 0.5 and 0.
    e.IntValue[14] = 1;
    game.backend->draws.clear();
    Element11_DrawFace(0, 0xFFFFFFFFu, table, 1, 4, 4, 4, game.box, 10, 10, 10);
    const gpu::RecordedDraw& d = game.Draws()[0];
    const float expected[4] = {0.0f, 0.5f, 1.0f, 0.5f};
    // The first four tiles form one row, so vertex 4c is the near edge of column c. Mirroring
    // doubles the u step from 1 / 4 to 2 / 4 and folds back what passes 1: column 3 starts at 1.5,
    // read as 0.5, and ends at 2, read as 0.
    for (uint32_t c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(d.FloatAt(4 * c, 28), expected[c]) << c;
    EXPECT_FLOAT_EQ(d.FloatAt(4 * 3 + 2, 28), 0.0f);
}

} // namespace
} // namespace playfield_test
