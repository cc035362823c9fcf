/*
 * Checks the life of the guest's game state block: creation, the reset to defaults, and
 * destruction. Creation allocates and stamps the block, copies the start-up data and records two
 * start-up images; the reset then fills in defaults without losing those images. GameFixture
 * supplies guest memory alone, for tests that create the block themselves, while GameStateFixture
 * hands over a block that is already created and reset. Expected floats are compared as bit
 * patterns, and several are read from the image rather than written here.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "game/core/error.h"
#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/image_layout_core.h"
#include "game/render/texture_record.h"
#include "game/services/game_mem.h"
#include "game/services/image_layout_services.h"
#include "game/services/player_view.h"
#include "platform/sys/sys_memory.h"
#include "tests/support/game_state_fixture.h"

// GamePhase is set by a phase's name only: a bare number does not compile.
static_assert(std::is_invocable_v<decltype(&Game_SetPhase), vell::GuestBlock, GamePhaseNumber>);
static_assert(!std::is_invocable_v<decltype(&Game_SetPhase), vell::GuestBlock, int32_t>);

namespace {

using vell::GuestAddr;
using vell::test::GameFixture;
using vell::test::GameStateFixture;

uint32_t Bits(float v)
{
    // The bit pattern lets floats and integers share one column of a table: 1.0f becomes
    // 0x3F800000.
    return std::bit_cast<uint32_t>(v);
}

// Arguments of GameState_Create laid out in guest memory.
struct CreateArgs {
    explicit CreateArgs(GameFixture& game, uint32_t dataSize = 0)
    {
        out = game.memory.heap().alloc(4);
        // A nonzero filler shows whether creation writes the out word itself. When no block can be
        // allocated, the word must end as 0.
        game.memory.write<uint32_t>(out, 0xDEADBEEF);
        images = game.memory.heap().alloc(8);
        // Two distinct values, so that swapped images would be noticed. They end up in texture
        // records 17 and 20.
        game.memory.write<uint32_t>(images, 0xAAAA);
        game.memory.write<uint32_t>(images + 4, 0xBBBB);
        size = dataSize;
        if (dataSize) {
            data = game.memory.heap().alloc(dataSize);
            // The factor 7 is odd, so the bytes run through all 256 values before repeating; byte
            // 37 is 260 modulo 256, which is 4. With no data, the address stays 0.
            for (uint32_t i = 0; i < dataSize; ++i)
                game.memory.write<uint8_t>(data + i, uint8_t(i * 7 + 1));
        }
    }
    GuestAddr out = 0;
    GuestAddr images = 0;
    GuestAddr data = 0;
    uint32_t size = 0;
};

// Leaves about `room` bytes of the guest heap free.
void FillHeapLeaving(GameFixture& game, uint32_t room)
{
    vell::GuestHeap& heap = game.memory.heap();
    // The total free space is taken as if it were one piece, so this must run before the heap is
    // broken up by frees.
    uint32_t free = heap.end() - heap.begin() - uint32_t(heap.bytesInUse());
    // Another 0x10000 bytes are held back beyond the room asked for. The free space must exceed
    // room + 0x10000, or the unsigned subtraction wraps. A failed ASSERT leaves only this helper,
    // not the test that called it.
    ASSERT_NE(heap.alloc(free - room - 0x10000), 0u);
}

TEST(GameStateCreate, ResultsForEveryOutcome)
{
    struct Case {
        const char* name;
        uint32_t dataSize;
        int32_t mode;
        uint32_t heapRoom; // 0: no limit
        int32_t result;
        bool blockSet;
        bool copyKept;
    };
    // The two heap limits pick which allocation fails. With 0x100000 plus the reserve of 0x10000,
    // the block itself does not fit, since its fields reach beyond 0x155CF4. With 0x180000 plus
    // the reserve, the block fits but the 0x200000 bytes of the copy do not. Modes 0 and 1 are
    // refused after the block has been handed out, so the caller still has a block to destroy.
    const Case cases[] = {
        {"no data", 0, 2, 0, S_OK, true, false},
        {"with data", 5000, 2, 0, S_OK, true, true},
        {"block cannot be had", 0, 2, 0x100000, E_OUTOFMEMORY, false, false},
        {"copy cannot be had", 0x200000, 2, 0x180000, E_OUTOFMEMORY, true, false},
        {"mode 1", 5000, 1, 0, E_INVALIDARG, true, false},
        {"mode 0 without data", 0, 0, 0, E_INVALIDARG, true, false},
    };
    for (const Case& c : cases) {
        GameFixture game;
        // The arguments are allocated before the heap is filled, so they do not compete for the
        // little room left.
        CreateArgs args(game, c.dataSize);
        if (c.heapRoom)
            FillHeapLeaving(game, c.heapRoom);
        EXPECT_EQ(GameState_Create(args.out, args.data, args.size, c.mode, args.images, 1),
                  c.result)
            << c.name;
        GuestAddr block = game.memory.read<uint32_t>(args.out);
        ASSERT_EQ(block != 0, c.blockSet) << c.name;
        if (!block)
            continue;
        vell::GuestBlock state = GameState_At(block);
        // The stamp is present even when creation failed later on, which lets destruction
        // recognise the block.
        EXPECT_EQ(state[gs::GameStateMagic], gs::kGameStateMagic) << c.name;
        GuestAddr copy = state[gs::StartupDataCopy];
        EXPECT_EQ(copy != 0, c.copyKept) << c.name;
        if (copy) {
            std::vector<uint8_t> bytes(c.dataSize);
            game.memory.readBytes(copy, bytes);
            for (uint32_t i = 0; i < c.dataSize; ++i)
                ASSERT_EQ(bytes[i], uint8_t(i * 7 + 1)) << c.name << " byte " << i;
        }
    }
}

TEST(GameStateCreate, BlockIsZeroExceptStampCopyAndStartupImages)
{
    GameFixture game;
    // The 64 bytes of data make the copy pointer nonzero, so this run also covers that field.
    CreateArgs args(game, 64);
    // Dirty heap memory first, so that zero filling is seen.
    GuestAddr dirty = game.memory.heap().alloc(gs::kGameStateSize);
    std::memset(game.memory.translate(dirty), 0xA5, gs::kGameStateSize);
    game.memory.heap().free(dirty);

    ASSERT_EQ(GameState_Create(args.out, args.data, args.size, 2, args.images, 1), S_OK);
    vell::GuestBlock state = GameState_At(game.memory.read<uint32_t>(args.out));
    ASSERT_TRUE(state);
    // Raw offsets inside the block: each start-up image fills one texture record of seven words,
    // 28 bytes.
    const uint32_t recordA = gs::StaticTextures.offset + 17 * gs::kTextureRecordSize;
    const uint32_t recordB = gs::StaticTextures.offset + 20 * gs::kTextureRecordSize;
    // The first eight bytes are left out because they hold the stamp and the copy pointer. ASSERT
    // ends the test at the first bad word instead of reporting every one.
    for (uint32_t offset = 8; offset < gs::kGameStateSize; offset += 4) {
        bool inRecord = (offset >= recordA && offset < recordA + 28) ||
                        (offset >= recordB && offset < recordB + 28);
        if (!inRecord) {
            ASSERT_EQ(game.memory.read<uint32_t>(state.address() + offset), 0u)
                << std::hex << offset;
        }
    }
    // The image comes first in the record, followed by the fixed words that creation writes with
    // it.
    const uint32_t expectedA[] = {0xAAAA, 0, 0, 0, 1, 1, 100};
    const uint32_t expectedB[] = {0xBBBB, 0, 0, 0, 1, 1, 100};
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(game.memory.read<uint32_t>(state.address() + recordA + 4 * i), expectedA[i]);
        EXPECT_EQ(game.memory.read<uint32_t>(state.address() + recordB + 4 * i), expectedB[i]);
    }
    // The last argument of the creation call above was 1, and it ends up in this global.
    EXPECT_EQ(img::g_LowRes(), 1);
}

TEST(GameStateDestroy, FreesCopyAndBlockOnce)
{
    struct Case {
        const char* name;
        uint32_t dataSize;
        int32_t mode;
        bool breakStamp;
    };
    // In the third case creation has already freed the copy, so destruction must not free it
    // again. In the last case the stamp is overwritten with 0: the copy is still released, but the
    // block is left allocated.
    const Case cases[] = {
        {"created with a copy", 4096, 2, false},
        {"created without a copy", 0, 2, false},
        {"failed on the mode (copy freed already)", 4096, 3, false},
        {"wrong stamp frees only the copy", 4096, 2, true},
    };
    for (const Case& c : cases) {
        GameFixture game;
        CreateArgs args(game, c.dataSize);
        // Taken after the arguments are allocated and before creation, so any difference at the
        // end belongs to the block or its copy.
        const uint64_t before = game.memory.heap().bytesInUse();
        GameState_Create(args.out, args.data, args.size, c.mode, args.images, 0);
        GuestAddr block = game.memory.read<uint32_t>(args.out);
        ASSERT_NE(block, 0u) << c.name;
        if (c.breakStamp)
            game.memory.write<uint32_t>(block, 0);
        GameState_Destroy(block);
        if (c.breakStamp) {
            // Exactly one block's worth of bytes remains, which shows that the copy went and the
            // block stayed.
            EXPECT_EQ(game.memory.heap().bytesInUse(), before + gs::kGameStateSize) << c.name;
            EXPECT_EQ(game.memory.heap().blockSize(block), gs::kGameStateSize) << c.name;
        } else {
            EXPECT_EQ(game.memory.heap().bytesInUse(), before) << c.name;
        }
    }
}

TEST(GameStateDestroy, ModeFailureClearsTheCopyField)
{
    GameFixture game;
    CreateArgs args(game, 256);
    ASSERT_EQ(GameState_Create(args.out, args.data, args.size, 1, args.images, 0), E_INVALIDARG);
    vell::GuestBlock state = GameState_At(game.memory.read<uint32_t>(args.out));
    // A pointer left here after the copy was freed would make a later destruction free it twice.
    EXPECT_EQ(state[gs::StartupDataCopy], 0u);
}

TEST(GameStateDestroy, AcceptsABlockThatWasNeverCreated)
{
    GameFixture game;
    const uint64_t before = game.memory.heap().bytesInUse();
    // Address 0 is accepted and leaves the heap as it was.
    GameState_Destroy(0);
    EXPECT_EQ(game.memory.heap().bytesInUse(), before);
}

TEST(GameStateReset, DefaultsAtTheirOffsets)
{
    GameStateFixture game;
    // These constants come from the loaded image, so the expectations follow its contents.
    const uint32_t k0 = Bits(img::RestValue());
    const uint32_t k1 = Bits(img::UnitValue());
    const uint32_t k2 = Bits(img::NoChangeValue());
    struct Case {
        uint32_t offset;
        uint32_t expected;
        const char* field;
    };
    // Offsets are written out as numbers so that a field moved by accident shows up. Arrays are
    // sampled at their first and last element: ShapeSlotReady[15] lies at 0x834C + 15 * 4 =
    // 0x8388, and the word after it must still be 0. Words are read in the guest's big-endian
    // order, so the folder name "Qiv" with its zero reads as 0x51697600. Negative values appear in
    // two's complement, as with -400.
    const Case cases[] = {
        {0x0, gs::kGameStateMagic, "GameStateMagic"},
        {0x4A4, k0, "FrameSeconds"},
        {0x4C8, 1, "GamePhase"},
        {0x834C, 0xFFFFFFFF, "ShapeSlotReady[0]"},
        {0x8388, 0xFFFFFFFF, "ShapeSlotReady[15]"},
        {0x838C, 0, "after ShapeSlotReady"},
        {0x8654, k0, "player value of element type 13"},
        {0x30700, k0, "camera value 0"},
        {0x30704, k0, "camera value 1"},
        {0x30708, k1, "camera value 2"},
        {0x310A0, k0, "channel values[0]"},
        {0x3115C, k0, "channel values[47]"},
        {0x142F7C, 6000, "clock period"},
        {0x142F98, 0x51697600, "ImageFolderName"},
        {0x143AC8, 8, "scene restore word"},
        {0x143AD8, 0x00010200, "PadPlayerMap"},
        {0x143AF4, k0, "+0x143AF4"},
        {0x143B08, k1, "second float of Game_Initialize"},
        {0x143B8C, 1, "constant word 0"},
        {0x143B94, 3, "constant word 2"},
        {0x143C8C, 64, "particle count"},
        {0x143C90, Bits(0.5f), "particle setting 0"},
        {0x143C94, Bits(2.0f), "particle setting 1"},
        {0x151CC4, 0xFFFFFFFF, "GameMode"},
        {0x151F60, uint32_t(-400), "FadeLevel"},
        {0x152054, 1, "+0x152054"},
        {0x1520A8, 1, "SettingsDerivedFlag"},
        {0x1521BC, k1, "player value 0"},
        {0x1521C0, Bits(0.5f), "player value 1"},
        {0x1521C8, Bits(0.5f), "player value 3"},
        {0x1531C8, 0, "player word 0"},
        {0x1531D4, k0, "player word 3"},
        {0x1531EC, k0, "player word 9"},
        {0x1531F0, Bits(1.0f), "player word 10"},
        {0x152FC4, img::ClockRecordWords[0], "clock record 0 word 0 (its sequence table)"},
        {0x152FC8, 1, "clock record 0 word 1"},
        {0x152FC4 + 3 * 116 + 4, 1, "clock record 3 word 1"},
        {0x153194, k0, "eye x"},
        {0x15319C, Bits(-40.0f), "eye z"},
        {0x1531A8, Bits(0.0f), "target z"},
        {0x1531B0, k1, "up y"},
        {0x1531B8, Bits(1.0f), "near"},
        {0x1531BC, Bits(1000.0f), "far"},
        {0x1531C0, Bits(16.0f), "half width"},
        {0x1531C4, Bits(-9.0f), "half height"},
        {0x1531F8, 1, "band tracking word"},
        {0x1534A0, k1, "band range 0"},
        {0x1534BC, k1, "band range 7"},
        {0x1534F0, 1, "pad smoothing reset"},
        {0x1535EC, 1, "element flag word 2"},
        {0x1537EC, 12, "render-target book word"},
        {0x1537F0, k2, "render-target values A[0]"},
        {0x153874, k2, "render-target values A[33]"},
        {0x153878, 0, "render-target surfaces[0]"},
        {0x1538C0, k2, "render-target values B[0]"},
        {0x153944, k2, "render-target values B[33]"},
        {0x153948, 1, "render-target book flag"},
        {0x15394C, k0, "render-target book float"},
        {0x153A20, 0x3FFF, "pool bitmap 0"},
        {0x153A24, 0xFFFFFFFF, "pool bitmap 1"},
        {0x153A28, 0xFFFFFFFF, "pool bitmap 2"},
        {0x153A2C, 0x3FF, "pool bitmap 3"},
        {0x153A30, 0xFFF, "pool bitmap 4"},
        {0x153A34, 0xF, "pool bitmap 5"},
        {0x153A50, 1, "pool create flag"},
        {0x154ABC, k0, "+0x154ABC"},
        {0x155AF0, k0, "+0x155AF0"},
        {0x155AFC, img::TextConstant.addr, "constant text pointer"},
        {0x155B84, 0xFFFFFFFF, "+0x155B84"},
        {0x155BD0, 0x80, "RenderStateFlags"},
        {0x155CF4, img::FrontEndContextAddr, "FrontEndContext pointer"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game.memory.read<uint32_t>(game.block + c.offset), c.expected)
            << c.field << " at +0x" << std::hex << c.offset;

    EXPECT_EQ(game.TextAt(game.state.addressOf(gs::StartupConstantBytes)), "default-startup-data");
    EXPECT_EQ(game.state[gs::StartupConstantByte], 1);
}

TEST(GameStateReset, ColourTable)
{
    GameStateFixture game;
    auto ramps = game.state[gs::ColourRamps];
    struct Case {
        uint32_t entry;
        uint32_t colour;
    };
    // The samples sit where the table changes its pattern. From entry 25 to entry 31 the third
    // byte falls from 0xE0 to 0x20, which is 0x20 an entry on average. Entries 4, 7, 32 and 255
    // must be 0.
    const Case cases[] = {
        {0, 0xFF0000FF},  {1, 0x00FF007F},  {3, 0xFF00FF1F},  {4, 0},           {7, 0},
        {8, 0x000000FF},  {15, 0xFFFFFFFF}, {17, 0x00007FFF}, {23, 0x7F7F7FFF}, {24, 0xFF00FFFF},
        {25, 0xFF00E000}, {31, 0xFF002000}, {32, 0},          {255, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ramps[c.entry], c.colour) << "entry " << c.entry;
}

TEST(GameStateReset, ScrambledTextIsUnscrambledFromTheImage)
{
    GameStateFixture game;
    EXPECT_EQ(game.TextAt(game.state.addressOf(gs::ScrambledText)),
              "Built for players who like it loud and bright.");
}

TEST(GameStateReset, ImageFolderNameIsPaddedWithZeros)
{
    GameStateFixture game;
    auto name = game.state[gs::ImageFolderName];
    // The thirteen elements not listed are zero, and memcmp compares them too; a string comparison
    // would stop at the first zero.
    const uint8_t expected[16] = {'Q', 'i', 'v'};
    EXPECT_EQ(std::memcmp(name.data(), expected, 16), 0);
}

TEST(GameStateReset, LeftoversAreClearedOnlyWhereTheResetClears)
{
    GameFixture game;
    CreateArgs args(game);
    // The block is created by hand because the leftovers must be written between creation and
    // reset, and GameStateFixture has already done both.
    ASSERT_EQ(GameState_Create(args.out, 0, 0, 2, args.images, 0), S_OK);
    GuestAddr block = game.memory.read<uint32_t>(args.out);
    // The global pointer to the block is set before the reset runs.
    game.memory.write<uint32_t>(img::g_GameState, block);
    vell::GuestBlock state = GameState_At(block);
    // Leftovers in the channel codes, the history, CurrentLayer, ModeStarted and
    // the InitFlags after them, and in all 64 image-file texture handles.
    constexpr uint32_t kLeftover = 0x5A5A5A5A;
    // The range ends just after InitFlags[3], at 0x79174 + 4. Equal bytes give the word 0x5A5A5A5A
    // in either byte order.
    std::memset(state.host() + 0x30E60, 0x5A, 0x79178 - 0x30E60);
    std::memset(state.host() + gs::FileTextureHandles.offset, 0x5A, gs::FileTextureHandles.bytes());
    GameState_ResetDefaults(block);

    struct Case {
        uint32_t offset;
        bool cleared;
        const char* field;
    };
    // The rows on both sides of a boundary show where clearing stops. ModeStarted is cleared but
    // the InitFlags right after it are kept, and of the 64 texture handles 0 to 32 are cleared and
    // 33 onwards kept: 0x1432C0 + 33 * 4 = 0x143344. Channel codes start at 1 and have four words
    // each, so code 36 of player 3 lies at 0x30E60 + 35 * 16 + 3 * 4 = 0x3109C.
    const Case cases[] = {
        {0x30E60, true, "channel code 1, player 0"},
        {0x3109C, true, "channel code 36, player 3"},
        {0x31160, true, "history from +0x31160"},
        {0x79000, true, "history row 511"},
        {0x79160, true, "CurrentLayer"},
        {0x79164, true, "ModeStarted"},
        {0x79168, false, "InitFlags[0]"},
        {0x79174, false, "InitFlags[3]"},
        {0x1432C0, true, "FileTextureHandles[0]"},
        {0x143340, true, "FileTextureHandles[32]"},
        {0x143344, false, "FileTextureHandles[33]"},
        {0x1433BC, false, "FileTextureHandles[63]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game.memory.read<uint32_t>(block + c.offset), c.cleared ? 0u : kLeftover)
            << c.field << " at +0x" << std::hex << c.offset;
}

TEST(GameStateReset, StartupImagesSurviveTheReset)
{
    GameStateFixture game;
    // Creation stores the images before the reset, so a reset that cleared the whole texture table
    // would lose them. A record is 28 bytes.
    GuestAddr records = game.state.addressOf(gs::StaticTextures);
    EXPECT_EQ(game.memory.read<uint32_t>(records + 17 * 28), GameStateFixture::kStartupImageA);
    EXPECT_EQ(game.memory.read<uint32_t>(records + 20 * 28), GameStateFixture::kStartupImageB);
}

TEST(GameStateReset, SpawnTemplateComesFromTheHeapWithItsDefaults)
{
    GameStateFixture game;
    GuestAddr spawn = game.state[gs::SpawnTemplate];
    ASSERT_NE(spawn, 0u);
    // The pools were not armed yet: a heap block with the header {-1, 0}.
    EXPECT_EQ(game.memory.read<int32_t>(spawn - 8), -1);
    EXPECT_EQ(game.memory.read<uint32_t>(spawn - 4), 0u);

    const uint32_t s[9] = {Bits(0.02f), Bits(-0.004f), Bits(0.25f), Bits(2.0f),  Bits(0.1f),
                           Bits(3.0f),  Bits(0.05f),   Bits(2.0f),  Bits(0.005f)};
    // Integers and float patterns are mixed here, in the order of the template's words. Word 21,
    // at byte 0x54, is s[8] = 0.005, the value that the view reset test below restores.
    const uint32_t expected[24] = {
        0,    8,    2,    4,   20,   4,    0,    4,    s[0], s[1],
        s[1], 10,   s[2], 6,   s[3], s[4], s[5], s[6], s[1], Bits(img::UnitValue()),
        s[7], s[8], s[6], s[6]};
    for (uint32_t i = 0; i < 24; ++i)
        EXPECT_EQ(game.memory.read<uint32_t>(spawn + 4 * i), expected[i])
            << "word " << char('a' + i);
}

TEST(GameStateReset, ResetViewStopsTheRotation)
{
    GameStateFixture game;
    // Three values are disturbed first, so the checks cannot pass on defaults left by the fixture.
    game.state[gs::PlayfieldAngularVelocity] = 0.3f;
    game.state[gs::PlayfieldViewWord] = 7;
    game.memory.write<uint32_t>(game.state[gs::SpawnTemplate] + 0x54, 0);
    Player_ResetView();
    EXPECT_EQ(game.state[gs::PlayfieldAngularVelocity], img::RestValue());
    EXPECT_EQ(game.state[gs::PlayfieldViewWord], 0);
    // Resetting the view also restores this float in the spawn template, not just the fields of
    // the state block.
    EXPECT_EQ(game.memory.read<float>(game.state[gs::SpawnTemplate] + 0x54), 0.005f);
}

} // namespace
