// The sine and noise tables that the value sources and element handlers read
// instead of calling trigonometry or the random generator.
#pragma once

#include <cstdint>

// Fills NoiseTable with 20,460 scaled draws of rand(), then SineTable with the
// sines of an angle that accumulates by the step constant from the start angle.
void WaveTables_Build();
// SineTable[i & 16383]: one period of the table.
float SineTable_Lookup(int32_t i);
