/*
 * Keeps tests apart by emptying the element-type table and the global call log g_seen both before
 * and after each fixture's life. Handlers registered through RegisterRecorders append to g_seen as
 * elements run, so a test reads the log afterwards in call order.
 */
#include "tests/game/display/display_fixture.h"

#include "game/services/game_mem.h"

namespace display_test {

std::vector<SeenCall> g_seen;

namespace {

void Record(const ElementCall& call)
{
    const Element* element = Element_At(call.element);
    float m00 = vell::Memory().read<float>(call.view);
    g_seen.push_back({element != nullptr ? int32_t(element->Type) : -1, call, m00});
}

} // namespace

DisplayFixture::DisplayFixture()
{
    ElementType_ClearAll();
    g_seen.clear();
}

DisplayFixture::~DisplayFixture()
{
    ElementType_ClearAll();
    g_seen.clear();
}

GuestAddr DisplayFixture::Description(std::initializer_list<uint8_t> bytes)
{
    GuestAddr addr = memory.heap().alloc(uint32_t(bytes.size()) + 16);
    uint32_t i = 0;
    for (uint8_t b : bytes)
        memory.write<uint8_t>(addr + i++, b);
    return addr;
}

void DisplayFixture::TearDownSet()
{
    // Zeroing the slot after its layer is destroyed keeps a later pass from finding the old
    // address.
    for (int32_t slot = 0; slot < kLayerSlotCount; ++slot) {
        Layer_Destroy(Set().Layers[slot]);
        Set().Layers[slot] = 0u;
    }
}

void RegisterRecorders(std::initializer_list<element_type::ElementType> codes)
{
    for (element_type::ElementType code : codes)
        ElementType_Register(code, {Record, nullptr});
}

} // namespace display_test
