// The layer clock element (type 0): the layer clock, a chain of four
// oscillators that time the layer's modulation sources, and the sequencer whose
// voices fill the sixteen value tables once per layer-set run.
#pragma once

#include <cstdint>

#include "game/display/element_types.h"

// Advances a ClockPhase by rate times the clock rate factor; wraps once at one.
void Element00_UpdateTimer(GuestAddr clock, float rate);
// The handler: set-up when requested, then the oscillators, and on the first
// layer of the run (ordinal 0 or less) the sequencer and the value tables.
void Element00_Run(GuestAddr element, GuestAddr layer, int32_t ordinal);
// Creates (or resets) the oscillator buffer and the layer clock.
void Element00_CreateBuffer(GuestAddr element, GuestAddr layer);
// Steps one oscillator; io (a ClockPhase) is its input and becomes its output.
void Element00_StepOscillator(GuestAddr oscillator, GuestAddr io);
void Element00_ResetSequencer();
// The free routine of type 0: frees the oscillator buffer.
void Element00_Destroy(GuestAddr element);
// The type-0 handler as the dispatcher calls it.
void Element00_Dispatch(const ElementCall& call);
