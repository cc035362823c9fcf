// The list discipline of the world's pools: every object is in exactly one
// doubly linked list of its pool, and spawning, removing or re-filing an object
// is one move of its record from one list to the front of another.
#pragma once

#include "game/world/world_records.h"
#include "runtime/memory/guest_memory.h"

// The object record at a guest address (null for 0 or memory that is not there).
inline WorldObject* World_Object(vell::GuestAddr object)
{
    return object == 0 ? nullptr : vell::Memory().as<WorldObject>(object);
}

// The header record at a guest address (null for 0 or memory that is not there).
inline WorldHeader* World_Header(vell::GuestAddr header)
{
    return header == 0 ? nullptr : vell::Memory().as<WorldHeader>(header);
}

// Copies the object's position into its contact position, the point the hit
// tests compare shots with.
inline void World_CopyContact(WorldObject& o)
{
    for (int i = 0; i < 3; ++i)
        o.contactPosition[i] = float(o.position[i]);
}

// Unlinks the object from the list whose head word is at fromHead and pushes it
// at the front of the list whose head word is at toHead. The object must be in
// the fromHead list. Returns the object.
vell::GuestAddr World_ListMove(vell::GuestAddr object, vell::GuestAddr fromHead,
                               vell::GuestAddr toHead);

// Guest address of a header's list head word.
inline vell::GuestAddr World_HeadAddress(vell::GuestAddr header,
                                         vell::be<uint32_t> WorldHeader::*head)
{
    WorldHeader probe{};
    return header + uint32_t(reinterpret_cast<const uint8_t*>(&(probe.*head)) -
                             reinterpret_cast<const uint8_t*>(&probe));
}
