// The game world's element (type 14): its set-up, one world step per frame and
// its destruction, with the pieces of the step that belong to no other part:
// the hit tests of shots, the particle step and the charge update.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

struct ElementCall;
struct WorldObject;

// Registers the handler and free routine of element type 14.
void World_RegisterElementTypes();

// The type-14 handler: one world step.
void Element14_Run(const ElementCall& call);
// The type-14 free routine: releases the world's pools.
void Element14_Destroy(vell::GuestAddr element);
// (Re)creates the world of a type-14 element: header, seven pools threaded into
// their free lists and the scratch block. Nothing is left half made: when a block
// cannot be allocated the element holds no world and error 1 is recorded.
void World_Setup(vell::GuestAddr element);

// The first object of the list from `first` (following next) that a shot hits,
// comparing x and y with the object's contact position (useContact) or position;
// 0 when the first object already carries a hit. Sets hitFlag on both.
vell::GuestAddr World_HitTestList(WorldObject& shot, vell::GuestAddr first, int32_t useContact);
// The same for projectiles: skips type 1 and objects not below the unit y.
vell::GuestAddr World_HitTestListG(WorldObject& shot, vell::GuestAddr first, int32_t useContact);

// One particle step; 1 when the particle's life is over.
int32_t World_UpdateParticle(WorldObject& particle);
