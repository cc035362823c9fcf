// A player element beside a small world (every pool of a few records) and a
// flat surface, run through the element-type table as the dispatcher runs it.
#pragma once

#include <cstring>

#include "game/core/front_end_context.h"
#include "game/core/surface_grid.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/elements/player/image_layout_player.h"
#include "game/elements/player/player.h"
#include "tests/game/world/world_fixture.h"

namespace player_test {

using vell::GuestAddr;

struct PlayerFixture : world_test::WorldFixture {
    // Builds the world and surface before the player, and leaves the player waiting for its
    // set-up, so the player record exists only after the first Run. The default layout 0x0008
    // gives slot 0 kind 0, the kind that steers and fires.
    explicit PlayerFixture(int32_t layout = 0x0008)
    {
        ElementType_ClearAll();
        Player_RegisterElementTypes();
        FrontEndContext& context = *FrontEnd_Context();
        context.speedOption = 1.0f;
        context.speedRatio = 1.0f;
        context.activeUser = 0;
        context.profile.stickSwap = 0;
        // Maps action a to control a, which lets the tests press action 0 with 0x1000 and action 1
        // with 0x2000.
        for (int a = 0; a < 3; ++a)
            context.profile.actionControl[a] = a;
        header = SmallWorld(8);
        world = NewElement(14);
        memory.as<Element>(world)->Private[0] = header;
        state[gs::RegisteredType14Element] = world;
        surface = NewElement(10);
        GuestAddr vertices = memory.heap().alloc(kSurfaceVertexBlockSize, 16);
        std::memset(memory.translate(vertices), 0, kSurfaceVertexBlockSize);
        GuestAddr record = memory.heap().alloc(sizeof(SurfaceRecord), 16);
        *memory.as<SurfaceRecord>(record) = SurfaceRecord{};
        memory.as<SurfaceRecord>(record)->columnScale = 64.0f;
        memory.as<SurfaceRecord>(record)->rowScale = 62.0f;
        memory.as<Element>(surface)->Private[0] = record;
        memory.as<Element>(surface)->Private[1] = vertices;
        state[gs::RegisteredType10Element] = surface;
        state[gs::SurfaceRecordPtr] = record;
        state[gs::GamePhase] = 0;
        state[gs::FadeDone] = 0;
        state[gs::Lives] = 3;
        state[gs::TutorialState] = -1;
        state[gs::SurfaceMode] = 3;
        player = NewElement(13);
        Element_().IntValue[0] = layout;
    }
    // The handler table lives outside the fixture, so it is emptied here to keep registrations
    // from reaching the next test.
    ~PlayerFixture() { ElementType_ClearAll(); }

    GuestAddr NewElement(int32_t type)
    {
        GuestAddr e = memory.heap().alloc(kElementSize, 16);
        std::memset(memory.translate(e), 0, kElementSize);
        memory.as<Element>(e)->Type = type;
        memory.as<Element>(e)->SetupState = 1;
        return e;
    }
    // Calls the player's handler and not those of the world or surface elements. The first call
    // sets up the record and then also plays a frame, unless a gate such as a paused world stops
    // it.
    void Run(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
            ElementType_Handlers(13).run(ElementCall{player, 0, 0, 0});
    }
    Element& Element_() { return *memory.as<Element>(player); }
    // Zero before the first Run. Fetch it again after a Run, because a repeated set-up can replace
    // the record; the same goes for references taken from P().
    GuestAddr RecordAddr() { return Element_().Private[0]; }
    PlayerAvatar& P() { return *memory.as<PlayerAvatar>(RecordAddr()); }
    void Stick(float a) { state[gs::PlayerAxis0][0] = a; }
    // Overwrites an image constant in guest memory, so code that reads it afterwards gets the new
    // value.
    template <class T> void Poke(img::ImageValue<T> item, T value)
    {
        memory.write<T>(item.addr, value);
    }
    int Count(GuestAddr head) { return int(List(head).size()); }

    GuestAddr header = 0, world = 0, surface = 0, player = 0;
};

} // namespace player_test
