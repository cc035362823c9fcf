// Render states: every setter's value reaches the next draw, bad values are
// refused and leave the state as it was.
#include <functional>

#include <gtest/gtest.h>

#include "platform/gfx/gfx.h"
#include "tests/platform/gfx/gfx_fixture.h"

using namespace vell;
using namespace vell::gfx;
using vell::test::GfxFixture;

namespace {

// A device with everything bound for a one-triangle draw.
struct StateFixture : GfxFixture {
    // Binds three vertices whose first float is 0, 1 and 2, just enough for the single triangle
    // that Draw() submits.
    StateFixture()
    {
        test::VertexBytes v(test::kPointStride);
        for (int i = 0; i < 3; ++i)
            v.Vertex().Float(0, float(i));
        Bind(Layout(test::kPointLayout), Buffer(v.bytes()), test::kPointStride);
    }
    // A setter's effect is looked at through a draw, so this submits the triangle and returns the
    // newest record. The reference is into rec->draws, so a state that must outlast another draw
    // is copied.
    const gpu::RecordedDraw& Draw()
    {
        Gfx_DrawVertices(device, kPrimTriangleList, 0, 3);
        return rec->draws.back();
    }
};

} // namespace

TEST(States, EachSetterReachesTheNextDraw)
{
    using Set = std::function<int32_t(GuestAddr)>;
    using Check = std::function<bool(const gpu::RenderState&)>;
    // Pairs a setter call with a test of the state that the back end received, so a new state
    // needs one more row and no new test body.
    struct Case {
        const char* name;
        Set set;
        Check check;
    };
    // The setters take the guest's own numbers, and the checks name the back end's value for them:
    // cull 0, 2 and 6 are none, clockwise and counter-clockwise, and depth function 3 is
    // less-or-equal. The guard band row also looks at entry 0, the horizontal discard, which must
    // keep its 1.0 while entry 3 changes.
    const Case cases[] = {
        {"cull none", [](GuestAddr d) { return Gfx_SetCullMode(d, 0); },
         [](auto& s) { return s.cull == gpu::CullMode::None; }},
        {"cull clockwise", [](GuestAddr d) { return Gfx_SetCullMode(d, 2); },
         [](auto& s) { return s.cull == gpu::CullMode::Clockwise; }},
        {"cull counter-clockwise", [](GuestAddr d) { return Gfx_SetCullMode(d, 6); },
         [](auto& s) { return s.cull == gpu::CullMode::CounterClockwise; }},
        {"wireframe", [](GuestAddr d) { return Gfx_SetFillMode(d, kFillWireframe); },
         [](auto& s) { return s.fill == gpu::FillMode::Wireframe; }},
        {"viewport off", [](GuestAddr d) { return Gfx_SetViewportEnable(d, 0); },
         [](auto& s) { return !s.viewportEnable; }},
        {"depth test off", [](GuestAddr d) { return Gfx_SetDepthTestEnable(d, 0); },
         [](auto& s) { return !s.depthTest; }},
        {"depth always", [](GuestAddr d) { return Gfx_SetDepthFunc(d, 7); },
         [](auto& s) { return s.depthFunc == gpu::CompareFunc::Always; }},
        {"depth less-or-equal", [](GuestAddr d) { return Gfx_SetDepthFunc(d, 3); },
         [](auto& s) { return s.depthFunc == gpu::CompareFunc::LessEqual; }},
        {"blend on", [](GuestAddr d) { return Gfx_SetAlphaBlendEnable(d, 1); },
         [](auto& s) { return s.blend; }},
        {"blend on with any non-zero", [](GuestAddr d) { return Gfx_SetAlphaBlendEnable(d, 5); },
         [](auto& s) { return s.blend; }},
        {"source alpha", [](GuestAddr d) { return Gfx_SetSrcBlend(d, 6); },
         [](auto& s) { return s.srcBlend == gpu::BlendFactor::SrcAlpha; }},
        {"inverse destination alpha", [](GuestAddr d) { return Gfx_SetDestBlend(d, 11); },
         [](auto& s) { return s.destBlend == gpu::BlendFactor::InvDestAlpha; }},
        {"destination colour", [](GuestAddr d) { return Gfx_SetSrcBlend(d, 8); },
         [](auto& s) { return s.srcBlend == gpu::BlendFactor::DestColour; }},
        {"point sprites", [](GuestAddr d) { return Gfx_SetPointSpriteEnable(d, 1); },
         [](auto& s) { return s.pointSprite; }},
        {"scissor on", [](GuestAddr d) { return Gfx_SetScissorEnable(d, 1); },
         [](auto& s) { return s.scissorEnable; }},
        {"guard band", [](GuestAddr d) { return Gfx_SetGuardBandVertClip(d, 8.5f); },
         [](auto& s) { return s.guardBand[3] == 8.5f && s.guardBand[0] == 1.0f; }},
        {"horizontal discard", [](GuestAddr d) { return Gfx_SetGuardBandHorzDiscard(d, 2.0f); },
         [](auto& s) { return s.guardBand[0] == 2.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each row keeps one row's value from satisfying the next. The second
        // blend row, for example, would pass on what the first had left behind.
        StateFixture fx;
        EXPECT_EQ(c.set(fx.device), kOk);
        EXPECT_TRUE(c.check(fx.Draw().state));
    }
}

TEST(States, UnknownValuesAreRefusedAndChangeNothing)
{
    using Set = std::function<int32_t(GuestAddr)>;
    // The values lie in gaps or just past the ends: cull 1 and 3 fall between the accepted 0, 2
    // and 6, depth 8 follows 7, and blend 12 follows 11. The last two rows go to sampler setters,
    // whose effect is in the device record and not in RenderState.
    const std::pair<const char*, Set> cases[] = {
        {"cull 3", [](GuestAddr d) { return Gfx_SetCullMode(d, 3); }},
        {"cull 1", [](GuestAddr d) { return Gfx_SetCullMode(d, 1); }},
        {"fill 3", [](GuestAddr d) { return Gfx_SetFillMode(d, 3); }},
        {"depth 8", [](GuestAddr d) { return Gfx_SetDepthFunc(d, 8); }},
        {"blend 2", [](GuestAddr d) { return Gfx_SetSrcBlend(d, 2); }},
        {"blend 12", [](GuestAddr d) { return Gfx_SetDestBlend(d, 12); }},
        {"min filter 2", [](GuestAddr d) { return Gfx_SetSamplerMinFilter(d, 0, 2); }},
        {"sampler 16", [](GuestAddr d) { return Gfx_SetSamplerMagFilter(d, 16, 1); }},
    };
    for (const auto& [name, set] : cases) {
        SCOPED_TRACE(name);
        StateFixture fx;
        // Copied by value, because the second draw below adds to the list that Draw() refers into.
        gpu::RenderState before = fx.Draw().state;
        auto* record = fx.memory.as<GfxDeviceRecord>(fx.device);
        // A copy of the whole guest record, taken after the first draw so that whatever a draw
        // itself changes is already in it.
        GfxDeviceRecord recordBefore = *record;
        EXPECT_EQ(set(fx.device), kInvalidArg);
        // Drawing again shows whether a refused value was kept in the device despite the error
        // result.
        EXPECT_EQ(fx.Draw().state, before);
        // Sampler words are not covered by the RenderState comparison, so they are compared byte
        // by byte in the guest record.
        EXPECT_EQ(std::memcmp(record->samplers, recordBefore.samplers, sizeof record->samplers), 0);
    }
}

TEST(States, SamplerWordsDriveFiltersAndAddressing)
{
    StateFixture fx;
    // This points into guest memory, so it shows what the setters write, and writes through it are
    // seen by the next draw.
    auto* record = fx.memory.as<GfxDeviceRecord>(fx.device);
    for (uint32_t s = 0; s < 3; ++s) {
        Gfx_SetSamplerMinFilter(fx.device, s, kFilterLinear);
        Gfx_SetSamplerMagFilter(fx.device, s, kFilterLinear);
    }
    // Sampler 0 owns the top bit and the following samplers the bits below it: 0x80000000,
    // 0x40000000 and 0x20000000 add up to 0xE0000000.
    EXPECT_EQ(uint32_t(record->samplerDirty), 0xE0000000u);
    // The word holds both filters at once, so setting the second must leave the first in place.
    EXPECT_EQ(uint32_t(record->samplers[1].words[kSamplerFilterWord]), 5u);
    // The game writes the two address fields of the first word itself.
    for (uint32_t s = 0; s < 3; ++s) {
        auto& word = record->samplers[s].words[0];
        // Bits 18 to 20 are the u mode and bits 21 to 23 the v mode, so the mask clears 0x00FC0000
        // and keeps the rest of the word. A 1 in both fields means clamp.
        word = (uint32_t(word) & ~(0x3Fu << 18)) | 1u << 18 | 1u << 21;
        // No setter is called for this write, so the sampler's dirty bit has to be set by hand, as
        // the game does.
        record->samplerDirty |= SamplerBit(s);
    }
    // This replaces the entire word, which leaves 0, wrap, in the v field. The loop has already
    // marked sampler 2 dirty, so the draw still takes up this later value.
    record->samplers[2].words[0] = 2u << 18; // mirror in u, wrap in v
    const gpu::RecordedDraw& d = fx.Draw();
    EXPECT_EQ(d.samplers[0].minFilter, gpu::Filter::Linear);
    EXPECT_EQ(d.samplers[0].magFilter, gpu::Filter::Linear);
    EXPECT_EQ(d.samplers[0].addressU, gpu::AddressMode::Clamp);
    EXPECT_EQ(d.samplers[1].addressV, gpu::AddressMode::Clamp);
    EXPECT_EQ(d.samplers[2].addressU, gpu::AddressMode::Mirror);
    EXPECT_EQ(d.samplers[2].addressV, gpu::AddressMode::Wrap);
    // Sampler 3 was not touched and shows the default, which also proves that the loop's settings
    // did not spill over.
    EXPECT_EQ(d.samplers[3].minFilter, gpu::Filter::Point);
    // A draw takes the sampler state up.
    EXPECT_EQ(uint32_t(record->samplerDirty), 0u);
}

TEST(States, ScissorRectanglesAreStoredAndGivenBack)
{
    StateFixture fx;
    // Room for four words: left, top, right and bottom at offsets 0, 4, 8 and 12.
    GuestAddr out = fx.Alloc(16);
    EXPECT_EQ(Gfx_GetScissorRect(fx.device, out), kOk);
    // It starts as the whole back buffer.
    EXPECT_EQ(fx.Word(out + 8), 64u);
    EXPECT_EQ(fx.Word(out + 12), 64u);
    // The right and bottom edges reach far beyond the 64 x 64 back buffer. They must be stored as
    // given, not cut down to it.
    GuestAddr clip = fx.Words({0, 100, 65535, 620});
    EXPECT_EQ(Gfx_SetScissorRect(fx.device, clip), kOk);
    EXPECT_EQ(Gfx_SetScissorEnable(fx.device, 1), kOk);
    EXPECT_EQ(fx.Draw().state.scissor, (gpu::Rect{0, 100, 65535, 620}));
    EXPECT_EQ(Gfx_GetScissorRect(fx.device, out), kOk);
    EXPECT_EQ(fx.Word(out + 4), 100u);
    EXPECT_EQ(fx.Word(out + 8), 65535u);
    // A rectangle turned inside out, or where no memory is, is refused.
    EXPECT_LT(Gfx_SetScissorRect(fx.device, fx.Words({10, 0, 5, 5})), 0);
    EXPECT_LT(Gfx_SetScissorRect(fx.device, 0), 0);
    EXPECT_LT(Gfx_GetScissorRect(fx.device, 0), 0);
    // The refused calls must leave the last accepted rectangle in force for drawing.
    EXPECT_EQ(fx.Draw().state.scissor, (gpu::Rect{0, 100, 65535, 620}));
}
