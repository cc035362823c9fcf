// The lanes index the shared services' SourceFunctionTable by their kind.
#include "game/display/sources.h"

SourceFunction Source_Function(int32_t kind)
{
    if (kind < 0 || uint32_t(kind) >= kSourceKindCount)
        return nullptr;
    return SourceFunctionTable[kind];
}
