/*
 * Checks how LayerSet_Build turns a description into layers and elements, how LayerSet_Start
 * prepares them and how Layer_Destroy gives their memory back. A description is a run of type ids
 * in which 0xFF closes a layer slot and 0xFE ends the set. The build copies each element from a
 * template chosen by its id, resets some fields, and writes the layer addresses and the count into
 * the set's record. Start then works on those elements, so tests that change parameters do so
 * between the two calls.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/display/image_layout_display.h"
#include "game/services/game_mem.h"
#include "tests/game/display/display_fixture.h"

namespace display_test {
namespace {

struct LayerSetBuildTest : testing::Test, DisplayFixture {};

TEST_F(LayerSetBuildTest, DescriptionsGiveSlotsCountsAndEmptyLayers)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t layerCount;
        std::vector<int32_t> elementCounts; // per slot; 0 = empty slot
    };
    // An empty slot counts towards layerCount: 0xFF 0xFF 0x00 0xFF 0xFE closes two slots without
    // ids and one with a single id, which gives a count of 3 and element counts 0, 0, 1.
    const std::vector<Case> cases = {
        {"end alone", {0xFE}, 0, {}},
        {"two empty slots first", {0xFF, 0xFF, 0x00, 0xFF, 0xFE}, 3, {0, 0, 1}},
        {"three ids, empty slot, two ids",
         {0x00, 0x0C, 0x07, 0xFF, 0xFF, 0x00, 0x0E, 0xFF, 0xFE},
         3,
         {3, 0, 2}},
        {"eight ids", {0, 1, 2, 3, 4, 5, 6, 7, 0xFF, 0xFE}, 1, {8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slots above the described ones are cleared whatever they held.
        for (int32_t s = 0; s < kLayerSlotCount; ++s)
            Set().Layers[s] = 0xDEAD0000u;
        GuestAddr description = memory.heap().alloc(uint32_t(c.bytes.size()));
        memory.writeBytes(description, c.bytes);
        LayerSet_Build(description, MainSet());
        EXPECT_EQ(int32_t(Set().LayerCount), c.layerCount);
        for (int32_t s = 0; s < kLayerSlotCount; ++s) {
            // Slots past the described ones also expect 0, so one check covers both an empty slot
            // and an unused one.
            int32_t expected = s < int32_t(c.elementCounts.size()) ? c.elementCounts[size_t(s)] : 0;
            SCOPED_TRACE(s);
            if (expected == 0) {
                EXPECT_EQ(uint32_t(Set().Layers[s]), 0u);
                continue;
            }
            ASSERT_NE(LayerOf(s), nullptr);
            EXPECT_EQ(int32_t(LayerOf(s)->ElementCount), expected);
        }
        EXPECT_EQ(Error(), 0);
        // The cases share the main set, so each must give its layers back before the next build
        // overwrites the slots.
        TearDownSet();
    }
}

TEST_F(LayerSetBuildTest, SixteenLayersFillEverySlotAndMoreAreNotBuilt)
{
    std::vector<uint8_t> bytes;
    // Eighteen described layers are two more than the 16 slots hold.
    for (int i = 0; i < 18; ++i) {
        bytes.push_back(0x00);
        bytes.push_back(0xFF);
    }
    bytes.push_back(0xFE);
    GuestAddr description = memory.heap().alloc(uint32_t(bytes.size()));
    memory.writeBytes(description, bytes);
    // The word after the main set's record stays untouched.
    GuestAddr next = MainSet() + kLayerSetSizeBytes;
    memory.write<uint32_t>(next, 0x12345678u);
    LayerSet_Build(description, MainSet());
    // The count stops at the number of slots, so code that loops up to it stays inside the record.
    EXPECT_EQ(int32_t(Set().LayerCount), 16);
    for (int32_t s = 0; s < kLayerSlotCount; ++s)
        EXPECT_NE(LayerOf(s), nullptr) << s;
    EXPECT_EQ(memory.read<uint32_t>(next), 0x12345678u);
    TearDownSet();
}

TEST_F(LayerSetBuildTest, IdsBeyondTheEighthAreIgnored)
{
    Build({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFF, 0x05, 0xFF, 0xFE});
    EXPECT_EQ(int32_t(Set().LayerCount), 2);
    // Ids 8 and 9 are dropped, but reading goes on to the 0xFF, so the following 0x05 opens slot 1
    // instead of being taken as part of slot 0.
    EXPECT_EQ(int32_t(LayerOf(0)->ElementCount), 8);
    EXPECT_EQ(int32_t(ElementOf(0, 7)->Type), 7);
    EXPECT_EQ(int32_t(ElementOf(1, 0)->Type), 5);
    TearDownSet();
}

TEST_F(LayerSetBuildTest, ElementsAreTemplateCopiesWithTheBuildFieldsReset)
{
    Build({0x0C, 0x05, 0xFF, 0xFE});
    for (int32_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const Element& element = *ElementOf(0, index);
        // The template is looked up by the type found in the built element, so the comparison
        // below runs against the bytes it should have been copied from.
        GuestAddr source = img::ElementTemplateTable[uint32_t(element.Type)];
        std::vector<uint8_t> expected(kElementSize);
        memory.readBytes(source, expected);
        const auto* actual = reinterpret_cast<const uint8_t*>(&element);
        // Bytes outside the fields the build writes (and the lanes and
        // normalised values the preparation fills) equal the template's.
        auto same = [&](size_t from, size_t to) {
            return std::memcmp(actual + from, expected.data() + from, to - from) == 0;
        };
        EXPECT_TRUE(same(0, offsetof(Element, SetupState)));
        EXPECT_TRUE(same(offsetof(Element, IntValue), offsetof(Element, InputDelay)));
        EXPECT_TRUE(same(offsetof(Element, Outputs), offsetof(Element, SourceOutput)));
        EXPECT_TRUE(same(offsetof(Element, BindBase), kElementSize));
        EXPECT_EQ(int32_t(element.SetupState), 1);
        EXPECT_EQ(int32_t(element.Enabled), 1);
        EXPECT_EQ(int32_t(element.InputDelay), 0);
        for (auto& p : element.Private)
            EXPECT_EQ(uint32_t(p), 0u);
    }
    const Layer& layer = *LayerOf(0);
    EXPECT_EQ(float(layer.Width), img::LayerDefaultSize());
    EXPECT_EQ(float(layer.Height), img::LayerDefaultSize());
    EXPECT_EQ(uint32_t(layer.RenderTarget), 0u);
    EXPECT_EQ(uint32_t(layer.AuxBuffer), 0u);
    EXPECT_EQ(uint32_t(layer.Shape), 0u);
    EXPECT_EQ(int32_t(layer.ShapeHold), 0);
    EXPECT_EQ(int32_t(state[gs::LayerTargetWidth]), 512);
    EXPECT_EQ(int32_t(state[gs::LayerTargetHeight]), int32_t(img::LayerDefaultSize()));
    TearDownSet();
}

TEST_F(LayerSetBuildTest, MissingTemplatesGiveElementsOfNoType)
{
    // Id 0x70 has no template in the sample image; 0x80 reads as a negative id.
    Build({0x70, 0x80, 0xFF, 0xFE});
    ASSERT_NE(LayerOf(0), nullptr);
    // kElementTypeCount lies one past the last valid code, so it marks an element of no type. Such
    // an element still takes its place in the layer, and no error is recorded. As a signed byte
    // 0x80 is -128.
    EXPECT_EQ(int32_t(ElementOf(0, 0)->Type), kElementTypeCount);
    EXPECT_EQ(int32_t(ElementOf(0, 1)->Type), kElementTypeCount);
    EXPECT_EQ(Error(), 0);
    TearDownSet();
}

TEST_F(LayerSetBuildTest, NullArgumentsRecordError128AndChangeNothing)
{
    // An arbitrary count that shows the record was not touched by the rejected call.
    Set().LayerCount = 7;
    LayerSet_Build(0, MainSet());
    EXPECT_EQ(Error(), 128);
    EXPECT_EQ(memory.readString(state.addressOf(gs::ErrorText)), "No layer set data");
    EXPECT_EQ(int32_t(Set().LayerCount), 7);

    // The first failure left 128 here, so it is cleared to let the second call prove that it
    // records the error itself.
    state[gs::ErrorCode] = 0;
    LayerSet_Build(Description({0x00, 0xFF, 0xFE}), 0);
    EXPECT_EQ(Error(), 128);
    EXPECT_EQ(memory.readString(state.addressOf(gs::ErrorText)), "No layer set record");
}

TEST_F(LayerSetBuildTest, StartPreparesEveryElementWithInputSnapCleared)
{
    Build({0x00, 0x05, 0xFF, 0xFF, 0x07, 0xFF, 0xFE});
    ElementOf(0, 1)->IntValue[3] = 9;
    // The build leaves this state at 1, so it is set to 0 to make the change by LayerSet_Start
    // visible.
    ElementOf(0, 1)->SetupState = 0;
    ElementOf(2, 0)->SetupState = 0;
    state[gs::InputSnap] = 5;
    LayerSet_Start(MainSet());
    // The snap value is cleared only while the elements are prepared; the caller's 5 is put back
    // afterwards.
    EXPECT_EQ(int32_t(state[gs::InputSnap]), 5);
    EXPECT_EQ(int32_t(ElementOf(0, 1)->SetupState), 1);
    // This element sits behind the empty slot 1, so Start has to skip a null slot and not stop
    // there.
    EXPECT_EQ(int32_t(ElementOf(2, 0)->SetupState), 1);
    EXPECT_EQ(int32_t(ElementOf(0, 1)->IntSnapshot[3]), 9);
    // The normalised view follows the new value: (9 - 0) / 15 scaled.
    float c1 = img::NormalisedScale();
    // 9 / 15 is 0.6, so the expected value is 0.6 times the scale, less 1.
    EXPECT_FLOAT_EQ(float(ElementOf(0, 1)->Normalised[3]), 9.0f / 15.0f * c1 - 1.0f);
    TearDownSet();
}

int g_destroyed = 0;
void CountDestroy(GuestAddr)
{
    ++g_destroyed;
}

TEST_F(LayerSetBuildTest, DestroyFreesByTypeAndReturnsEveryBlock)
{
    // The counter is a global because the table takes a plain function, so it must be reset before
    // use.
    g_destroyed = 0;
    ElementType_Register(element_type::kParticleField, {nullptr, CountDestroy});
    ElementType_Register(element_type::kGameWorld, {nullptr, CountDestroy});
    Build({0x07, 0x0E, 0x07, 0x05, 0xFF, 0xFE});
    uint32_t before = 0;
    for (int i = 0; i < int(kGameMemPoolCount); ++i)
        before += __builtin_popcount(uint32_t(state[gs::PoolFreeBitmaps][uint32_t(i)]));
    Layer& layer = *LayerOf(0);
    // Allocated after the first count, so taking and freeing this block cancel out: four elements
    // and one layer leave 4 + 1 = 5 more free blocks.
    layer.AuxBuffer = GameMem_Alloc(32);
    Layer_Destroy(Set().Layers[0]);
    // The two 0x07 elements and the 0x0E have the counting routine; the 0x05 has none registered
    // by this test and adds nothing.
    EXPECT_EQ(g_destroyed, 3);
    uint32_t after = 0;
    for (int i = 0; i < int(kGameMemPoolCount); ++i)
        after += __builtin_popcount(uint32_t(state[gs::PoolFreeBitmaps][uint32_t(i)]));
    // Four elements, the layer and the buffer went back (no render target was made).
    EXPECT_EQ(after, before + 5);
    EXPECT_EQ(Error(), 0);
    EXPECT_EQ(CallCount("ReleaseResource"), 0u);
}

} // namespace
} // namespace display_test
