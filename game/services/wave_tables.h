// The sine and noise tables that the value sources and element handlers read
// instead of calling trigonometry or the random generator.
#pragma once

#include <cstdint>

#include "game/core/periodic_sources.h" // SineTable_Lookup, the table's one-period read

// Fills NoiseTable with 20,460 scaled draws of rand(), then SineTable with the
// sines of an angle that accumulates by the step constant from the start angle.
void WaveTables_Build();
