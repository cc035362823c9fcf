// Retained recording and drawing by number, render-state flags at each flush,
// and the vertex constants a flush uploads.
#include <gtest/gtest.h>

#include "game/core/game_state_fields.h"
#include "game/render/batch.h"
#include "game/render/render_state.h"
#include "game/render/shader_constants.h"
#include "game/render/shaders.h"
#include "runtime/log/log_capture_sink.h"
#include "runtime/log/logging.h"
#include "tests/support/render_fixture.h"

namespace vell::test {
namespace {

using gpu::Topology;

// Opens a batch, gives it numbered vertices and closes it. Each vertex has its own index as x, so
// a draw can be checked for which vertices reached it. With target 7, `count` is the number of a
// retained slot and closing the batch records it; with target 1 the batch is drawn as it closes.
void Triangles(render::BatchKind kind, int32_t target, int32_t count, int32_t vertices)
{
    Batch_Begin(kind, target, count);
    for (int32_t i = 0; i < vertices; ++i)
        Batch_Vertex(float(i), 1, 0);
    Batch_End();
}

TEST(Retained, RecordOnceDrawByNumber)
{
    RenderFixture game;
    Triangles(render::kTriangleList, 7, 5, 6);
    EXPECT_TRUE(game.Draws().empty());
    // Slot numbers start at 1 and the state arrays at 0, so slot 5 is kept at index 4.
    EXPECT_EQ(game.state[gs::RetainedCounts][4], 6);
    EXPECT_EQ(game.state[gs::RetainedTypes][4], 4);
    EXPECT_NE(uint32_t(game.state[gs::RetainedBuffers][4]), 0u);
    Batch_DrawRetained(5);
    Batch_DrawRetained(5);
    ASSERT_EQ(game.Draws().size(), 2u);
    for (const auto& draw : game.Draws()) {
        EXPECT_EQ(draw.topology, Topology::Triangles);
        ASSERT_EQ(draw.vertexCount, 6u);
        // x of the last vertex is its own number, 5, so both draws replay the recording to its
        // end.
        EXPECT_EQ(draw.FloatAt(5, 0), 5.0f);
    }
}

TEST(Retained, SlotNumbersOutsideTheSixteenDoNothing)
{
    // `slot` is the 1-based number expected after masking: 0x10005 & 0xFFFF = 5, so that case must
    // fill index 4. It is 0 where nothing is recorded.
    struct Case {
        int32_t target, count;
        bool recorded; // into slot `slot`
        int32_t slot;
    };
    const Case cases[] = {
        {7, 0x10005, true, 5}, // only the low 16 bits count
        {7, 0, false, 0},      {7, 17, false, 0}, {7, 16, true, 16}, {1, 5, false, 0},
    };
    for (const Case& c : cases) {
        RenderFixture game;
        SCOPED_TRACE(c.count);
        Triangles(render::kTriangleList, c.target, c.count, 3);
        // A batch that cannot be recorded is not lost: it is drawn at its close, which gives one
        // draw, while a recorded one gives none.
        EXPECT_EQ(game.Draws().size(), c.recorded ? 0u : 1u);
        if (c.recorded) {
            EXPECT_EQ(game.state[gs::RetainedCounts][uint32_t(c.slot - 1)], 3);
        }
    }
    // A new fixture, so that no slot holds a recording from the cases above.
    RenderFixture game;
    Batch_DrawRetained(0);
    Batch_DrawRetained(17);
    Batch_DrawRetained(9); // never recorded: sleeps, draws nothing
    EXPECT_TRUE(game.Draws().empty());
}

// The log lines so far that name a retained slot drawn while empty.
std::vector<std::string> EmptySlotLines()
{
    // Static, so the sink is added once and keeps its lines from one call to the next. A caller
    // has to call this once before the draws it wants to check, or nothing is listening yet.
    static const auto sink = [] {
        auto capture = std::make_shared<LogCaptureSink>();
        AddSink(capture);
        return capture;
    }();
    std::vector<std::string> lines;
    for (const LogCaptureSink::Line& line : sink->Lines())
        if (line.text.find("drawn while empty") != std::string::npos)
            lines.push_back(line.text);
    return lines;
}

// Content that draws a slot before recording into it costs each such frame
// 20 ms; the first such draw of each slot is logged, so a run can be checked
// for it.
TEST(Retained, AnEmptySlotIsLoggedOnceASlot)
{
    // This call also installs the sink, so it must come before the draws. Comparing with the
    // earlier count keeps lines left by other tests out of the result.
    const size_t before = EmptySlotLines().size();
    {
        RenderFixture game;
        Batch_DrawRetained(9);
        Batch_DrawRetained(9);
        Batch_DrawRetained(16);
        Triangles(render::kTriangleList, 7, 3, 3);
        Batch_DrawRetained(3); // recorded: draws, logs nothing
        EXPECT_EQ(game.Draws().size(), 1u);
    }
    const std::vector<std::string> lines = EmptySlotLines();
    // Three empty draws give two lines: slot 9 is logged at its first draw only, slot 16 once.
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_EQ(lines[before], "Retained slot 9 drawn while empty: the frame waits 20 ms");
    EXPECT_EQ(lines[before + 1], "Retained slot 16 drawn while empty: the frame waits 20 ms");
}

// A recording holds the vertices but not the shaders: the drawing mode and vertex shader are
// chosen after the recording closes and apply when the slot is drawn.
TEST(Retained, PointSlotDrawsWithTheDrawingModeThenResets)
{
    RenderFixture game;
    Batch_Begin(render::kPoints, 7, 4);
    // The point marker is stored when the batch opens, before any vertex arrives. It takes the
    // place of a primitive type such as the 4 of a triangle list.
    EXPECT_EQ(game.state[gs::RetainedTypes][3], 0x7FFFFFFF);
    for (int i = 0; i < 3; ++i)
        Batch_PointVertex(0xFF0000FFu, float(i), 0, 0);
    Batch_End();
    Shader_SelectDrawingMode(26);
    Shader_SelectVertexShader(2);
    Batch_DrawRetained(4);
    ASSERT_EQ(game.Draws().size(), 1u);
    EXPECT_EQ(game.Draws()[0].topology, Topology::Points);
    EXPECT_EQ(game.Draws()[0].vertexCount, 3u);
    EXPECT_EQ(game.Draws()[0].stride, 16u);
    EXPECT_TRUE(game.Draws()[0].state.pointSprite);
    // Drawing the slot puts the vertex shader back from 2 to 0, so a caller must select it again
    // before the next such draw.
    EXPECT_EQ(game.state[gs::CurrentVertexShader], 0);
    // At least one call binds a pixel shader for the points and a later one unbinds it; the last
    // call must pass 0.
    EXPECT_GE(game.CallCount("Gfx_SetPixelShader"), 2u);
    EXPECT_EQ(game.backend->CallsNamed("Gfx_SetPixelShader").back()->args[1], 0.0);
}

TEST(Retained, OverflowingRecordingIsDropped)
{
    RenderFixture game;
    // For target 8 the third argument is a capacity, not a slot number: the recording lands at
    // index 7, and 10 leaves room for 9 vertices.
    Triangles(render::kTriangleList, 8, 10, 3); // heap recording of at most 9 vertices
    EXPECT_EQ(game.state[gs::RetainedCounts][7], 3);
    Triangles(render::kTriangleList, 8, 10, 10);
    // The count of the earlier recording stays at 3 although its buffer is gone, so the count
    // alone does not tell whether a slot can be drawn.
    EXPECT_EQ(game.state[gs::RetainedCounts][7], 3);
    EXPECT_EQ(uint32_t(game.state[gs::RetainedBuffers][7]), 0u);
    EXPECT_EQ(game.state[gs::BatchOpen], 0);
    EXPECT_TRUE(game.Draws().empty());
}

TEST(Retained, HeapQuadsIntoANumberedSlotAreRefused)
{
    RenderFixture game;
    // Fills slot 3 first, so that the refused batch has a real buffer it could have replaced.
    Triangles(render::kTriangleList, 7, 3, 3);
    uint32_t before = game.state[gs::RetainedBuffers][2];
    Triangles(render::kHeapQuads, 7, 3, 4);
    EXPECT_EQ(game.state[gs::RecordSlot], 0);
    EXPECT_EQ(uint32_t(game.state[gs::RetainedBuffers][2]), before);
    ASSERT_EQ(game.Draws().size(), 1u); // drawn at once instead
    EXPECT_EQ(game.Draws()[0].topology, Topology::Quads);
}

TEST(Retained, HeapRecordingBeyondTheStagingBufferIsBounded)
{
    RenderFixture game;
    Batch_Begin(render::kTriangleList, 9, 0xFFFF);
    // The requested 65535 is cut down so that the last index is 32766. This is read while the
    // batch is open, since opening it sets the limit.
    EXPECT_EQ(game.state[gs::LastIndex], 32766);
    Batch_End();
}

// Bit 0x100 asks for the clear and bit 0x200 keeps a run going. Two flushes at 0x300 share one
// clear; two at 0x100 clear twice, having no run to share. A flush without 0x200 between two at
// 0x300 ends the run, so the total is 2. Without 0x100 nothing is cleared.
TEST(StateFlags, DepthClearsOncePerRunOfDepthTestedFlushes)
{
    struct Case {
        std::vector<uint32_t> flags;
        size_t clears;
    };
    const Case cases[] = {
        {{0x300, 0x300}, 1}, {{0x300, 0x000, 0x300}, 2}, {{0x300, 0x100, 0x300}, 2},
        {{0x100, 0x100}, 2}, {{0x200, 0x080}, 0},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case, so that neither a run nor the recorded clears carry over
        // from the case before.
        RenderFixture game;
        for (uint32_t f : c.flags) {
            game.state[gs::RenderStateFlags] = f;
            Triangles(render::kTriangleList, 1, 4, 3);
        }
        EXPECT_EQ(game.backend->clears.size(), c.clears);
        for (const auto& clear : game.backend->clears) {
            EXPECT_TRUE(clear.request.depth);
            EXPECT_FALSE(clear.request.colour);
        }
    }
}

// Bit 0x200 chooses LessEqual over Always and bit 0x080 turns blending on, each without affecting
// the other.
TEST(StateFlags, DepthCompareAndBlendingReachTheDevice)
{
    struct Case {
        uint32_t flags;
        gpu::CompareFunc func;
        bool blend;
    };
    const Case cases[] = {{0x280, gpu::CompareFunc::LessEqual, true},
                          {0x000, gpu::CompareFunc::Always, false},
                          {0x080, gpu::CompareFunc::Always, true},
                          {0x200, gpu::CompareFunc::LessEqual, false}};
    // One fixture serves all the cases, so each flush must also undo what the one before it set:
    // blending goes on, off, on and off again.
    RenderFixture game;
    for (const Case& c : cases) {
        game.state[gs::RenderStateFlags] = c.flags;
        Triangles(render::kTriangleList, 1, 4, 3);
        EXPECT_EQ(game.Draws().back().state.depthFunc, c.func);
        EXPECT_EQ(game.Draws().back().state.blend, c.blend);
    }
}

// Four registers are the base. With vertex shader 2, bit 0x04 alone makes five; with shader 1,
// dropping bits 0x0C from 0x1F lowers twelve to ten. Vertex shader 0 and point batches (kind 8)
// stay at four even with 0x1F.
TEST(StateFlags, RegisterCountFollowsTheFlags)
{
    struct Case {
        uint32_t flags;
        int32_t vertexShader;
        int32_t kind;
        int32_t count;
    };
    const Case cases[] = {
        {0x1F, 1, 3, 12}, {0x13, 1, 3, 10}, {0x1F, 0, 3, 4}, {0x1F, 1, 8, 4}, {0x04, 2, 3, 5}};
    for (const Case& c : cases) {
        RenderFixture game;
        game.state[gs::RenderStateFlags] = c.flags;
        game.state[gs::CurrentVertexShader] = c.vertexShader;
        game.state[gs::BatchKindWord] = c.kind;
        // Differs from each flag word in the table, so the first call cannot take the state for
        // already set.
        vell::be<uint32_t> cache = 0xFFFFFFFFu;
        vell::be<int32_t> cleared = 0;
        EXPECT_EQ(Render_ApplyStateFlags(cache, cleared), c.count);
        // The same word through the same cache sets nothing and still counts.
        size_t calls = game.backend->calls.size();
        EXPECT_EQ(Render_ApplyStateFlags(cache, cleared), c.count);
        EXPECT_EQ(game.backend->calls.size(), calls);
    }
}

TEST(VertexConstants, FlushUploadsTheTransposedProductAndTheGroups)
{
    RenderFixture game;
    const float slot[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    // The third row feeds w, and the fourth is zero, so row 3 of the product is 5 x 2, 6 x 3, 7 x
    // 4 and 7 x 1. The reverse order would give (5, 6, 11, 1) in row 2 instead, so a swapped
    // product fails here.
    const float screen[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        // Slot 1 starts 16 floats into the block, matching the current slot chosen below.
        game.state[gs::SlotMatrices][16 + i] = slot[i];
        game.state[gs::ScreenMatrix][i] = screen[i];
    }
    game.state[gs::CurrentMatrixSlot] = 1;
    Triangles(render::kTriangleList, 1, 4, 3);
    const gpu::ConstantFile& c = game.Draws()[0].vertexConstants;
    // P = slot x screen: row 3 = (10, 18, 28, 7); c0..c3 hold its columns.
    EXPECT_EQ(Reg(c, 0), (std::vector<float>{2, 0, 0, 10}));
    EXPECT_EQ(Reg(c, 1), (std::vector<float>{0, 3, 0, 18}));
    EXPECT_EQ(Reg(c, 2), (std::vector<float>{0, 0, 4, 28}));
    EXPECT_EQ(Reg(c, 3), (std::vector<float>{0, 0, 1, 7}));
    // Group 0 as the set-up leaves it.
    EXPECT_EQ(Reg(c, 4), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(Reg(c, 5), (std::vector<float>{0, 1, 0, 0}));
}

TEST(VertexConstants, CountAndVertexShaderChooseTheRest)
{
    RenderFixture game;
    for (int i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15 are the diagonal: the slot is twice the identity and the screen
        // matrix the identity, so the inverse has 0.5 on its diagonal.
        game.state[gs::SlotMatrices][i] = (i % 5 == 0) ? 2.0f : 0.0f;
        game.state[gs::ScreenMatrix][i] = (i % 5 == 0) ? 1.0f : 0.0f;
        game.state[gs::StateConstantBlock][i] = float(100 + i);
    }
    game.state[gs::CurrentMatrixSlot] = 0;

    // Vertex shader 1 with flags for 12 registers: the inverse and the whole state block.
    Shader_SelectVertexShader(1);
    game.state[gs::RenderStateFlags] = 0x1F;
    Triangles(render::kTriangleList, 1, 4, 3);
    auto uploads = game.backend->CallsNamed("Gfx_SetVertexShaderConstants");
    ASSERT_EQ(uploads.size(), 1u);
    // Argument 3 is the number of registers and argument 1 the first one. Sixteen registers are c0
    // to c15: the product, the groups, the inverse from c8 and the state block from c12.
    EXPECT_EQ(uploads[0]->args[3], 16.0);
    const gpu::ConstantFile& c = game.Draws()[0].vertexConstants;
    EXPECT_EQ(Reg(c, 8), (std::vector<float>{0.5f, 0, 0, 0}));
    EXPECT_EQ(Reg(c, 12), (std::vector<float>{100, 101, 102, 103}));
    EXPECT_EQ(Reg(c, 15), (std::vector<float>{112, 113, 114, 115}));

    // Vertex shader 3: eight registers whatever the count, then the extra ones.
    game.backend->ClearRecords();
    Shader_SelectVertexShader(3);
    // Eight floats make two registers: c20 takes 1 to 4 and c21 takes 5 to 8. They go up in a call
    // of their own, after the main upload.
    Batch_SetExtraConstants(game.Registers({1, 2, 3, 4, 5, 6, 7, 8}), 2, 20);
    Triangles(render::kTriangleList, 1, 4, 3);
    uploads = game.backend->CallsNamed("Gfx_SetVertexShaderConstants");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0]->args[3], 8.0);
    EXPECT_EQ(uploads[1]->args[1], 20.0);
    EXPECT_EQ(uploads[1]->args[3], 2.0);
    EXPECT_EQ(Reg(game.Draws()[0].vertexConstants, 21), (std::vector<float>{5, 6, 7, 8}));

    // The batch's close cleared them: the next batch has none.
    game.backend->ClearRecords();
    Triangles(render::kTriangleList, 1, 4, 3);
    EXPECT_EQ(game.backend->CallsNamed("Gfx_SetVertexShaderConstants").size(), 1u);
}

// At most four registers are taken, and the range must fit the register file: {4, 253} would reach
// register 256. A refused call leaves no extra constants at all.
TEST(VertexConstants, ExtraConstantsOutsideTheRecordAreRefused)
{
    struct Case {
        int32_t count, first;
        int32_t stored;
    };
    const Case cases[] = {{1, 4, 1}, {4, 20, 4}, {5, 20, 0}, {-1, 4, 0}, {4, 253, 0}, {2, -2, 0}};
    for (const Case& c : cases) {
        RenderFixture game;
        // Twenty floats are five registers, so the count of 5 is refused for its size and not for
        // want of data.
        GuestAddr data =
            game.Floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
        // Stores one register first, so that a result of 0 shows the refused call dropped the
        // earlier constants too.
        Batch_SetExtraConstants(data, 1, 4);
        Batch_SetExtraConstants(data, c.count, c.first);
        auto* text = game.memory.as<render::TextStateBatch>(img::render_layout::kTextState);
        EXPECT_EQ(int32_t(text->extraCount), c.stored) << c.count << " " << c.first;
    }
}

// Storing into a slot and loading from one check the slot number separately, so both are tried
// with numbers outside 0 to 9.
TEST(ShaderMatrices, SlotsOutsideTheTenAreRefused)
{
    RenderFixture game;
    const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    GuestAddr matrix = game.Matrix(m);
    uint32_t recordsBefore = game.state[gs::SlotRecords][0];
    for (int32_t slot : {10, -1, 1000})
        Render_SetShaderMatrix(matrix, slot, 0);
    EXPECT_EQ(uint32_t(game.state[gs::SlotRecords][0]), recordsBefore);
    // A nonzero last argument leaves the slot unwritten. Slot 9 starts at 9 x 16 = 144.
    Render_SetShaderMatrix(matrix, 9, 1); // skip
    EXPECT_EQ(float(game.state[gs::ShaderMatrixSlots][144]), 0.0f);
    Render_SetShaderMatrix(matrix, 9, 0);
    // Element 13 of the source is 14 and lands at offset 13, so the matrix is stored without
    // transposing. The load cases below read this slot.
    EXPECT_EQ(float(game.state[gs::ShaderMatrixSlots][144 + 13]), 14.0f);

    struct Case {
        int32_t group, enable, slot;
        bool loads;
    };
    // Only the first case may load: the others fail on the group, the enable argument or the slot,
    // in that order.
    const Case cases[] = {
        {1, 1, 9, true}, {2, 1, 9, false}, {1, 0, 9, false}, {0, 1, 10, false}, {0, 1, -1, false}};
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 16; ++i)
            game.state[gs::ShaderParamGroups][i] = -1.0f;
        // A group takes eight floats, so group 1 starts at index 8. Column 0 of the slot (1, 5, 9,
        // 13) fills 8 to 11 and column 1 (2, 6, 10, 14) follows from 12. The -1 fill shows any
        // write outside that range or by a refused load.
        Render_LoadShaderMatrix(c.group, c.enable, 4, c.slot);
        if (c.loads) {
            // Group 1: columns 0 and 1 of the slot.
            EXPECT_EQ(float(game.state[gs::ShaderParamGroups][8]), 1.0f);
            EXPECT_EQ(float(game.state[gs::ShaderParamGroups][9]), 5.0f);
            EXPECT_EQ(float(game.state[gs::ShaderParamGroups][11]), 13.0f);
            EXPECT_EQ(float(game.state[gs::ShaderParamGroups][12]), 2.0f);
            EXPECT_EQ(float(game.state[gs::ShaderParamGroups][0]), -1.0f);
        } else {
            for (uint32_t i = 0; i < 16; ++i)
                EXPECT_EQ(float(game.state[gs::ShaderParamGroups][i]), -1.0f);
        }
    }
}

} // namespace
} // namespace vell::test
