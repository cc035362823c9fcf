// The sample image and a reset GameState, with helpers to build small worlds
// and texts for the world's tests.
#pragma once

#include <string>
#include <vector>

#include "game/core/game_state_fields.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "game/world/world_records.h"
#include "tests/support/game_state_fixture.h"

namespace world_test {

using vell::GuestAddr;

struct WorldFixture : vell::test::GameStateFixture {
    WorldFixture() { World_Globals() = WorldGlobals{}; }

    // A header whose pools each hold `capacity` records, threaded into their free
    // lists (for tests that need no world element).
    GuestAddr SmallWorld(int32_t capacity)
    {
        GuestAddr header = memory.heap().alloc(sizeof(WorldHeader), 16);
        WorldHeader& h = *memory.as<WorldHeader>(header);
        h = WorldHeader{};
        vell::be<uint32_t> WorldHeader::*lists[] = {
            &WorldHeader::shotsFree,    &WorldHeader::particlesFree, &WorldHeader::targetsFree,
            &WorldHeader::incomingFree, &WorldHeader::bonusesFree,   &WorldHeader::projectilesFree,
            &WorldHeader::markersFree};
        for (auto list : lists) {
            GuestAddr base = memory.heap().alloc(uint32_t(capacity) * sizeof(WorldObject), 16);
            for (int32_t i = 0; i < capacity; ++i) {
                GuestAddr record = base + uint32_t(i) * sizeof(WorldObject);
                WorldObject& o = *memory.as<WorldObject>(record);
                o = WorldObject{};
                o.prev = i == 0 ? 0u : record - uint32_t(sizeof(WorldObject));
                o.next = i + 1 < capacity ? record + uint32_t(sizeof(WorldObject)) : 0u;
            }
            h.*list = base;
        }
        state[gs::WorldHeaderPtr] = header;
        return header;
    }

    // The objects of a list, head first.
    std::vector<WorldObject*> List(GuestAddr head)
    {
        std::vector<WorldObject*> out;
        for (GuestAddr o = head; o != 0; o = World_Object(o)->next)
            out.push_back(World_Object(o));
        return out;
    }

    WorldHeader& Header(GuestAddr header) { return *memory.as<WorldHeader>(header); }
};

} // namespace world_test
