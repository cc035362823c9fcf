// A game on the recording device with the six geometry element types
// registered, one layer of 512 x 512 being dispatched and helpers that make
// elements and run them through the element-type table.
#pragma once

#include <cstring>

#include "game/core/game_state.h"
#include "game/display/element_types.h"
#include "game/display/layer_records.h"
#include "game/elements/history_plot/history_plot.h"
#include "game/elements/pyramid_tube/pyramid_tube.h"
#include "game/elements/source_plot/source_plot.h"
#include "game/elements/spring_chains/spring_chains.h"
#include "game/elements/trail_field/trail_field.h"
#include "game/elements/tunnel/tunnel.h"
#include "tests/support/render_fixture.h"

namespace geometry_test {

using vell::GuestAddr;

struct GeometryFixture : vell::test::RenderFixture {
    GuestAddr layer = 0;
    GuestAddr view = 0;

    GeometryFixture()
    {
        ElementType_ClearAll();
        SourcePlot_RegisterElementTypes();
        Tunnel_RegisterElementTypes();
        TrailField_RegisterElementTypes();
        HistoryPlot_RegisterElementTypes();
        SpringChains_RegisterElementTypes();
        PyramidTube_RegisterElementTypes();
        layer = memory.heap().alloc(sizeof(Layer), 16);
        std::memset(memory.translate(layer), 0, sizeof(Layer));
        Layer_At(layer)->Width = 512.0f;
        Layer_At(layer)->Height = 512.0f;
        state[gs::CurrentLayer] = layer;
        state[gs::LayerTargetWidth] = 512;
        state[gs::LayerTargetHeight] = 512;
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        view = Matrix(identity);
        FillSineTable();
        for (uint32_t i = 0; i < 256; ++i)
            state[gs::FrameColourTable][i] = 0x01020300u | i;
    }
    ~GeometryFixture() { ElementType_ClearAll(); }

    // A zeroed, enabled element of a type that asks for its set-up.
    GuestAddr MakeElement(int32_t type)
    {
        GuestAddr addr = memory.heap().alloc(kElementSize, 16);
        std::memset(memory.translate(addr), 0, kElementSize);
        Element* e = Element_At(addr);
        e->Type = type;
        e->Player = kNoPlayer;
        e->Enabled = 1;
        e->SetupState = 1;
        return addr;
    }
    Element& At(GuestAddr addr) { return *Element_At(addr); }
    void RunElement(GuestAddr element)
    {
        ElementType_Handlers(At(element).Type).run(ElementCall{element, layer, view, 0});
    }
    void Destroy(GuestAddr element)
    {
        if (ElementTypeHandlers h = ElementType_Handlers(At(element).Type); h.destroy != nullptr)
            h.destroy(element);
    }
    // Vertices drawn since the last ClearRecords, over all draws.
    uint32_t DrawnVertices() const
    {
        uint32_t n = 0;
        for (const auto& d : Draws())
            n += d.vertexCount;
        return n;
    }
    void ClearDraws() { backend->ClearRecords(); }
    // Makes the next pooled allocation fail: the pools are to be created again
    // while an error is recorded.
    void FailAllocations()
    {
        state[gs::PoolCreateFlag] = 1;
        state[gs::ErrorCode] = 4;
    }
};

} // namespace geometry_test
