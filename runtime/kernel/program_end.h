// What a service must put on the disk before the program ends at once.
// Closing the window (or a signal that asks the program to end, which closes
// it) ends the process without running a destructor while the title's threads
// still run: a service that leaves its files for its close to finish (a
// database's write-ahead log, merged when the database closes) sets a step
// here under a key of its own, and the launcher runs every step on its own
// thread just before the end. A step runs while the title's threads may still
// be using the service, so it works through means of its own (a connection of
// its own, not the service's), and it returns within a short bound.
#pragma once

#include "runtime/kernel/keyed_steps.h"

namespace vell::kernel {

KeyedSteps& ProgramEndSteps();

} // namespace vell::kernel
