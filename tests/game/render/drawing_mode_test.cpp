// Drawing modes: recording computes the pixel constants, the flush binds the
// mode's shader and uploads them; vertex and point shader selection.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "game/core/game_state_fields.h"
#include "game/core/image_layout_core.h"
#include "game/render/batch.h"
#include "game/render/image_layout_render.h"
#include "game/render/render_globals.h"
#include "game/render/shaders.h"
#include "tests/support/render_fixture.h"

namespace vell::test {
namespace {

using Regs = std::vector<std::vector<float>>;

// The vertices go through a complete begin and end pair, after which the newest recorded draw is
// returned by reference, not as a copy. Callers here read it before they record anything else.
const gpu::RecordedDraw& DrawOneTriangle(RenderFixture& game)
{
    Batch_Begin(render::kTriangleList, 1, 4);
    // The points (0,0,0), (1,0,0) and (2,0,0) lie on one line. The shape has no area, which is
    // fine because the tests look only at the bound shaders and constants.
    for (int i = 0; i < 3; ++i)
        Batch_Vertex(float(i), 0, 0);
    Batch_End();
    return game.Draws().back();
}

float Wave(float clock, float rate)
{
    // Source_Sine over the fixture's table: one period of 16,384 entries per
    // 2 pi of phase (Ps is 16,384 / 2 pi).
    float phase = clock * rate;
    // The product is formed in double and narrowed to float before truncation. That rounding can
    // decide which table entry is hit, so the order of the conversions matters.
    float scaled = float(double(phase) * double(img::SinePhaseScale()));
    // The mask wraps the index into 0 to 16383, so 16384 becomes 0. A negative index wraps too,
    // with -1 becoming 16383.
    int32_t index = int32_t(scaled) & 16383;
    return float(std::sin(double(index) * 2.0 * M_PI / 16384.0));
}

TEST(DrawingModes, RecordedConstantsReachTheModesRegisters)
{
    struct Case {
        const char* name;
        int32_t mode;
        int32_t cycle;
        uint32_t first; // first pixel register checked
        // A function rather than a list, so the values are worked out inside the loop, after the
        // case's fixture exists. The number of rows it returns decides how many registers are
        // compared.
        std::function<Regs(RenderFixture&)> expected;
        bool lastElement = false; // the layer has a last element
    };
    const float t = 0.25f;    // player colour value
    const float clock = 1.5f; // frame seconds
    // With t = 0.25 the second register comes to about (0.5, 0.5, 0.25098, 1.875). std::fma rounds
    // once, where a separate multiply and add would round twice.
    auto plainBlock = [t](RenderFixture&) {
        return Regs{{0.875f, 0.875f, 1.0f / 255, 0},
                    {0.5f, 0.5f, std::fma(t, 1.0f / 255, 0.25f), 1.5f * (t + 1)},
                    {0, 0, 0.75f, 1.0f},
                    {1, 1, 1, 1},
                    {1, 1, 1, 1}};
    };
    const Case cases[] = {
        {"mode 0 without the colour cycle", 0, 0, 0, plainBlock},
        {"mode 26", 26, 0, 0, plainBlock},
        {"colour cycle", 0, 1, 3,
         [clock](RenderFixture&) {
             // Wave lies in -1 to 1, so adding 1 and halving moves each of the four factors into 0
             // to 1.
             float a1 = 0.5f * (Wave(clock, img::ModeKi()) + 1);
             float a2 = 0.5f * (Wave(clock, img::ModeKj()) + 1);
             float a3 = 0.5f * (Wave(clock, img::ModeKn()) + 1);
             float a4 = 0.5f * (Wave(clock, img::ModeKo()) + 1);
             float kk = img::ModeKk(), km = img::ModeKm();
             // Factors also appear as 1 - a, so a1 raises the red of c3 while it lowers the blue.
             // The same holds for a4 in c4, where blue rises as red falls.
             return Regs{
                 {std::fma(a1, kk, km), std::fma(1 - a2, kk, km), std::fma(1 - a1, kk, 0.5f), 1},
                 {std::fma(1 - a4, kk, 0.5f), std::fma(a3, kk, km), std::fma(a4, kk, km), 1}};
         }},
        {"mode 35 takes the state block", 35, 0, 12,
         [](RenderFixture&) {
             // These are the values 1 to 16 that the loop stores in the state block, four to a
             // register, so they fill c12 to c15 in order.
             return Regs{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
         }},
        {"mode 27 from the image table", 27, 0, 21,
         [](RenderFixture&) {
             // Entry 3 of the image table; layer 640.9 x 480 and values 2, 3.
             float x = 1.0f / 640 * 2, y = 1.0f / 480 * 3;
             // The width 640.9 counts as 640, so the fraction is cut off and not rounded up to
             // 641. That gives x = 2 / 640 = 0.003125 and y = 3 / 480 = 0.00625, with the halves
             // in z and w.
             return Regs{{1.4f, 1.4f, 1.4f, 1},
                         {0.1f, 0.1f, 0.1f, 0},
                         {0, 0, 0, 0},
                         {0, 0, 0, 0},
                         {x, y, x * 0.5f, y * 0.5f}};
         }},
        {"mode 27 from the last element", 27, 0, 21,
         [](RenderFixture&) {
             // The 4 and 6 are the last two floats of the element's own block. They take the place
             // of the 2 and 3 from the state, which the previous case uses.
             float x = 1.0f / 640 * 4, y = 1.0f / 480 * 6;
             return Regs{{9, 8, 7, 6},
                         {5, 4, 3, 2},
                         {1, 0, 1, 0},
                         {0, 1, 4, 6},
                         {x, y, x * 0.5f, y * 0.5f}};
         },
         true},
        {"mode 38", 38, 0, 0, plainBlock},
        {"mode 28 tint of the second element", 28, 0, 25,
         [](RenderFixture&) {
             // The tint is the four floats at 0x8F4 to 0x900 of the second element, and it lands
             // in c25, the register that holds the scaled sizes in mode 27.
             return Regs{{0.5f, 0.25f, 0.125f, 1}};
         }},
    };
    for (const Case& c : cases) {
        RenderFixture game;
        SCOPED_TRACE(c.name);
        // All inputs from here on must be stored before the mode is selected, since selecting
        // reads them to compute the constants. A change made afterwards would not reach this draw.
        game.FillSineTable();
        game.state[gs::FrameSeconds] = clock;
        game.state[gs::PlayerColourScale3] = t;
        game.state[gs::ModeColourCycle][0] = c.cycle;
        for (uint32_t i = 0; i < 16; ++i)
            game.state[gs::StateConstantBlock][i] = float(i + 1);
        GuestAddr layer = game.memory.heap().alloc(0x400, 16);
        game.memory.write<float>(layer + 0x5C, 640.9f);
        game.memory.write<float>(layer + 0x60, 480.0f);
        game.state[gs::CurrentLayer] = layer;
        game.state[gs::LastElementInt] = 3;
        game.state[gs::LastElementFloatA] = 2.0f;
        game.state[gs::LastElementFloatB] = 3.0f;
        GuestAddr element = game.memory.heap().alloc(0x1000, 16);
        game.memory.write<float>(element + 0x8F4, 0.5f);
        game.memory.write<float>(element + 0x8F8, 0.25f);
        game.memory.write<float>(element + 0x8FC, 0.125f);
        game.memory.write<float>(element + 0x900, 1.0f);
        game.state[gs::LastElementSecond] = element;
        // Without a last element mode 27 falls back to the image table, so the field is set just
        // for the case that wants the element's block.
        if (c.lastElement) {
            const float block[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 0, 0, 1, 4, 6};
            GuestAddr last = game.memory.heap().alloc(0x1000, 16);
            for (uint32_t i = 0; i < 16; ++i)
                game.memory.write<float>(last + 0x8E4 + 4 * i, block[i]);
            game.state[gs::LastElement] = last;
        }

        Shader_SelectDrawingMode(c.mode);
        const gpu::RecordedDraw& draw = DrawOneTriangle(game);
        auto* globals = game.memory.as<render::RenderGlobals>(img::render_layout::kGlobals);
        EXPECT_EQ(draw.pixelShader != 0, true);
        // The bind is compared with the shader table entry of the mode. The backend records call
        // arguments as double, hence the conversion.
        EXPECT_EQ(game.backend->CallsNamed("Gfx_SetPixelShader").back()->args[1],
                  double(uint32_t(globals->pixelShaders[c.mode])));
        Regs want = c.expected(game);
        for (uint32_t r = 0; r < want.size(); ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(draw.pixelConstants.regs[c.first + r][k], want[r][k])
                    << "c" << c.first + r;
    }
}

TEST(DrawingModes, Mode35UploadsOnlyItsBlock)
{
    RenderFixture game;
    Shader_SelectDrawingMode(35);
    DrawOneTriangle(game);
    auto uploads = game.backend->CallsNamed("Gfx_SetPixelShaderConstants");
    ASSERT_EQ(uploads.size(), 1u);
    // Argument 1 is the first register and argument 3 the number of registers, so the single
    // upload covers c12 to c15.
    EXPECT_EQ(uploads[0]->args[1], 12.0);
    EXPECT_EQ(uploads[0]->args[3], 4.0);
}

TEST(DrawingModes, OutOfRangeNumbers)
{
    RenderFixture game;
    Shader_SelectDrawingMode(5);
    // Mode 38 is accepted in the first test while 39 is ignored here, so the recorded mode stays
    // 5.
    Shader_SelectDrawingMode(39);
    EXPECT_EQ(game.state[gs::CurrentDrawingMode], 5);
    // A negative number is recorded as its bitwise complement, so -40 gives 39, a value the
    // positive path has just turned down. Nothing is drawn in this test, so no bind can come from
    // a flush.
    Shader_SelectDrawingMode(-40); // binds nothing, records 39
    EXPECT_EQ(game.state[gs::CurrentDrawingMode], 39);
    EXPECT_EQ(game.CallCount("Gfx_SetPixelShader"), 0u);
}

TEST(DrawingModes, Mode27TableEntryOutsideTheTableIsRefused)
{
    for (int32_t entry : {8, -1, 1 << 20}) {
        RenderFixture game;
        auto* globals = game.memory.as<render::RenderGlobals>(img::render_layout::kGlobals);
        game.state[gs::LastElementInt] = 1;
        Shader_SelectDrawingMode(27);
        float before = globals->modeConstants.extraBlock[0].y;
        // Entry 1 has to load first. If the block had never been filled, the later comparison
        // would hold even without any refusal.
        EXPECT_FLOAT_EQ(before, 0.85f);
        game.state[gs::LastElementInt] = entry;
        Shader_SelectDrawingMode(27);
        EXPECT_FLOAT_EQ(float(globals->modeConstants.extraBlock[0].y), before);
    }
}

TEST(VertexShaders, RecordNowBindAtTheFlush)
{
    RenderFixture game;
    Shader_SelectVertexShader(5);
    EXPECT_EQ(game.state[gs::CurrentVertexShader], 5);
    EXPECT_EQ(game.CallCount("Gfx_SetVertexShader"), 0u);
    const gpu::RecordedDraw& draw = DrawOneTriangle(game);
    auto* globals = game.memory.as<render::RenderGlobals>(img::render_layout::kGlobals);
    EXPECT_EQ(draw.vertexShader != 0, true);
    EXPECT_EQ(game.backend->CallsNamed("Gfx_SetVertexShader").back()->args[1],
              double(uint32_t(globals->vertexShaders[5])));
    // The draw above has already bound a shader, so the records are emptied to let the count below
    // start from zero.
    game.backend->ClearRecords();
    Shader_SelectVertexShader(-10); // records 9, binds nothing
    EXPECT_EQ(game.state[gs::CurrentVertexShader], 9);
    EXPECT_EQ(game.CallCount("Gfx_SetVertexShader"), 0u);
}

TEST(VertexShaders, TableIndexOutsideTheTableIsRefused)
{
    struct Case {
        int32_t index;
        int32_t current; // CurrentVertexShader afterwards (it starts at 6)
    };
    // Index 4 leads to shader 0, so the index is looked up and not used directly as the shader
    // number. Starting from 6 separates a refused index, which leaves 6, from one that selects
    // shader 0.
    const Case cases[] = {{1, 1}, {0, 0}, {4, 0}, {10, 6}, {-1, 6}, {1000, 6}};
    for (const Case& c : cases) {
        RenderFixture game;
        game.state[gs::CurrentVertexShader] = 6;
        Shader_SelectVertexShaderFromTable(c.index);
        EXPECT_EQ(game.state[gs::CurrentVertexShader], c.current) << c.index;
    }
}

TEST(PointShader, StoredConstantsAreUploadedWhenBound)
{
    struct Case {
        int32_t count;
        bool withData;
        uint32_t uploaded; // registers uploaded at the bind
    };
    const Case cases[] = {{2, true, 2}, {5, true, 5}, {6, true, 0}, {0, true, 0}, {3, false, 0}};
    for (const Case& c : cases) {
        RenderFixture game;
        // The 28 floats fill seven registers, so the data is longer than the largest count tried,
        // which is 6.
        GuestAddr data = game.Floats({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                      15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28});
        // One valid register is stored first. The cases that expect no upload therefore also show
        // that a refused count or null data drops what was stored before, rather than leaving it
        // for the bind.
        Shader_SelectPointShader(0, data, 1);
        Shader_SelectPointShader(0, c.withData ? data : 0, c.count);
        // The complement of -1 is 0, so this binds point shader 0, the one whose constants were
        // stored, and triggers the upload.
        Shader_SelectPointShader(-1, 0, 0);
        auto uploads = game.backend->CallsNamed("Gfx_SetPixelShaderConstants");
        SCOPED_TRACE(c.count);
        if (c.uploaded == 0) {
            EXPECT_TRUE(uploads.empty());
        } else {
            ASSERT_EQ(uploads.size(), 1u);
            EXPECT_EQ(uploads[0]->args[3], double(c.uploaded));
        }
    }
}

} // namespace
} // namespace vell::test
