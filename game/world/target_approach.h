// Behaviours of the approaching targets: type 0 moves toward the near edge and
// becomes a type 1 there, which crawls along the edge and takes a player point
// (type 3) or strikes the player; type 4 dies at once.
#pragma once

#include "runtime/memory/be.h"

struct WorldObject;

void World_TargetType0(WorldObject& target, vell::GuestAddr header);
void World_TargetType1(WorldObject& target);
// Drags the player point it holds to the far edge, where the player is lost.
void World_TargetType3(WorldObject& target);
void World_TargetType4(WorldObject& target);
