// What a service does before the title starts: the launcher runs these steps
// on a thread of its own once the window is up and before the title's first
// thread runs, so that a long one (keeping what still reads of damaged saves)
// runs while the window can still show what is going on, and no title thread
// uses the service meanwhile. A step set after they ran runs never; the
// service then does its work when the title first asks for it.
#pragma once

#include "runtime/kernel/keyed_steps.h"

namespace vell::kernel {

KeyedSteps& TitleStartSteps();

} // namespace vell::kernel
