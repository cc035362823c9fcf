/*
 * Checks the table that maps an element type code to its run and destroy handlers, and two helpers
 * that work on an element's raw storage. Handlers are registered by code and looked up by number,
 * and a code outside the table or without a registration yields null handlers. The table is shared
 * state that outlives a test, so the fixture clears it on both sides.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "game/core/game_state.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/services/game_mem.h"
#include "tests/support/game_state_fixture.h"

// A type is registered by its code's name only: a bare number does not compile.
static_assert(std::is_invocable_v<decltype(&ElementType_Register), element_type::ElementType,
                                  ElementTypeHandlers>);
// An enum value converts to an integer but not the other way round, so lookups accept a number
// while registration refuses one.
static_assert(!std::is_invocable_v<decltype(&ElementType_Register), int32_t, ElementTypeHandlers>);

namespace {

using vell::test::GameStateFixture;

int g_runs = 0;
void CountRun(const ElementCall&)
{
    ++g_runs;
}

struct ElementTypesTest : testing::Test, GameStateFixture {
    ElementTypesTest() { ElementType_ClearAll(); }
    ~ElementTypesTest() override { ElementType_ClearAll(); }
};

TEST_F(ElementTypesTest, RegistrationsHoldOnlyForTheThirtyFiveCodes)
{
    // The valid codes run from 0 to 34. Registering -1, 35 or 255 must have no effect, and 1 and
    // 13 below are valid but were not registered.
    for (int32_t code : {-1, 0, 14, 34, 35, 255})
        ElementType_Register(element_type::ElementType(code), {CountRun, Element_DestroyNone});
    for (int32_t code : {0, 14, 34}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ElementType_Handlers(code).run, &CountRun);
        EXPECT_EQ(ElementType_Handlers(code).destroy, &Element_DestroyNone);
    }
    for (int32_t code : {-1, 1, 13, 35, 255}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ElementType_Handlers(code).run, nullptr);
        EXPECT_EQ(ElementType_Handlers(code).destroy, nullptr);
    }
    ElementType_ClearAll();
    EXPECT_EQ(ElementType_Handlers(0).run, nullptr);
}

TEST_F(ElementTypesTest, FreePrivateBufferFreesEntryZeroOnce)
{
    GuestAddr addr = GameMem_Alloc(int32_t(kElementSize));
    ASSERT_NE(addr, 0u);
    Element* element = Element_At(addr);
    ASSERT_NE(element, nullptr);
    element->Private[0] = GameMem_Alloc(64);
    // A marker that is no allocation: it must survive, which shows that only entry 0 is freed and
    // cleared.
    element->Private[1] = 0x1234u;
    Element_FreePrivateBuffer(addr);
    EXPECT_EQ(uint32_t(element->Private[0]), 0u);
    EXPECT_EQ(uint32_t(element->Private[1]), 0x1234u);
    // A second call finds nothing to free and records no error.
    Element_FreePrivateBuffer(addr);
    EXPECT_EQ(int32_t(state[gs::ErrorCode]), 0);
}

TEST_F(ElementTypesTest, SlotGroupsStayInsideTheElement)
{
    GuestAddr addr = GameMem_Alloc(int32_t(kElementSize));
    Element* element = Element_At(addr);
    ASSERT_NE(element, nullptr);
    auto* base = reinterpret_cast<uint8_t*>(element);
    struct Case {
        int32_t slot, group;
        int64_t offset; // -1: no group
    };
    // The offset is 0x94 + 160 * slot + 20 + 140 * group. Slot 11 with group 13 starts at 3748 and
    // ends at 3888; group 14 would start there and is refused.
    const Case cases[] = {
        {0, 0, 0x94 + 20},
        {1, 0, 0x94 + 160 + 20},
        {0, 1, 0x94 + 20 + 140},
        {11, 0, 0x94 + 11 * 160 + 20},
        {11, 13, 0x94 + 11 * 160 + 20 + 13 * 140}, // last one that fits
        {11, 14, -1},
        {12, 0, -1},
        {-1, 0, -1},
        {0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << "/" << c.group);
        BindingGroup* group = Element_SlotGroup(*element, c.slot, c.group);
        if (c.offset < 0)
            EXPECT_EQ(group, nullptr);
        else
            EXPECT_EQ(reinterpret_cast<uint8_t*>(group) - base, c.offset);
    }
}

} // namespace
