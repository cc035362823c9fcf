// Modulation sources: the 32 lanes of an element, each turning a clock phase, a
// controller history, the music's waveform, a value table or a game value into
// one float per frame.
#pragma once

#include <cstdint>

#include "game/services/value_sources.h"
#include "runtime/memory/be.h"

using vell::GuestAddr;

// The source function of a kind 0..55 (SourceFunctionTable), or null for any
// other kind.
SourceFunction Source_Function(int32_t kind);

// Resets the 32 lanes to the image's defaults (SourceRaw is left alone).
void Element_InitSources(GuestAddr element);
// Evaluates the lanes of element with the oscillators of the layer's first
// element (its clock). Writes SourcePlayer first in every case.
void Element_EvaluateSources(GuestAddr element, GuestAddr firstElement);

// The limit functions: clamp into [low, ImageOne], or wrap by whole periods.
void Source_Clamp(vell::be<float>& value);
void Source_Wrap(vell::be<float>& value);
