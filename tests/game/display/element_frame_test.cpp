/*
 * Checks the helpers that element code relies on, using one blank element in guest memory: indexed
 * parameter reads, the set-up request, private blocks and the adapters that call a handler. An
 * allocation has two results, the address in the element's Private slot and, on failure, the
 * global error words, so the tests read both. The adapter test goes through the element-type
 * table, which the fixture empties before and after so that registrations do not carry over.
 */
#include <gtest/gtest.h>

#include "game/core/game_state.h"
#include "game/display/element_frame.h"
#include "game/services/game_mem.h"
#include "tests/support/game_state_fixture.h"

namespace {

using vell::test::GameStateFixture;

constexpr int32_t kTooLarge = 0x7FFFFF00; // more than the heap can give

struct ElementFrameTest : testing::Test, GameStateFixture {
    ElementFrameTest()
    {
        ElementType_ClearAll();
        addr = GameMem_Alloc(int32_t(kElementSize));
        element = Element_At(addr);
        *element = Element{};
        message = memory.heap().alloc(16, 4);
        const char text[] = "no block";
        memory.writeBytes(message, {reinterpret_cast<const uint8_t*>(text), sizeof text});
    }
    ~ElementFrameTest() override { ElementType_ClearAll(); }
    GuestAddr addr = 0;
    Element* element = nullptr;
    GuestAddr message = 0;
};

TEST_F(ElementFrameTest, ParametersOutsideTheSixteenReadZero)
{
    element->IntValue[15] = 7;
    element->FloatValue[0] = 2.5f;
    element->IntMax[3] = 9;
    element->FloatMin[4] = -1.0f;
    EXPECT_EQ(Element_IntParam(*element, 15), 7);
    EXPECT_EQ(Element_FloatParam(*element, 0), 2.5f);
    EXPECT_EQ(Element_IntMax(*element, 3), 9);
    EXPECT_EQ(Element_FloatMin(*element, 4), -1.0f);
    // The nearest index on either side of 0 to 15 and one far beyond. A bad index has to give zero
    // instead of reading a neighbouring field.
    for (int32_t k : {-1, 16, 1000}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Element_IntParam(*element, k), 0);
        EXPECT_EQ(Element_FloatParam(*element, k), 0.0f);
        EXPECT_EQ(Element_IntMin(*element, k), 0);
        EXPECT_EQ(Element_FloatMax(*element, k), 0.0f);
    }
}

TEST_F(ElementFrameTest, EveryNonZeroStateWordAsksForTheSetUp)
{
    for (int32_t word : {1, 2, -5}) {
        element->SetupState = word;
        EXPECT_TRUE(Element_SetupRequested(*element));
        Element_AcknowledgeSetup(*element);
        EXPECT_EQ(int32_t(element->SetupState), 0);
        EXPECT_FALSE(Element_SetupRequested(*element));
    }
}

TEST_F(ElementFrameTest, AllocationStoresTheBlockAndReportsAFailureOnce)
{
    GuestAddr block = Element_AllocPrivate(*element, 1, 64, message, 0);
    EXPECT_NE(block, 0u);
    EXPECT_EQ(uint32_t(element->Private[1]), block);
    // A block already there is kept by the ensuring form.
    EXPECT_EQ(Element_EnsurePrivate(*element, 1, 128, message, 0), block);
    EXPECT_EQ(int32_t(state[gs::ErrorCode]), 0);
    EXPECT_FALSE(Element_ErrorRecorded());

    // The last argument is a detail number that is passed on to ErrorDetail on failure. The error
    // word was still 0 just before, so this call alone set it.
    EXPECT_EQ(Element_AllocPrivate(*element, 0, kTooLarge, message, 12), 0u);
    EXPECT_EQ(uint32_t(element->Private[0]), 0u);
    EXPECT_EQ(int32_t(state[gs::ErrorCode]), kElementAllocFailed);
    EXPECT_EQ(int32_t(state[gs::ErrorDetail]), 12);
    EXPECT_TRUE(Element_ErrorRecorded());
    // Slots outside the four allocate nothing.
    EXPECT_EQ(Element_AllocPrivate(*element, 4, 64, message, 0), 0u);
    Element_FreePrivate(*element, 1);
}

TEST_F(ElementFrameTest, SilentAllocationFailureRecordsNothing)
{
    // A message address of 0 makes the failure silent: the caller learns of it only from the
    // returned 0.
    EXPECT_EQ(Element_AllocPrivate(*element, 2, kTooLarge, 0, 0), 0u);
    EXPECT_EQ(int32_t(state[gs::ErrorCode]), 0);
}

TEST_F(ElementFrameTest, FreeingTwiceFreesOnceAndRecordsNoError)
{
    Element_AllocPrivate(*element, 3, 32, message, 0);
    Element_FreePrivate(*element, 3);
    EXPECT_EQ(uint32_t(element->Private[3]), 0u);
    // The first free zeroed the slot, so this one finds nothing to release. The same holds for the
    // call after it, which takes the element's address.
    Element_FreePrivate(*element, 3);
    Element_FreePrivateBuffer(addr);
    EXPECT_EQ(int32_t(state[gs::ErrorCode]), 0);
}

// Handlers of the three calling forms, run through the table.
GuestAddr g_first = 0, g_second = 0;
int g_calls = 0;
void RunElementOnly(GuestAddr element)
{
    g_first = element, g_second = 0, ++g_calls;
}
void RunTwo(GuestAddr element, GuestAddr other)
{
    g_first = element, g_second = other, ++g_calls;
}

TEST_F(ElementFrameTest, CallingFormsHandTheTypeItsArguments)
{
    ElementType_Register(element_type::kHudPanel,
                         {&element_call::ElementOnly<&RunElementOnly>, nullptr});
    ElementType_Register(element_type::kDotText, {&element_call::WithView<&RunTwo>, nullptr});
    ElementType_Register(element_type::kHistoryPlot, {&element_call::WithLayer<&RunTwo>, nullptr});
    // Made-up addresses are enough, because the handlers store them without reading memory. The
    // values differ so that the result tells which one was passed: WithView hands over 0x300,
    // WithLayer 0x200. The codes 20, 21 and 23 below are the three types registered above.
    const ElementCall call{0x100, 0x200, 0x300, 4};
    ElementType_Handlers(20).run(call);
    EXPECT_EQ(g_first, 0x100u);
    ElementType_Handlers(21).run(call);
    EXPECT_EQ(g_second, 0x300u);
    ElementType_Handlers(23).run(call);
    EXPECT_EQ(g_second, 0x200u);
    EXPECT_EQ(g_calls, 3);
}

} // namespace
