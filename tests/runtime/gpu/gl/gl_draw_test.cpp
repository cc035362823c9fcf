// The gl back end under a (virtual) display: the device draws with assembled
// and compiled shaders, and the pixels read back are the colours expected.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <png.h>

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_objects.h"
#include "platform/gfx/gfx_tex.h"
#include "platform/gfx/shader_compiler.h"
#include "runtime/gpu/gl/gl_backend.h"
#include "runtime/kernel/data_roots.h"
#include "tests/platform/gfx/gfx_fixture.h"
#include "tests/platform/gfx/image_files.h"
#include "tests/runtime/gpu/gl/hidden_gl_window.h"
#include "tests/support/test_folder.h"

using namespace vell;
using namespace vell::gfx;

namespace {

// Side of the window and of the back buffer in pixels. Clip space is 2 units wide, so one unit is
// 32 pixels, and clip 0 falls on the edge between pixels 31 and 32.
constexpr uint32_t kSize = 64;
// 12 bytes of position, 4 of colour and 8 of texture coordinates. The offsets in SetUp's vertex
// layout and in Quad have to agree with it.
constexpr uint32_t kStride = 24; // position, colour, texture coordinates

// Points of the size in c4.x, and their sprite coordinates as colour.
const char* const kPointSizeShader = R"(vs_3_0
dcl_position v0
dcl_position o0
dcl_psize o1
mov o0, v0
mov o1, c4.x
)";
// Red carries the horizontal coordinate and green the vertical one, which is how the point sprite
// test reads them back.
const char* const kSpriteCoordShader = "ps_3_0\ndcl_texcoord0 v0\nmov oC0, v0\n";

// The texel is multiplied by c0, so a test has to set pixel constant 0 before it draws with this
// shader.
const char* const kTextureShader = R"(ps_3_0
dcl_texcoord0 v0
dcl_2d s0
texld r0, v0, s0
mul oC0, r0, c0
)";

// One pixel with channels from 0 to 255, in the byte order the back end reads back. Colours given
// to the device are packed as ARGB instead: 0x80336699 comes back as {0x33, 0x66, 0x99, 0x80}.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// Found by the test library through the argument type, so a failed comparison prints the four
// channels as numbers.
std::ostream& operator<<(std::ostream& os, const Rgba& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Gives each test a device with a 64 x 64 back buffer on a hidden window. A test starts with the
// pass-through shaders bound, the depth test off, the colour opaque black and the depth 1.0, and
// the expected pixels count on that state.
class GlDraw : public testing::Test {
  protected:
    // The order matters: the memory is made current before guest addresses are handed to the Gfx
    // calls, and the back end is installed before the device is created on it.
    void SetUp() override
    {
        memory.MakeCurrent();
        window = test::HiddenGlWindow::Create(int(kSize), int(kSize));
        ASSERT_TRUE(window) << "no display with OpenGL 3.3 core (run under xvfb-run)";
        // The options are handed over here, so a change made to them later in a test would come
        // too late.
        backend = std::make_shared<gpu::GlBackend>(window, options);
        gpu::InstallBackend(backend);
        // Alloc clears the block, so the fields not assigned below are 0.
        GuestAddr params = Alloc(sizeof(GfxPresentParams));
        auto* pp = memory.as<GfxPresentParams>(params);
        pp->backBufferWidth = kSize;
        pp->backBufferHeight = kSize;
        pp->backBufferFormat = kFormatArgb8;
        pp->enableAutoDepthStencil = 1u;
        pp->autoDepthStencilFormat = kFormatDepth24Stencil8;
        GuestAddr out = Alloc(4);
        ASSERT_EQ(Gfx_CreateDevice(0, 1, 0, 1, params, out), kOk);
        device = memory.read<uint32_t>(out);
        backBuffer = Gfx_GetRenderTarget(device, 0);

        // Room for three elements of 12 bytes and an end marker, which therefore sits at byte 36.
        // The offsets 0, 12 and 16 follow from the sizes of the position and the colour.
        GuestAddr elements = Alloc(4 * 12);
        auto element = [&](int i, uint16_t offset, uint32_t type, uint8_t usage) {
            auto* e = memory.as<GfxVertexElement>(elements + 12 * i);
            e->offset = offset;
            e->type = type;
            e->usage = usage;
        };
        element(0, 0, kDeclFloat3, 0);
        element(1, 12, kDeclColour, 10);
        element(2, 16, kDeclFloat2, 5);
        memory.as<GfxVertexElement>(elements + 36)->stream = kVertexElementEndStream;
        Gfx_SetVertexLayout(device, Gfx_CreateVertexLayout(device, elements));
        // Holds 64 vertices, that is 16 quads; the first vertex passed to Quad can be 60 at most.
        buffer = Gfx_CreateVertexBuffer(device, 64 * kStride, 8, 0);
        Gfx_SetVertexShader(device, Shader(test::kPassVertexShader, true));
        Gfx_SetPixelShader(device, Shader(test::kPassPixelShader, false));
        // Without the depth test a later quad covers an earlier one whatever their z, which the
        // tests that draw several quads at 0.5 rely on.
        Gfx_SetDepthTestEnable(device, 0);
        Gfx_Clear(device, 0, 0, kClearTargets | kClearDepth, 0xFF000000u, 1.0f, 0);
    }

    // Also runs when SetUp stopped early, when device may still be 0. The device is released while
    // its back end is installed, and the back end goes before the window it draws in.
    void TearDown() override
    {
        if (device)
            Gfx_ReleaseDevice(device);
        gpu::InstallBackend(nullptr);
        backend.reset();
        window.reset();
    }

    // Returns a zero-filled guest block aligned to 16 bytes. Callers lean on the zeros: strings
    // get their terminator from them, and constants set in one component have 0 in the other
    // three.
    GuestAddr Alloc(uint32_t size)
    {
        GuestAddr addr = memory.heap().alloc(size, 16);
        std::memset(memory.translate(addr), 0, size);
        return addr;
    }

    // Creates a shader from a buffer of compiled code and uses the buffer up. bytes points into
    // that buffer, so the release has to come after the creation; the caller must not use code
    // again.
    uint32_t Buffer(uint32_t code, bool vertex)
    {
        GuestAddr bytes = ShaderCompiler_GetBufferPointer(code);
        uint32_t shader =
            vertex ? Gfx_CreateVertexShader(device, bytes) : Gfx_CreatePixelShader(device, bytes);
        ShaderCompiler_ReleaseBuffer(code);
        return shader;
    }

    // A high-level shader compiled from text at entry for profile ("vs_3_0"
    // or "ps_3_0"), created on the device; 0 when it does not compile.
    uint32_t Compiled(std::string_view text, std::string_view entry, std::string_view profile)
    {
        // A string_view need not end in a zero byte, so each text gets one byte more than its
        // length, which Alloc has already cleared.
        GuestAddr source = Alloc(uint32_t(text.size() + 1));
        std::memcpy(memory.translate(source), text.data(), text.size());
        GuestAddr entryName = Alloc(uint32_t(entry.size() + 1));
        std::memcpy(memory.translate(entryName), entry.data(), entry.size());
        GuestAddr profileName = Alloc(uint32_t(profile.size() + 1));
        std::memcpy(memory.translate(profileName), profile.data(), profile.size());
        // Three 4-byte results are written here. The first is the handle of the code buffer, the
        // one used below.
        GuestAddr out = Alloc(12);
        const uint32_t result = ShaderCompiler_CompileShader(
            source, uint32_t(text.size()), 0, 0, entryName, profileName, 0, out, out + 4, out + 8);
        EXPECT_EQ(result, kOk);
        if (result != kOk)
            return 0;
        // The first letter of the profile picks the kind of shader, so the profile must not be
        // empty: "vs_3_0" gives a vertex shader and "ps_3_0" a pixel shader.
        return Buffer(memory.read<uint32_t>(out), profile.front() == 'v');
    }

    // Assembles text and creates the shader on the device. The kind is not derived from the text,
    // so vertex has to agree with the vs or ps at its head.
    uint32_t Shader(std::string_view text, bool vertex)
    {
        GuestAddr source = Alloc(uint32_t(text.size() + 1));
        std::memcpy(memory.translate(source), text.data(), text.size());
        GuestAddr out = Alloc(8);
        EXPECT_EQ(
            ShaderCompiler_AssembleShader(source, uint32_t(text.size()), 0, 0, 0, out, out + 4),
            kOk);
        return Buffer(memory.read<uint32_t>(out), vertex);
    }

    // A quad from (x0, y0) to (x1, y1) in clip space (y up), wound clockwise
    // on screen: top left, top right, bottom right, bottom left.
    void Quad(float x0, float y0, float x1, float y1, float z, uint32_t argb, uint32_t first = 0)
    {
        // Each row is x, y, u, v. Clip y grows upwards and v downwards, so the upper edge y1 goes
        // with v = 0 and the first row of a texture lands at the top of the quad.
        const float corners[4][4] = {
            {x0, y1, 0, 0}, {x1, y1, 1, 0}, {x1, y0, 1, 1}, {x0, y0, 0, 1}};
        // first counts vertices, not quads or bytes: the second quad in the buffer has first = 4
        // and starts at byte 96.
        GuestAddr data = Gfx_LockVertexBuffer(buffer, first * kStride, 4 * kStride, 0);
        for (int i = 0; i < 4; ++i) {
            GuestAddr v = data + i * kStride;
            memory.write<float>(v, corners[i][0]);
            memory.write<float>(v + 4, corners[i][1]);
            memory.write<float>(v + 8, z);
            memory.write<uint32_t>(v + 12, argb);
            memory.write<float>(v + 16, corners[i][2]);
            memory.write<float>(v + 20, corners[i][3]);
        }
        Gfx_UnlockVertexBuffer(buffer);
    }

    // Every call writes over vertices 0 to 3. To have two quads in a single draw, a test fills the
    // buffer through Quad with different first values and draws by itself.
    void DrawQuad(float x0, float y0, float x1, float y1, float z, uint32_t argb)
    {
        Quad(x0, y0, x1, y1, z, argb);
        Gfx_BindVertexBuffer(device, 0, buffer, 0, kStride);
        // A failed ASSERT leaves this helper and not the test that called it, which carries on
        // with its own checks.
        ASSERT_EQ(Gfx_DrawVertices(device, kPrimQuadList, 0, 4), kOk);
    }

    // Translates a handle of the Gfx calls into the id that the back end's read functions take.
    // Surfaces and textures are different resource types, so kind has to match the handle.
    uint32_t BackendId(uint32_t handle, ResourceKind kind)
    {
        if (kind == ResourceKind::Surface)
            return FindResource<gfx::Surface>(handle, kind, "test")->backendId;
        return FindResource<gfx::Texture>(handle, kind, "test")->backendId;
    }

    // Pixel (x, y) of the back buffer, row 0 at the top.
    Rgba Pixel(uint32_t x, uint32_t y)
    {
        // Copies the whole surface for one pixel and reads the back buffer even if another render
        // target is set. Rows follow each other without padding: pixel (4, 4) starts at byte (4 *
        // 64 + 4) * 4 = 1040.
        std::vector<uint8_t> p = backend->ReadSurface(BackendId(backBuffer, ResourceKind::Surface));
        const uint8_t* c = p.data() + (y * kSize + x) * 4;
        return {c[0], c[1], c[2], c[3]};
    }

    // Creates a texture of one level and fills it from argb, which lists the texels row by row
    // from the top and must hold at least width * height of them.
    uint32_t Texture(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb)
    {
        uint32_t texture = Gfx_CreateTexture(device, width, height, 1, 0, kFormatArgb8, 0);
        GuestAddr locked = Alloc(8);
        Gfx_LockTextureRect(texture, 0, locked, 0, 0);
        // The lock reports the distance between rows and then the address of the first. Stepping
        // by pitch instead of width * 4 stays right when rows are padded.
        uint32_t pitch = memory.read<uint32_t>(locked), bits = memory.read<uint32_t>(locked + 4);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                memory.write<uint32_t>(bits + y * pitch + x * 4, argb[y * width + x]);
        Gfx_UnlockTextureRect(texture, 0);
        return texture;
    }

    gpu::GlOptions options; // set before SetUp
    GuestMemory memory;
    std::shared_ptr<test::HiddenGlWindow> window;
    std::shared_ptr<gpu::GlBackend> backend;
    GuestAddr device = 0;
    uint32_t backBuffer = 0;
    uint32_t buffer = 0;
};

// The back end counting what it makes and leaves out.
class GlDrawCounted : public GlDraw {
  protected:
    // Set in the constructor because it runs before SetUp, where the back end receives the
    // options.
    GlDrawCounted() { options.countPixels = true; }

    // An event that has not happened has no entry in the census, which counts as 0 here. The key
    // spells out the size of the target, so it has to change along with kSize.
    uint64_t ClearsLeftOut() const
    {
        const auto& parts = backend->Census().parts;
        auto found = parts.find("64x64 colour clear drawn over (not made)");
        return found == parts.end() ? 0 : found->second.times;
    }
};

// A pixel shader that discards pixels whose texture coordinates are below 0
// (none of the test quad's) and writes white.
const char* const kDiscardingShader = R"(ps_3_0
dcl_texcoord0 v0
def c1, 1, 1, 1, 1
texkill v0
mov oC0, c1
)";

} // namespace

TEST_F(GlDraw, ClearsFillTheTarget)
{
    Gfx_Clear(device, 0, 0, kClearTargets, 0x80336699u, 1.0f, 0);
    // Two opposite corners, with four different channel values, show that the whole target is
    // filled and that no channels are swapped.
    EXPECT_EQ(Pixel(0, 0), (Rgba{0x33, 0x66, 0x99, 0x80}));
    EXPECT_EQ(Pixel(63, 63), (Rgba{0x33, 0x66, 0x99, 0x80}));
}

TEST_F(GlDraw, AssembledShadersDrawQuadsTheRightWayUp)
{
    // The top half of clip space (y from 0 to 1) is the top of the picture.
    DrawQuad(-1, 0, 0, 1, 0.5f, 0xFFFF0000u);
    // The quad covers columns 0 to 31 and rows 0 to 31, so (31, 31) is its last pixel. The points
    // to the right of it and below it keep the black of SetUp; a picture drawn upside down would
    // fail at (4, 4).
    EXPECT_EQ(Pixel(4, 4), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(31, 31), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(40, 4), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(4, 40), (Rgba{0, 0, 0, 255}));
}

TEST_F(GlDraw, QuadListsDrawEveryQuad)
{
    // Vertices 0 to 3 make the upper left quad and 4 to 7 the lower right one. One draw of eight
    // vertices has to show both and leave the upper right quarter black.
    Quad(-1, 0, 0, 1, 0.5f, 0xFF00FF00u, 0);
    Quad(0, -1, 1, 0, 0.5f, 0xFF0000FFu, 4);
    Gfx_BindVertexBuffer(device, 0, buffer, 0, kStride);
    ASSERT_EQ(Gfx_DrawVertices(device, kPrimQuadList, 0, 8), kOk);
    EXPECT_EQ(Pixel(10, 10), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(50, 50), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(50, 10), (Rgba{0, 0, 0, 255}));
}

TEST_F(GlDraw, TexturesAreSampledWithConstants)
{
    // A 2 x 2 texture: red, green over blue, white; point sampled.
    uint32_t texture = Texture(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
    Gfx_SetPixelShader(device, Shader(kTextureShader, false));
    Gfx_SetTexture(device, 0, texture, 0x80000000u);
    GuestAddr half = Alloc(16);
    // c0 becomes (0.5, 0.5, 0.5, 1), which halves the colours and keeps alpha. 255 * 0.5 is 127.5
    // and may round either way, so near allows a difference of 1 in the colours and none in alpha.
    for (int i = 0; i < 4; ++i)
        memory.write<float>(half + 4 * i, i == 3 ? 1.0f : 0.5f);
    Gfx_SetPixelShaderConstants(device, 0, half, 1, uint64_t(1) << 63);
    DrawQuad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu);
    auto near = [](Rgba c, Rgba want) {
        return std::abs(c.r - want.r) <= 1 && std::abs(c.g - want.g) <= 1 &&
               std::abs(c.b - want.b) <= 1 && c.a == want.a;
    };
    // Each texel is stretched over 32 x 32 pixels, and the four points lie well inside one texel
    // each, in the order the texels were given.
    EXPECT_TRUE(near(Pixel(8, 8), {128, 0, 0, 255})) << Pixel(8, 8);
    EXPECT_TRUE(near(Pixel(56, 8), {0, 128, 0, 255})) << Pixel(56, 8);
    EXPECT_TRUE(near(Pixel(8, 56), {0, 0, 128, 255})) << Pixel(8, 56);
    EXPECT_TRUE(near(Pixel(56, 56), {128, 128, 128, 255})) << Pixel(56, 56);
}

TEST_F(GlDraw, ACompiledHighLevelShaderDrawsWithTheAssembledVertexShader)
{
    const std::string text = R"(
float4 tint : register(c1);
float gain : register(c2);
sampler2D image : register(s0);
struct PixelIn { float4 colour : COLOR0; float2 uv : TEXCOORD0; };
float4 ModeMain(PixelIn i) : COLOR0
{
    return tex2D(image, i.uv) * tint * gain + i.colour * 0.25;
}
)";
    uint32_t shader = Compiled(text, "ModeMain", "ps_3_0");
    ASSERT_NE(shader, 0u);
    Gfx_SetPixelShader(device, shader);
    Gfx_SetTexture(device, 0, Texture(1, 1, {0xFF808080u}), 0);
    GuestAddr constants = Alloc(32);
    // The first four values are tint in c1 and the fifth is gain in c2; the 9s would show if gain
    // were read from another component. The texel is 128, so red is 128 * 1, green is 0 and blue
    // is 128 * 0.5 + 255 * 0.25, about 128. Alpha comes to 1.25 and is clamped to 255.
    const float values[8] = {1.0f, 0.0f, 0.5f, 1.0f, 1.0f, 9.0f, 9.0f, 9.0f};
    for (int i = 0; i < 8; ++i)
        memory.write<float>(constants + 4 * i, values[i]);
    // Starts at register 1 and covers two registers, which are the eight floats above.
    Gfx_SetPixelShaderConstants(device, 1, constants, 2, 0);
    DrawQuad(-1, -1, 1, 1, 0.5f, 0xFF0000FFu); // blue, a quarter of it added
    Rgba c = Pixel(32, 32);
    EXPECT_NEAR(c.r, 128, 2);
    EXPECT_NEAR(c.g, 0, 2);
    EXPECT_NEAR(c.b, 64 + 64, 2);
    EXPECT_EQ(c.a, 255);
}

TEST_F(GlDraw, RenderTargetsResolveIntoTextures)
{
    uint32_t target = Gfx_CreateRenderTarget(device, 32, 32, kFormatArgb8, 0, 0);
    uint32_t texture = Gfx_CreateTexture(device, 32, 32, 1, 0, kFormatArgb8, 0);
    ASSERT_EQ(Gfx_SetRenderTarget(device, 0, target), kOk);
    Gfx_Clear(device, 0, 0, kClearTargets, 0xFFFF0000u, 1.0f, 0);
    DrawQuad(-1, -1, 0, 1, 0.5f, 0xFF00FF00u); // left half green
    // Copies what was drawn into the texture. It has to come before the back buffer becomes the
    // target again, since it takes the target that is set at that moment.
    ASSERT_EQ(Gfx_ResolveRenderTarget(device, 0, 0, texture, 0, 0, 0, 0, 0.0f, 0, 0), kOk);

    std::vector<uint8_t> texels =
        backend->ReadTexture(BackendId(texture, ResourceKind::Texture), 0);
    // The reads below index straight into the vector, so a wrong size has to end the test here.
    ASSERT_EQ(texels.size(), 32u * 32 * 4);
    // Byte 1 of a texel is green and byte 0 red. Row 5, column 5 lies in the half the quad
    // covered; column 27 of the same row still shows the clear.
    EXPECT_EQ(texels[(5 * 32 + 5) * 4 + 1], 255);  // left: green
    EXPECT_EQ(texels[(5 * 32 + 27) * 4 + 0], 255); // right: red

    // Drawn on the back buffer, the texture keeps its orientation.
    Gfx_SetRenderTarget(device, 0, backBuffer);
    Gfx_SetPixelShader(device, Shader(kTextureShader, false));
    Gfx_SetTexture(device, 0, texture, 0);
    GuestAddr one = Alloc(16);
    for (int i = 0; i < 4; ++i)
        memory.write<float>(one + 4 * i, 1.0f);
    // With c0 all ones the texture shader passes the texels through unchanged.
    Gfx_SetPixelShaderConstants(device, 0, one, 1, 0);
    DrawQuad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu);
    // The 32 texels of a row are stretched over 64 pixels, so column 8 shows texel 4, in the green
    // half, and column 56 shows texel 28, in the red half.
    EXPECT_EQ(Pixel(8, 8), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(56, 8), (Rgba{255, 0, 0, 255}));
}

TEST_F(GlDraw, DepthCompareChoosesTheNearerQuad)
{
    // The depth starts at 1.0 from SetUp. The quad at 0.25 passes and stores its depth, and the
    // one at 0.75 then fails against it, so red stays although green was drawn later.
    Gfx_SetDepthTestEnable(device, 1);
    Gfx_SetDepthFunc(device, kCmpLessEqual);
    DrawQuad(-1, -1, 1, 1, 0.25f, 0xFFFF0000u);
    DrawQuad(-1, -1, 1, 1, 0.75f, 0xFF00FF00u);
    EXPECT_EQ(Pixel(32, 32), (Rgba{255, 0, 0, 255}));
    // The same far quad now shows, which proves that the comparison had hidden it and not its
    // position or colour.
    Gfx_SetDepthFunc(device, kCmpAlways);
    DrawQuad(-1, -1, 1, 1, 0.75f, 0xFF00FF00u);
    EXPECT_EQ(Pixel(32, 32), (Rgba{0, 255, 0, 255}));
    // A depth clear lets the far quad through again.
    Gfx_SetDepthFunc(device, kCmpLessEqual);
    // Without this the quad at 0.9 would lie behind the depth already stored. The colour is not
    // among the cleared parts, so the 0 passed for it has no effect.
    Gfx_Clear(device, 0, 0, kClearDepth, 0, 1.0f, 0);
    DrawQuad(-1, -1, 1, 1, 0.9f, 0xFF0000FFu);
    EXPECT_EQ(Pixel(32, 32), (Rgba{0, 0, 255, 255}));
}

TEST_F(GlDraw, BlendingMixesByAlpha)
{
    Gfx_SetAlphaBlendEnable(device, 1);
    Gfx_SetSrcBlend(device, kBlendSrcAlpha);
    Gfx_SetDestBlend(device, kBlendInvSrcAlpha);
    // Alpha 0x80 is 128/255. White over black gives 255 * 128/255 = 128, and the black below adds
    // nothing.
    DrawQuad(-1, -1, 1, 1, 0.5f, 0x80FFFFFFu);
    Rgba c = Pixel(32, 32);
    EXPECT_NEAR(c.r, 128, 1);
    EXPECT_NEAR(c.g, 128, 1);
    // With both factors one the colours are summed: the 128 from the first quad plus 0x40 gives
    // 192.
    Gfx_SetSrcBlend(device, kBlendOne);
    Gfx_SetDestBlend(device, kBlendOne);
    DrawQuad(-1, -1, 1, 1, 0.5f, 0xFF400000u);
    EXPECT_NEAR(Pixel(32, 32).r, 128 + 64, 1);
}

TEST_F(GlDraw, AddingOverAClearedTargetAddsEveryDraw)
{
    // Over a target cleared to 0 in all channels the first quad may be drawn
    // without blending; the draws after it, and a clear to any other colour,
    // must still add.
    struct Case {
        uint32_t clear;
        std::vector<uint32_t> quads; // drawn whole over the target, one by one
        Rgba expected;
    };
    // Sums are per channel: in the second case red is 0x10 + 0x01 = 0x11 and alpha 0x40 + 0x20 =
    // 0x60. The third clears alpha to 1, so a quad drawn without blending would give 0x40 instead
    // of 0x41. The fourth draws nothing, and the clear has to appear by itself.
    const Case cases[] = {
        {0x00000000u, {0x40102030u}, Rgba{0x10, 0x20, 0x30, 0x40}},
        {0x00000000u, {0x40102030u, 0x20010203u}, Rgba{0x11, 0x22, 0x33, 0x60}},
        {0x01000000u, {0x40102030u}, Rgba{0x10, 0x20, 0x30, 0x41}},
        {0x00000000u, {}, Rgba{0, 0, 0, 0}},
    };
    Gfx_SetAlphaBlendEnable(device, 1);
    Gfx_SetSrcBlend(device, kBlendOne);
    Gfx_SetDestBlend(device, kBlendOne);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.clear << " " << c.quads.size());
        Gfx_Clear(device, 0, 0, kClearTargets, c.clear, 1.0f, 0);
        for (uint32_t argb : c.quads)
            DrawQuad(-1, -1, 1, 1, 0.5f, argb);
        EXPECT_EQ(Pixel(32, 32), c.expected);
    }
    // A clear asked for and replaced before any draw leaves only the second.
    Gfx_Clear(device, 0, 0, kClearTargets, 0xFF0000FFu, 1.0f, 0);
    Gfx_Clear(device, 0, 0, kClearTargets, 0x00000000u, 1.0f, 0);
    DrawQuad(-1, -1, 1, 1, 0.5f, 0x40102030u);
    // Had the blue clear remained, the blue channel would be 0x30 added to 0xFF and clamped to
    // 0xFF.
    EXPECT_EQ(Pixel(1, 1), (Rgba{0x10, 0x20, 0x30, 0x40}));
}

TEST_F(GlDrawCounted, AClearIsLeftOutOnlyUnderAQuadThatWritesEveryPixelWithoutReadingIt)
{
    // One draw over one colour clear. leftOut says whether the back end may skip the clear, and
    // corner checks that the picture is right either way.
    struct Case {
        const char* what;
        uint32_t clear;
        std::function<void()> setUp;
        float quad[4]; // x0, y0, x1, y1 in clip space (y up)
        bool leftOut;
        Rgba corner; // pixel (63, 63), the bottom right
        // Defaulted so that the rows of the table can leave it out; the far-plane case gives its
        // own.
        float z = 0.5f;
    };
    const Rgba white{255, 255, 255, 255}, blue{0, 0, 255, 255};
    // Returns a function, so the blend state changes when the case runs and not while the table is
    // built. src and dest are captured by copy because they no longer exist by then.
    auto blend = [&](uint32_t src, uint32_t dest) {
        return [=, this] {
            Gfx_SetAlphaBlendEnable(device, 1);
            Gfx_SetSrcBlend(device, src);
            Gfx_SetDestBlend(device, dest);
        };
    };
    GuestAddr rect = Alloc(16);
    // Left, top, right and bottom edges in pixels: the upper 32 rows over the full width.
    const uint32_t scissor[4] = {0, 0, 64, 32};
    for (int i = 0; i < 4; ++i)
        memory.write<uint32_t>(rect + 4 * i, scissor[i]);
    const uint32_t discarding = Shader(kDiscardingShader, false);
    // A clear may go when the quad writes every pixel and the result does not depend on the colour
    // below. Adding over 0 qualifies, since 0 plus the source is the source; adding over blue does
    // not. Alpha mixing keeps the clear even for this opaque white. The left half, culling, the
    // scissor and the far plane leave the corner unwritten, so blue there proves that the clear
    // was made. A depth test or a discarding shader keeps the clear although this quad happens to
    // cover everything.
    const Case cases[] = {
        {"unblended, the whole target", 0xFF0000FFu, [] {}, {-1, -1, 1, 1}, true, white},
        {"unblended, beyond the target", 0xFF0000FFu, [] {}, {-1.5f, -2, 1, 1.5f}, true, white},
        {"the left half", 0xFF0000FFu, [] {}, {-1, -1, 0, 1}, false, blue},
        {"added over a clear to 0",
         0x00000000u,
         blend(kBlendOne, kBlendOne),
         {-1, -1, 1, 1},
         true,
         white},
        {"added over a clear to blue",
         0xFF0000FFu,
         blend(kBlendOne, kBlendOne),
         {-1, -1, 1, 1},
         false,
         white},
        {"mixed by alpha over a clear to 0",
         0x00000000u,
         blend(kBlendSrcAlpha, kBlendInvSrcAlpha),
         {-1, -1, 1, 1},
         false,
         white},
        {"culled",
         0xFF0000FFu,
         [this] { Gfx_SetCullMode(device, kCullClockwise); },
         {-1, -1, 1, 1},
         false,
         blue},
        {"scissored to the top half",
         0xFF0000FFu,
         [&, this] {
             Gfx_SetScissorRect(device, rect);
             Gfx_SetScissorEnable(device, 1);
         },
         {-1, -1, 1, 1},
         false,
         blue},
        {"depth-tested",
         0xFF0000FFu,
         [this] {
             // The quad at 0.5 passes against the cleared 1.0 and fills the target, yet turning
             // the test on is enough to keep the clear.
             Gfx_SetDepthTestEnable(device, 1);
             Gfx_SetDepthFunc(device, kCmpLessEqual);
         },
         {-1, -1, 1, 1},
         false,
         white},
        {"with a shader that may discard",
         0xFF0000FFu,
         [&, this] { Gfx_SetPixelShader(device, discarding); },
         {-1, -1, 1, 1},
         false,
         white},
        {"beyond the far plane", 0xFF0000FFu, [] {}, {-1, -1, 1, 1}, false, blue, 1.5f},
    };
    const uint32_t passPixel = Shader(test::kPassPixelShader, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Device state carries over from one case to the next, so everything that a setUp may
        // change is put back first.
        Gfx_SetAlphaBlendEnable(device, 0);
        Gfx_SetCullMode(device, kCullNone);
        Gfx_SetScissorEnable(device, 0);
        Gfx_SetDepthTestEnable(device, 0);
        Gfx_SetPixelShader(device, passPixel);
        // A colour clear alone waits for the draw (one with depth is made at once).
        Gfx_Clear(device, 0, 0, kClearDepth, 0, 1.0f, 0);
        Gfx_Clear(device, 0, 0, kClearTargets, c.clear, 1.0f, 0);
        c.setUp();
        // Starts the counts afresh just before the draw, so clears left out in earlier cases are
        // not counted again.
        backend->ResetCensus();
        DrawQuad(c.quad[0], c.quad[1], c.quad[2], c.quad[3], c.z, 0xFFFFFFFFu);
        // Taken before Pixel reads the surface, so the count reflects the draw and not the read.
        EXPECT_EQ(ClearsLeftOut(), c.leftOut ? 1u : 0u);
        EXPECT_EQ(Pixel(63, 63), c.corner);
    }
}

TEST_F(GlDraw, CullingGoesByScreenWinding)
{
    // Quad lists its corners clockwise on screen, so of the three modes kCullClockwise alone
    // removes it.
    struct Case {
        uint32_t mode;
        bool drawn; // the quad winds clockwise on screen
    };
    for (Case c :
         {Case{kCullNone, true}, Case{kCullClockwise, false}, Case{kCullCounterClockwise, true}}) {
        SCOPED_TRACE(c.mode);
        // Black again for every mode; otherwise the white quad of the first would hide that the
        // second drew nothing.
        Gfx_Clear(device, 0, 0, kClearTargets, 0xFF000000u, 1.0f, 0);
        Gfx_SetCullMode(device, c.mode);
        DrawQuad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu);
        EXPECT_EQ(Pixel(32, 32).r, c.drawn ? 255 : 0);
    }
}

TEST_F(GlDraw, ScissorClipsDrawsButNotClears)
{
    GuestAddr rect = Alloc(16);
    // Left, top, right, bottom, with the last two exclusive: the quad reaches columns 8 to 23 and
    // rows 4 to 19. The checks take the first and last pixels inside and their neighbours just
    // outside. The rows count from the top, as in Pixel.
    const uint32_t r[4] = {8, 4, 24, 20};
    for (int i = 0; i < 4; ++i)
        memory.write<uint32_t>(rect + 4 * i, r[i]);
    Gfx_SetScissorRect(device, rect);
    Gfx_SetScissorEnable(device, 1);
    DrawQuad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(8, 4).r, 255);
    EXPECT_EQ(Pixel(23, 19).r, 255);
    EXPECT_EQ(Pixel(24, 19).r, 0);
    EXPECT_EQ(Pixel(8, 20).r, 0);
    // The scissor is still on here, and (60, 60) lies outside its rectangle, so blue there shows
    // that the clear ignored it.
    Gfx_Clear(device, 0, 0, kClearTargets, 0xFF0000FFu, 1.0f, 0);
    EXPECT_EQ(Pixel(60, 60).b, 255);
}

TEST_F(GlDraw, PointSpritesSpreadTextureCoordinatesFromTheTopLeft)
{
    Gfx_SetVertexShader(device, Shader(kPointSizeShader, true));
    Gfx_SetPixelShader(device, Shader(kSpriteCoordShader, false));
    GuestAddr size = Alloc(16);
    // The shader reads the point size from c4.x, so setting the first float is enough.
    memory.write<float>(size, 16.0f);
    Gfx_SetVertexShaderConstants(device, 4, size, 1, 0);
    Gfx_SetPointSpriteEnable(device, 1);
    // All four corners fall on clip (0, 0), the edge at pixel 32, and the draw takes just the
    // first. A size of 16 then reaches 8 pixels to each side.
    Quad(0, 0, 0, 0, 0.5f, 0xFFFFFFFFu);
    Gfx_BindVertexBuffer(device, 0, buffer, 0, kStride);
    ASSERT_EQ(Gfx_DrawVertices(device, kPrimPointList, 0, 1), kOk);
    // The point covers pixels 24..39 in both directions.
    Rgba topLeft = Pixel(24, 24), topRight = Pixel(39, 24), bottomLeft = Pixel(24, 39);
    // Pixels are sampled at their centres: column 24 has coordinate 0.5/16, about 8 of 255, and
    // column 39 has 15.5/16, about 247. The limits 32 and 224 leave room for rounding and still
    // catch a flipped axis.
    EXPECT_LT(topLeft.r, 32);
    EXPECT_LT(topLeft.g, 32);
    EXPECT_GT(topRight.r, 224);
    EXPECT_LT(topRight.g, 32);
    EXPECT_GT(bottomLeft.g, 224);
    EXPECT_EQ(Pixel(20, 20), (Rgba{0, 0, 0, 255}));
}

TEST_F(GlDraw, PresentingKeepsDrawingWorking)
{
    DrawQuad(-1, -1, 1, 1, 0.5f, 0xFFFF0000u);
    EXPECT_EQ(Gfx_PresentFrame(device), kOk);
    // No clear comes between the present and this quad, so the red in the right half has to be
    // what was drawn before the present.
    DrawQuad(-1, -1, 0, 1, 0.5f, 0xFF00FF00u);
    EXPECT_EQ(Pixel(8, 32), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(56, 32), (Rgba{255, 0, 0, 255}));
}

TEST_F(GlDraw, ABackBufferDrawnInTheWindowShowsWhatItsTextureShowed)
{
    // A back buffer of the window's size, presented and cleared, is drawn in
    // the window, whose rows run the other way: the same frame drawn before
    // (in the texture) and after (in the window) gives the same picture, the
    // same resolve and, read after a present without a clear, the same
    // picture to draw over.
    const uint32_t colourVs = Shader(test::kPassVertexShader, true);
    // The shaders, the texture and the constants are made once and shared by both runs of draw, so
    // a difference between the two frames can come from where they were drawn and nothing else.
    const uint32_t colourPs = Shader(test::kPassPixelShader, false);
    const uint32_t spriteVs = Shader(kPointSizeShader, true);
    const uint32_t spritePs = Shader(kSpriteCoordShader, false);
    GuestAddr size = Alloc(16);
    memory.write<float>(size, 16.0f);
    GuestAddr rect = Alloc(16);
    const uint32_t r[4] = {8, 4, 24, 20};
    for (int i = 0; i < 4; ++i)
        memory.write<uint32_t>(rect + 4 * i, r[i]);
    const uint32_t texture = Gfx_CreateTexture(device, kSize, kSize, 1, 0, kFormatArgb8, 0);
    const uint32_t surface = BackendId(backBuffer, ResourceKind::Surface);
    // What one run leaves behind: the back buffer itself and the texture it was resolved into.
    struct Frame {
        std::vector<uint8_t> picture, resolved;
    };
    // Starts by binding the colour shaders, because the run before ended with the sprite ones, and
    // turns culling, scissor, blending and sprites off again after use. Both runs therefore begin
    // with the same state.
    auto draw = [&] {
        Gfx_SetVertexShader(device, colourVs);
        Gfx_SetPixelShader(device, colourPs);
        // The alpha of 0x40, about a quarter, is there for the blended quad below, which takes its
        // factors from the target.
        Gfx_Clear(device, 0, 0, kClearTargets, 0x40000000u, 1.0f, 0);
        DrawQuad(-1, 0, 1, 1, 0.5f, 0xFFFF0000u); // the top half
        Gfx_SetCullMode(device, kCullClockwise);
        DrawQuad(-1, -1, 0, 0, 0.5f, 0xFF00FF00u); // clockwise: culled
        DrawQuad(1, -1, 0, 0, 0.5f, 0xFF0000FFu);  // mirrored, counter-clockwise
        Gfx_SetCullMode(device, kCullNone);
        Gfx_SetScissorRect(device, rect);
        Gfx_SetScissorEnable(device, 1);
        DrawQuad(-1, -1, 1, 1, 0.5f, 0xFF808080u);
        Gfx_SetScissorEnable(device, 0);
        // Blended by the target's own alpha.
        Gfx_SetAlphaBlendEnable(device, 1);
        // Yellow is weighted by the target's alpha and the old colour by the rest. The culled quad
        // left this quarter black, so red becomes 255 * 64/255 = 64.
        Gfx_SetSrcBlend(device, kBlendDestAlpha);
        Gfx_SetDestBlend(device, kBlendInvDestAlpha);
        DrawQuad(-1, -1, 0, 0, 0.5f, 0xFFFFFF00u);
        Gfx_SetAlphaBlendEnable(device, 0);
        Gfx_SetVertexShader(device, spriteVs);
        Gfx_SetPixelShader(device, spritePs);
        Gfx_SetVertexShaderConstants(device, 4, size, 1, 0);
        Gfx_SetPointSpriteEnable(device, 1);
        // Clip (0.25, -0.25) is the pixel edge 40 in both directions, so the sprite covers pixels
        // 32 to 47. Its gradient differs from top to bottom, so upside-down sprite coordinates in
        // the window would show up in the comparison.
        Quad(0.25f, -0.25f, 0.25f, -0.25f, 0.5f, 0xFFFFFFFFu);
        Gfx_BindVertexBuffer(device, 0, buffer, 0, kStride);
        EXPECT_EQ(Gfx_DrawVertices(device, kPrimPointList, 0, 1), kOk);
        Gfx_SetPointSpriteEnable(device, 0);
        EXPECT_EQ(Gfx_ResolveRenderTarget(device, 0, 0, texture, 0, 0, 0, 0, 0.0f, 0, 0), kOk);
        return Frame{backend->ReadSurface(surface),
                     backend->ReadTexture(BackendId(texture, ResourceKind::Texture), 0)};
    };
    // Nothing has been presented yet, so this first run goes to the back buffer's texture and
    // serves as the reference.
    const Frame inTexture = draw();
    EXPECT_FALSE(backend->InWindow(surface));
    // Together with the clear at the start of the next run, this is what lets the back buffer move
    // into the window.
    EXPECT_EQ(Gfx_PresentFrame(device), kOk);
    const Frame inWindow = draw();
    EXPECT_TRUE(backend->InWindow(surface));
    // The comparison is made inside EXPECT_TRUE, so a mismatch does not print vectors of 64 * 64 *
    // 4 = 16384 bytes.
    EXPECT_TRUE(inTexture.picture == inWindow.picture);
    EXPECT_TRUE(inTexture.resolved == inWindow.resolved);
    // Sanity: the frame drew what it meant to, the right way up.
    EXPECT_EQ(Pixel(40, 8), (Rgba{255, 0, 0, 255}));
    EXPECT_NEAR(Pixel(8, 56).r, 64, 1); // a quarter of the yellow, by the alpha cleared
    EXPECT_EQ(Pixel(8, 56).b, 0);
    EXPECT_EQ(Pixel(56, 56), (Rgba{0, 0, 255, 255}));
    // The first pixel inside the scissor rectangle, which is grey over the red top half. With the
    // rows the wrong way round the rectangle would lie near the bottom.
    EXPECT_EQ(Pixel(8, 4), (Rgba{128, 128, 128, 255}));

    // No clear follows this present, so the picture shown has to be carried back into the texture
    // before it is drawn over.
    EXPECT_EQ(Gfx_PresentFrame(device), kOk);
    // draw ended with the sprite shaders bound, and the quad needs the colour ones.
    Gfx_SetVertexShader(device, colourVs);
    Gfx_SetPixelShader(device, colourPs);
    DrawQuad(-1, 0, 0, 1, 0.5f, 0xFF00FF00u);
    EXPECT_FALSE(backend->InWindow(surface));
    EXPECT_EQ(Pixel(8, 8), (Rgba{0, 255, 0, 255}));
    // This quarter was not touched after the present, so its blue comes from the frame before.
    EXPECT_EQ(Pixel(56, 56), (Rgba{0, 0, 255, 255}));
}

TEST_F(GlDraw, ADepthCompareInTheWindowMovesTheBackBufferToItsTexture)
{
    // The present and the clear after it put the back buffer into the window, and the red quad,
    // drawn without a depth test, leaves it there.
    EXPECT_EQ(Gfx_PresentFrame(device), kOk);
    Gfx_Clear(device, 0, 0, kClearTargets | kClearDepth, 0xFF000000u, 1.0f, 0);
    const uint32_t surface = BackendId(backBuffer, ResourceKind::Surface);
    DrawQuad(-1, 0, 1, 1, 0.5f, 0xFFFF0000u);
    EXPECT_TRUE(backend->InWindow(surface));
    Gfx_SetDepthTestEnable(device, 1);
    Gfx_SetDepthFunc(device, kCmpLessEqual);
    // Passes against the depth of 1.0 cleared while the back buffer was in the window, so that
    // clear has to hold after the move. The quad at 0.75 then fails against the stored 0.25, and
    // green remains.
    DrawQuad(-1, -1, 1, 1, 0.25f, 0xFF00FF00u);
    DrawQuad(-1, -1, 1, 1, 0.75f, 0xFF0000FFu);
    EXPECT_FALSE(backend->InWindow(surface));
    EXPECT_EQ(Pixel(32, 32), (Rgba{0, 255, 0, 255}));
    // Presented and cleared again, it stays in its texture.
    EXPECT_EQ(Gfx_PresentFrame(device), kOk);
    Gfx_Clear(device, 0, 0, kClearTargets, 0xFF000000u, 1.0f, 0);
    EXPECT_FALSE(backend->InWindow(surface));
    // The clear has to reach the texture, where the green of the last frame still was.
    EXPECT_EQ(Pixel(32, 32), (Rgba{0, 0, 0, 255}));
}

TEST_F(GlDraw, ImageFilesLoadIntoTexturesOfTheirSizeAndTexels)
{
    namespace fs = std::filesystem;
    const test::TestFolder folder("vell-gl-files");
    const fs::path root = folder.path();
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        folder.Write(name, bytes);
    };
    // The 3 x 2 texels hold the bytes 0, 10, 20 up to 230, all different, so swapped channels,
    // rows or columns would break the comparison.
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 6 * 4; ++i)
        rgba.push_back(uint8_t(i * 10));
    write("p.png", test::EncodePng(3, 2, PNG_COLOR_TYPE_RGBA, 8, rgba));
    // A single grey over the whole picture, as JPEG is lossy and detail would not come back
    // exactly.
    write("j.jpg", test::EncodeJpeg(16, 8, std::vector<uint8_t>(16 * 8 * 3, 100)));
    GuestPathRoots roots;
    roots.gameData = root;
    // Paths that begin with "game:" are now looked up in the test's folder.
    kernel::SetDataRoots(roots);

    // Loads a file through the guest call, sets width and height from the description of its first
    // level and returns the texels. The path has to fit in 64 bytes with its terminator.
    auto load = [&](const char* path, uint32_t& width, uint32_t& height) {
        GuestAddr text = Alloc(64), out = Alloc(4);
        std::memcpy(memory.translate(text), path, std::strlen(path) + 1);
        // The size and the format are left to the file, so the numbers checked below come from the
        // image and not from the request.
        EXPECT_EQ(GfxTex_LoadTextureFromFile(device, text, kSizeDefaultNonPow2, kSizeDefaultNonPow2,
                                             1, 0, kFormatFromFile, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0,
                                             0, out),
                  kOk);
        uint32_t texture = memory.read<uint32_t>(out);
        // The width is read from byte 24 of this 32-byte description and the height from byte 28.
        GuestAddr desc = Alloc(32);
        Gfx_GetTextureLevelDesc(texture, 0, desc);
        width = memory.read<uint32_t>(desc + 24);
        height = memory.read<uint32_t>(desc + 28);
        return backend->ReadTexture(BackendId(texture, ResourceKind::Texture), 0);
    };
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> png = load("game:\\p.png", width, height);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);
    // PNG is lossless, so every byte has to come back as written, alpha included.
    EXPECT_EQ(png, rgba);
    // The file on disk is j.jpg; the upper-case path has to find it all the same.
    std::vector<uint8_t> jpeg = load("game:\\J.JPG", width, height);
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(height, 8u);
    ASSERT_EQ(jpeg.size(), 16u * 8 * 4);
    // Row 3, column 9 is texel 57, at byte 228. Red may be off by 2 after the lossy coding. The
    // file has no alpha, so the loader has to fill in 255.
    EXPECT_NEAR(jpeg[(3 * 16 + 9) * 4], 100, 2);
    EXPECT_EQ(jpeg[(3 * 16 + 9) * 4 + 3], 255);

    // The roots outlast the fixture, so they are reset to keep later tests from looking in this
    // test's folder.
    kernel::SetDataRoots({});
}

TEST_F(GlDraw, AHighLevelVertexShaderFeedsAnAssembledPixelShader)
{
    // The swizzle bgra exchanges red and blue: (1, 0, 0, 1) leaves the shader as (0, 0, 1, 1).
    // This shows that the output written here, and not the vertex colour itself, reaches the pixel
    // shader.
    const std::string text = R"(
float4 offset : register(c0);
struct VertexIn { float3 position : POSITION; float4 colour : COLOR0; };
struct VertexOut { float4 position : SV_Position; float4 colour : COLOR0; };
VertexOut Main(VertexIn i)
{
    VertexOut o;
    o.position = float4(i.position, 1.0) + offset;
    o.colour = i.colour.bgra;
    return o;
}
)";
    uint32_t shader = Compiled(text, "Main", "vs_3_0");
    ASSERT_NE(shader, 0u);
    Gfx_SetVertexShader(device, shader);
    GuestAddr offset = Alloc(16);
    // One clip unit is 32 pixels, so the quad moves from columns 0 to 31 to columns 32 to 63. The
    // other components stay 0 from Alloc; w must, because it is added to the position's 1.
    memory.write<float>(offset, 1.0f);
    Gfx_SetVertexShaderConstants(device, 0, offset, 1, 0);
    // The left half moved right by half the picture, red turned blue.
    DrawQuad(-1, -1, 0, 1, 0.5f, 0xFFFF0000u);
    EXPECT_EQ(Pixel(8, 32), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(40, 32), (Rgba{0, 0, 255, 255}));
}

TEST_F(GlDraw, PixelInputsNoVertexShaderWritesReadZeroAndOneInW)
{
    // No vertex shader output feeds texcoord3, so v1 has to read as (0, 0, 0, 1). Its w replaces
    // the alpha, and adding its xyz leaves the colour alone.
    Gfx_SetPixelShader(device, Shader("ps_3_0\ndcl_color v0\ndcl_texcoord3 v1\n"
                                      "mov r0, v0\nmov r0.w, v1.w\nadd r0.xyz, r0, v1\n"
                                      "mov oC0, r0\n",
                                      false));
    DrawQuad(-1, -1, 1, 1, 0.5f, 0x00FF8000u); // alpha 0 in the vertices
    // Red and green come from the vertex colour. The vertices have alpha 0, so the 255 can come
    // from nowhere but the w of the unwritten input.
    EXPECT_EQ(Pixel(32, 32), (Rgba{255, 128, 0, 255}));
}
