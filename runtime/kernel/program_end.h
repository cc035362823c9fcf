// What a service must put on the disk before the program ends at once.
// Closing the window (or a signal that asks the program to end, which closes
// it) terminates the title and ends the process without running a destructor
// while the title's threads still run: a service that leaves its files for
// its close to finish (a database's write-ahead log, merged when the database
// closes) sets a step here under a key of its own, and the title's
// termination (KernelState::TerminateTitle) runs every step on the thread
// that terminates it, just before the end. A step runs while the title's
// threads may still be using the service, so it works through means of its
// own (a connection of its own, not the service's), and it returns within a
// short bound.
#pragma once

#include "runtime/kernel/keyed_steps.h"

namespace vell::kernel {

KeyedSteps& ProgramEndSteps();

} // namespace vell::kernel
