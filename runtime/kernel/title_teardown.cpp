/*
 * Forwards setting, removing and running to one private step list, separate from the title-start
 * and program-end lists.
 */
#include "runtime/kernel/title_teardown.h"

#include "runtime/kernel/keyed_steps.h"

namespace vell::kernel {
namespace {

// Being built on first call, the list is ready even for a registration made during static
// initialization.
KeyedSteps& TeardownSteps()
{
    static KeyedSteps steps;
    return steps;
}

} // namespace

void SetTitleTeardownStep(const void* owner, std::function<void()> step)
{
    TeardownSteps().set(owner, std::move(step));
}

void RemoveTitleTeardownStep(const void* owner)
{
    TeardownSteps().remove(owner);
}

void RunTitleTeardownSteps()
{
    TeardownSteps().run();
}

} // namespace vell::kernel
