/*
 * Answers two questions about the world: whether x wraps at a given y, from the surface mode, and
 * which object of a linked list lies nearest the player, from one walk along that list.
 */
#include "game/world/player_queries.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/world/image_layout_world.h"
#include "game/world/world_lists.h"
#include "game/world/world_player.h"

using vell::GuestAddr;

int32_t World_SurfaceModeTest(float v)
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return 0;
    switch (int32_t(state[gs::SurfaceMode])) {
    case 1:
        return v <= img::RestValue() ? 1 : 0;
    case 2:
        return double(v) >= img::Mode2Threshold() ? 1 : 0;
    case 3:
        return 1;
    default:
        return 0;
    }
}

// The comparison is strict and starts at the steering distance, so an object exactly that far away
// is not taken, and the first of two equally near ones wins: at distances 3, 2 and 2, all in
// range, the second is returned.
GuestAddr World_FindNearPlayer(GuestAddr first, int32_t usePoint)
{
    WorldVec player;
    if (first == 0 || !World_PlayerPosition(player))
        return 0;
    float best = img::SteerDistance();
    GuestAddr found = 0;
    // A list never holds more objects than the largest pool; the bound keeps a
    // broken link from looping for ever.
    int32_t left = 4000;
    for (GuestAddr o = first; o != 0 && left > 0; --left) {
        WorldObject* object = World_Object(o);
        if (object == nullptr)
            break;
        const GuestAddr next = object->next;
        if (object->hitFlag == 0 && object->type != 11) {
            const auto& q = usePoint != 0 ? object->contactPosition : object->position;
            const float dx = float(q[0]) - player.x;
            const float dy = float(q[1]) - player.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < best) {
                found = o;
                best = d;
            }
            // An unhit type-3 object ends the walk even when it lies out of range or a nearer one
            // was already found.
            if (object->type == 3)
                return o;
        }
        o = next;
    }
    return found;
}
