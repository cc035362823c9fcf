// Calls of the frame driver into subsystems whose functions are not written yet.
// Each placeholder does nothing and reports nothing; it keeps its caller's order
// of calls until the real function replaces it, by the same name without the
// prefix.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// Display engine.
void Placeholder_Scene_Rebuild(vell::GuestAddr layerSet, vell::GuestAddr block, int32_t mode,
                               int32_t flag);
