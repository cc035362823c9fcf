// Behaviours of target types 2, 5, 6 (spiking), 7, 8 (splitting and hunting)
// and 9, 10, 11 (firing, bouncing and gates) inside the common target step.
#pragma once

#include "runtime/memory/be.h"

struct WorldObject;

// Moves to its floor, charges, reaches along its lane; charged it becomes a 5,
// catching the player a 6; pushed over the far edge by hits it dies.
void World_TargetType2(WorldObject& target);
// A charged type 2 moving on through the player's edge; hits do nothing.
void World_TargetType5(WorldObject& target);
// A type 2 that struck the player: marks its lane until the player restarts.
void World_TargetType6(WorldObject& target);
// Bounces between the edges; every hit splits off two incoming objects.
void World_TargetType7(WorldObject& target);
// Drifts, hunts the player firing, and dives at it.
void World_TargetType8(WorldObject& target, vell::GuestAddr header);
// Moves to the near edge, waits, then leaves past it firing.
void World_TargetType9(WorldObject& target, vell::GuestAddr header);
// Bounces, launches a projectile at every near-edge bounce, twists the view.
void World_TargetType10(WorldObject& target, vell::GuestAddr header);
// A gate along its lane that charges, arms and fires; never destroyed by hits.
void World_TargetType11(WorldObject& target, vell::GuestAddr header);
