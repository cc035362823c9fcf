/*
 * Gives the world step callable bodies that touch no record, list or score, whatever arguments
 * they get.
 */
#include "game/world/world_pending.h"

#include "game/world/world_lists.h"

using vell::GuestAddr;

void Placeholder_World_TargetBehaviour(GuestAddr, GuestAddr, int32_t) {}

void Placeholder_World_UpdateBonus(GuestAddr, GuestAddr, GuestAddr, GuestAddr) {}

int32_t Placeholder_World_CollectPickup(GuestAddr)
{
    // The result is the same for each bonus, because the address is not looked at.
    return 1;
}

void Placeholder_World_EmitRing(GuestAddr, int32_t, float, WorldVec) {}

void Placeholder_World_EmitWord(GuestAddr, WorldVec, int32_t) {}

void Placeholder_World_EmitOtherKind(GuestAddr, uint32_t, int32_t, WorldVec) {}

void Placeholder_World_AddScore(int32_t) {}

void Placeholder_World_AnnounceEvent(int32_t) {}

void Placeholder_World_RumbleHit() {}

void Placeholder_World_UpdatePulledProjectile(GuestAddr, GuestAddr) {}

void Placeholder_World_TargetFireChance(GuestAddr, GuestAddr, int32_t, int32_t) {}

// Taking a reference means the caller must already have resolved the token to a real record.
void Placeholder_World_MultiplierUp(WorldObject&) {}

void Placeholder_World_TakePlayerPoint(WorldObject&) {}
