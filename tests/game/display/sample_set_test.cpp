#include <gtest/gtest.h>

#include "game/display/image_layout_display.h"
#include "game/display/template_names.h"
#include "game/text/numbered_names.h"
#include "tests/game/display/display_fixture.h"

namespace display_test {
namespace {

struct SampleSetTest : testing::Test, DisplayFixture {
    SampleSetTest() { Display_RegisterElementTypes(); }
};

TEST_F(SampleSetTest, TheStartUpSetBuildsStartsAndRunsFrames)
{
    LayerSet_Build(img::StartupLayerSetDescription, MainSet());
    ASSERT_EQ(Error(), 0);
    EXPECT_EQ(int32_t(Set().LayerCount), 3);
    Text_BuildNumberedNames();
    Element_ResolveBuiltinTemplateNames();
    LayerSet_Start(MainSet());
    for (int32_t frame = 0; frame < 120; ++frame) {
        state[gs::FrameCounter] = frame;
        LayerSet_Run(MainSet());
    }
    EXPECT_EQ(Error(), 0);
    // Every layer has a target and a texture; the clocks of slots 0 and 2 ran
    // (slot 1 holds the world on its surface with the camera).
    for (int32_t slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_NE(uint32_t(LayerOf(slot)->RenderTarget), 0u);
        if (slot != 1) {
            EXPECT_NE(uint32_t(ElementOf(slot, 0)->Private[0]), 0u);
        }
    }
    EXPECT_EQ(int32_t(ElementOf(1, 0)->Type), 14);
    EXPECT_NE(float(LayerOf(0)->Clock.Phase), 0.0f);
    EXPECT_EQ(backend->resolves.size(), 360u);
    TearDownSet();
}

TEST_F(SampleSetTest, EveryTemplateOfTheTableBuildsAnElementOfItsType)
{
    int32_t count = img::ElementTemplateCount();
    ASSERT_GE(count, kElementTypeCount);
    for (int32_t id = 0; id < count; ++id) {
        SCOPED_TRACE(id);
        const GuestAddr source = img::ElementTemplateTable[uint32_t(id)];
        if (id >= kElementTypeCount && source == 0)
            continue; // no template of this id
        Build({uint8_t(id), 0xFF, 0xFE});
        ASSERT_EQ(Error(), 0);
        // Ids below the type count are templates of their own type; the scene
        // code's templates above them may be of any type.
        const int32_t type = id < kElementTypeCount ? id : vell::Memory().read<int32_t>(source);
        EXPECT_EQ(int32_t(ElementOf(0, 0)->Type), type);
        EXPECT_LE(int32_t(ElementOf(0, 0)->SlotCount), kElementSlotCapacity);
        TearDownSet();
    }
}

} // namespace
} // namespace display_test
