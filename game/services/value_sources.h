// Modulation value sources: the 56 float functions of a float phase that the
// display engine calls by a source lane's kind, in SourceFunctionTable order.
// They keep no state; what they read changes per frame (frame number,
// histories, waveform, value tables, game values) or per element
// (SourcePlayer, LayerTempo).
#pragma once

#include <cstdint>

#include "game/core/periodic_sources.h"

using SourceFunction = float (*)(float phase);
inline constexpr uint32_t kSourceKindCount = 56;
// The sources by kind 0..55.
extern const SourceFunction SourceFunctionTable[kSourceKindCount];

// Kinds 0..3 and 7, the shapes from the sine and noise tables, are the core's
// periodic sources (game/core/periodic_sources.h).

// Shapes of a phase the display engine has already reduced.
float Source_BipolarRamp(float phase);
float Source_Triangle(float phase);
float Source_Square(float phase);
float Source_InverseRamp(float phase);
float Source_Identity(float phase);
float Source_One(float phase);
// Input channel code k + 1 of SourcePlayer, from the channel history row the
// phase and the layer tempo select; the rest value for an unbound player.
float Source_InputChannel(float phase, int32_t k);
// PlayerValueHistory entry k of the selected row times the scale s (0: the unit
// value, 1: the triangle gain).
float Source_InputChannelScaled(float phase, int32_t k, int32_t s);
// A sample of the audio waveform, delayed by the layer tempo.
float Source_Waveform(float phase);
// ValueTables[n] at the selected history row.
float Source_ValueTable(float phase, int32_t n);
// GameValues[n] as a bipolar value; the phase is not used.
float Source_GameValue(float phase, int32_t n);
