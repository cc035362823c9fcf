// A number that changes whenever any guest memory is made or has pages
// decommitted: a range of the current memory found committed stays committed
// while the number is unchanged, so a caller may keep the result of checking a
// large record instead of checking it on every access.
#pragma once

#include <cstdint>

namespace vell {

uint64_t CommitEpoch();

} // namespace vell
