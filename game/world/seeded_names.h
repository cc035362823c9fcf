// Seeded level names: three words chosen by a seed, the same for every call
// with that seed, leaving the game's random sequence to go on from a value drawn
// before the name was made.
#pragma once

#include <cstdint>

// Writes the name of the seed into the world's seeded-name buffer.
void MakeSeededName(uint32_t seed);
// Guest address of the seeded-name buffer.
uint32_t World_SeededNameBuffer();
