// Restoring the scene banks from the scene library: versions, value
// corrections, the first scene and image folder, and refused libraries.
#include <gtest/gtest.h>

#include <cstring>

#include "game/display/scene.h"
#include "platform/crt/exit.h"
#include "tests/game/display/scene_test_support.h"
#include "tools/mkgamedata/scene_library_writer.h"

namespace {

using namespace scene_test;
using mkgamedata::SceneElementSpec;
using mkgamedata::SceneLibrarySpec;
using mkgamedata::SceneSpec;
using scenes::SceneBlock;

// Template ids, not element types: the fixture enters a type 8 template under 20 and 22 and a type
// 7 template under 21.
constexpr uint8_t kPlain = 20, kClock = 21, kTexture = 22;

// Enters the three templates before a test can restore, since versions below 3 add stored values
// to the template's and version 3 takes the bindings from it. Tests that loop build a new fixture
// per round, so no bank or setting carries over.
struct RestoreFixture : vell::test::GameStateFixture {
    RestoreFixture()
    {
        MakeTemplate(memory, kPlain, 8);
        MakeTemplate(memory, kClock, 7);
        Element& t = MakeTemplate(memory, kTexture, 8);
        t.IntMax[0] = 46; // texture numbers
        t.IntMin[1] = 5;
        t.IntMax[1] = 5; // a range of one value is not clamped
        t.FloatMax[0] = img::scenes::FloatTextureMax();
        t.SlotCount = 12;
        for (int m = 0; m < 12; ++m) {
            t.Slots[m].GroupCount = 0;
            // Gives every slot and entry its own value, so a misplaced copy shows: slot 2, entry 3
            // holds 0x700 + 32 + 3 = 0x723.
            for (int j = 0; j < 16; ++j)
                t.Slots[m].FirstGroup.ChannelEntries[j] = uint16_t(0x700 + 16 * m + j);
            for (int j = 0; j < 12; ++j)
                t.Slots[m].FirstGroup.ParameterRefs[j] = uint16_t(m + j);
        }
        table = state.addressOf(gs::SceneBankTable);
        set = state.address() + gs::MainLayerSet;
    }
    // Serialises the spec and places the bytes first, because the restore receives only the table
    // and the layer set and finds the library through the game state.
    void Restore(const SceneLibrarySpec& spec)
    {
        PlaceLibrary(*this, mkgamedata::WriteSceneLibrary(spec));
        SceneBank_Restore(table, set);
    }
    // Usable only once the bank is allocated: Scene_BlockAt gives 0 for a bank that no restore has
    // set up, and that address is no block.
    SceneBlock& Block(int bank, int block) { return BlockAt(memory, Scene_BlockAt(bank, block)); }
    GuestAddr table = 0, set = 0;
};

// Player 1 and delay 7 differ from the template's 4 and 0, so finding them in a block shows that
// they came from the record. The lists must fit the spec's arrays, as nothing here checks their
// length.
SceneElementSpec Elem(uint8_t id, std::initializer_list<int32_t> ints = {},
                      std::initializer_list<float> floats = {})
{
    SceneElementSpec e;
    e.templateId = id;
    e.player = 1;
    e.inputDelay = 7;
    std::copy(ints.begin(), ints.end(), e.ints.begin());
    std::copy(floats.begin(), floats.end(), e.floats.begin());
    return e;
}

TEST(SceneRestore, ValuesAreCorrectedByVersion)
{
    // The stored lists remain valid in the loop because their backing arrays live as long as the
    // cases array they initialise.
    struct Case {
        uint32_t version;
        uint8_t id;
        std::initializer_list<int32_t> stored;
        std::initializer_list<float> storedFloats;
        std::vector<int32_t> ints; // expected IntValues 0..2
        std::vector<float> floats; // expected FloatValues 0..1
        bool floatShift = false;   // float 0 also gains the version-4 step
    };
    // In the first row the template's 10, 11 and 12 plus the stored 1, 2000 and -3000 give 11,
    // 2011 and -2988, clamped to 11, 1000 and -1000. The 39 and 40.0 rows for versions 4 and 5
    // store the same values, which shows that version 5 no longer shifts them.
    const Case cases[] = {
        // Below version 3 values are offsets from the template's (10 + k,
        // 0.5 + k), then clamped to [-1000, 1000].
        {0, kPlain, {1, 2000, -3000}, {1.0f, 5000.0f}, {11, 1000, -1000}, {1.5f, 1000.0f}},
        {2, kPlain, {1, 2, 3}, {0.25f, 0.5f}, {11, 13, 15}, {0.75f, 2.0f}},
        {3, kPlain, {1, 2000, 3}, {0.25f, -5000.0f}, {1, 1000, 3}, {0.25f, -1000.0f}},
        // Version 4 numbers image-folder textures 8 lower: 39 becomes 47, 38
        // stays; neither is clamped, nor the one-value range.
        {4, kTexture, {39, 9, 3}, {40.0f, 1.0f}, {47, 9, 3}, {40.0f, 1.0f}, true},
        {4, kTexture, {38, 9, 3}, {30.0f, 1.0f}, {38, 9, 3}, {30.0f, 1.0f}},
        {5, kTexture, {39, 9, 3}, {40.0f, 1.0f}, {39, 9, 3}, {40.0f, 1.0f}},
        // Type 7 has its first two integers forced to 9 after clamping.
        {5, kClock, {1, 2, 3}, {0.0f, 0.0f}, {9, 9, 3}, {0.0f, 0.0f}},
        {3, kClock, {1, 2, 3}, {0.0f, 0.0f}, {1, 2, 3}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        RestoreFixture game;
        SceneLibrarySpec spec;
        spec.version = c.version;
        SceneSpec s;
        // 0x7F is none of the fixture's template ids, so the check below that this byte equals the
        // record's id passes only if the restore rewrites it.
        s.description = {0x7F, 0xFF, 0xFE};
        s.elements = {Elem(c.id, c.stored, c.storedFloats)};
        spec.scenes = {s};
        game.Restore(spec);
        SCOPED_TRACE(c.version);
        const SceneBlock& b = game.Block(0, 0);
        EXPECT_EQ(uint32_t(b.inUse), 1u);
        EXPECT_EQ(b.description[0], c.id); // the record's template id replaces the byte
        for (size_t k = 0; k < c.ints.size(); ++k)
            EXPECT_EQ(int32_t(b.intValues[0][0][k]), c.ints[k]) << k;
        const float step = c.floatShift ? img::scenes::FloatTextureShiftStep() : 0.0f;
        for (size_t k = 0; k < c.floats.size(); ++k)
            EXPECT_EQ(float(b.floatValues[0][0][k]), c.floats[k] + (k == 0 ? step : 0.0f)) << k;
        EXPECT_EQ(int32_t(b.players[0][0]), 1);
        EXPECT_EQ(int32_t(b.inputDelays[0][0]), 7);
    }
}

// Versions 3 and 5 stand on either side of the change: the same record is stored in both, but
// version 3 must show the template's bindings and the image's source defaults instead.
TEST(SceneRestore, BindingsAndSourcesComeFromTheRecordFromVersionFour)
{
    for (uint32_t version : {3u, 5u}) {
        RestoreFixture game;
        SceneLibrarySpec spec;
        spec.version = version;
        SceneSpec s;
        // The leading 0xFF closes layer 0 without an element, so the texture element becomes
        // element 0 of layer 1, and 0xFE ends the description.
        s.description = {0xFF, kTexture, 0xFF, 0xFE};
        SceneElementSpec e = Elem(kTexture);
        // A word carries its slot in the high half and its position in the low half. Words 0 to 15
        // come back as entries and 16 to 23 as parameter refs, so ref 2 of slot 3 must be 0x30012.
        for (int m = 0; m < 16; ++m)
            for (int w = 0; w < 24; ++w)
                e.bindings[m][w] = uint32_t(0x10000 * m + w);
        for (int k = 0; k < 32; ++k) {
            e.sourceKind[k] = uint8_t(k + 3);
            e.sourceAmplitude[k] = float(k) * 0.5f;
        }
        s.elements = {e};
        spec.scenes = {s};
        game.Restore(spec);
        SCOPED_TRACE(version);
        const SceneBlock& b = game.Block(0, 0);
        for (int m = 0; m < 12; ++m) {
            const auto& rec = b.bindings[1][0][m];
            for (int j = 0; j < 16; ++j)
                EXPECT_EQ(uint32_t(rec.entries[j]),
                          version >= 4 ? uint32_t(0x10000 * m + j) : uint32_t(0x700 + 16 * m + j));
            for (int j = 0; j < 8; ++j)
                EXPECT_EQ(uint32_t(rec.parameterRefs[j]),
                          version >= 4 ? uint32_t(0x10000 * m + 16 + j) : uint32_t(m + j));
        }
        // Element slot 8 (layer 1, element 0): the record's lanes, or the defaults.
        EXPECT_EQ(b.sourceKind[8][5], version >= 4 ? 8 : img::SourceDefaultKinds[5]);
        EXPECT_EQ(float(b.sourceAmplitude[8][6]),
                  version >= 4 ? 3.0f : img::SourceDefaultAmplitudes[6]);
    }
}

TEST(SceneRestore, FirstSceneFolderAndStoredList)
{
    RestoreFixture game;
    SceneLibrarySpec spec;
    spec.version = 5;
    spec.firstBank = 3;
    spec.firstBlock = 9;
    spec.folderName = "Pictures";
    SceneSpec a;
    // Layer 0 holds one element, layer 1 none and layer 2 two. The element records follow in that
    // order, so the integers 1, 2 and 3 are expected at [0][0], [2][0] and [2][1].
    a.description = {kPlain, 0xFF, 0xFF, kPlain, kPlain, 0xFF, 0xFE};
    a.bank = 3;
    a.block = 9;
    a.keptLayer = 2;
    a.extra = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    a.elements = {Elem(kPlain, {1}), Elem(kPlain, {2}), Elem(kPlain, {3})};
    SceneSpec b;
    b.description = {kClock, 0xFF, 0xFF, 0xFF, 0xFE};
    b.bank = 15;
    b.block = 1;
    b.elements = {Elem(kClock)};
    spec.scenes = {a, b};
    game.Restore(spec);

    EXPECT_EQ(int32_t(game.state[gs::CurrentSceneBank]), 3);
    EXPECT_EQ(int32_t(game.state[gs::CurrentSceneBlock]), 9);
    EXPECT_EQ(game.TextAt(game.state.addressOf(gs::ImageFolderName)), "Pictures");
    EXPECT_EQ(int32_t(game.state[gs::StoredSceneCount]), 2);
    // A list entry packs the block in the high byte and the bank in the low byte: bank 3, block 9
    // gives 9 * 256 + 3 = 2307.
    EXPECT_EQ(uint16_t(game.state[gs::StoredSceneList][0]), 9 * 256 + 3);
    EXPECT_EQ(uint16_t(game.state[gs::StoredSceneList][1]), 1 * 256 + 15);
    const SceneBlock& first = game.Block(3, 9);
    EXPECT_EQ(int32_t(first.keptLayer), 2);
    EXPECT_EQ(first.extraBytes[15], 16);
    EXPECT_EQ(int32_t(first.intValues[0][0][0]), 1);
    EXPECT_EQ(int32_t(first.intValues[2][0][0]), 2);
    EXPECT_EQ(int32_t(first.intValues[2][1][0]), 3);
    EXPECT_EQ(uint32_t(game.Block(15, 1).inUse), 1u);
    // Every bank is allocated; blocks no record fills keep the preset, not in use.
    for (int bank = 0; bank < 16; ++bank)
        EXPECT_NE(Scene_BlockAt(bank, 0), 0u) << bank;
    EXPECT_EQ(uint32_t(game.Block(0, 0).inUse), 0u);
}

// The versions tested lie around the steps at which stored fields start to count: version 0
// ignores the first scene and shows bank 4, block 0; below 2 the folder name stays "Qiv"; below 5
// layer slots 8 to 15 are cleared.
TEST(SceneRestore, OlderVersionsKeepDefaultsAndLoseTheUpperLayerSlots)
{
    for (uint32_t version : {0u, 1u, 4u, 5u}) {
        RestoreFixture game;
        LayerSet& set = *game.memory.as<LayerSet>(game.set);
        for (int i = 0; i < 16; ++i)
            set.Layers[i] = 0x1000 + i; // pointers only: nothing is destroyed
        SceneLibrarySpec spec;
        spec.version = version;
        spec.firstBank = 2;
        spec.firstBlock = 5;
        spec.folderName = "Other";
        game.Restore(spec); // count 1: no scene
        SCOPED_TRACE(version);
        EXPECT_EQ(int32_t(game.state[gs::CurrentSceneBank]), version == 0 ? 4 : 2);
        EXPECT_EQ(int32_t(game.state[gs::CurrentSceneBlock]), version == 0 ? 0 : 5);
        EXPECT_EQ(game.TextAt(game.state.addressOf(gs::ImageFolderName)),
                  version >= 2 ? "Other" : "Qiv");
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(uint32_t(set.Layers[i]), version < 5 && i >= 8 ? 0u : uint32_t(0x1000 + i))
                << i;
        // With no scene record no bank is allocated.
        EXPECT_EQ(Scene_BlockAt(2, 5), 0u);
    }
}

TEST(SceneRestore, WithoutOrWithARefusedLibraryEveryBankShowsThePreset)
{
    for (bool refused : {false, true}) {
        RestoreFixture game;
        if (refused) {
            SceneLibrarySpec spec;
            SceneSpec s;
            s.description = {kPlain, 0xFF, 0xFE};
            // Banks run from 0 to 15, so 16 is the first number out of range, and this one record
            // is enough to turn the whole library down.
            s.bank = 16; // no such bank
            s.elements = {Elem(kPlain)};
            spec.scenes = {s};
            PlaceLibrary(game, mkgamedata::WriteSceneLibrary(spec));
        }
        // Values other than 0 let the checks below tell a reset from fields left alone.
        game.state[gs::RequestedSceneBank] = 5;
        game.state[gs::CurrentSceneBlock] = 3;
        SceneBank_Restore(game.table, game.set);
        SCOPED_TRACE(refused);
        for (int bank = 0; bank < 16; ++bank)
            for (int block = 0; block < 16; ++block)
                EXPECT_EQ(uint32_t(game.Block(bank, block).inUse), block == 0 ? 1u : 0u);
        EXPECT_EQ(int32_t(game.state[gs::RequestedSceneBank]), 0);
        EXPECT_EQ(int32_t(game.state[gs::CurrentSceneBlock]), 0);
        EXPECT_EQ(int32_t(game.state[gs::ErrorCode]), 0);
    }
}

// A zero marker is not handled like a refused library: instead of falling back to the preset, the
// restore exits, which surfaces as a TitleExit exception with code 1. If it returned, ADD_FAILURE
// would report it.
TEST(SceneRestore, AZeroMarkerEndsTheProgram)
{
    RestoreFixture game;
    SceneLibrarySpec spec;
    spec.marker = 0;
    PlaceLibrary(game, mkgamedata::WriteSceneLibrary(spec));
    try {
        SceneBank_Restore(game.table, game.set);
        ADD_FAILURE() << "the restore returned";
    } catch (const crt::TitleExit& exit) {
        EXPECT_EQ(exit.code, 1);
    }
}

TEST(SceneRestore, HeaderCopyCarriesTheBodyAddress)
{
    RestoreFixture game;
    SceneLibrarySpec spec;
    // The header copy keeps this offset at 68 and carries the absolute guest address, library
    // start plus 96, at 76.
    spec.bodyOffset = 96;
    PlaceLibrary(game, mkgamedata::WriteSceneLibrary(spec));
    const GuestAddr data = game.state[gs::SceneLibraryData];
    const GuestAddr out = Zeroed(game.memory, 80);
    SceneBank_ReadHeader(data, out);
    EXPECT_EQ(game.memory.read<uint32_t>(out + 64), 1u);
    EXPECT_EQ(game.memory.read<uint32_t>(out + 68), 96u);
    EXPECT_EQ(game.memory.read<uint32_t>(out + 72), 1u);
    EXPECT_EQ(game.memory.read<uint32_t>(out + 76), data + 96);
}

} // namespace
