// The retained dart shape: a flat arrowhead with a notched tail at four nested
// sizes, recorded through the batcher into a retained slot for drawing by
// number later.
#pragma once

#include <cstdint>

// Records the dart into retained slot (low 16 bits of slot); slot 0 (and any
// number above 16) draws it at once instead.
void DartShape_Record(uint32_t slot);
