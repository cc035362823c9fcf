/*
 * Re-files an object record between lists by rewriting guest-memory links and head words, so the
 * record itself never changes address.
 */
#include "game/world/world_lists.h"

using vell::GuestAddr;

GuestAddr World_ListMove(GuestAddr object, GuestAddr fromHead, GuestAddr toHead)
{
    vell::GuestMemory& memory = vell::Memory();
    WorldObject* o = World_Object(object);
    if (o == nullptr)
        return object;

    // Unlink from the current list.
    if (o->prev != 0u) {
        WorldObject* before = World_Object(o->prev);
        before->next = uint32_t(o->next);
        if (o->next != 0u)
            World_Object(o->next)->prev = uint32_t(o->prev);
    } else {
        if (o->next != 0u)
            World_Object(o->next)->prev = 0u;
        // The object was the head, so its successor, or 0, takes over.
        memory.write<uint32_t>(fromHead, o->next);
    }

    // Push at the front of the other list.
    GuestAddr oldHead = memory.read<uint32_t>(toHead);
    // Read after the unlink, so moving A within its own list A, B finds B here and ends as A, B
    // again.
    if (oldHead != 0) {
        World_Object(oldHead)->prev = object;
        o->prev = 0u;
        o->next = oldHead;
    } else {
        o->prev = 0u;
        o->next = 0u;
    }
    memory.write<uint32_t>(toHead, object);
    return object;
}
