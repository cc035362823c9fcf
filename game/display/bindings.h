// Parameter slots and bindings: each element's normalised parameter view,
// texture-number maxima, and the per-frame binding of parameters to input
// channels and element value rows.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

using vell::GuestAddr;

struct Element;

// Texture-number maxima, the normalised view, then the element's channel seeds.
void Element_PrepareParameters(GuestAddr element);

// The binding step of the dispatcher, per layer pass and per element:
// Bindings_BeginLayer takes the history row and the input-delay factor at the
// start of the pass; Bindings_Capture (before the sources) returns the player
// the element counts as for the rest of its turn; Bindings_Apply (after the
// sources) reads the channel row and applies every binding.
void Bindings_BeginLayer();
int32_t Bindings_Capture(Element& element);
void Bindings_Apply(Element& element, int32_t player);
