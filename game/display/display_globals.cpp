/*
 * Resolves the display globals' guest address to a host reference.
 */
#include "game/display/display_globals.h"

#include "runtime/memory/guest_memory.h"

namespace display {

DisplayGlobals& Globals()
{
    return *reinterpret_cast<DisplayGlobals*>(vell::Memory().translate(kGlobalsBase));
}

} // namespace display
