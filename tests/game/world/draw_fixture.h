// The world draw pass's test world: a real playfield grid, a world with its
// pools, a player record, identity camera matrices, all registered as the
// pass finds them.
#pragma once

#include <cstring>
#include <vector>

#include "game/core/game_state_fields.h"
#include "game/core/player_avatar.h"
#include "game/core/surface_grid.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/elements/surface/surface.h"
#include "game/render/batch.h"
#include "game/world/image_layout_world.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_context.h"
#include "game/world/world_draw.h"
#include "game/world/world_frame.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "tests/support/render_fixture.h"

namespace draw_test {

using vell::GuestAddr;
namespace gpu = vell::gpu;

// Construction order matters: the element types are registered first, then the surface runs to
// build its grid, then the world is set up, and last the addresses are published in the game
// state. A test can start the draw pass as soon as the constructor returns.
struct DrawFixture : vell::test::RenderFixture {
    GuestAddr surface = 0, world = 0, player = 0, header = 0;

    DrawFixture()
    {
        // The handler table is shared between fixtures, so it is emptied here and again in the
        // destructor.
        ElementType_ClearAll();
        Surface_RegisterElementTypes();
        World_RegisterElementTypes();
        World_Globals() = WorldGlobals{};
        auto rotation = state[gs::PlayfieldRotation];
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so this writes the identity.
        for (uint32_t i = 0; i < 16; ++i)
            rotation[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        surface = NewElement(10);
        Element_At(surface)->IntValue[3] = 10;
        Element_At(surface)->IntValue[6] = 10;
        Element_At(surface)->FloatValue[14] = 10.0f;
        // Running the type's own handler fills the surface's Private slots, which Record() and
        // Vertices() read. It needs the types registered above.
        ElementType_Handlers(10).run({surface, 0, Identity(), 0});
        world = NewElement(14);
        World_Setup(world);
        // World_Setup stores the header's address in this slot, so it can be read only after that
        // call.
        header = Element_At(world)->Private[0];
        player = NewElement(13);
        const GuestAddr avatar = memory.heap().alloc(sizeof(PlayerAvatar));
        std::memset(memory.translate(avatar), 0, sizeof(PlayerAvatar));
        Element_At(player)->Private[0] = avatar;
        state[gs::RegisteredType10Element] = surface;
        state[gs::RegisteredType13Element] = player;
        state[gs::RegisteredType14Element] = world;
        state[gs::PlayerAvatarPtr] = avatar;
        for (uint32_t i = 0; i < 16; ++i) {
            state[gs::WorldViewMatrix][i] = (i % 5 == 0) ? 1.0f : 0.0f;
            state[gs::WorldScreenMatrix][i] = (i % 5 == 0) ? 1.0f : 0.0f;
        }
        // Drops any draw recorded during set-up, so that a test sees only those of its own pass.
        backend->draws.clear();
    }
    ~DrawFixture() { ElementType_ClearAll(); }

    GuestAddr Identity()
    {
        const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        return Matrix(id);
    }
    GuestAddr NewElement(int32_t type)
    {
        const GuestAddr addr = memory.heap().alloc(kElementSize);
        // Fields not set below must read as zero, which the heap is not relied on to provide.
        std::memset(memory.translate(addr), 0, kElementSize);
        Element& e = *Element_At(addr);
        e.Type = type;
        e.Player = kNoPlayer;
        e.SetupState = 1;
        e.Enabled = 1;
        return addr;
    }
    WorldHeader& H() { return *memory.as<WorldHeader>(header); }
    // Takes a record from a free list to the front of another list.
    WorldObject& Take(vell::be<uint32_t> WorldHeader::*from, vell::be<uint32_t> WorldHeader::*to)
    {
        // The source list must not be empty: its head would be 0, which names no record to move.
        GuestAddr o = H().*from;
        World_ListMove(o, World_HeadAddress(header, from), World_HeadAddress(header, to));
        return *World_Object(o);
    }
    GuestAddr Vertices() { return Element_At(surface)->Private[1]; }
    GuestAddr Record() { return Element_At(surface)->Private[0]; }
    WorldVec GridPoint(int32_t row, int32_t column)
    {
        // A grid row has 65 vertices, so row 2, column 3 is vertex 2 * 65 + 3 = 133.
        const SurfaceVertex& v = memory.as<SurfaceVertex>(Vertices())[row * 65 + column];
        return {v.position[0], v.position[1], v.position[2]};
    }
    // The draw of the point batch: the last draw of the pass.
    const gpu::RecordedDraw& Points() { return Draws().back(); }
    WorldVec PointAt(uint32_t v)
    {
        // The position is three consecutive 4-byte floats at the start of the vertex. At least one
        // draw must have been recorded, since Points() takes the last.
        const gpu::RecordedDraw& d = Points();
        return {d.FloatAt(v, 0), d.FloatAt(v, 4), d.FloatAt(v, 8)};
    }
};

} // namespace draw_test
