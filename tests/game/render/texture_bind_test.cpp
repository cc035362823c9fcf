// Texture records: creation, release, texel upload, and binding by number
// through the slot memory and the program-wide bind cache.
#include <gtest/gtest.h>

#include "game/core/error.h"
#include "game/core/game_state_fields.h"
#include "game/render/texture_bind.h"
#include "game/render/texture_globals.h"
#include "game/render/texture_record.h"
#include "platform/gfx/gfx.h"
#include "tests/support/render_fixture.h"

namespace vell::test {
namespace {

// A game with real textures in the three tables that numbers reach: every
// static record, the first five image-file records, and the main layer set's
// slots 1 (a layer without render target), 2 and 15 (layers with one).
struct TextureTables : RenderFixture {
    // Builds the tables that the tests below count on. Layer slots other than 1, 2 and 15 get no
    // layer, and file record 5, just past the count of five, keeps texture 0 and serves as the
    // empty record.
    TextureTables()
    {
        for (uint32_t i = 0; i < gs::kStaticTextureCount; ++i)
            Fill(StaticRecord(i), MakeTexture());
        state[gs::FileTextureCount] = 5;
        for (uint32_t i = 0; i < 5; ++i)
            Fill(FileRecord(i), MakeTexture());
        layerRecord2 = memory.heap().alloc(sizeof(TextureRecord));
        layerRecord15 = memory.heap().alloc(sizeof(TextureRecord));
        Fill(layerRecord2, MakeTexture());
        Fill(layerRecord15, MakeTexture());
        state[gs::MainLayerSlots][1] = MakeLayer(0);
        state[gs::MainLayerSlots][2] = MakeLayer(layerRecord2);
        state[gs::MainLayerSlots][15] = MakeLayer(layerRecord15);
        // Drops the calls recorded while the textures were made, so that the call counts in a test
        // start from 0.
        backend->ClearRecords();
    }

    uint32_t MakeTexture(uint32_t width = 4, uint32_t height = 4)
    {
        return Gfx_CreateTexture(device, width, height, 1, 0, gfx::kFormatArgb8Linear, 0);
    }
    GuestAddr StaticRecord(uint32_t i) const
    {
        return block + gs::StaticTextures.offset + i * gs::kTextureRecordSize;
    }
    GuestAddr FileRecord(uint32_t i) const
    {
        return block + gs::FileTextures.offset + i * gs::kTextureRecordSize;
    }
    // Tex_InitRecords reads its handles from guest memory, so the texture number first goes into a
    // four-byte block there. The call also sets the other words of the record, which a plain write
    // of the texture would leave unset.
    void Fill(GuestAddr record, uint32_t texture)
    {
        GuestAddr handle = memory.heap().alloc(4);
        memory.write<uint32_t>(handle, texture);
        Tex_InitRecords(record, 1, handle);
    }
    // Writes just the word at offset 44, the address of the layer's render target record. A value
    // of 0 there stands for a layer without a target.
    GuestAddr MakeLayer(GuestAddr targetRecord)
    {
        GuestAddr layer = memory.heap().alloc(936);
        memory.write<uint32_t>(layer + 44, targetRecord);
        return layer;
    }
    uint32_t TextureOf(GuestAddr record) const { return memory.read<uint32_t>(record); }
    uint32_t SlotRecord(uint32_t slot) const { return state[gs::SlotRecords][slot]; }
    // The cache holds the texture last sent to the driver for a sampler, while SlotRecords holds
    // the address of a record. A direct Tex_SetFetchConstant changes the first without the second,
    // so the tests look at both.
    uint32_t Cached(uint32_t slot) const { return render::Textures().bindCache[slot]; }

    GuestAddr layerRecord2 = 0, layerRecord15 = 0;
};

using BindNumber = void (*)(int32_t);

// Runs every number on all three samplers and checks the slot memory, the cache entry, the driver
// call and the flag for the first file image.
TEST(TextureBinding, NumbersReachTheirTables)
{
    const BindNumber members[] = {Tex_BindSlot0, Tex_BindSlot1, Tex_BindSlot2};
    enum Table { None, Static, Layer2, Layer15, File };
    struct Case {
        int32_t n;
        Table table;
        uint32_t index;
    };
    // Numbers 1 to 30 mean static record n - 1, 31 to 46 layer slot n - 31, and from 47 on file
    // image n - 47. So 30 is static 29, 46 is slot 15 and 51 is file 4. Number 52 gives index 5,
    // which equals the count, and so ends at the empty record, as 60 does. Numbers of 0 and below
    // bind nothing.
    const Case cases[] = {
        {0, None, 0},     {-5, None, 0},    {1, Static, 0},
        {30, Static, 29}, {31, Static, 17}, // layer slot 0 holds no layer: the first start-up image
        {32, Static, 1},                    // a layer without render target
        {33, Layer2, 0},  {46, Layer15, 0}, {47, File, 0},
        {51, File, 4},    {52, File, 5}, // past the five loaded images: the empty record
        {60, File, 5},
    };
    for (uint32_t slot = 0; slot < 3; ++slot) {
        for (const Case& c : cases) {
            TextureTables game;
            // No number in the table leads to static record 39, so finding it afterwards means
            // that the slot memory was not written.
            const GuestAddr sentinel = game.StaticRecord(39);
            game.state[gs::SlotRecords][slot] = sentinel;
            members[slot](c.n);
            GuestAddr expected = c.table == Static    ? game.StaticRecord(c.index)
                                 : c.table == Layer2  ? game.layerRecord2
                                 : c.table == Layer15 ? game.layerRecord15
                                 : c.table == File    ? game.FileRecord(c.index)
                                                      : sentinel;
            SCOPED_TRACE(testing::Message() << "sampler " << slot << " number " << c.n);
            EXPECT_EQ(game.SlotRecord(slot), expected);
            auto calls = game.backend->CallsNamed("Gfx_SetTexture");
            if (c.table == None) {
                EXPECT_TRUE(calls.empty());
                continue;
            }
            const uint32_t texture = game.TextureOf(expected);
            EXPECT_EQ(game.Cached(slot), texture);
            // Only the empty record may have texture 0. This keeps the next check from passing by
            // mistake when a table was not filled.
            EXPECT_EQ(texture == 0, c.table == File && c.index == 5);
            // Texture 0 equals the empty cache entry, so binding it is no change and makes no
            // driver call.
            ASSERT_EQ(calls.size(), texture ? 1u : 0u); // the cache starts empty
            if (texture) {
                EXPECT_EQ(calls[0]->args[1], double(slot));
                EXPECT_EQ(calls[0]->args[2], double(texture));
                // The dirty bit moves down from the top bit with the sampler: 0x80000000,
                // 0x40000000, 0x20000000.
                EXPECT_EQ(calls[0]->args[3], double(0x80000000u >> slot));
            }
            // The flag is kept per sampler and is set by the first file image alone, which is
            // number 47.
            EXPECT_EQ(game.state[gs::FileImage0Bound][slot], c.n == 47 ? 1u : 0u);
        }
    }
}

TEST(TextureBinding, TheCacheSpeaksToTheDriverOncePerChange)
{
    TextureTables game;
    const uint32_t a = game.TextureOf(game.StaticRecord(3));
    // The first bind puts the texture into the cache entry. The next two requests match that
    // entry, so one driver call serves all three.
    Tex_BindStatic0(3);
    Tex_BindStatic0(3);
    Tex_SetFetchConstant(0, a); // the same texture directly
    EXPECT_EQ(game.CallCount("Gfx_SetTexture"), 1u);
    Tex_SetFetchConstant(0, 0); // unbinds, once
    // Index 7 is past the five images and falls back to the empty record. The slot memory changes,
    // but the texture is 0 just like the cache entry left by the unbind.
    Tex_BindFile0(7);           // the empty record: 0 again
    EXPECT_EQ(game.CallCount("Gfx_SetTexture"), 2u);
    // Reapplying takes the texture from the record in slot memory, not from the cache. Both are 0
    // here, so nothing is sent.
    Tex_ReapplySlot(0); // the empty record still
    EXPECT_EQ(game.CallCount("Gfx_SetTexture"), 2u);
    Tex_BindStatic1(3); // another sampler has its own entry
    EXPECT_EQ(game.CallCount("Gfx_SetTexture"), 3u);
    // Slots without a dirty bit have no cache entry and reach nothing.
    Tex_SetFetchConstant(32, a);
    EXPECT_EQ(game.CallCount("Gfx_SetTexture"), 3u);
}

TEST(TextureBinding, IndexMembersAndTheirFallbacks)
{
    struct Case {
        const char* what;
        void (*bind)();
        uint32_t slot;
        int32_t staticIndex; // -1: nothing bound
    };
    // The samplers do not treat a negative index alike: for 0 and 1, an index of -1 leaves the
    // slot memory alone, while sampler 2 takes record 0. A missing layer gives static record 17 in
    // both object variants. A layer without a target gives record 1 in the plain variant and
    // record 5 in the other. Index 40 is one past the 40 static records, and 16 is one past the
    // layer slots 0 to 15.
    const Case cases[] = {
        {"static 0 of -1", [] { Tex_BindStatic0(-1); }, 0, -1},
        {"static 1 of -1", [] { Tex_BindStatic1(-1); }, 1, -1},
        {"static 2 of -3 binds record 0", [] { Tex_BindStatic2(-3); }, 2, 0},
        {"static 0 past the table", [] { Tex_BindStatic0(40); }, 0, -1},
        {"object 0 of -1", [] { Tex_BindObject0(0, -1); }, 0, -1},
        {"object 1 past the slots", [] { Tex_BindObject1(0, 16); }, 1, -1},
        {"object 2 without layer", [] { Tex_BindObject2(0, 3); }, 2, 17},
        {"object 2 without target", [] { Tex_BindObject2(0, 1); }, 2, 1},
        {"world variant without target", [] { Tex_BindObjectAlt0(1); }, 0, 5},
        {"world variant without layer", [] { Tex_BindObjectAlt0(6); }, 0, 17},
    };
    for (const Case& c : cases) {
        TextureTables game;
        // Static record 39 is no fallback of any case, so it marks a slot that was left alone.
        const GuestAddr sentinel = game.StaticRecord(39);
        game.state[gs::SlotRecords][c.slot] = sentinel;
        c.bind();
        EXPECT_EQ(game.SlotRecord(c.slot),
                  c.staticIndex < 0 ? sentinel : game.StaticRecord(uint32_t(c.staticIndex)))
            << c.what;
    }
}

TEST(TextureBinding, FileIndicesStayInsideTheTable)
{
    TextureTables game;
    // With the usual count of 5, index 70 would go to the empty record. A count of 1000 lets it
    // pass that check, so the limit of the table itself has to refuse it.
    game.state[gs::FileTextureCount] = 1000; // a count no loader leaves
    game.state[gs::SlotRecords][1] = 0x1234u;
    Tex_BindFile1(70);
    Tex_BindFile1(-2);
    EXPECT_EQ(game.SlotRecord(1), 0x1234u);
    // 63 is accepted although no image was loaded there. Since it is not index 0, the flag for the
    // first file image stays 0.
    Tex_BindFile1(63);
    EXPECT_EQ(game.SlotRecord(1), game.FileRecord(63));
    EXPECT_EQ(game.state[gs::FileImage0Bound][1], 0u);
}

TEST(TextureBinding, SlotMemory)
{
    TextureTables game;
    // The values are markers and not addresses of records, which works because the call stores
    // them without binding. Slot 9 is out of range and falls back to slot 0, while 7 below is
    // still a slot of its own.
    Tex_SetSlotRecord(0xABCD, 9);
    EXPECT_EQ(game.SlotRecord(0), 0xABCDu);
    Tex_SetSlotRecord(0x1111, 7);
    EXPECT_EQ(game.SlotRecord(7), 0x1111u);

    // Here the second argument chooses between samplers and is not a slot number as in
    // Tex_SetSlotRecord: 5 ends at sampler 1.
    Tex_BindRecord(game.StaticRecord(4), 5);
    EXPECT_EQ(game.SlotRecord(1), game.StaticRecord(4));
    EXPECT_EQ(game.Cached(1), game.TextureOf(game.StaticRecord(4)));
    Tex_BindRecord(game.StaticRecord(6), 0);
    EXPECT_EQ(game.SlotRecord(0), game.StaticRecord(6));

    // Reapplying after a direct change hands the record's texture back.
    Tex_SetFetchConstant(0, 0);
    Tex_ReapplySlot(0);
    EXPECT_EQ(game.Cached(0), game.TextureOf(game.StaticRecord(6)));
    game.state[gs::SlotRecords][2] = 0u;
    Tex_ReapplySlot(2); // no record: nothing to read
    EXPECT_EQ(game.Cached(2), 0u);
}

TEST(TextureRecords, CreationMapsItsCodes)
{
    struct Case {
        int32_t kind, code;
        uint32_t mapped;
        bool created;
    };
    // Codes 0, 1 and 2 are stored as 2, 0 and 1, and the other codes tried, 5 and -1, as 0. Kind 6
    // creates nothing: it sets the texture to 0, leaves codeA at its old 0xEE and records no
    // error.
    const Case cases[] = {{7, 0, 2, true}, {7, 1, 0, true},  {7, 2, 1, true},
                          {7, 5, 0, true}, {7, -1, 0, true}, {6, 0, 0xEE, false}};
    for (bool linear : {false, true}) {
        for (const Case& c : cases) {
            TextureTables game;
            GuestAddr record = game.memory.heap().alloc(sizeof(TextureRecord));
            // Filling the record with 0xEE first tells a word that was set to 0 from one that was
            // never written.
            for (uint32_t w = 0; w < 7; ++w)
                game.memory.write<uint32_t>(record + 4 * w, 0xEE);
            auto create = linear ? Tex_CreateRecordLinear : Tex_CreateRecord;
            // Of the width 0x10040 the low 16 bits count, 0x40 = 64. The last argument, 200, ends
            // up in byteArg.
            create(record, 12345, 0x10040, 32, c.kind, c.code, 1, 200);
            const auto* r = game.memory.as<TextureRecord>(record);
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " code " << c.code);
            EXPECT_EQ(r->codeA, c.mapped);
            EXPECT_EQ(game.state[gs::ErrorCode], 0);
            if (!c.created) {
                EXPECT_EQ(r->texture, 0u);
                EXPECT_EQ(game.CallCount("Gfx_CreateTexture"), 0u);
                continue;
            }
            EXPECT_NE(r->texture, 0u);
            EXPECT_EQ(r->codeB, 0u);
            EXPECT_EQ(r->byteArg, 200u);
            EXPECT_EQ(r->constA, 1u);
            EXPECT_EQ(r->constB, 1u);
            EXPECT_EQ(r->ownerTag, kTextureOwnedTag);
            auto calls = game.backend->CallsNamed("Gfx_CreateTexture");
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0]->args[1], 64.0); // width as a 16-bit value
            EXPECT_EQ(calls[0]->args[2], 32.0);
            EXPECT_EQ(calls[0]->args[3], 1.0);
            EXPECT_EQ(calls[0]->args[5],
                      double(linear ? gfx::kFormatArgb8Linear : gfx::kFormatArgb8));
        }
    }
}

// A refused creation differs from an unknown kind: both leave texture 0, but this one also sets
// the error code and text. The marker in the second word shows that the rest of the record is not
// filled in.
TEST(TextureRecords, AFailedCreationRecordsErrorTwo)
{
    TextureTables game;
    GuestAddr record = game.StaticRecord(3);
    game.memory.write<uint32_t>(record + 4, 0x77);
    Tex_CreateRecord(record, 0, 0, 64, 7, 0, 0, 0); // a width of 0 is refused
    EXPECT_EQ(game.TextureOf(record), 0u);
    EXPECT_EQ(game.memory.read<uint32_t>(record + 4), 0x77u); // untouched
    EXPECT_EQ(game.state[gs::ErrorCode], kErrorTexture);
    EXPECT_EQ(game.memory.readString(game.block + gs::ErrorText.offset, 255),
              "Texture creation failed");
}

TEST(TextureRecords, ReleaseLeavesNoTexture)
{
    TextureTables game;
    // A record address of 0 is accepted and releases nothing, as the count of 1 after the next
    // release shows.
    Tex_ReleaseRecord(0);
    GuestAddr record = game.StaticRecord(2);
    Tex_ReleaseRecord(record);
    EXPECT_EQ(game.TextureOf(record), 0u);
    EXPECT_EQ(game.CallCount("Gfx_ReleaseResource"), 1u);
    // The first release set the texture to 0, and that is what keeps a second call from releasing
    // the same texture twice.
    Tex_ReleaseRecord(record); // nothing left to release
    EXPECT_EQ(game.CallCount("Gfx_ReleaseResource"), 1u);
}

// Reads texel (x, y) of level 0 of a texture back through a lock.
uint32_t TexelOf(GuestMemory& memory, uint32_t texture, uint32_t x, uint32_t y)
{
    GuestAddr locked = memory.heap().alloc(8);
    EXPECT_GE(Gfx_LockTextureRect(texture, 0, locked, 0, 0), 0);
    // The lock stores the pitch first and the address of the texels after it. The pitch matters
    // here because the textures differ in width: 128 texels make rows of 512 bytes.
    uint32_t pitch = memory.read<uint32_t>(locked), bits = memory.read<uint32_t>(locked + 4);
    uint32_t word = memory.read<uint32_t>(bits + pitch * y + 4 * x);
    Gfx_UnlockTextureRect(texture, 0);
    return word;
}

TEST(TextureRecords, UploadCopiesRowsOfTheSourceBuffer)
{
    struct Case {
        uint32_t textureWidth, textureHeight;
        int32_t width, height;
        uint32_t copiedColumns, copiedRows;
    };
    // The copy takes min(width, 64, texture width) columns and min(height, texture height) rows. A
    // width of 100 is cut to the 64 texels of a source row, and 64 x 80 into a 32 x 32 texture
    // gives 32 x 32. A width of 0 copies nothing.
    const Case cases[] = {
        {64, 64, 64, 64, 64, 64},
        {128, 64, 64, 64, 64, 64}, // pitch 512: the first 256 bytes of each row
        {16, 8, 16, 8, 16, 8},
        {128, 128, 100, 64, 64, 64}, // a source row holds 64 texels
        {32, 32, 64, 80, 32, 32},    // no more than the texture holds
        {32, 32, 0, 32, 0, 0},
    };
    for (const Case& c : cases) {
        TextureTables game;
        // Source rows are 256 bytes apart for every width, and 80 rows cover the largest height in
        // the table.
        GuestAddr texels = game.memory.heap().alloc(256 * 80);
        // Each source word carries its own row and column, so a shifted or skewed copy is visible.
        // The 0xFF in the top byte keeps texel (0, 0) different from the 0 of an uncopied texel.
        for (uint32_t y = 0; y < 80; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                game.memory.write<uint32_t>(texels + 256 * y + 4 * x, 0xFF000000u | (y << 8) | x);
        uint32_t texture = game.MakeTexture(c.textureWidth, c.textureHeight);
        Tex_UploadTexels(texture, texels, c.width, c.height);
        SCOPED_TRACE(testing::Message() << c.textureWidth << "x" << c.textureHeight << " from "
                                        << c.width << "x" << c.height);
        // Checked before TexelOf, which unlocks as well. The count is 1 even for the width of 0,
        // so a lock is given back when there is nothing to copy.
        EXPECT_EQ(game.CallCount("Gfx_UnlockTextureRect"), 1u);
        // The probes sit on both sides of the middle and at the edges. For a texture 128 wide they
        // include column 63, the last one copied, and column 64, which must stay 0.
        for (uint32_t y : {0u, c.textureHeight / 2, c.textureHeight - 1})
            for (uint32_t x :
                 {0u, c.textureWidth / 2 - 1, c.textureWidth / 2, c.textureWidth - 1}) {
                uint32_t expected =
                    x < c.copiedColumns && y < c.copiedRows ? 0xFF000000u | (y << 8) | x : 0u;
                EXPECT_EQ(TexelOf(game.memory, texture, x, y), expected) << x << "," << y;
            }
    }
}

} // namespace
} // namespace vell::test
