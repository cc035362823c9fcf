// The player element (type 13): the game's avatar. It creates and publishes the
// PlayerAvatar record, steers slot 0 across the playfield, fires shots into the
// world's shot pool, runs the charge weapon, the special and the formation
// gauge, and places the guns and the ship on the playfield's lanes. It draws
// nothing: the world draw pass draws the player from the published record.
#pragma once

#include <cstdint>

#include "game/core/player_avatar.h"
#include "runtime/memory/guest_memory.h"

// The handler, once per frame.
void Element13_Run(vell::GuestAddr element);
// Set-up: releases a previous record (its trail buffers first), allocates a new
// one into private pointer 0 and initialises it. A failed allocation leaves the
// element without a record, clears the registrations that named it and leaves
// the state word set, so the next frame tries again.
void Element13_Alloc(vell::GuestAddr element);
// Fills the record, lays out the slots from int parameter 0, clears the state
// word, registers element and record, and pre-rolls the arrival transition.
void Element13_InitPlayer(vell::GuestAddr element);
// Destroy routine: frees the trail buffers and the record; clears both registrations.
void Element13_Destroy(vell::GuestAddr element);
// Moves slot 0 along x (position and velocity are guest float triples); returns
// the magnitude of its x velocity, or the base value when it did not steer.
float Element13_MovePlayer(vell::GuestAddr position, vell::GuestAddr velocity, int32_t knock0,
                           int32_t knock1);
// A shot from the world's shot pool at position; gun 1 and 2 are the gun pair
// (cue 52, a muzzle object, bent by the second stick), 0 the centre shot.
void Element13_SpawnShot(float x, float y, float z, float vx, float vy, int32_t owner, int32_t gun);
// A muzzle object at position, from the world's effect pool.
void Element13_MoveToList(float x, float y, float z);

// Registers type 13 in the element-type table.
void Player_RegisterElementTypes();
