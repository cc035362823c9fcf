// Render set-up, blending, culling, clears, targets and the textured quad.
#include <gtest/gtest.h>

#include <vector>

#include "game/core/error.h"
#include "game/core/game_state_fields.h"
#include "game/render/batch.h"
#include "game/render/render_state.h"
#include "game/text/font.h"
#include "game/text/sections.h"
#include "platform/gfx/gfx.h"
#include "tests/support/exhausted_heap.h"
#include "tests/support/render_fixture.h"

namespace vell::test {
namespace {

TEST(RenderState, BlendFactorCodes)
{
    // The index is the game's code and the value the device's number for it: code 2 becomes 4, and
    // code 6 stays 6.
    const int32_t expected[] = {0, 1, 4, 5, 8, 9, 6, 7, 10, 11};
    for (int32_t code = 0; code < 10; ++code)
        EXPECT_EQ(Render_MapBlendFactor(code), expected[code]);
    // Codes on either side of the table give 0, the same as code 0.
    EXPECT_EQ(Render_MapBlendFactor(10), 0);
    EXPECT_EQ(Render_MapBlendFactor(-1), 0);
}

TEST(RenderState, BlendAndCullReachTheDevice)
{
    struct Case {
        int32_t enable, source, destination;
        bool blend;
        gpu::BlendFactor src, dest;
    };
    // The rows run in order on one fixture, because the last one can only be judged by what is
    // left behind: an enable value of 2 must keep the blending that the third row switched off.
    const Case cases[] = {
        {1, 6, 7, true, gpu::BlendFactor::SrcAlpha, gpu::BlendFactor::InvSrcAlpha},
        {1, 1, 1, true, gpu::BlendFactor::One, gpu::BlendFactor::One},
        {0, 2, 3, false, gpu::BlendFactor::One, gpu::BlendFactor::One}, // factors ignored
        {2, 9, 9, false, gpu::BlendFactor::One, gpu::BlendFactor::One}, // changes nothing
    };
    RenderFixture game;
    game.state[gs::RenderStateFlags] = 0xFFFFFFFFu; // flushes leave blending alone
    for (const Case& c : cases) {
        Render_SetBlend(c.enable, c.source, c.destination);
        // The blend state is read from a recorded draw, so each case needs a batch; three vertices
        // make its one triangle.
        Batch_Begin(render::kTriangleList, 1, 4);
        for (int i = 0; i < 3; ++i)
            Batch_Vertex(float(i), 0, 0);
        Batch_End();
        const auto& s = game.Draws().back().state;
        EXPECT_EQ(s.blend, c.blend);
        EXPECT_EQ(s.srcBlend, c.src);
        EXPECT_EQ(s.destBlend, c.dest);
    }

    struct CullCase {
        int32_t mode;
        gpu::CullMode cull;
    };
    // Modes 1 and 2 cull one winding each; 0, 3 and the negative mode all switch culling off.
    const CullCase culls[] = {{1, gpu::CullMode::Clockwise},
                              {2, gpu::CullMode::CounterClockwise},
                              {3, gpu::CullMode::None},
                              {-1, gpu::CullMode::None},
                              {0, gpu::CullMode::None}};
    for (const CullCase& c : culls) {
        Render_SetCullMode(c.mode);
        auto calls = game.backend->CallsNamed("Gfx_SetCullMode");
        // The device takes numbers of its own: mode 1 arrives as 2, mode 2 as 6 and the rest as 0.
        // The backend records arguments as double, hence the cast.
        EXPECT_EQ(calls.back()->args[1], double(c.mode == 1 ? 2 : c.mode == 2 ? 6 : 0));
    }
}

TEST(RenderState, ClearUsesTheLowByteOfEachChannel)
{
    RenderFixture game;
    // 0x1FF keeps 0xFF and 0x180 keeps 0x80. Alpha is the last argument but the top byte of the
    // packed colour. Without the masking, the extra bits would spill into the neighbouring
    // channels.
    Render_Clear(0x1FF, 2, 3, 0x180);
    ASSERT_EQ(game.backend->clears.size(), 1u);
    const auto& clear = game.backend->clears[0].request;
    EXPECT_TRUE(clear.colour);
    EXPECT_FALSE(clear.depth);
    EXPECT_EQ(clear.argb, 0x80FF0203u);
}

TEST(RenderState, InitializeChoosesTheSurfaceFramesAreDrawnInto)
{
    {
        RenderFixture game; // direct
        // Frames go straight to the device's surface here, so no target of the game's own is made
        // and its size stays 0.
        EXPECT_EQ(uint32_t(game.state[gs::BackBufferSurface]),
                  uint32_t(game.state[gs::DeviceSurface]));
        EXPECT_EQ(uint32_t(game.state[gs::OwnTarget]), 0u);
        EXPECT_EQ(game.state[gs::OwnTargetWidth], 0);
        EXPECT_NE(uint32_t(game.state[gs::BatchStaging]), 0u);
        EXPECT_NE(uint32_t(game.state[gs::PointStaging]), 0u);
        EXPECT_EQ(float(game.state[gs::SpriteHalfSize]), 1.0f);
        EXPECT_EQ(float(game.state[gs::SegmentWidth]), 1.0f);
        EXPECT_EQ(uint32_t(game.state[gs::TextState]), img::render_layout::kTextState);
        EXPECT_EQ(float(game.state[gs::ShaderParamGroups][5]), 1.0f);
    }
    {
        RenderFixture game;
        // A last argument of 0 makes the start-up create a target of the given size, and the back
        // buffer handle then refers to it instead of the device's surface.
        Render_Initialize(640, 360, 1.0f, 0);
        uint32_t own = game.state[gs::OwnTarget];
        EXPECT_NE(own, 0u);
        EXPECT_EQ(uint32_t(game.state[gs::BackBufferSurface]), own);
        EXPECT_EQ(game.state[gs::OwnTargetWidth], 640);
        EXPECT_EQ(game.state[gs::OwnTargetHeight], 360);
    }
}

// The text loads the start-up hands in run once each, the fonts before the
// sections; a start-up that fails before its buffers are made runs neither.
TEST(RenderState, InitializeRunsTheTextLoadsItIsHanded)
{
    // Static, so the lambdas below can reach it without a capture. It outlives each block, which
    // is why both clear it first.
    static std::vector<char> order;
    const RenderTextLoads recording{[] { order.push_back('f'); }, [] { order.push_back('s'); }};
    const RenderTextLoads real{&text::LoadFonts, &text::LoadTextSections};
    {
        // The fixture runs a start-up of its own, so the recording loads go in only after it is
        // built; the order then shows the second start-up alone.
        RenderFixture game;
        order.clear();
        Render_SetTextLoads(recording);
        Render_Initialize(640, 360, 1.0f, 1);
        EXPECT_EQ(order, (std::vector<char>{'f', 's'}));
        EXPECT_EQ(game.state[gs::ErrorCode], 0);
    }
    {
        RenderFixture game;
        order.clear();
        Render_SetTextLoads(recording);
        // Has to come after the fixture, whose own start-up still needs heap memory. Only the
        // start-up below then meets the exhausted heap, and it must stop before the text loads.
        ExhaustedHeap exhausted(game.memory);
        Render_Initialize(640, 360, 1.0f, 1);
        EXPECT_TRUE(order.empty());
        EXPECT_EQ(game.state[gs::ErrorCode], kErrorOutOfMemory);
    }
    // The loads outlive the fixtures, so leaving the recording ones in place would reach later
    // start-ups. The checks above are EXPECTs, so a failure still gets here.
    Render_SetTextLoads(real);
}

TEST(RenderState, TargetsAndResolve)
{
    RenderFixture game;
    // Room for the one handle that the call stores through this address.
    GuestAddr out = game.memory.heap().alloc(4, 16);
    Render_CreateTargetSurface(256, 128, out);
    uint32_t surface = game.memory.read<uint32_t>(out);
    ASSERT_NE(surface, 0u);
    Render_SetRenderTarget(surface);
    EXPECT_EQ(uint32_t(game.state[gs::CurrentRenderTarget]), surface);
    Render_RestoreBackBuffer();
    // Restoring rebinds the back buffer on the device only; the state goes on naming the last
    // target set, and code reading it must not take it for the one bound.
    EXPECT_EQ(uint32_t(game.state[gs::CurrentRenderTarget]), surface);
    EXPECT_EQ(game.backend->CallsNamed("Gfx_SetRenderTarget").back()->args[2],
              double(uint32_t(game.state[gs::BackBufferSurface])));

    // Resolve the bound target into the texture of a TextureRecord.
    GuestAddr record = game.memory.heap().alloc(28, 16);
    uint32_t texture = Gfx_CreateTexture(game.device, 64, 64, 1, 0, gfx::kFormatArgb8, 0);
    // The texture handle is the first word of the record, and the resolve takes its destination
    // from there.
    game.memory.write<uint32_t>(record, texture);
    Render_ResolveToTexture(record);
    ASSERT_EQ(game.backend->resolves.size(), 1u);
    EXPECT_EQ(game.backend->CallsNamed("Gfx_ResolveRenderTarget").back()->args[3], double(texture));
    EXPECT_EQ(game.backend->resolves[0].level, 0u);
}

TEST(RenderState, DrawQuadIsOneTexturedQuad)
{
    RenderFixture game;
    // The position is the quad's centre: 100 plus or minus 20 / 2 and 50 plus or minus 10 / 2. The
    // texture offset counts in 256ths, so 256 shifts u by a whole 1 and gives 1 to 2, while v
    // keeps 0 to 1.
    Render_DrawQuad(20, 10, 0xFF8000FFu, 100, 50, 0.5f, 256, 0);
    ASSERT_EQ(game.Draws().size(), 1u);
    const auto& draw = game.Draws()[0];
    EXPECT_EQ(draw.topology, gpu::Topology::Quads);
    ASSERT_EQ(draw.vertexCount, 4u);
    struct Corner {
        float x, y, u, v;
    };
    // Clockwise on screen from the top left, the order in which the quad's vertices are emitted.
    const Corner corners[] = {{90, 45, 1, 0}, {110, 45, 2, 0}, {110, 55, 2, 1}, {90, 55, 1, 1}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(draw.FloatAt(i, 0), corners[i].x);
        EXPECT_EQ(draw.FloatAt(i, 4), corners[i].y);
        EXPECT_EQ(draw.FloatAt(i, 8), 0.5f);
        // Position fills bytes 0 to 11 of a vertex, and the first texture pair starts at 28. The
        // second pair starts at 36 and repeats the first.
        EXPECT_EQ(draw.FloatAt(i, 28), corners[i].u);
        EXPECT_EQ(draw.FloatAt(i, 32), corners[i].v);
        EXPECT_EQ(draw.FloatAt(i, 36), corners[i].u);
    }
}

TEST(RenderState, StartUpBuildsEveryShaderWithoutError)
{
    RenderFixture game;
    // On failure this prints the message the shader build stored, which tells more than the code
    // alone.
    EXPECT_EQ(game.state[gs::ErrorCode], 0) << game.TextAt(game.state.addressOf(gs::ErrorText));
    EXPECT_NE(uint32_t(game.state[gs::DefaultVertexShader]), 0u);
    EXPECT_NE(uint32_t(game.state[gs::DefaultPixelShader]), 0u);
    EXPECT_NE(uint32_t(game.state[gs::BatchLayout]), 0u);
    EXPECT_NE(uint32_t(game.state[gs::PointLayout]), 0u);
}

} // namespace
} // namespace vell::test
