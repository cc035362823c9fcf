// A game with a recording graphics device and an empty element-type table, and
// helpers that build layer sets from descriptions and register test handlers.
#pragma once

#include <initializer_list>
#include <vector>

#include "game/core/game_state.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/display/layer_records.h"
#include "game/display/layer_set.h"
#include "tests/support/render_fixture.h"

namespace display_test {

using vell::GuestAddr;

struct DisplayFixture : vell::test::RenderFixture {
    DisplayFixture();
    ~DisplayFixture();

    // A description in the guest heap; the set is the main layer set.
    GuestAddr Description(std::initializer_list<uint8_t> bytes);
    GuestAddr MainSet() const { return block + gs::MainLayerSet; }
    LayerSet& Set() const { return *LayerSet_At(MainSet()); }
    // Builds the main set from the description bytes.
    void Build(std::initializer_list<uint8_t> bytes)
    {
        LayerSet_Build(Description(bytes), MainSet());
    }
    Layer* LayerOf(int32_t slot) const { return Layer_At(Set().Layers[slot]); }
    Element* ElementOf(int32_t slot, int32_t index) const
    {
        return Element_At(LayerOf(slot)->Elements[index]);
    }
    GuestAddr ElementAddr(int32_t slot, int32_t index) const
    {
        return LayerOf(slot)->Elements[index];
    }
    // Destroys every layer of the main set.
    void TearDownSet();
    int32_t Error() const { return state[gs::ErrorCode]; }
};

// What a recording handler saw of one call.
struct SeenCall {
    int32_t type;
    ElementCall call;
    float viewM00; // LayerViewMatrix element 0 as the handler found it through call.view
};
extern std::vector<SeenCall> g_seen;
// Registers a handler that records its calls for every type code in codes.
void RegisterRecorders(std::initializer_list<element_type::ElementType> codes);

} // namespace display_test
