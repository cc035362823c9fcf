// Start-up textures: the four pattern kinds, tinted stamps, and the whole build
// into the static records (sample constants: unit 1, full intensity 255, ring
// ceiling 1.5).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/core/error.h"
#include "game/core/game_state_fields.h"
#include "game/render/image_layout_render.h"
#include "game/render/startup_textures.h"
#include "game/render/texture_record.h"
#include "platform/crt/crt.h"
#include "platform/gfx/gfx.h"
#include "tests/support/render_fixture.h"

namespace vell::test {
namespace {

constexpr uint32_t kGuard = 256; // bytes after a texel buffer that nothing may touch

// A texel buffer with a guard behind it, and a parameter block.
struct PatternFixture : GameStateFixture {
    // Both buffers are filled over their whole length, guard included: texels with 0xDEADBEEF, so
    // that an untouched word can be told from a written one, and stamp with 0, so that a stamp
    // texel has no effect until a test sets it.
    PatternFixture()
    {
        texels = memory.heap().alloc(kTexelBufferBytes + kGuard);
        stamp = memory.heap().alloc(kTexelBufferBytes + kGuard);
        for (uint32_t i = 0; i < (kTexelBufferBytes + kGuard) / 4; ++i) {
            memory.write<uint32_t>(texels + 4 * i, 0xDEADBEEF);
            memory.write<uint32_t>(stamp + 4 * i, 0);
        }
        params = memory.heap().alloc(sizeof(PatternParams));
        Params() = PatternParams{};
        Params().width = 64;
        Params().height = 64;
        Params().gain = 1.0f;
        Params().scale = 8.0f;
        // Masks of 63 wrap a coordinate into the 64 columns and rows, so 62 + 2 = 64 lands on 0.
        Params().xMask = 63;
        Params().yMask = 63;
    }
    PatternParams& Params() { return *memory.as<PatternParams>(params); }
    uint32_t Texel(uint32_t x, uint32_t y) const
    {
        // A row is 64 texels, or 256 bytes, whatever Params().width says. Nothing checks the range
        // here: x = 64 would read the first texel of the next row.
        return memory.read<uint32_t>(texels + 4 * (x + 64 * y));
    }
    void SetTexel(GuestAddr buffer, uint32_t x, uint32_t y, uint32_t word)
    {
        memory.write<uint32_t>(buffer + 4 * (x + 64 * y), word);
    }
    // Compares the guard behind texels with the fill from the constructor. The guard behind stamp
    // is not looked at, since stamp is the source of a copy.
    bool GuardIntact() const
    {
        for (uint32_t i = 0; i < kGuard / 4; ++i)
            if (memory.read<uint32_t>(texels + kTexelBufferBytes + 4 * i) != 0xDEADBEEF)
                return false;
        return true;
    }

    GuestAddr texels = 0, stamp = 0, params = 0;
};

// Repeats one byte in all four channels, alpha included, so Grey(198) is 0xC6C6C6C6. v must not
// exceed 255, or its upper bits would run into the neighbouring channel.
constexpr uint32_t Grey(uint32_t v)
{
    return v << 24 | v << 16 | v << 8 | v;
}

// Generates each pattern into a new buffer and compares a few texels worked out by hand, then the
// guard, then that no texel still holds the fill word.
TEST(StartupPatterns, TexelsOfEachKind)
{
    struct Texel {
        uint32_t x, y, word;
    };
    struct Case {
        const char* what;
        uint32_t kind;
        float gain, scale;
        int32_t offset;
        std::vector<Texel> texels;
    };
    // The words come from truncated products with 255. Glow at (42, 32) is 10 texels off centre
    // with a half diagonal of 45.25: (1 - 0.221) * 255 gives 198, and with gain 2 it gives 142.
    // Cross at (36, 34) has min(4, 2) / 8 = 0.25, so 191. Ring at the centre is 2, capped to 1.5,
    // hence 382, folded to 510 - 382 = 128. Square at (48, 40) has max(16, 8) / 32 = 0.5, so 127.
    const Case cases[] = {
        // Glow: 255 at the centre, falling to 0 at the corners over the half diagonal.
        {"glow",
         0,
         1.0f,
         0.0f,
         0,
         {{32, 32, Grey(255)}, {42, 32, Grey(198)}, {0, 0, 0}, {32, 2, Grey(85)}}},
        {"glow ignores offsets",
         0,
         2.0f,
         0.0f,
         32,
         {{32, 32, Grey(255)}, {42, 32, Grey(142)}, {62, 32, 0}}},
        // Cross: the smaller of |x| and |y| over the scale.
        {"cross",
         1,
         1.0f,
         8.0f,
         0,
         {{32, 5, Grey(255)}, {36, 34, Grey(191)}, {40, 50, 0}, {0, 32, Grey(255)}}},
        {"cross moved to the corner",
         1,
         1.0f,
         8.0f,
         32,
         {{0, 5, Grey(255)}, {4, 62, Grey(191)}, {32, 32, 0}}},
        // Ring: (1 - d * gain) * scale, capped at 1.5, folded above 255.
        {"ring",
         2,
         1.5f,
         2.0f,
         0,
         {{32, 32, Grey(128)}, {47, 32, Grey(254)}, {52, 32, Grey(171)}, {63, 32, 0}}},
        // Square: the larger of |x| and |y| over the scale.
        {"square",
         3,
         1.0f,
         32.0f,
         0,
         {{32, 32, Grey(255)}, {48, 40, Grey(127)}, {0, 0, 0}, {63, 32, Grey(7)}}},
        {"square moved", 3, 1.0f, 32.0f, 32, {{0, 0, Grey(255)}, {16, 8, Grey(127)}}},
    };
    for (const Case& c : cases) {
        // A new fixture for each case brings the 0xDEADBEEF fill back. With a shared buffer,
        // texels left by the case before would hide any that this one failed to write.
        PatternFixture game;
        game.Params().gain = c.gain;
        game.Params().scale = c.scale;
        game.Params().xOffset = c.offset;
        game.Params().yOffset = c.offset;
        Tex_GeneratePattern(game.texels, game.params, c.kind);
        for (const Texel& t : c.texels)
            EXPECT_EQ(game.Texel(t.x, t.y), t.word) << c.what << " at " << t.x << "," << t.y;
        EXPECT_TRUE(game.GuardIntact()) << c.what;
        // A 64 x 64 block writes every texel once.
        for (uint32_t i = 0; i < 64 * 64; ++i)
            ASSERT_NE(game.Texel(i % 64, i / 64), 0xDEADBEEFu) << c.what << " texel " << i;
    }
}

TEST(StartupPatterns, RingFoldsBackAbove255)
{
    struct Case {
        float scale, ceiling;
        uint32_t word;
    };
    // With gain 0 every texel is trunc(scale * 255), capped by the ceiling.
    const Case cases[] = {{1.178f, 1.5f, Grey(210)}, // 300
                          {2.353f, 3.0f, 0},         // 600: 510 - 600 is negative
                          {1.0f, 1.5f, Grey(255)},
                          {2.353f, 1.0f, Grey(255)}}; // capped at the ceiling
    for (const Case& c : cases) {
        PatternFixture game;
        // The generator takes the ceiling from memory when it runs, so it has to be replaced after
        // the fixture is built and before the call.
        game.memory.write<float>(img::TexRingCeiling.addr, c.ceiling);
        // Gain 0 takes the distance out of the formula, which is why a single texel at an
        // arbitrary place is enough for the check below.
        game.Params().gain = 0.0f;
        game.Params().scale = c.scale;
        Tex_GeneratePattern(game.texels, game.params, kPatternRing);
        EXPECT_EQ(game.Texel(10, 20), c.word) << c.scale;
    }
}

TEST(StartupPatterns, WritesStayInsideTheBuffer)
{
    struct Case {
        uint32_t kind;
        int32_t width, height, mask;
    };
    // These blocks are larger than 64 x 64 or have masks wider than 63, so the parameters alone do
    // not keep coordinates inside the buffer. For 100 columns, x + 64 * y at (99, 63) is 4131,
    // past the last texel at 4095.
    const Case cases[] = {{0, 80, 80, 63}, {2, 64, 90, 63}, {1, 64, 64, 127}, {3, 100, 64, 255}};
    for (const Case& c : cases) {
        PatternFixture game;
        game.Params().width = c.width;
        game.Params().height = c.height;
        game.Params().xMask = c.mask;
        game.Params().yMask = c.mask;
        Tex_GeneratePattern(game.texels, game.params, c.kind);
        EXPECT_TRUE(game.GuardIntact()) << c.kind;
    }
    PatternFixture game;
    // A kind outside 0 to 3 writes nothing, so the texel at the centre still holds the fill word.
    Tex_GeneratePattern(game.texels, game.params, 4); // no such kind
    EXPECT_EQ(game.Texel(32, 32), 0xDEADBEEFu);
}

TEST(StartupStamps, TintAndCombine)
{
    struct Case {
        int32_t mode, intensity;
        uint8_t stampAlpha;
        uint32_t colour, before, after;
    };
    // The stamp's strength is t = intensity * alpha / 256, truncated: 128 * 255 gives 127, or
    // 0x7F. The top byte receives t itself and each colour byte c * t / 256, so 0xFF8000 adds
    // 0x7E, 0x3F and 0. Mode 0 adds with a cap at 255, mode 1 keeps the larger byte, and a t of 0
    // or a negative intensity changes nothing.
    const Case cases[] = {
        {0, 16, 15, 0xFFFFFF, 0x10101010, 0x10101010}, // o = 240: nothing
        {0, 16, 16, 0xFFFFFF, 0x10101010, 0x11101010}, // t = 1: alpha only
        {0, 128, 255, 0xFF8000, 0x00000000, 0x7F7E3F00},
        {0, 128, 255, 0xFF8000, 0xFAFAFA01, 0xFFFFFF01}, // 250 + 10 caps at 255
        {1, 128, 255, 0xFF8000, 0xFA107001, 0xFA7E7001}, // the larger byte each
        {1, 16, 15, 0xFFFFFF, 0x10101010, 0x10101010},
        {2, 128, 255, 0xFF8000, 0x01020304, 0x01020304}, // no such mode
        {0, -5, 255, 0xFFFFFF, 0x01020304, 0x01020304},
    };
    for (const Case& c : cases) {
        PatternFixture game;
        game.Params().width = 1;
        game.Params().height = 1;
        game.Params().intensity = c.intensity;
        game.Params().xOffset = 5;
        game.Params().yOffset = 7;
        // The stamp supplies only its top byte here. Its lower three bytes are 0, so the colour
        // found in the result must come from the colour argument.
        game.SetTexel(game.stamp, 0, 0, uint32_t(c.stampAlpha) << 24);
        game.SetTexel(game.texels, 5, 7, c.before);
        Tex_AddStamp(game.stamp, game.texels, game.params, c.mode, c.colour);
        EXPECT_EQ(game.Texel(5, 7), c.after) << "mode " << c.mode << " intensity " << c.intensity;
    }
}

TEST(StartupStamps, PlacedByOffsetsAndWrappedByMasks)
{
    PatternFixture game;
    game.Params().width = 3;
    game.Params().height = 2;
    // Intensity 256 makes t equal to the stamp's alpha, since a * 256 / 256 = a, and the colour 0
    // passed below adds nothing to the lower bytes. The result is then the stamp's own value in
    // the top byte.
    game.Params().intensity = 256;
    game.Params().xOffset = 62;
    game.Params().yOffset = 63;
    // Each stamp texel gets its own value, 10 * column + row + 1, so that a result shows where it
    // came from: 22 can only be column 2, row 1.
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t k = 0; k < 2; ++k)
            game.SetTexel(game.stamp, i, k, (10 * i + k + 1) << 24);
    // Mode 0 adds to what is there, so the fixture's fill has to be cleared first or the sums
    // would be wrong.
    for (uint32_t i = 0; i < 64 * 64; ++i)
        game.SetTexel(game.texels, i % 64, i / 64, 0);
    Tex_AddStamp(game.stamp, game.texels, game.params, 0, 0);
    EXPECT_EQ(game.Texel(62, 63), 1u << 24);
    EXPECT_EQ(game.Texel(63, 63), 11u << 24);
    EXPECT_EQ(game.Texel(0, 63), 21u << 24); // wrapped
    EXPECT_EQ(game.Texel(62, 0), 2u << 24);
    EXPECT_EQ(game.Texel(0, 0), 22u << 24);
    // A fourth stamp column would land here, as (62 + 3) & 63 = 1. With a width of 3 the texel
    // stays 0.
    EXPECT_EQ(game.Texel(1, 0), 0u);

    // Stamp columns beyond the 64-texel buffer are not read.
    game.Params().width = 70;
    game.Params().height = 70;
    // The offsets are still 62 and 63. With a mask of 127, column 10 goes to 72 instead of
    // wrapping to 8, so the target coordinates leave the 64 x 64 area as well.
    game.Params().xMask = 127;
    game.Params().yMask = 127;
    Tex_AddStamp(game.stamp, game.texels, game.params, 0, 0);
    EXPECT_TRUE(game.GuardIntact());
}

TEST(StaticRecordSequence, SkipsTheReservedRecords)
{
    render::StaticRecordSequence records;
    // Left out are 0, 1, 6, 8, 9 and 10, which hold the fixed textures, and 17 and 20, which hold
    // the start-up images. That leaves 32 of the 40 records. Two -1 entries show that the sequence
    // stays at its end once it is used up.
    const int32_t expected[] = {2,  3,  4,  5,  7,  11, 12, 13, 14, 15, 16, 18, 19, 21, 22, 23, 24,
                                25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, -1, -1};
    for (int32_t e : expected)
        EXPECT_EQ(records.Next(), e);
}

// Reads texel (x, y) of a record's texture back through a lock.
uint32_t RecordTexel(RenderFixture& game, uint32_t record, uint32_t x, uint32_t y)
{
    uint32_t texture =
        game.memory.read<uint32_t>(game.block + gs::StaticTextures.offset + 28 * record);
    GuestAddr locked = game.memory.heap().alloc(8);
    // A failed lock gives a word that none of the tests expects, so it shows up as a mismatch
    // instead of a read through unset memory.
    if (Gfx_LockTextureRect(texture, 0, locked, 0, 0) < 0)
        return 0xBAD0BAD0;
    uint32_t pitch = game.memory.read<uint32_t>(locked);
    // The lock fills two words: the pitch, then the address of the first texel. The row step must
    // be that pitch and not 4 * width, because a texture's rows may be longer than its texels
    // need.
    uint32_t word =
        game.memory.read<uint32_t>(game.memory.read<uint32_t>(locked + 4) + pitch * y + 4 * x);
    Gfx_UnlockTextureRect(texture, 0);
    return word;
}

// Copies the seven words of a 28-byte record. Word 0 is the texture, which is 0 when the record
// has none.
std::vector<uint32_t> RecordWords(RenderFixture& game, uint32_t record)
{
    std::vector<uint32_t> words;
    for (uint32_t w = 0; w < 7; ++w)
        words.push_back(game.memory.read<uint32_t>(game.block + gs::StaticTextures.offset +
                                                   28 * record + 4 * w));
    return words;
}

TEST(StartupTextures, FixedTexturesInTheirRecords)
{
    RenderFixture game;
    Tex_BuildStartupTextures();
    EXPECT_EQ(game.state[gs::ErrorCode], 0);
    struct Case {
        uint32_t record, x, y, word;
    };
    // The words are those of the pattern tests, so each pair also shows which parameters a record
    // was built with. Record 6 has 142 at (42, 32), the glow with gain 2, and record 9 has 198,
    // the one with gain 1. Records 1 and 10 differ by their offsets: with offsets of 0, texel (0,
    // 0) of a square would be 0 instead of 255.
    const Case cases[] = {
        {8, 0, 5, Grey(255)},    {8, 4, 62, Grey(191)},   // cross, centre at the corner
        {9, 32, 32, Grey(255)},  {9, 42, 32, Grey(198)},  // glow
        {6, 32, 32, Grey(255)},  {6, 42, 32, Grey(142)},  // narrower glow
        {0, 32, 32, Grey(128)},  {0, 47, 32, Grey(254)},  // ring
        {1, 0, 0, Grey(255)},    {1, 16, 8, Grey(127)},   // square, offsets left at 32
        {10, 32, 32, Grey(255)}, {10, 48, 40, Grey(127)}, // square, offsets 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordTexel(game, c.record, c.x, c.y), c.word)
            << "record " << c.record << " at " << c.x << "," << c.y;
}

TEST(StartupTextures, RecordsFilledAndTheStartupImagesKept)
{
    RenderFixture game;
    Tex_BuildStartupTextures();
    // The counts must be read before any RecordTexel call, which locks and unlocks too. 21 is 6
    // fixed + 12 stamp + 3 particle textures.
    EXPECT_EQ(game.CallCount("Gfx_CreateTexture"), 21u);
    EXPECT_EQ(game.CallCount("Gfx_UnlockTextureRect"), 21u);
    // Six fixed, twelve stamp and three particle textures of the sample list.
    const uint32_t generated[] = {0,  1,  6,  8,  9,  10, 2,  3,  4,  5, 7,
                                  11, 12, 13, 14, 15, 16, 18, 19, 21, 22};
    // Collects the textures seen so far, so that two records sharing one texture are noticed.
    std::vector<uint32_t> textures;
    for (uint32_t r : generated) {
        auto words = RecordWords(game, r);
        EXPECT_NE(words[0], 0u) << r;
        EXPECT_EQ(std::vector<uint32_t>(words.begin() + 1, words.end()),
                  (std::vector<uint32_t>{0, 0, 0, 1, 1, 100}))
            << r;
        EXPECT_EQ(std::count(textures.begin(), textures.end(), words[0]), 0) << r;
        textures.push_back(words[0]);
        uint32_t any = 0; // every texture has something in it
        for (uint32_t i = 0; i < 64 * 64; i += 7)
            any |= RecordTexel(game, r, i % 64, i / 64);
        EXPECT_NE(any, 0u) << r;
    }
    EXPECT_EQ(RecordWords(game, 17)[0], GameStateFixture::kStartupImageA);
    EXPECT_EQ(RecordWords(game, 20)[0], GameStateFixture::kStartupImageB);
    // The twelve stamp and three particle textures use up the first fifteen numbers of the record
    // sequence, 2 to 22, so records from 23 on stay empty.
    for (uint32_t r = 23; r < 40; ++r)
        EXPECT_EQ(RecordWords(game, r)[0], 0u) << r;
    // The scratch record keeps a copy of the last one.
    EXPECT_EQ(game.memory.read<uint32_t>(game.block + gs::ScratchTexture.offset),
              RecordWords(game, 22)[0]);
}

// The draws: per group of count n, 3n + (1 + 3n) + 6; then four per random
// particle of the sample list (64 + 16 sparks and fans, the streak's two
// velocities of 32 particles).
TEST(StartupTextures, RandomDrawsFollowTheFixedOrder)
{
    RenderFixture game;
    Tex_BuildStartupTextures();
    // This is the first draw after the build. It is compared with the draw at the same position in
    // a replay from the same seed.
    const int32_t after = crt::rand();
    // With counts of 32 and 12 this is 2 * 199 + 2 * 79 = 556 draws, and the particles below add
    // 256 + 64 + 64 = 384. The replay therefore skips 940 draws and compares the 941st. A build
    // that draws one number more or less shifts every later random value.
    const int groupDraws = 2 * (3 * 32 + 1 + 3 * 32 + 6) + 2 * (3 * 12 + 1 + 3 * 12 + 6);
    const int particleDraws = 64 * 4 + 16 * 4 + 32 * 2;
    crt::srand(0x83640459);
    for (int i = 0; i < groupDraws + particleDraws; ++i)
        crt::rand();
    EXPECT_EQ(after, crt::rand());
}

TEST(StartupTextures, TheSameSeedGivesTheSameTextures)
{
    std::vector<uint32_t> first;
    for (int run = 0; run < 2; ++run) {
        // Each run starts from a new game state, and the test sets no seed between them: the build
        // has to seed the generator itself.
        RenderFixture game;
        game.FillSineTable();
        Tex_BuildStartupTextures();
        std::vector<uint32_t> texels;
        for (uint32_t r : {2u, 7u, 16u, 18u, 19u, 21u, 22u})
            for (uint32_t i = 0; i < 64 * 64; i += 61)
                texels.push_back(RecordTexel(game, r, i % 64, i / 64));
        if (run == 0)
            first = texels;
        else
            EXPECT_EQ(texels, first);
    }
}

TEST(StartupTextures, AFailedFixedTextureStopsTheBuild)
{
    RenderFixture game;
    const uint32_t device = game.state[gs::GraphicsDevice];
    game.state[gs::GraphicsDevice] = 0u; // every creation fails
    const GuestAddr record2 = game.block + gs::StaticTextures.offset + 28 * 2;
    // Record 2 is the first one the sequence hands out, so a stamp group that ran in spite of the
    // failure would overwrite this marker.
    game.memory.write<uint32_t>(record2, 0x5555);
    Tex_BuildStartupTextures();
    game.state[gs::GraphicsDevice] = device;
    EXPECT_EQ(game.state[gs::ErrorCode], kErrorTexture);
    for (uint32_t r : {0u, 1u, 6u, 8u, 9u, 10u})
        EXPECT_EQ(RecordWords(game, r)[0], 0u) << r;
    EXPECT_EQ(game.memory.read<uint32_t>(record2), 0x5555u); // no stamp group ran
    EXPECT_EQ(game.CallCount("Gfx_LockTextureRect"), 0u);    // nothing uploaded
    // Nothing drew from the generator after the seed.
    const int32_t after = crt::rand();
    crt::srand(0x83640459);
    EXPECT_EQ(after, crt::rand());
}

} // namespace
} // namespace vell::test
