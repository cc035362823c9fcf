// The level script: one command string per level that releases incoming objects
// in batches and edits the spawn parameters the targets get when they land.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

struct SpawnRecord;

// With the world's header: one script step (one released object of a pending
// batch, or reading commands up to the next batch). With 0: drops the pending
// batch (the reset call of the level start).
void World_RunLevelScript(vell::GuestAddr header);

// Word `letter` ('a'..'x') of a spawn record as the script's set command (count
// k, '_') or add command (count k, '+') leaves it; other letters change nothing.
void World_SetSpawnWord(SpawnRecord& record, char letter, int32_t k);
void World_AddSpawnWord(SpawnRecord& record, char letter, int32_t k);

// The live spawn record (GameState SpawnTemplate), or null when none is allocated.
SpawnRecord* World_LiveSpawnRecord();
// A copy of the live spawn record; all words 0 when none is allocated.
SpawnRecord World_LiveSpawnWords();
