#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/display/bindings.h"
#include "game/display/image_layout_display.h"
#include "game/display/input_channels.h"
#include "tests/game/display/display_fixture.h"

namespace display_test {
namespace {

// One element of type 5 whose slots the tests write.
struct BindingsTest : testing::Test, DisplayFixture {
    BindingsTest()
    {
        Build({0x05, 0xFF, 0xFE});
        e = ElementOf(0, 0);
        for (int i = 0; i < 16; ++i) {
            e->IntMin[i] = 0, e->IntMax[i] = 10, e->IntValue[i] = 0;
            e->FloatMin[i] = 0.0f, e->FloatMax[i] = 1.0f, e->FloatValue[i] = 0.0f;
        }
        e->SlotCount = 1;
    }
    ~BindingsTest() { TearDownSet(); }
    // Slot k's first group: kind, then (entry, reference) pairs.
    BindingGroup& Slot(int32_t k, int32_t kind,
                       std::initializer_list<std::pair<uint16_t, uint16_t>> refs,
                       int32_t entriesPerRef = 1)
    {
        if (e->SlotCount <= k)
            e->SlotCount = k + 1;
        e->Slots[k].GroupCount = 1;
        BindingGroup& g = *Element_SlotGroup(*e, k, 0);
        g.Kind = kind;
        g.TargetCount = int32_t(refs.size());
        int r = 0;
        for (auto [entry, ref] : refs) {
            for (int j = 0; j < entriesPerRef; ++j)
                g.ChannelEntries[r * entriesPerRef + j] = uint16_t(entry + j);
            g.ParameterRefs[r] = ref;
            ++r;
        }
        return g;
    }
    void Bind()
    {
        Bindings_BeginLayer();
        Bindings_Apply(*e, Bindings_Capture(*e));
    }
    Element* e = nullptr;
};

TEST_F(BindingsTest, TextureSlotsSetMaximaFromTheLoadedImageCount)
{
    state[gs::FileTextureCount] = 7;
    Slot(1, 11, {{0, 3}, {0, 5}});
    Slot(2, 14, {{0, 3 + 16}, {0, 6}});
    Slot(3, 0, {{0, 8}});
    Element_PrepareParameters(ElementAddr(0, 0));
    EXPECT_EQ(int32_t(e->IntMax[3]), 7 + 46);
    EXPECT_EQ(int32_t(e->IntMax[5]), 10); // kind 11: only the first reference
    EXPECT_EQ(float(e->FloatMax[3]), 7.0f + img::FloatTextureCountOffset());
    EXPECT_EQ(int32_t(e->IntMax[6]), 7 + 46);
    EXPECT_EQ(int32_t(e->IntMax[8]), 10);
    // Slot 0 gets no maxima.
    Slot(0, 14, {{0, 9}});
    Element_PrepareParameters(ElementAddr(0, 0));
    EXPECT_EQ(int32_t(e->IntMax[9]), 10);
}

TEST_F(BindingsTest, NormalisedViewFollowsValuesAndKeepsEmptyIntegerRanges)
{
    float c1 = img::NormalisedScale();
    e->IntValue[2] = 5;
    e->FloatValue[4] = 0.25f;
    e->IntMin[7] = 3, e->IntMax[7] = 3;
    e->Normalised[7] = 0.625f;
    Element_PrepareParameters(ElementAddr(0, 0));
    EXPECT_FLOAT_EQ(float(e->Normalised[2]), 0.5f * c1 - 1.0f);
    EXPECT_FLOAT_EQ(float(e->Normalised[16 + 4]), 0.25f * c1 - 1.0f);
    EXPECT_EQ(float(e->Normalised[7]), 0.625f);
}

TEST_F(BindingsTest, ValueRowBindingsDriveParametersThroughTheirRanges)
{
    // Codes 40..47 are source groups; 38 and 39 the output rows; 37 the last
    // four normalised entries.
    e->Player = kNoPlayer;
    e->SourceOutput[4 * 1 + 2] = 0.5f; // code 41, lane 2
    e->Outputs[4 + 3] = -0.5f;         // code 39, lane 3
    e->SourceKind[4 * 1 + 2] = 0;
    e->Normalised[29] = 0.0f; // code 37, lane 1
    Slot(1, 0,
         {{uint16_t(41 | (2 << 8)), 16 + 2},
          {uint16_t(39 | (3 << 8)), 4},
          {uint16_t(37 | (1 << 8)), 16 + 5}});
    Bind();
    float c8 = img::ImageCentreFactor();
    EXPECT_FLOAT_EQ(float(e->FloatValue[2]), 1.0f * c8 * 1.5f);
    EXPECT_EQ(int32_t(e->IntValue[4]), int32_t(10.0f * c8 * 0.5f));
    EXPECT_FLOAT_EQ(float(e->FloatValue[5]), c8);
    EXPECT_EQ(float(e->Normalised[16 + 2]), 0.5f);
    // A lane whose kind is an input tap is skipped for an element of no player.
    e->SourceKind[4 * 1 + 2] = 12;
    e->SourceOutput[4 * 1 + 2] = -1.0f;
    Bind();
    EXPECT_FLOAT_EQ(float(e->FloatValue[2]), 1.0f * c8 * 1.5f);
}

TEST_F(BindingsTest, IntegerBindingsTruncateAndSaturate)
{
    e->Player = kNoPlayer;
    struct Case {
        float value;
        int32_t min, max, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.0f, 0, 10, 5},   {-1.0f, 0, 10, 0},
        {1.0f, 0, 10, 10},  {0.19f, 0, 10, 5}, // 5.95 truncates to 5
        {-0.5f, -4, 4, -2}, {nan, 3, 9, int32_t(uint32_t(3) + 0x80000000u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        e->IntMin[0] = c.min;
        e->IntMax[0] = c.max;
        e->SourceOutput[0] = c.value;
        e->SourceKind[0] = 0;
        Slot(1, 0, {{40, 0}});
        Bind();
        EXPECT_EQ(int32_t(e->IntValue[0]), c.expected);
    }
}

TEST_F(BindingsTest, ChannelBindingsReadTheHistoryAtTheElementsDelay)
{
    e->Player = 2;
    state[gs::LayerTempo] = 1.0f; // delay factor k2 / k1 = 0.5 in the sample image
    state[gs::FrameCounter] = 100;
    e->InputDelay = 8; // 4 frames
    GuestAddr row96 = state.addressOf(gs::InputChannelHistory) + 96 * 576;
    memory.write<float>(row96 + 16 * 5 + 4 * 2, 0.5f); // code 5, player 2
    e->BindBase[16 + 1] = 0.75f;
    Slot(1, 0, {{5, 16 + 1}});
    Bind();
    float c8 = img::ImageCentreFactor();
    EXPECT_FLOAT_EQ(float(e->FloatValue[1]), c8 * 1.5f);
    EXPECT_FLOAT_EQ(float(state[gs::BoundChannelRow][4]), 0.5f);
    EXPECT_FLOAT_EQ(float(e->BindBaseOffset[16 + 1]), 0.25f);
    // The start button of the previous frame holds the normalised value first.
    state[gs::PreviousPlayerButtons][2] = 0x0010u;
    e->Normalised[16 + 1] = 0.125f;
    Bind();
    EXPECT_FLOAT_EQ(float(e->BindHold[16 + 1]), 0.125f);
    EXPECT_FLOAT_EQ(float(e->BindHoldOffset[16 + 1]), 0.125f - 0.5f);
    // Element of no player, or InputSnap set: channel entries are skipped.
    memory.write<float>(row96 + 16 * 5 + 4 * 2, -1.0f);
    state[gs::InputSnap] = 1;
    Bind();
    EXPECT_FLOAT_EQ(float(e->FloatValue[1]), c8 * 1.5f);
}

TEST_F(BindingsTest, CaptureUnderInputSnapTakesPlayerZeroOffItsChannels)
{
    e->Player = 0;
    state[gs::InputSnap] = 1;
    e->Normalised[3] = 0.25f;
    e->Normalised[20] = -0.5f;
    EXPECT_EQ(Bindings_Capture(*e), kNoPlayer);
    EXPECT_EQ(float(e->BindBase[3]), 0.25f);
    EXPECT_EQ(float(e->BindBase[20]), -0.5f);
    EXPECT_EQ(int32_t(e->Player), 0);
    e->Player = 1;
    EXPECT_EQ(Bindings_Capture(*e), 1);
}

TEST_F(BindingsTest, TypeNineBindsSlotsOneToFiveWhateverItsCount)
{
    e->Type = 9;
    e->Player = kNoPlayer;
    e->SourceKind[0] = 0;
    e->SourceOutput[0] = 1.0f;
    Slot(5, 0, {{40, 16 + 6}});
    Slot(6, 0, {{40, 16 + 7}});
    e->SlotCount = 2;
    Bind();
    EXPECT_EQ(float(e->FloatValue[6]), 1.0f);
    EXPECT_EQ(float(e->FloatValue[7]), 0.0f);
}

TEST_F(BindingsTest, SeedingWritesTheNormalisedValuesIntoEveryHistoryRow)
{
    e->Player = 2;
    e->Normalised[16 + 2] = 0.5f;
    e->Normalised[16 + 3] = -0.25f;
    e->Normalised[4] = 0.75f;
    // A kind-9 group with two references: entries 0-1 and 2-3, each seeding
    // its reference + j.
    Slot(0, 9, {{7, 16 + 2}, {36, 4}}, 2);
    Slot(1, 0, {{0, 5}, {40, 6}}); // code 0 and value rows are not seeded
    Element_SeedInputChannels(ElementAddr(0, 0));
    for (uint32_t row : {0u, 77u, 511u}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(InputChannel_History(state, row, 7, 2), 0.5f);
        EXPECT_EQ(InputChannel_History(state, row, 8, 2), -0.25f);
        EXPECT_EQ(InputChannel_History(state, row, 36, 2), 0.75f);
        EXPECT_EQ(InputChannel_History(state, row, 7, 1), 0.0f);
    }
    EXPECT_EQ(float(state[gs::InputChannels][4 * 7 + 2]), 0.5f);
    // No player, InputSnap, or fewer than two slots: nothing is seeded.
    auto unchangedWith = [&](auto change) {
        memory.write<float>(state.addressOf(gs::InputChannelHistory) + 16 * 7 + 4 * 2, 0.0f);
        change();
        Element_SeedInputChannels(ElementAddr(0, 0));
        return InputChannel_History(state, 0, 7, 2) == 0.0f;
    };
    EXPECT_TRUE(unchangedWith([&] { e->Player = 4; }));
    e->Player = 2;
    EXPECT_TRUE(unchangedWith([&] { state[gs::InputSnap] = 1; }));
    state[gs::InputSnap] = 0;
    EXPECT_TRUE(unchangedWith([&] { e->SlotCount = 1; }));
}

TEST_F(BindingsTest, RecordingMovesChannelsIntoTheHistoryAndKeepsTheMixWords)
{
    state[gs::FrameCounter] = 513;
    InputChannel_Set(state, 5, 2, 0.5f);
    state[gs::PlayerButtons][1] = 0x0200u;
    state[gs::PlayerMix][0] = 1.5f;   // at or above one: reset
    state[gs::PlayerMix][2] = 0.005f; // below the threshold: reset
    state[gs::PlayerMix][3] = 0.5f;
    state[gs::PlayerMixRate][3] = 0.5f; // a rate above the threshold: mix and rate cleared
    LayerSet_RecordInputChannels();
    EXPECT_EQ(InputChannel_History(state, 1, 5, 2), 0.5f);
    EXPECT_EQ(float(state[gs::InputChannels][4 * 5 + 2]), 0.0f);
    EXPECT_EQ(int32_t(state[gs::PlayerMixHold][1]), 0); // mix 0 is below the threshold
    EXPECT_EQ(float(state[gs::PlayerMix][0]), 0.0f);
    EXPECT_EQ(float(state[gs::PlayerMix][2]), 0.0f);
    EXPECT_EQ(float(state[gs::PlayerMix][3]), 0.0f);
    EXPECT_EQ(float(state[gs::PlayerMixRate][3]), 0.0f);
    // A held shoulder button sets the hold word while the mix stays.
    state[gs::PlayerMix][1] = 0.5f;
    LayerSet_RecordInputChannels();
    EXPECT_EQ(int32_t(state[gs::PlayerMixHold][1]), 100);
    // With the shared mode 1, player 0 does not take controller 0's button.
    state[gs::PadSharedMode] = 1;
    state[gs::PlayerButtons][0] = 0x0200u;
    state[gs::PlayerMix][0] = 0.5f;
    state[gs::PlayerMix][1] = 0.5f;
    state[gs::PlayerMixHold][0] = 0;
    state[gs::PlayerMixHold][1] = 0;
    LayerSet_RecordInputChannels();
    EXPECT_EQ(int32_t(state[gs::PlayerMixHold][0]), 0);
    EXPECT_EQ(int32_t(state[gs::PlayerMixHold][1]), 100);
}

} // namespace
} // namespace display_test
