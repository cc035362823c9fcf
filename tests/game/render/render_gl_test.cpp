// The rendering layer on the gl back end, in a hidden window (run under Xvfb):
// the sample data's start-up shaders all build, and a frame drawn with several
// batch kinds matches the picture the batches describe.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <functional>

#include "game/core/game_state_fields.h"
#include "game/render/batch.h"
#include "game/render/render_state.h"
#include "game/render/shaders.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_objects.h"
#include "runtime/gpu/gl/gl_backend.h"
#include "tests/support/render_fixture.h"

namespace vell::test {
namespace {

constexpr int kSize = 128;

// A hidden SDL window with an OpenGL 3.3 core context.
class HiddenWindow : public gpu::GlContext {
  public:
    // Each failing step leaves the later members null, so a machine without a display or OpenGL
    // 3.3 yields an object whose Ready() is false, and SDL_GetError() keeps the reason for the
    // test to print.
    HiddenWindow()
    {
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return;
        // SDL applies these attributes when the window and context are created, so they have to be
        // set before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        window_ = SDL_CreateWindow("render test", 0, 0, kSize, kSize,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_)
            context_ = SDL_GL_CreateContext(window_);
    }
    // Tears down in the reverse order of creation: the context belongs to the window, and both
    // need the video subsystem that SDL_Quit closes.
    ~HiddenWindow() override
    {
        if (context_)
            SDL_GL_DeleteContext(context_);
        if (window_)
            SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    bool Ready() const { return context_ != nullptr; }
    // SDL reports success as 0, while the interface wants true.
    bool MakeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
    void SwapBuffers() override { SDL_GL_SwapWindow(window_); }
    void DrawableSize(int& width, int& height) override
    {
        SDL_GL_GetDrawableSize(window_, &width, &height);
    }

  private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

// Holds the window and the back end drawing into it. gl stays null when there is no context, so a
// test must check it before building a fixture. gl is declared after window and is therefore
// destroyed first, while the context still exists.
struct GlRender {
    GlRender() : window(std::make_shared<HiddenWindow>())
    {
        if (window->Ready())
            gl = std::make_shared<gpu::GlBackend>(window);
    }
    std::shared_ptr<HiddenWindow> window;
    std::shared_ptr<gpu::GlBackend> gl;
};

TEST(RenderGl, StartUpShadersAllBuild)
{
    GlRender render;
    ASSERT_TRUE(render.gl) << SDL_GetError();
    // The fixture runs the start-up with the real back end, so every shader the sample data holds
    // goes through the OpenGL compiler here.
    RenderFixture game(render.gl, kSize, kSize);
    EXPECT_EQ(game.state[gs::ErrorCode], 0) << game.TextAt(game.state.addressOf(gs::ErrorText));
    auto* globals = game.memory.as<render::RenderGlobals>(img::render_layout::kGlobals);
    for (uint32_t mode = 0; mode < render::kDrawingModes; ++mode)
        EXPECT_NE(uint32_t(globals->pixelShaders[mode]), 0u) << "mode " << mode;
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_NE(uint32_t(globals->vertexShaders[i]), 0u) << "vertex shader " << i;
    EXPECT_NE(uint32_t(globals->pointPixelShader), 0u);
}

// The colour a pixel centre should have, from the shapes the frame draws.
uint32_t ExpectedPixel(float x, float y)
{
    // The ranges are half open, and the samples lie at pixel centres such as 8.5, so no sample
    // falls on a whole-numbered edge.
    auto in = [&](float x0, float y0, float x1, float y1) {
        return x >= x0 && x < x1 && y >= y0 && y < y1;
    };
    // The segment runs along y = 88 with width 8, so it covers y 84 to 92. The shapes don't
    // overlap, so the order of these tests doesn't affect the result.
    if (in(64, 84, 120, 92))
        return 0xFFFFFFFF; // segment, drawn last
    if (in(8, 100, 40, 124)) {
        // The texture spans 32 x 24 pixels, so its two columns meet at x = 24 and its two rows at
        // y = 112. The hard change there expects nearest sampling.
        bool right = x >= 24, bottom = y >= 112; // 2 x 2 texture
        static const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
        return texels[(bottom ? 2 : 0) + (right ? 1 : 0)];
    }
    // A point size of 16 around the centre (24, 88) reaches 8 pixels to each side.
    if (in(16, 80, 32, 96))
        return 0xFF0000FF; // sprite
    // The slanted edge runs from (120, 8) to (64, 56), which is 56 wide and 48 high. Halfway down,
    // at y - 8 = 24, the term is 28, so the row ends 28 pixels from the left side.
    if (x >= 64 && y >= 8 && (x - 64) + (y - 8) * (56.0f / 48.0f) < 56)
        return 0xFF00FF00; // triangle
    if (in(8, 8, 40, 40))
        return 0xFFFF0000; // quad
    // The value the frame is cleared to.
    return 0x00000000;
}

TEST(RenderGl, FrameOfSeveralKindsMatchesItsPicture)
{
    GlRender render;
    ASSERT_TRUE(render.gl) << SDL_GetError();
    RenderFixture game(render.gl, kSize, kSize);
    ASSERT_EQ(game.state[gs::ErrorCode], 0);

    // Pixel coordinates (y down) to clip space; slot 0 the identity.
    const float screen[16] = {2.0f / kSize, 0, 0, 0, 0, -2.0f / kSize, 0, 0, 0, 0, 1, 0,
                              -1,           1, 0, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The matrices are stored with the translation in the last four elements: x becomes x / 64 - 1
    // and y becomes 1 - y / 64, so pixel (64, 8) lands at (0, 0.875). Both must be in place before
    // the first batch is drawn.
    for (int i = 0; i < 16; ++i) {
        game.state[gs::ScreenMatrix][i] = screen[i];
        game.state[gs::SlotMatrices][i] = identity[i];
    }
    game.state[gs::CurrentMatrixSlot] = 0;
    game.state[gs::RenderStateFlags] = 0;
    Shader_SelectVertexShader(1);
    Render_Clear(0, 0, 0, 0);

    Shader_SelectDrawingMode(1); // plain colour
    Batch_Begin(render::kQuads, 1, 4);
    for (auto [x, y] : {std::pair{8, 8}, {40, 8}, {40, 40}, {8, 40}}) {
        // The colour comes before the vertex that takes it. Batch colours are written 0xRRGGBBAA,
        // while ExpectedPixel gives 0xAARRGGBB, so this red is 0xFFFF0000 there.
        Batch_Colour(0xFF0000FFu);
        Batch_Vertex(float(x), float(y), 0.5f);
    }
    Batch_End();
    Batch_Begin(render::kTriangleList, 1, 4);
    for (auto [x, y] : {std::pair{64, 8}, {120, 8}, {64, 56}}) {
        Batch_Colour(0x00FF00FFu);
        Batch_Vertex(float(x), float(y), 0.5f);
    }
    Batch_End();
    Batch_SetPointSize(16.0f);
    Batch_Begin(render::kSprites, 1, 4);
    Batch_ColourVertex(0x0000FFFFu, 24, 88, 0.5f);
    Batch_End();

    // A 2 x 2 texture through the textured mode.
    uint32_t texture = Gfx_CreateTexture(game.device, 2, 2, 1, 0, gfx::kFormatArgb8, 0);
    // The lock fills in 8 bytes: the row pitch, then the address of the texels.
    GuestAddr locked = game.memory.heap().alloc(8, 16);
    ASSERT_EQ(Gfx_LockTextureRect(texture, 0, locked, 0, 0), 0);
    int32_t pitch = game.memory.read<int32_t>(locked);
    GuestAddr bits = game.memory.read<uint32_t>(locked + 4);
    const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    // Rows lie a pitch apart, which may be more than the 8 bytes two texels need. Texel 3 goes to
    // pitch + 4.
    for (int i = 0; i < 4; ++i)
        game.memory.write<uint32_t>(bits + uint32_t((i / 2) * pitch + (i % 2) * 4), texels[i]);
    // The texels have to be handed back before the texture is bound and drawn with.
    Gfx_UnlockTextureRect(texture, 0);
    Gfx_SetTexture(game.device, 0, texture, gfx::SamplerBit(0));
    Shader_SelectDrawingMode(26);
    Batch_Begin(render::kQuads, 1, 4);
    for (auto [x, y, u, v] :
         {std::tuple{8, 100, 0, 0}, {40, 100, 1, 0}, {40, 124, 1, 1}, {8, 124, 0, 1}}) {
        Batch_Colour(0xFFFFFFFFu);
        // A vertex carries two pairs of texture coordinates, and both get the same values here.
        Batch_TexCoord(float(u), float(v));
        Batch_TexCoord(float(u), float(v));
        Batch_Vertex(float(x), float(y), 0.5f);
    }
    Batch_End();

    // Back to plain colour, so the segment doesn't sample the texture that is still bound.
    Shader_SelectDrawingMode(1);
    Batch_SetLineWidth(8.0f);
    Batch_Begin(render::kSegments, 1, 4);
    Batch_Colour(0xFFFFFFFFu);
    Batch_Vertex(64, 88, 0.5f);
    Batch_Colour(0xFFFFFFFFu);
    Batch_Vertex(120, 88, 0.5f);
    Batch_End();
    ASSERT_EQ(game.state[gs::ErrorCode], 0);

    // The game state holds only a handle; the gfx layer turns it into the surface object, whose
    // back-end id ReadSurface needs.
    auto surface = gfx::FindResource<gfx::Surface>(game.state[gs::DeviceSurface],
                                                   gfx::ResourceKind::Surface, "test");
    ASSERT_TRUE(surface);
    std::vector<uint8_t> pixels = render.gl->ReadSurface(surface->backendId);
    ASSERT_EQ(pixels.size(), size_t(kSize * kSize * 4));
    // Counts pixels and not channels. The limit below is 16384 / 100 = 163, so fewer than 163
    // pixels may differ.
    int wrong = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            uint32_t want = ExpectedPixel(float(x) + 0.5f, float(y) + 0.5f);
            // Rows come top first with 4 bytes per pixel in the order red, green, blue, alpha.
            // Alpha is not compared.
            const uint8_t* p = &pixels[size_t(y * kSize + x) * 4];
            const int channels[3] = {int((want >> 16) & 0xFF), int((want >> 8) & 0xFF),
                                     int(want & 0xFF)};
            for (int c = 0; c < 3; ++c) {
                // A difference of up to 8 out of 255 passes as rounding.
                if (std::abs(int(p[c]) - channels[c]) > 8) {
                    ++wrong;
                    break;
                }
            }
        }
    }
    // Edges may round either way; everything else matches.
    EXPECT_LT(wrong, kSize * kSize / 100) << wrong << " pixels differ";
}

} // namespace
} // namespace vell::test
