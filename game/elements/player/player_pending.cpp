/*
 * Both world queries ignore their arguments and return 0 to the player.
 */
#include "game/elements/player/player_pending.h"

int32_t Placeholder_World_SurfaceModeTest(float /*v*/)
{
    return 0;
}

vell::GuestAddr Placeholder_World_FindNearPlayer(vell::GuestAddr /*first*/, int32_t /*usePoint*/)
{
    return 0;
}
