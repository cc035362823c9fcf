/*
 * Gives every caller the same list of title-start steps, built on first use.
 */
#include "runtime/kernel/title_start.h"

namespace vell::kernel {

KeyedSteps& TitleStartSteps()
{
    static KeyedSteps steps;
    return steps;
}

} // namespace vell::kernel
