// Behaviours of the approaching targets: type 0 moves toward the near edge and
// becomes a type 1 there, which crawls along the edge; type 4 dies at once.
#pragma once

#include "runtime/memory/be.h"

struct WorldObject;

void World_TargetType0(WorldObject& target, vell::GuestAddr targetAddr, vell::GuestAddr header);
void World_TargetType1(WorldObject& target, vell::GuestAddr targetAddr, vell::GuestAddr header);
void World_TargetType4(WorldObject& target);
