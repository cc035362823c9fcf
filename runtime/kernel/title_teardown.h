// What a platform service keeps going for the running title beyond the title's
// own code (a hook on the audio thread, requests waiting to complete) is ended
// by a teardown step: a title may end without undoing it itself. The runtime
// runs every step when it tears the title down, once the title's threads have
// ended and before its guest memory goes (that memory is still current then).
// A step returns once nothing of its service touches the title's memory any
// more.
#pragma once

#include <functional>

namespace vell::kernel {

// One step per owner key; a second registration under the same key replaces
// the first (a service registers each time it starts for a title). Any thread.
void SetTitleTeardownStep(const void* owner, std::function<void()> step);
void RemoveTitleTeardownStep(const void* owner);
// Runs every step on the calling thread, in the order their keys were first
// registered, without the registry's lock held (a step may register again).
void RunTitleTeardownSteps();

} // namespace vell::kernel
