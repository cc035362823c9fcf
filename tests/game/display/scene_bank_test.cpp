// Scene blocks from descriptions and templates, and new banks with the preset.
#include <gtest/gtest.h>

#include <cstring>

#include "game/core/error.h"
#include "game/display/scene.h"
#include "tests/game/display/scene_test_support.h"

namespace {

using namespace scene_test;
using scenes::SceneBlock;
using vell::test::GameStateFixture;

// Checks how SceneBlock_Init turns a byte description and element templates into a scene block,
// and how SceneBank_Alloc prepares a bank of sixteen such blocks. The block is first filled with
// 0xAB, so a field that still reads 0xAB was not written. The constructor also writes default
// source tables that vary with k, which makes a wrong index visible. A test creates its templates
// first, because the description names them by id, then runs the init and reads the result through
// B().
struct BlockFixture : GameStateFixture {
    BlockFixture()
    {
        block = memory.heap().alloc(sizeof(SceneBlock), 16);
        // Stale contents, so that untouched fields show.
        std::memset(memory.translate(block), 0xAB, sizeof(SceneBlock));
        // Kinds start at 1 so that they differ from a cleared byte. The combine values run 8, 9,
        // 10, 11 and come back as flags multiplied by 32 in one byte: 8 * 32 = 256 wraps to 0, and
        // 9 * 32 = 288 wraps to 32.
        for (uint32_t k = 0; k < 32; ++k) {
            memory.write<uint8_t>(img::SourceDefaultKinds.at(k), uint8_t(k + 1));
            memory.write<uint8_t>(img::SourceDefaultCombine.at(k), uint8_t(k % 4 + 8));
            memory.write<uint8_t>(img::SourceDefaultOscillators.at(k), uint8_t(k % 3));
            memory.write<float>(img::SourceDefaultAmplitudes.at(k), 2.0f + float(k));
            memory.write<float>(img::SourceDefaultOffsets.at(k), -float(k));
        }
    }
    // Puts the bytes into guest memory unchanged and adds no terminator, so the caller decides
    // whether the description has an end.
    GuestAddr Description(std::vector<uint8_t> bytes)
    {
        GuestAddr addr = memory.heap().alloc(uint32_t(bytes.size()));
        memory.writeBytes(addr, bytes);
        return addr;
    }
    SceneBlock& B() { return BlockAt(memory, block); }
    GuestAddr block = 0;
};

TEST(SceneBlockInit, ElementsLandInTheirLayerAndSlot)
{
    BlockFixture game;
    Element& t = MakeTemplate(game.memory, 3, 8);
    t.Player = 2;
    // The two leading 0xFF close layers 0 and 1 empty, so template 3 becomes element 0 of layer 2,
    // which is source slot 8 * 2 + 0 = 16. The 0x55 after 0xFD must not reach the block.
    SceneBlock_Init(game.block, 1, game.Description({0xFF, 0xFF, 3, 0xFF, 0xFE, 0xFD, 0x55}));
    SceneBlock& b = game.B();
    EXPECT_EQ(uint32_t(b.inUse), 1u);
    EXPECT_EQ(int32_t(b.keptLayer), 0);
    EXPECT_EQ(uint32_t(b.setIndex), 0u);
    // The description is copied up to, not including, its 0xFD.
    const uint8_t copied[] = {0xFF, 0xFF, 3, 0xFF, 0xFE};
    EXPECT_EQ(std::memcmp(b.description, copied, 5), 0);
    // The end byte itself is not stored, so this byte keeps its stale value.
    EXPECT_EQ(b.description[5], 0xAB);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(int32_t(b.intValues[2][0][k]), 10 + k);
        EXPECT_EQ(float(b.floatValues[2][0][k]), 0.5f + float(k));
    }
    EXPECT_EQ(int32_t(b.players[2][0]), 2);
    EXPECT_EQ(int32_t(b.inputDelays[2][0]), 0);
    EXPECT_EQ(uint32_t(b.intValues[0][0][0]), 0xABABABABu); // layers 0 and 1 stay empty
    for (uint32_t k = 0; k < 32; ++k) {
        EXPECT_EQ(b.sourceKind[16][k], k + 1);
        EXPECT_EQ(b.sourceFlags[16][k], uint8_t((k % 4 + 8) * 32));
        EXPECT_EQ(b.sourceOscillator[16][k], k % 3);
        EXPECT_EQ(float(b.sourceAmplitude[16][k]), 2.0f + float(k));
        EXPECT_EQ(float(b.sourceOffset[16][k]), -float(k));
        EXPECT_EQ(float(b.sourcePhase[16][k]), 0.0f);
    }
    // Slot 15 is the last of layer 1 and slot 17 the second of layer 2; both neighbours of the
    // filled slot must stay stale.
    EXPECT_EQ(b.sourceKind[15][0], 0xAB);
    EXPECT_EQ(b.sourceKind[17][0], 0xAB);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(b.extraBytes[i], i < 8 ? 0xFF : 0xAB) << i;
}

TEST(SceneBlockInit, ThreeElementsFillThreeSlotsOfTheirLayer)
{
    BlockFixture game;
    MakeTemplate(game.memory, 4, 19);
    // Ids in one run share layer 0 and take slots 0, 1 and 2 in order. The default kind of lane 0
    // is 1, so a filled slot reads 1.
    SceneBlock_Init(game.block, 0, game.Description({4, 4, 4, 0xFF, 0xFE, 0xFD}));
    SceneBlock& b = game.B();
    for (uint32_t s = 0; s < 8; ++s)
        EXPECT_EQ(b.sourceKind[s][0], s < 3 ? 1 : 0xAB) << s;
}

TEST(SceneBlockInit, BindingRecordsTakeTheFirstGroupOfKeptSlots)
{
    BlockFixture game;
    Element& t = MakeTemplate(game.memory, 5, 8);
    t.SlotCount = 4;
    // Fills the first group of slot m with entries that carry the slot number, such as 0x301 for
    // entry 0 of slot 3, so a record copied from the wrong slot shows.
    auto group = [&](int m, int groups, int targets) -> BindingGroup& {
        t.Slots[m].GroupCount = groups;
        BindingGroup& g = t.Slots[m].FirstGroup;
        g.TargetCount = targets;
        for (int j = 0; j < 16; ++j)
            g.ChannelEntries[j] = uint16_t(0x100 * m + j + 1);
        for (int j = 0; j < 12; ++j)
            g.ParameterRefs[j] = uint16_t(0x40 + j);
        return g;
    };
    // Two entries and one reference are expected for a target, so 3 targets give 6 and 3. In slot
    // 3, 12 targets would need 24 and 12, which is cut to the record's 16 and 8.
    group(0, 1, 3);  // entries 0..5, references 0..2
    group(1, 0, 3);  // no group: kept as it was
    group(2, 1, 0);  // no targets: kept
    group(3, 1, 12); // more references than a record holds: cut
    SceneBlock_Init(game.block, 1, game.Description({5, 0xFF, 0xFE, 0xFD}));
    const auto& rec = game.B().bindings[0][0];
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(uint32_t(rec[0].entries[j]), j < 6 ? uint32_t(j + 1) : 0xABABABABu) << j;
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(uint32_t(rec[0].parameterRefs[j]), j < 3 ? uint32_t(0x40 + j) : 0xABABABABu) << j;
    EXPECT_EQ(uint32_t(rec[1].entries[0]), 0xABABABABu);
    EXPECT_EQ(uint32_t(rec[2].entries[0]), 0xABABABABu);
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(uint32_t(rec[3].entries[j]), uint32_t(0x300 + j + 1)) << j;
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(uint32_t(rec[3].parameterRefs[j]), uint32_t(0x40 + j)) << j;
    // SlotCount is 4, so the fifth record lies past the slots in use.
    EXPECT_EQ(uint32_t(rec[4].entries[0]), 0xABABABABu);
}

TEST(SceneBlockInit, DescriptionsThatDoNotFitStopTheWalk)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> description;
        uint32_t filledSlots; // element slots 0.. given their defaults
    };
    // The count of filled slots shows where the walk stopped. A layer holds eight elements, so a
    // ninth id ends the walk instead of spilling into slot 8, where layer 1 begins.
    const Case cases[] = {
        {"nine elements in a layer", {6, 6, 6, 6, 6, 6, 6, 6, 6, 0xFF, 0xFE, 0xFD}, 8},
        {"run ended by 0xFE", {6, 6, 0xFE, 6, 0xFF, 0xFE, 0xFD}, 2},
        {"no end at all", std::vector<uint8_t>(200, 6), 8},
    };
    for (const Case& c : cases) {
        BlockFixture game;
        MakeTemplate(game.memory, 6, 8);
        SceneBlock_Init(game.block, 1, game.Description(c.description));
        // Sixteen slots cover layers 0 and 1, so an element wrongly placed in the next layer would
        // be seen.
        for (uint32_t s = 0; s < 16; ++s)
            EXPECT_EQ(game.B().sourceKind[s][0], s < c.filledSlots ? 1 : 0xAB)
                << c.what << " " << s;
        // Stopping early is silent: the elements before the stop stay filled and no error is
        // recorded.
        EXPECT_EQ(int32_t(game.state[gs::ErrorCode]), 0) << c.what;
    }
}

TEST(SceneBlockInit, NullBlockOrDescriptionRecordsAStartUpError)
{
    // Just one argument is null in a pass, so the error text shows which of the two checks fired.
    for (bool nullBlock : {true, false}) {
        BlockFixture game;
        SceneBlock_Init(nullBlock ? 0 : game.block, 1,
                        nullBlock ? game.Description({0xFE, 0xFD}) : 0);
        EXPECT_EQ(int32_t(game.state[gs::ErrorCode]), kErrorStartup);
        EXPECT_EQ(game.TextAt(game.state.addressOf(gs::ErrorText)),
                  nullBlock ? img::scenes::SceneTextNoBlock()
                            : img::scenes::SceneTextNoDescription());
        // With a null description the block must be left alone, so the check has to come before
        // the first write.
        EXPECT_EQ(uint32_t(game.B().inUse), 0xABABABABu);
    }
}

TEST(SceneBank, NewBankHoldsThePresetSceneNotInUse)
{
    BlockFixture game;
    const GuestAddr out = Zeroed(game.memory, 4);
    SceneBank_Alloc(out);
    const GuestAddr bank = game.memory.read<uint32_t>(out);
    ASSERT_NE(bank, 0u);
    std::vector<uint8_t> preset;
    // The end byte is left out because a block stores its description without it. The loop has no
    // other bound, so the preset must contain that byte.
    for (uint32_t i = 0; img::scenes::ScenePresetDescription[i] != scenes::kDescInitEnd; ++i)
        preset.push_back(img::scenes::ScenePresetDescription[i]);
    for (uint32_t b = 0; b < 16; ++b) {
        // The blocks lie back to back in a single allocation, so block b starts b times the block
        // size after the bank's address.
        const SceneBlock& block = BlockAt(game.memory, bank + b * uint32_t(sizeof(SceneBlock)));
        EXPECT_EQ(uint32_t(block.inUse), 0u);
        EXPECT_EQ(int32_t(block.keptLayer), 0);
        EXPECT_EQ(std::memcmp(block.description, preset.data(), preset.size()), 0);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(block.extraBytes[i], 0xFF);
        EXPECT_EQ(int32_t(block.inputDelays[0][0]), 0);
    }
}

} // namespace
