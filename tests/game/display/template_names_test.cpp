/*
 * Checks that the small numbers in the name fields of element records are replaced by resolved
 * words, both in records made on the heap and in the built-in templates and lists. The fixture
 * builds the numbered names before a test resolves anything. A word above 9999 counts as resolved
 * and zero stands for no name, which lets the tests tell a number from its replacement. Both tests
 * run their resolver twice, because words already resolved must come through unchanged.
 */
#include <gtest/gtest.h>

#include "game/display/image_layout_display.h"
#include "game/display/template_names.h"
#include "game/text/numbered_names.h"
#include "tests/game/display/display_fixture.h"

namespace display_test {
namespace {

struct TemplateNamesTest : testing::Test, DisplayFixture {
    TemplateNamesTest() { Text_BuildNumberedNames(); }
    // A template-shaped record in the heap with the given slot count.
    GuestAddr Record(int32_t slots)
    {
        GuestAddr addr = memory.heap().alloc(kElementSize);
        Element& e = *Element_At(addr);
        std::memset(&e, 0, sizeof e);
        e.SlotCount = slots;
        e.NameA = 12;
        e.NameB = 0;
        // Numbers go into every slot, whatever the slot count, so a slot past the count can be
        // seen keeping its own, such as 22 in slot 2.
        for (int k = 0; k < kElementSlotCapacity; ++k) {
            e.Slots[k].NameA = uint32_t(20 + k);
            e.Slots[k].NameB = uint32_t(k == 1 ? 0 : 40 + k);
        }
        return addr;
    }
    static bool Resolved(uint32_t word) { return word > 9999u; }
};

TEST_F(TemplateNamesTest, ElementAndSlotNamesOfTheSlotsInUseAreResolved)
{
    GuestAddr addr = Record(2);
    Element_ResolveTemplateNames(addr);
    const Element& e = *Element_At(addr);
    EXPECT_TRUE(Resolved(e.NameA));
    EXPECT_EQ(uint32_t(e.NameB), 0u); // no name stays no name
    EXPECT_TRUE(Resolved(e.Slots[0].NameA));
    EXPECT_TRUE(Resolved(e.Slots[0].NameB));
    EXPECT_TRUE(Resolved(e.Slots[1].NameA));
    EXPECT_EQ(uint32_t(e.Slots[1].NameB), 0u);
    EXPECT_EQ(uint32_t(e.Slots[2].NameA), 22u); // beyond the slot count
    // A second run changes nothing.
    std::vector<uint8_t> before(kElementSize), after(kElementSize);
    memory.readBytes(addr, before);
    Element_ResolveTemplateNames(addr);
    memory.readBytes(addr, after);
    EXPECT_EQ(before, after);
    // Slot count 0: only the element's own words.
    GuestAddr bare = Record(0);
    Element_ResolveTemplateNames(bare);
    EXPECT_TRUE(Resolved(Element_At(bare)->NameA));
    EXPECT_EQ(uint32_t(Element_At(bare)->Slots[0].NameA), 20u);
}

TEST_F(TemplateNamesTest, BuiltinTemplatesAndListsAreResolvedOnce)
{
    GuestAddr list = img::BuiltinNameLists[5];
    GuestAddr record = img::BuiltinElementTemplates[3];
    // Had these words been resolved already, the checks after the call would prove nothing, so the
    // test stops here in that case.
    ASSERT_FALSE(Resolved(memory.read<uint32_t>(list)));
    ASSERT_FALSE(Resolved(memory.read<uint32_t>(record + offsetof(Element, NameA))));
    Element_ResolveBuiltinTemplateNames();
    uint32_t name = memory.read<uint32_t>(list);
    EXPECT_TRUE(Resolved(name));
    EXPECT_EQ(memory.read<uint32_t>(list + 4), 0u);
    EXPECT_TRUE(Resolved(memory.read<uint32_t>(record + offsetof(Element, NameA))));
    Element_ResolveBuiltinTemplateNames();
    EXPECT_EQ(memory.read<uint32_t>(list), name);
    // Elements built afterwards copy the resolved words.
    Build({0x03, 0xFF, 0xFE});
    EXPECT_TRUE(Resolved(ElementOf(0, 0)->NameA));
    TearDownSet();
}

} // namespace
} // namespace display_test
