// The playfield surface (type 10): set-up, registration and release; the fill,
// colours, normals and the mesh recorded into retained slot 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "game/core/game_state.h"
#include "game/core/surface_grid.h"
#include "game/render/batch_records.h"
#include "tests/game/elements/playfield_fixture.h"
#include "tests/support/exhausted_heap.h"

namespace playfield_test {
namespace {

// Sample constants: step 10, grid scale 64, depth scale -0.5, band step 1/64,
// mirror 0.5, lift scales 0.5 x 0.5; profile 0 flat, profile 1 a valley.
struct SurfaceFixture : ElementsFixture {
    GuestAddr surface = 0;

    // The surface is created but not run, so a test can still change its options; its first run
    // carries out the set-up.
    SurfaceFixture() { surface = NewSurface(1, 0); }
    // Makes a surface with the same profile number in both profile fields, a step of 10 and a row
    // depth of 10. The element comes with a set-up request pending; tests that want a surface
    // without blocks clear SetupState before running it.
    GuestAddr NewSurface(int32_t profile, int32_t options)
    {
        GuestAddr e = NewElement(10);
        Element& s = At(e);
        s.IntValue[0] = profile;
        s.IntValue[1] = profile;
        s.IntValue[3] = 10;
        s.IntValue[6] = 10;
        s.IntValue[8] = options;
        s.FloatValue[14] = 10.0f;
        return e;
    }
    // The block addresses are read from the element at each call, because a new set-up may move
    // the blocks. A reference taken before such a run must not be used after it.
    SurfaceRecord& Record(GuestAddr e) { return *memory.as<SurfaceRecord>(At(e).Private[0]); }
    SurfaceCurves& Curves(GuestAddr e) { return *memory.as<SurfaceCurves>(At(e).Private[2]); }
    // The 64 cells across need 65 corners, so a row is 65 vertices long and row 1 starts at index
    // 65. The band that gets recorded starts at grid row 32.
    SurfaceVertex& Vertex(GuestAddr e, int row, int column)
    {
        return memory.as<SurfaceVertex>(At(e).Private[1])[row * 65 + column];
    }
};

// A curve is centred when its smallest and largest coordinates cancel, as with -320 and 320. This
// looks at the bounding box, not at the average of the points.
void ExpectCentred(const SurfaceCurvePoint* points, const char* name)
{
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i < 65; ++i) {
        minX = std::min(minX, float(points[i].x));
        maxX = std::max(maxX, float(points[i].x));
        minY = std::min(minY, float(points[i].y));
        maxY = std::max(maxY, float(points[i].y));
    }
    EXPECT_NEAR(minX + maxX, 0.0f, 1e-3f) << name;
    EXPECT_NEAR(minY + maxY, 0.0f, 1e-3f) << name;
    // Points that all sat at 0 would pass the two checks above; the width requirement rules that
    // out.
    EXPECT_GT(maxX - minX, 100.0f) << name;
}

TEST(SurfaceGrid, SetUpBuildsCentredCurvesAndRegistersAndPublishesItsBlocks)
{
    SurfaceFixture game;
    // A nonzero mark, so that the 0 read back later can only come from the run.
    game.state[gs::WorldStateWords][5] = 7;
    game.Run(game.surface);

    Element& s = game.At(game.surface);
    EXPECT_EQ(int32_t(s.SetupState), 0);
    EXPECT_EQ(uint32_t(game.state[gs::RegisteredType10Element]), game.surface);
    EXPECT_EQ(uint32_t(game.state[gs::SurfaceRecordPtr]), uint32_t(s.Private[0]));
    EXPECT_EQ(uint32_t(game.state[gs::SurfaceVerticesPtr]), uint32_t(s.Private[1]));
    EXPECT_EQ(int32_t(game.state[gs::WorldStateWords][5]), 0);
    const SurfaceRecord& r = game.Record(game.surface);
    EXPECT_EQ(int32_t(r.rebuildPending), 0) << "filled in the same run";
    EXPECT_EQ(float(r.columnScale), 64.0f);
    EXPECT_EQ(float(r.rowScale), 64.0f);
    EXPECT_EQ(float(r.target[2]), 1.0f);
    EXPECT_EQ(float(r.up[1]), 1.0f);
    // The alpha map starts fully opaque, so it hides no corner until some byte is lowered.
    const uint8_t* alpha = game.memory.as<uint8_t>(s.Private[3]);
    EXPECT_TRUE(
        std::all_of(alpha, alpha + kSurfaceAlphaMapSize, [](uint8_t b) { return b == 0xFF; }));
    const SurfaceCurves& c = game.Curves(game.surface);
    ExpectCentred(c.a, "A");
    ExpectCentred(c.b, "B");
    ExpectCentred(c.c, "C");
    ExpectCentred(c.d, "D");
    EXPECT_EQ(Game_WorldElementsReady(), 0) << "no world or player yet";
}

TEST(SurfaceGrid, TurnBitNegatesTheProfileTermAndAFlatProfileGivesAStraightLine)
{
    SurfaceFixture game;
    game.Run(game.surface);
    // Bit 0x40 is the only difference from the fixture's surface, so each point can be compared
    // with its partner: y changes sign and x stays.
    const GuestAddr turned = game.NewSurface(1, 0x40);
    game.Run(turned);
    for (int i = 0; i < 65; ++i) {
        EXPECT_NEAR(float(game.Curves(turned).a[i].y), -float(game.Curves(game.surface).a[i].y),
                    1e-3f)
            << i;
        EXPECT_NEAR(float(game.Curves(turned).a[i].x), float(game.Curves(game.surface).a[i].x),
                    1e-3f)
            << i;
    }
    const GuestAddr flat = game.NewSurface(0, 0x40);
    game.Run(flat);
    for (int i = 0; i < 65; ++i) {
        EXPECT_NEAR(float(game.Curves(flat).a[i].y), 0.0f, 1e-3f) << i;
        // 64 steps of 10 span 640, and centring takes off half: point 0 lies at -320, point 32 at
        // 0 and point 64 at 320.
        EXPECT_NEAR(float(game.Curves(flat).a[i].x), 10.0f * float(i) - 320.0f, 1e-2f) << i;
    }
}

TEST(SurfaceGrid, RepeatedSetUpsReleaseTheirBlocksBeforeAllocatingAgain)
{
    SurfaceFixture game;
    // One set of addresses for each of the four blocks. If blocks were freed before the next
    // allocation, the heap can hand the same places out again; a leak would show up as ever new
    // addresses over the 12 rounds.
    std::set<uint32_t> seen[4];
    for (int n = 0; n < 12; ++n) {
        game.At(game.surface).SetupState = 1;
        game.Run(game.surface);
        for (int p = 0; p < 4; ++p)
            seen[p].insert(game.At(game.surface).Private[p]);
    }
    for (int p = 0; p < 4; ++p)
        EXPECT_LE(seen[p].size(), 2u) << "block " << p;
    // A refused free sets the error code, so 0 also says that no block was released wrongly.
    EXPECT_EQ(int32_t(game.state[gs::ErrorCode]), 0);
}

TEST(SurfaceGrid, AFailedReSetUpLeavesNoPublishedWordNamingAFreedBlock)
{
    SurfaceFixture game;
    game.Run(game.surface);
    Element& s = game.At(game.surface);
    // The published address must match the block before the failure, or finding it cleared
    // afterwards would prove nothing.
    ASSERT_EQ(uint32_t(game.state[gs::SurfaceVerticesPtr]), uint32_t(s.Private[1]));
    {
        // The curves come from a pool; the vertex block, too big for any pool,
        // finds no heap left: its old block's header is damaged, so freeing
        // it gives nothing back.
        vell::test::ExhaustedHeap heap(game.memory);
        game.memory.write<int32_t>(s.Private[1] - 8, 77);
        s.SetupState = 1;
        game.Run(game.surface);
    }
    // The damaged header was deliberate, so its error is removed before the recovery is tried.
    game.state[gs::ErrorCode] = 0; // the refused free
    EXPECT_EQ(uint32_t(s.Private[1]), 0u) << "the vertex block could not be had";
    EXPECT_EQ(uint32_t(game.state[gs::SurfaceVerticesPtr]), 0u);
    // The record was not replaced: a published record is still the live one.
    const uint32_t record = game.state[gs::SurfaceRecordPtr];
    // Either outcome is accepted for the record: withdrawn, or still naming the block the element
    // holds. An address that matches neither would be stale.
    EXPECT_TRUE(record == 0u || record == uint32_t(s.Private[0]));
    // The next set-up publishes complete blocks again.
    s.SetupState = 1;
    // The exhausted heap went out of scope above, so this set-up can get its vertex block.
    game.Run(game.surface);
    EXPECT_NE(uint32_t(s.Private[1]), 0u);
    EXPECT_EQ(uint32_t(game.state[gs::SurfaceVerticesPtr]), uint32_t(s.Private[1]));
    EXPECT_EQ(uint32_t(game.state[gs::SurfaceRecordPtr]), uint32_t(s.Private[0]));
}

TEST(SurfaceGrid, DestroyReleasesTheBlocksAndWithdrawsOnlyItsOwnRegistration)
{
    SurfaceFixture game;
    game.Run(game.surface);
    const GuestAddr other = game.NewSurface(1, 0);
    // With the request cleared this surface never gets blocks or a registration, so destroying it
    // must leave the first surface's published words alone.
    game.At(other).SetupState = 0;
    game.Run(other); // not registered: drives nothing, allocates nothing
    game.Destroy(other);
    EXPECT_EQ(uint32_t(game.state[gs::RegisteredType10Element]), game.surface);
    EXPECT_NE(uint32_t(game.state[gs::SurfaceRecordPtr]), 0u);

    game.Destroy(game.surface);
    // Zeroed addresses are what lets the second destroy below pass without an error.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(uint32_t(game.At(game.surface).Private[p]), 0u) << p;
    EXPECT_EQ(uint32_t(game.state[gs::RegisteredType10Element]), 0u);
    EXPECT_EQ(uint32_t(game.state[gs::SurfaceRecordPtr]), 0u);
    EXPECT_EQ(uint32_t(game.state[gs::SurfaceVerticesPtr]), 0u);
    EXPECT_EQ(Game_WorldElementsReady(), 0);
    game.Destroy(game.surface); // nothing left to free
    EXPECT_EQ(int32_t(game.state[gs::ErrorCode]), 0);
}

TEST(SurfaceGrid, MissingBlocksAreNeitherFilledNorRecorded)
{
    SurfaceFixture game;
    game.Run(game.surface);
    Element& s = game.At(game.surface);
    // Asks for a fill, so that the missing vertex block is the only reason left for not doing one.
    game.Record(game.surface).rebuildPending = 1;
    s.Private[1] = 0u; // as a set-up whose vertex block could not be had
    // The first run already recorded a mesh. Index 0 here is the count of slot 1, and clearing it
    // makes any new recording visible.
    game.state[gs::RetainedCounts][0] = 0;
    game.Run(game.surface);
    EXPECT_EQ(game.RetainedCount(1), 0);
    // The request stays pending instead of being used up by a fill that did not happen.
    EXPECT_EQ(int32_t(game.Record(game.surface).rebuildPending), 1);
}

TEST(SurfaceMesh, FillPlacesRowsBetweenTheCurvesAndRecordsTheBandIntoSlotOne)
{
    SurfaceFixture game;
    // The mode sits in bits 4 and 5 of the options: 0x10 is mode 1, 0x20 mode 2 and 0x30 mode 3.
    game.At(game.surface).IntValue[8] = 0x20; // surface mode 2
    game.Run(game.surface);
    EXPECT_EQ(int32_t(game.state[gs::SurfaceMode]), 2);
    const SurfaceCurves& c = game.Curves(game.surface);
    // Depth: rows start at -32 x 10 and the band starts at 0.
    EXPECT_FLOAT_EQ(float(game.Vertex(game.surface, 0, 0).position[2]), -320.0f);
    EXPECT_FLOAT_EQ(float(game.Vertex(game.surface, 32, 5).position[2]), 0.0f);
    // Depth is (row - 32) x 10, so the last row, 127, lies at 95 x 10 = 950.
    EXPECT_FLOAT_EQ(float(game.Vertex(game.surface, 127, 5).position[2]), 950.0f);
    // Row 0 is curve C, row 32 curve A, row 96 curve B.
    EXPECT_FLOAT_EQ(float(game.Vertex(game.surface, 0, 7).position[0]), float(c.c[7].x));
    EXPECT_FLOAT_EQ(float(game.Vertex(game.surface, 32, 7).position[1]), float(c.a[7].y));
    EXPECT_FLOAT_EQ(float(game.Vertex(game.surface, 96, 7).position[1]), float(c.b[7].y));
    EXPECT_FLOAT_EQ(float(game.Vertex(game.surface, 10, 3).texU), 3.0f / 64.0f);
    // Texture v counts from grid row 0 here, while the recorded mesh below counts it from the
    // start of the band.
    EXPECT_FLOAT_EQ(float(game.Vertex(game.surface, 10, 3).texV), 10.0f / 64.0f);
    // Mode 2 closes only vertex (32, 64).
    EXPECT_FLOAT_EQ(float(game.Vertex(game.surface, 32, 64).position[0]),
                    float(game.Vertex(game.surface, 32, 0).position[0]));
    EXPECT_NE(float(game.Vertex(game.surface, 40, 64).position[0]),
              float(game.Vertex(game.surface, 40, 0).position[0]));

    // Only the band is recorded: 64 x 64 cells with four corners each make 16384 vertices.
    ASSERT_EQ(game.RetainedCount(1), 64 * 64 * 4);
    EXPECT_TRUE(game.Draws().empty()) << "recording draws nothing";
    // The first cell: corners (0,0) (0,1) (1,1) (1,0), mirrored u, the cell centre.
    const render::BatchVertex& v1 = game.Staged(1);
    const render::BatchVertex& v2 = game.Staged(2);
    EXPECT_FLOAT_EQ(float(v1.u0), 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(float(v1.v0), 0.0f);
    EXPECT_FLOAT_EQ(float(v2.v0), 1.0f / 64.0f);
    // Both texture coordinate sets get the same u.
    EXPECT_EQ(float(v1.u0), float(v1.u1));
    // The centre is the plain average of the four corners, which are grid rows 32 and 33 at
    // columns 0 and 1.
    const float cx = (float(game.Vertex(game.surface, 32, 0).position[0]) +
                      float(game.Vertex(game.surface, 32, 1).position[0]) +
                      float(game.Vertex(game.surface, 33, 1).position[0]) +
                      float(game.Vertex(game.surface, 33, 0).position[0])) *
                     0.25f;
    EXPECT_NEAR(float(v1.attribute0[0]), cx, 1e-3f);
    EXPECT_EQ(float(v1.attribute1[0]), float(game.Staged(0).attribute1[0])) << "one value per cell";
    // u of column 40 is above the middle: mirrored to 1 - 40/64.
    const render::BatchVertex& far = game.Staged(40 * 4);
    EXPECT_FLOAT_EQ(float(far.u0), 1.0f - 40.0f / 64.0f);

    // Recording and drawing are separate steps: the retained mesh reaches the backend only through
    // this call.
    Batch_DrawRetained(1);
    ASSERT_EQ(game.Draws().size(), 1u);
    EXPECT_EQ(game.Draws()[0].vertexCount, uint32_t(64 * 64 * 4));
}

TEST(SurfaceMesh, CheckerColoursLiftAndAlphaMap)
{
    SurfaceFixture game;
    Element& s = game.At(game.surface);
    s.IntValue[8] = 0x0C | 0x03;
    s.IntValue[5] = 8; // lift 8 x 0.25 = 2
    game.Run(game.surface);
    // Band row 4, columns 0 and 4: column stripe 4 and row stripe 4 cancel.
    EXPECT_EQ(uint32_t(game.Vertex(game.surface, 36, 4).colour),
              uint32_t(game.Vertex(game.surface, 36, 0).colour) ^ 0x0000FF00u);
    // On band row 0 only the column stripe acts, so column 4 has the 0x0000FF00 byte inverted
    // against the white of column 0.
    EXPECT_EQ(uint32_t(game.Vertex(game.surface, 32, 4).colour),
              uint32_t(game.Vertex(game.surface, 32, 0).colour) ^ 0x0000FF00u);
    EXPECT_EQ(uint32_t(game.Vertex(game.surface, 32, 0).colour), 0xFFFFFFFFu)
        << "the band starts white";
    // Row 96 and column 64 carry defined colours that continue the band.
    EXPECT_EQ(uint32_t(game.Vertex(game.surface, 96, 0).colour) & 0xFFu, 0u);
    // The last column has the colour of the first, so the pattern meets itself where the surface
    // closes.
    EXPECT_EQ(uint32_t(game.Vertex(game.surface, 40, 64).colour),
              uint32_t(game.Vertex(game.surface, 40, 0).colour));

    // Corner (0,4) is on a lift stripe: raised along its normal; (0,0) lowered.
    const SurfaceVertex& c00 = game.Vertex(game.surface, 32, 0);
    const render::BatchVertex& lowered = game.Staged(0);
    // The lift moves a vertex along its normal, so y changes by 2 times the normal's y, not by a
    // flat 2.
    EXPECT_NEAR(float(lowered.y), float(c00.position[1]) - 2.0f * float(c00.normal[1]), 1e-3f);
    const SurfaceVertex& c04 = game.Vertex(game.surface, 32, 4);
    const render::BatchVertex& raised = game.Staged(3 * 4 + 1); // cell (0,3), corner (0,4)
    EXPECT_NEAR(float(raised.y), float(c04.position[1]) + 2.0f * float(c04.normal[1]), 1e-3f);

    // An alpha map byte of 0 makes the corner transparent in the next recording.
    game.memory.as<uint8_t>(s.Private[3])[0] = 0;
    // The recording is made along with a fill, so changing the map alone would leave the old mesh
    // in the slot.
    game.Record(game.surface).rebuildPending = 1;
    game.Run(game.surface);
    EXPECT_EQ(uint32_t(game.Staged(0).colour) >> 24, 0u);
    // Vertex 5 is corner (0,2), whose map byte is still 0xFF. The product is shifted by 8 rather
    // than divided by 255, so 255 x 255 = 65025 gives 254, not 255.
    EXPECT_EQ(uint32_t(game.Staged(5).colour) >> 24, 0xFFu * 0xFFu >> 8);
}

TEST(SurfaceMesh, ModeThreeClosesEveryRowAndFlatGridsHaveUprightNormals)
{
    SurfaceFixture game;
    const GuestAddr flat = game.NewSurface(0, 0x30);
    game.Destroy(game.surface);
    // Leaves the registration empty before the flat surface has its first run.
    game.state[gs::RegisteredType10Element] = 0u;
    game.Run(flat);
    EXPECT_EQ(int32_t(game.state[gs::SurfaceMode]), 3);
    // A step of 9 samples rows from 0 to 126, both inside and outside the band.
    for (int r = 0; r < 128; r += 9) {
        EXPECT_EQ(float(game.Vertex(flat, r, 64).position[0]),
                  float(game.Vertex(flat, r, 0).position[0]))
            << r;
        // The normals must match as well as the positions, or shading would break along the closed
        // edge.
        EXPECT_EQ(float(game.Vertex(flat, r, 64).normal[1]),
                  float(game.Vertex(flat, r, 0).normal[1]))
            << r;
    }
    for (int r = 32; r <= 96; r += 16)
        for (int c = 1; c < 63; c += 13) {
            const SurfaceVertex& v = game.Vertex(flat, r, c);
            // Only the size of the normal's y is checked, so a normal pointing up or down passes.
            EXPECT_NEAR(std::fabs(float(v.normal[1])), 1.0f, 1e-4f) << r << "," << c;
            EXPECT_NEAR(float(v.normal[0]), 0.0f, 1e-4f);
        }
    // Lift 0: the mesh lies on the grid.
    EXPECT_FLOAT_EQ(float(game.Staged(0).y), float(game.Vertex(flat, 32, 0).position[1]));
}

TEST(SurfaceMesh, AnUnregisteredSurfaceDrivesThePendingFillWithItsOwnParameters)
{
    SurfaceFixture game;
    game.Run(game.surface);
    const GuestAddr driver = game.NewSurface(1, 0x100 | 0x10);
    // No set-up takes place, so the driver has no blocks of its own; the pending fill it carries
    // out belongs to the registered surface.
    game.At(driver).SetupState = 0;
    game.At(driver).FloatValue[14] = 20.0f;
    // The request is set on the registered surface's record, while the options and row depth come
    // from the element that runs.
    game.Record(game.surface).rebuildPending = 1;
    game.Run(driver);
    // The option bit is stored in place, as 0x100 and not as 1, while the mode is shifted down to
    // 1.
    EXPECT_EQ(int32_t(game.state[gs::SurfaceOptionBit]), 0x100);
    EXPECT_EQ(int32_t(game.state[gs::SurfaceMode]), 1);
    // Row 33 is one row past the band's start, so its depth equals one step: 20 from the driver,
    // where the surface's own step would give 10.
    EXPECT_FLOAT_EQ(float(game.Vertex(game.surface, 33, 0).position[2]), 20.0f)
        << "the driver's row depth";
    EXPECT_EQ(uint32_t(game.At(driver).Private[0]), 0u);
}

TEST(SurfaceMesh, AResetRequestSetsTheSurfaceUpEveryFrame)
{
    SurfaceFixture game;
    game.Run(game.surface);
    // The first run used up the element's own set-up request, so only this world flag can cause
    // another one.
    game.state[gs::WorldResetRequest] = 1;
    // Cleared so that the full count below must come from the second run.
    game.state[gs::RetainedCounts][0] = 0;
    game.Run(game.surface);
    EXPECT_EQ(game.RetainedCount(1), 64 * 64 * 4) << "set up, filled and recorded again";
}

} // namespace
} // namespace playfield_test
