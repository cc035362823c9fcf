// A game on the recording back end with element types 1, 10, 11, 16 and 18
// registered, elements made in the guest heap and run through the
// element-type table as the layer dispatcher runs them.
#pragma once

#include <cstring>

#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/elements/faces/faces.h"
#include "game/elements/particles/particles.h"
#include "game/elements/solid/solid.h"
#include "game/elements/surface/surface.h"
#include "game/render/batch.h"
#include "tests/support/render_fixture.h"

namespace playfield_test {

using vell::GuestAddr;
namespace gpu = vell::gpu;

struct ElementsFixture : vell::test::RenderFixture {
    GuestAddr identity = 0;

    ElementsFixture()
    {
        ElementType_ClearAll();
        Surface_RegisterElementTypes();
        Solid_RegisterElementTypes();
        ParticleField_RegisterElementTypes();
        Faces_RegisterElementTypes();
        const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        identity = Matrix(id);
    }
    ~ElementsFixture() { ElementType_ClearAll(); }

    // A zeroed element of the type, asking for its set-up, enabled and visible.
    GuestAddr NewElement(int32_t type)
    {
        const GuestAddr addr = memory.heap().alloc(kElementSize);
        std::memset(memory.translate(addr), 0, kElementSize);
        Element& e = At(addr);
        e.Type = type;
        e.Player = kNoPlayer;
        e.SetupState = 1;
        e.Enabled = 1;
        e.Visible = 1;
        return addr;
    }
    Element& At(GuestAddr addr) const { return *Element_At(addr); }
    // Runs the element's handler as the dispatcher does (view: identity unless given).
    void Run(GuestAddr element, GuestAddr view = 0)
    {
        ElementType_Handlers(At(element).Type).run({element, 0, view ? view : identity, 0});
    }
    void Destroy(GuestAddr element)
    {
        ElementTypeHandlers h = ElementType_Handlers(At(element).Type);
        if (h.destroy)
            h.destroy(element);
    }
    int32_t RetainedCount(int32_t slot) const
    {
        return state[gs::RetainedCounts][uint32_t(slot - 1)];
    }
};

} // namespace playfield_test
