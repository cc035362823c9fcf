// Building shaders from the image's texts, and their failures.
#include <gtest/gtest.h>

#include <functional>

#include "game/core/game_state_fields.h"
#include "game/render/image_layout_render.h"
#include "game/render/render_globals.h"
#include "game/render/shader_build.h"
#include "game/render/shaders.h"
#include "tests/support/render_fixture.h"

namespace vell::test {
namespace {

TEST(ExtractBracketedText, NameBetweenBrackets)
{
    struct Case {
        const char* text;
        // Index of the first character after the closing bracket, or 0 when there is none.
        int32_t behind;
        std::string name;
    };
    const std::string longName(100, 'n');
    // Named strings, because the case below keeps only a pointer into longText.
    const std::string longText = "[" + longName + "]rest";
    // The name is copied even when the bracket is never closed, but the result is then 0. In the
    // long case the result still counts the whole text, 1 + 100 + 1 = 102, while the name is cut
    // to 63 characters to leave room for the terminator in 64 bytes.
    const Case cases[] = {
        {"[ab]cd", 4, "ab"},
        {"no brackets", 0, ""},
        {"xy[open", 0, "open"},
        {"[]", 2, ""},
        {longText.c_str(), 102, longName.substr(0, 63)}, // bounded by the buffer
    };
    for (const Case& c : cases) {
        GameFixture game;
        GuestAddr text = game.Text(c.text);
        GuestAddr out = game.memory.heap().alloc(80, 16);
        // The filler shows writes past byte 63. It also means that an empty name reads as empty
        // only if a terminator was really written.
        for (uint32_t i = 0; i < 80; ++i)
            game.memory.write<uint8_t>(out + i, 0xEE);
        EXPECT_EQ(ExtractBracketedText(text, out, 64), c.behind) << c.text;
        EXPECT_EQ(game.TextAt(out), c.name);
        EXPECT_EQ(game.memory.read<uint8_t>(out + 64), 0xEE); // nothing past the buffer
    }
}

struct BuildFailure {
    const char* name;
    // Points an image source at a new text.
    std::function<void(RenderFixture&, GuestAddr)> redirect;
    // 8 stands for a drawing mode's pixel shader, 512 for a vertex shader or the point shader. The
    // detail is the mode or the index, and 0 for the point shader.
    int32_t code;
    int32_t detail;
};

TEST(ShaderBuild, FailuresAreRecordedWithTheirMode)
{
    const char* bad = "ps_3_0\nthis is not an instruction\n";
    const BuildFailure cases[] = {
        {"pixel mode 4",
         [](RenderFixture& g, GuestAddr t) {
             g.memory.write<uint32_t>(img::PixelShaderSources.at(4), t);
         },
         8, 4},
        {"vertex 2",
         [](RenderFixture& g, GuestAddr t) {
             g.memory.write<uint32_t>(img::VertexShaderSources.at(2), t);
         },
         512, 2},
        {"point",
         [](RenderFixture& g, GuestAddr t) {
             g.memory.write<uint32_t>(img::PointShaderSource.addr, t);
         },
         512, 0},
        {"mode 38",
         [](RenderFixture& g, GuestAddr t) {
             // Mode 38 has a source of its own outside the table that the other modes use, so it
             // needs its own redirect.
             g.memory.write<uint32_t>(img::Mode38ShaderSource.addr, t);
         },
         8, 38},
    };
    for (const BuildFailure& c : cases) {
        RenderFixture game;
        SCOPED_TRACE(c.name);
        // The fixture has already built the good texts during its start-up; only the two builds
        // below see the bad one.
        c.redirect(game, game.Text(bad));
        auto* globals = game.memory.as<render::RenderGlobals>(img::render_layout::kGlobals);
        // Drops the handles left by the start-up, so the builds begin with none.
        for (auto& s : globals->pixelShaders)
            s = 0;
        for (auto& s : globals->vertexShaders)
            s = 0;
        game.backend->ClearRecords();
        // Both builds run in every case, so the one that succeeds must also leave the error
        // recorded by the other alone.
        Shader_BuildPixelShaders();
        Shader_BuildVertexShaders();
        EXPECT_EQ(game.state[gs::ErrorCode], c.code);
        EXPECT_EQ(game.state[gs::ErrorDetail], c.detail);
        EXPECT_NE(game.TextAt(game.state.addressOf(gs::ErrorText)), "");
    }
}

TEST(ShaderBuild, Mode38WithoutCodeMakesNoShader)
{
    RenderFixture game;
    game.memory.write<uint32_t>(img::Mode38ShaderSource.addr,
                                game.Text("float4 Ripple( : COLOR0 {"));
    // Forgets the shaders created during start-up, which would otherwise be counted below.
    game.backend->ClearRecords();
    Shader_BuildPixelShaders();
    auto* globals = game.memory.as<render::RenderGlobals>(img::render_layout::kGlobals);
    EXPECT_EQ(uint32_t(globals->pixelShaders[38]), 0u);
    EXPECT_NE(uint32_t(globals->pixelShaders[37]), 0u);
    EXPECT_NE(uint32_t(globals->pointPixelShader), 0u);      // the build went on
    // 38 modes plus the point shader make 39: creation is not even tried for mode 38.
    EXPECT_EQ(game.CallCount("Gfx_CreatePixelShader"), 39u); // modes 0..37 and the point shader
    EXPECT_EQ(game.state[gs::ErrorCode], 8);
    EXPECT_EQ(game.state[gs::ErrorDetail], 38);
}

TEST(ShaderBuild, HighLevelTextCarriesItsEntryName)
{
    RenderFixture game;
    // The name in brackets tells the compiler which function to start from, so it has to match the
    // one defined behind it.
    GuestAddr text = game.Text("*[Main]float4 Main(float4 c : COLOR0) : COLOR0 { return c.bgra; }");
    uint32_t shader = 0;
    render::ShaderCode code;
    auto built = render::BuildShaderFromText(game.device, text, img::PointShaderProfile.addr, false,
                                             shader, code);
    // The compiled code is released apart from the shader made from it, so the handle can still be
    // checked afterwards.
    render::ReleaseShaderCode(code);
    EXPECT_EQ(built, render::ShaderBuild::Built);
    EXPECT_NE(shader, 0u);
}

} // namespace
} // namespace vell::test
