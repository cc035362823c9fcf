// The periodic modulation value sources: shapes of a float phase read from the
// GameState's sine and noise tables (one period: 16,384 entries). They keep no
// state and read only the tables and their phase scales, so every layer that
// animates by a phase can use them; the display engine calls them as kinds 0..3
// and 7 of its source table (game/services/value_sources.h).
#pragma once

#include <cstdint>

float Source_Sine(float phase);
float Source_AbsSine(float phase);
float Source_Cosine(float phase);
float Source_AbsCosine(float phase);
float Source_Noise(float phase);

// trunc(phase * scale), the product formed in double precision and rounded to
// single once; an out-of-range product saturates, a NaN gives INT32_MIN. The
// table lookups and the history taps index by it.
int32_t Source_ScaledIndex(float phase, float scale);

// SineTable[i & 16383]: one period of the table.
float SineTable_Lookup(int32_t i);
