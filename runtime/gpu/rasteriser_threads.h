// The software rasteriser's thread count on a machine with few cores. Mesa's
// llvmpipe starts one rasterising thread a core (LP_NUM_THREADS sets another
// count); on two cores those two threads share them with the game thread and
// the drawing thread, and a rasterising thread that is preempted holds up the
// whole frame's tiles behind it. Twice as many threads as cores spread the
// tiles over more, smaller turns, which measured faster there (figures in
// bench/README.md).
#pragma once

#include <optional>

namespace vell::gpu {

// The count to ask for when the process may run on `cores` cores and the
// user's own setting (the environment's LP_NUM_THREADS, null when unset) is
// as given: nothing when the user has set one or the process may run on other
// than two cores.
std::optional<int> RasteriserThreadsFor(int cores, const char* userSetting);

// The cores of the process's affinity: those it may run on (0 when unknown).
int AffinityCores();

// Sets LP_NUM_THREADS for this process as RasteriserThreadsFor chooses, from
// the cores of the process's affinity. Called before any GL context exists
// (the rasteriser reads it when it starts); returns the count set.
std::optional<int> ChooseRasteriserThreads();

} // namespace vell::gpu
