// Element types 6 and 9: one textured quad over the layer whose two texture
// coordinate sets are zoomed, turned and shifted. Type 6 samples the layer's
// own render target (feedback), type 9 a texture named by a parameter.
#pragma once

#include "runtime/memory/be.h"

using vell::GuestAddr;

void Element06_Run(GuestAddr element, GuestAddr layer);
void Element09_Run(GuestAddr element, GuestAddr layer);
