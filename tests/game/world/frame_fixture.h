// A world element with the surface and player elements registered beside it,
// run frame by frame the way the display engine dispatches it.
#pragma once

#include <cstring>

#include "game/core/front_end_context.h"
#include "game/core/player_avatar.h"
#include "game/core/surface_grid.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/world/world_frame.h"
#include "tests/game/world/world_fixture.h"

namespace world_test {

// The constructor builds the three elements, gives the surface its record and vertex block and the
// player its avatar, then publishes their addresses in the game state. Tests then call Run() and
// look at the world through H().
struct FrameFixture : world_test::WorldFixture {
    FrameFixture()
    {
        FrontEnd_Context()->speedOption = 1.0f;
        FrontEnd_Context()->speedRatio = 1.0f;
        FrontEnd_Context()->worldReadyOverride = 0;
        FrontEnd_Context()->selectedLevelLocked = 0;
        state[gs::GamePhase] = 0;
        world = NewElement(14);
        surface = NewElement(10);
        player = NewElement(13);
        GuestAddr vertices = memory.heap().alloc(kSurfaceVertexBlockSize, 16);
        GuestAddr record = memory.heap().alloc(sizeof(SurfaceRecord), 16);
        *memory.as<SurfaceRecord>(record) = SurfaceRecord{};
        // These scales turn unit coordinates into grid coordinates: x 0.5 falls on column 32 and y
        // 0.5 on row 31.
        memory.as<SurfaceRecord>(record)->columnScale = 64.0f;
        memory.as<SurfaceRecord>(record)->rowScale = 62.0f;
        memory.as<Element>(surface)->Private[0] = record;
        memory.as<Element>(surface)->Private[1] = vertices;
        avatar = memory.heap().alloc(sizeof(PlayerAvatar), 16);
        *Avatar() = PlayerAvatar{};
        // The avatar can be reached through the player element and through PlayerAvatarPtr, so
        // both must name the same record.
        memory.as<Element>(player)->Private[0] = avatar;
        state[gs::RegisteredType10Element] = surface;
        state[gs::RegisteredType13Element] = player;
        state[gs::PlayerAvatarPtr] = avatar;
        // A timer of -1 stands for a level without a time limit.
        state[gs::LevelTimer] = -1;
    }

    GuestAddr NewElement(int32_t type)
    {
        GuestAddr e = memory.heap().alloc(kElementSize, 16);
        std::memset(memory.translate(e), 0, kElementSize);
        memory.as<Element>(e)->Type = type;
        memory.as<Element>(e)->SetupState = 1;
        return e;
    }

    void Run(int frames = 1)
    {
        // One identity view matrix serves all the frames of a call.
        GuestAddr view = Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        for (int i = 0; i < frames; ++i)
            Element14_Run(ElementCall{world, 0, view, 0});
    }

    PlayerAvatar* Avatar() { return memory.as<PlayerAvatar>(avatar); }
    Element& World() { return *memory.as<Element>(world); }
    // The constructor leaves this slot zero, so H() and Take() may be used only after the world
    // element has been set up.
    GuestAddr HeaderAddr() { return World().Private[0]; }
    WorldHeader& H() { return Header(HeaderAddr()); }

    // Takes a record from a free list into another list and returns it.
    WorldObject& Take(vell::be<uint32_t> WorldHeader::*from, vell::be<uint32_t> WorldHeader::*to)
    {
        // The source list needs at least one record, as an empty one gives address 0.
        GuestAddr o = H().*from;
        World_ListMove(o, World_HeadAddress(HeaderAddr(), from),
                       World_HeadAddress(HeaderAddr(), to));
        return *World_Object(o);
    }

    GuestAddr world = 0, surface = 0, player = 0, avatar = 0;
};

} // namespace world_test
