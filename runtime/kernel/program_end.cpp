/*
 * Holds the one process-wide list of program-end steps, built on first use.
 */
#include "runtime/kernel/program_end.h"

namespace vell::kernel {

KeyedSteps& ProgramEndSteps()
{
    static KeyedSteps steps;
    return steps;
}

} // namespace vell::kernel
