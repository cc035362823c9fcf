// Textures: creation, locking in guest memory, upload of converted texels,
// level descriptions and sampler bindings.
#include <gtest/gtest.h>

#include "platform/gfx/gfx.h"
#include "tests/platform/gfx/gfx_fixture.h"

using namespace vell;
using namespace vell::gfx;
using vell::test::GfxFixture;

namespace {

// The texture with the highest id, which is the newest as long as ids grow. At least one must have
// been recorded.
const gpu::RecordedTexture& Recorded(GfxFixture& fx)
{
    return fx.rec->textures.rbegin()->second;
}

} // namespace

TEST(Textures, CreationChecksSizeFormatAndLevels)
{
    struct Case {
        uint32_t width, height, levels, format;
        bool ok;
        uint32_t recordedLevels;
    };
    // A level count of 0 asks for the full chain: 64 x 16 halves through 32, 16, 8, 4, 2 and 1 on
    // its longer side, which makes 7 levels. Asking for 7 is therefore accepted and 8 refused. The
    // 640 x 480 row shows that sizes need not be powers of two in the linear format.
    const Case cases[] = {
        {64, 64, 1, kFormatArgb8, true, 1},    {640, 480, 1, kFormatArgb8Linear, true, 1},
        {64, 16, 0, kFormatArgb8, true, 7},    {64, 16, 7, kFormatArgb8, true, 7},
        {64, 16, 8, kFormatArgb8, false, 0},   {0, 16, 1, kFormatArgb8, false, 0},
        {8193, 16, 1, kFormatArgb8, false, 0}, {16, 16, 1, kFormatDepth24Stencil8, false, 0},
        {16, 16, 1, 0xFFFFFFFF, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " levels " << c.levels);
        GfxFixture fx;
        uint32_t texture =
            Gfx_CreateTexture(fx.device, c.width, c.height, c.levels, 0, c.format, 0);
        EXPECT_EQ(texture != 0, c.ok);
        // A refused creation adds no texture, so Recorded() would have nothing of this row's to
        // return.
        if (c.ok) {
            EXPECT_EQ(Recorded(fx).levels.size(), c.recordedLevels);
        }
    }
}

TEST(Textures, UnlockUploadsTheLockedTexelsConverted)
{
    GfxFixture fx;
    uint32_t texture = Gfx_CreateTexture(fx.device, 4, 2, 1, 0, kFormatArgb8, 0);
    // A lock fills in two words here, the pitch and then the address of the texels.
    GuestAddr locked = fx.Alloc(8);
    ASSERT_EQ(Gfx_LockTextureRect(texture, 0, locked, 0, 0), kOk);
    int32_t pitch = int32_t(fx.Word(locked));
    GuestAddr bits = fx.Word(locked + 4);
    // A row of 4 texels takes 16 bytes, but the pitch may be larger. Rows are therefore stepped by
    // the returned pitch, not by the width.
    EXPECT_GE(pitch, 16);
    // Words 0xAARRGGBB in guest order.
    fx.memory.write<uint32_t>(bits, 0x80FF0000u);
    fx.memory.write<uint32_t>(bits + 12, 0xFF0000FFu);
    // One pitch down and 4 bytes along is texel (1, 1).
    fx.memory.write<uint32_t>(bits + pitch + 4, 0x00112233u);
    // Unlocking is the step that converts and uploads, so the recorded texels are read after it.
    ASSERT_EQ(Gfx_UnlockTextureRect(texture, 0), kOk);

    const std::vector<uint8_t>& rgba = Recorded(fx).levels[0];
    auto texel = [&](int x, int y) {
        // The recorded copy has no padding between rows, so a row is 4 texels here whatever the
        // guest pitch was.
        const uint8_t* p = rgba.data() + (y * 4 + x) * 4;
        return std::vector<uint8_t>(p, p + 4);
    };
    // The guest word 0x80FF0000 has alpha 0x80 on top and then red 0xFF. The recorded bytes run
    // red, green, blue, alpha, so the alpha moves to the end.
    EXPECT_EQ(texel(0, 0), (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0x80}));
    EXPECT_EQ(texel(3, 0), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(texel(1, 1), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x00}));
}

TEST(Textures, ARectangleLockUploadsThatRectangleOnly)
{
    GfxFixture fx;
    uint32_t texture = Gfx_CreateTexture(fx.device, 8, 8, 1, 0, kFormatArgb8, 0);
    GuestAddr locked = fx.Alloc(8);
    // Left, top, right and bottom, with the last two outside the rectangle: columns 2 and 3 of
    // rows 3 and 4.
    GuestAddr rect = fx.Words({2, 3, 4, 5});
    ASSERT_EQ(Gfx_LockTextureRect(texture, 0, locked, rect, 0), kOk);
    int32_t pitch = int32_t(fx.Word(locked));
    // The address is that of the rectangle's first texel, not the level's, so the loop counts from
    // 0 and its first write lands on (2, 3).
    GuestAddr bits = fx.Word(locked + 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            fx.memory.write<uint32_t>(bits + y * pitch + x * 4,
                                      0xFF000000u | uint32_t(y * 2 + x + 1));
    ASSERT_EQ(Gfx_UnlockTextureRect(texture, 0), kOk);
    const std::vector<uint8_t>& rgba = Recorded(fx).levels[0];
    // Blue is byte 2 of a texel and carries the numbers 1 to 4 written above, so a swapped row or
    // column would show.
    auto blue = [&](int x, int y) { return rgba[(y * 8 + x) * 4 + 2]; };
    EXPECT_EQ(blue(2, 3), 1);
    EXPECT_EQ(blue(3, 3), 2);
    EXPECT_EQ(blue(2, 4), 3);
    EXPECT_EQ(blue(3, 4), 4);
    // These two texels touch the rectangle on its left and right and must keep their zeros.
    EXPECT_EQ(blue(1, 3), 0);
    EXPECT_EQ(blue(4, 4), 0);
}

TEST(Textures, LocksOutsideTheTextureAreRefused)
{
    struct Case {
        const char* name;
        std::vector<int32_t> rect;
        uint32_t level;
    };
    // The texture is 16 x 8, so 17 and 9 are one past its edges. In the last row the empty list
    // becomes a null rectangle, which leaves the level as the only thing wrong.
    const Case cases[] = {
        {"right edge", {0, 0, 17, 4}, 0},    {"bottom edge", {0, 0, 4, 9}, 0},
        {"negative left", {-1, 0, 4, 4}, 0}, {"empty", {3, 3, 3, 4}, 0},
        {"inside out", {4, 4, 2, 2}, 0},     {"level 1 of a 1-level texture", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GfxFixture fx;
        uint32_t texture = Gfx_CreateTexture(fx.device, 16, 8, 1, 0, kFormatArgb8, 0);
        // The pattern shows whether a refused lock still wrote a texel address.
        GuestAddr locked = fx.Words({0xAAAAAAAA, 0xAAAAAAAA});
        GuestAddr rect = c.rect.empty() ? 0
                                        : fx.Words({uint32_t(c.rect[0]), uint32_t(c.rect[1]),
                                                    uint32_t(c.rect[2]), uint32_t(c.rect[3])});
        EXPECT_LT(Gfx_LockTextureRect(texture, c.level, locked, rect, 0), 0);
        EXPECT_EQ(fx.Word(locked + 4), 0xAAAAAAAAu);
        // A refused lock must not leave the level marked as locked, so there is nothing to unlock.
        EXPECT_LT(Gfx_UnlockTextureRect(texture, c.level), 0);
    }
}

TEST(Textures, ALevelIsLockedOnceAtATime)
{
    GfxFixture fx;
    uint32_t texture = Gfx_CreateTexture(fx.device, 16, 16, 2, 0, kFormatArgb8, 0);
    GuestAddr locked = fx.Alloc(8);
    EXPECT_EQ(Gfx_LockTextureRect(texture, 0, locked, 0, 0), kOk);
    EXPECT_LT(Gfx_LockTextureRect(texture, 0, locked, 0, 0), 0);
    // Locks are kept per level: level 0 is still held here, and level 1 can be locked all the
    // same.
    EXPECT_EQ(Gfx_LockTextureRect(texture, 1, locked, 0, 0), kOk);
    EXPECT_EQ(fx.Word(locked), 32u); // level 1 is 8 texels wide
    EXPECT_EQ(Gfx_UnlockTextureRect(texture, 0), kOk);
    // The first unlock ended the lock, so a second one has nothing to end.
    EXPECT_LT(Gfx_UnlockTextureRect(texture, 0), 0);
    // Level 0 is free again by now, so the missing output address is what gets this lock refused.
    EXPECT_LT(Gfx_LockTextureRect(texture, 0, 0, 0, 0), 0);
}

TEST(Textures, LevelDescriptionsGiveWidthAndHeightAt24And28)
{
    GfxFixture fx;
    uint32_t texture = Gfx_CreateTexture(fx.device, 640, 200, 3, 0, kFormatArgb8Linear, 0);
    GuestAddr desc = fx.Alloc(32);
    ASSERT_EQ(Gfx_GetTextureLevelDesc(texture, 0, desc), kOk);
    EXPECT_EQ(fx.Word(desc), kFormatArgb8Linear);
    EXPECT_EQ(fx.Word(desc + 24), 640u);
    EXPECT_EQ(fx.Word(desc + 28), 200u);
    ASSERT_EQ(Gfx_GetTextureLevelDesc(texture, 2, desc), kOk);
    // Each level halves both sides, so level 2 of 640 x 200 is 160 x 50.
    EXPECT_EQ(fx.Word(desc + 24), 160u);
    EXPECT_EQ(fx.Word(desc + 28), 50u);
    // Three levels are numbered 0 to 2, so 3 is the first one missing.
    EXPECT_LT(Gfx_GetTextureLevelDesc(texture, 3, desc), 0);
    EXPECT_LT(Gfx_GetTextureLevelDesc(texture, 0, 0), 0);
    EXPECT_LT(Gfx_GetTextureLevelDesc(0x5678, 0, desc), 0);
}

TEST(Textures, SamplerBindingsReachTheDrawAndFollowReleases)
{
    GfxFixture fx;
    test::VertexBytes v(test::kPointStride);
    v.Vertex();
    fx.Bind(fx.Layout(test::kPointLayout), fx.Buffer(v.bytes()), test::kPointStride);
    uint32_t a = Gfx_CreateTexture(fx.device, 8, 8, 1, 0, kFormatArgb8, 0);
    // The draw records hold back end ids, not guest handles. Each id is picked up right after its
    // creation, while that texture is still the newest.
    uint32_t aId = fx.rec->textures.rbegin()->first;
    uint32_t b = Gfx_CreateTexture(fx.device, 8, 8, 1, 0, kFormatArgb8, 0);
    uint32_t bId = fx.rec->textures.rbegin()->first;
    auto* record = fx.memory.as<GfxDeviceRecord>(fx.device);

    EXPECT_EQ(Gfx_SetTexture(fx.device, 0, a, 0x80000000u), kOk);
    EXPECT_EQ(Gfx_SetTexture(fx.device, 2, b, 0x20000000u), kOk);
    // The last argument of each call is the bit it adds to the dirty word. 0x80000000 for sampler
    // 0 and 0x20000000 for sampler 2 make 0xA0000000.
    EXPECT_EQ(uint32_t(record->fetchDirty), 0xA0000000u);
    EXPECT_LT(Gfx_SetTexture(fx.device, 16, a, 0), 0);
    EXPECT_LT(Gfx_SetTexture(fx.device, 1, 0x9999, 0), 0);
    Gfx_DrawVertices(fx.device, kPrimPointList, 0, 1);
    EXPECT_EQ(fx.rec->draws.back().textures[0], aId);
    // The call for sampler 1 was refused for its unknown handle, so nothing may be bound there.
    EXPECT_EQ(fx.rec->draws.back().textures[1], 0u);
    EXPECT_EQ(fx.rec->draws.back().textures[2], bId);
    // The draw has taken the bindings up and clears their dirty bits.
    EXPECT_EQ(uint32_t(record->fetchDirty), 0u);

    // A texture released while bound leaves its sampler empty.
    Gfx_ReleaseResource(a);
    // Handle 0 unbinds a sampler explicitly, so the next draw covers both ways for a sampler to
    // become empty.
    Gfx_SetTexture(fx.device, 2, 0, 0);
    Gfx_DrawVertices(fx.device, kPrimPointList, 0, 1);
    EXPECT_EQ(fx.rec->draws.back().textures[0], 0u);
    EXPECT_EQ(fx.rec->draws.back().textures[2], 0u);
}
