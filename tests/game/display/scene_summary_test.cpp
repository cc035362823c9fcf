// The layer summary taken at shutdown.
#include <gtest/gtest.h>

#include "game/display/scene.h"
#include "tests/game/display/scene_test_support.h"

namespace {

using namespace scene_test;

struct SummaryFixture : vell::test::GameStateFixture {
    // Appends at index ElementCount and then raises the count, without checking the layer's
    // capacity. The reference points into guest memory, so fields set after the call still reach
    // the layer's element.
    Element& Add(Layer& layer, int32_t type)
    {
        GuestAddr addr = 0;
        Element& e = MakeElement(memory, type, addr);
        layer.Elements[layer.ElementCount] = addr;
        layer.ElementCount = layer.ElementCount + 1;
        return e;
    }
    // Reads the record pointer on each call, so use it after a summary has been built. A reference
    // from it stays good over later builds because the record is reused.
    scenes::LayerSummary& Summary()
    {
        return *memory.as<scenes::LayerSummary>(state[gs::LayerSummaryRecord]);
    }
};

// Element b has the outputs but is disabled, so it is missing from the enabled mask 0b101 (bits 0
// and 2) and yet is marked. The marked index counts from 1: b at index 1 gives 2, and 0 means
// none.
TEST(LayerSummary, CopiesElementsAndMarksTheLastWithOutput)
{
    SummaryFixture game;
    GuestAddr layerAddr = 0;
    Layer& layer = MakeLayer(game.memory, layerAddr);
    Element& a = game.Add(layer, 19);
    Element& b = game.Add(layer, 0x104);
    Element& c = game.Add(layer, 8);
    b.Enabled = 0;
    b.Outputs[0] = 1.5f;
    b.Outputs[3] = 2.5f;
    b.Visible = 77;
    a.IntValue[4] = 44;
    c.FloatValue[15] = 3.25f;
    c.Player = 2;
    c.InputDelay = 9;
    c.SourceKind[31] = 13;
    c.SlotCount = 1;
    c.Slots[0].GroupCount = 1;
    c.Slots[0].FirstGroup.TargetCount = 1;
    c.Slots[0].FirstGroup.ChannelEntries[0] = 0x0129;
    c.Slots[0].FirstGroup.ChannelEntries[1] = 0x0002;
    c.Slots[0].FirstGroup.ParameterRefs[0] = 0x11;
    Layer_BuildElementSummary(layerAddr);
    scenes::LayerSummary& s = game.Summary();
    EXPECT_EQ(int32_t(s.elementCount), 3);
    EXPECT_EQ(s.enabledMask, 0b101);
    EXPECT_EQ(s.types[0], 19);
    // Only the low byte of the type is kept: 0x104 & 0xFF = 0x04.
    EXPECT_EQ(s.types[1], 0x04);
    EXPECT_EQ(int32_t(s.markedIndex), 2);
    EXPECT_EQ(int32_t(s.markedWord), 77);
    EXPECT_EQ(float(s.markedOutput0), 1.5f);
    EXPECT_EQ(float(s.markedOutput3), 2.5f);
    EXPECT_EQ(int32_t(s.intValues[0][4]), 44);
    EXPECT_EQ(float(s.floatValues[2][15]), 3.25f);
    EXPECT_EQ(int32_t(s.players[2]), 2);
    EXPECT_EQ(int32_t(s.inputDelays[2]), 9);
    EXPECT_EQ(s.sourceKind[2][31], 13);
    EXPECT_EQ(uint32_t(s.bindings[2][0].entries[0]), 0x129u);
    EXPECT_EQ(uint32_t(s.bindings[2][0].entries[1]), 0x2u);
    EXPECT_EQ(uint32_t(s.bindings[2][0].parameterRefs[0]), 0x11u);

    // A second call reuses the record; without a marked element the marked
    // values stay, and elements past the new count keep theirs.
    const GuestAddr record = game.state[gs::LayerSummaryRecord];
    GuestAddr otherAddr = 0;
    Layer& other = MakeLayer(game.memory, otherAddr);
    // This element has no outputs set, so nothing is marked; types[2] still holds the 8 of element
    // c.
    game.Add(other, 4);
    Layer_BuildElementSummary(otherAddr);
    EXPECT_EQ(uint32_t(game.state[gs::LayerSummaryRecord]), record);
    EXPECT_EQ(int32_t(s.markedIndex), 0);
    EXPECT_EQ(float(s.markedOutput3), 2.5f);
    EXPECT_EQ(int32_t(s.elementCount), 1);
    EXPECT_EQ(s.types[0], 4);
    EXPECT_EQ(s.types[2], 8);

    // A non-zero index makes the reset visible: a layer address of 0 clears it but leaves the
    // types as they were.
    s.markedIndex = 5;
    Layer_BuildElementSummary(0);
    EXPECT_EQ(int32_t(s.markedIndex), 0);
    EXPECT_EQ(s.types[0], 4);
}

} // namespace
