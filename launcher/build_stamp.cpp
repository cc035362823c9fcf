/*
 * Formats three build constants into one dash-separated string, made anew on each call.
 */
#include "launcher/build_stamp.h"

#include <fmt/format.h>

namespace vell::launcher {

std::string BuildStamp()
{
    return fmt::format("vellbind-{}-{}-{}", VELL_TOOLKIT_VERSION, VELL_SOURCE_REVISION,
                       VELL_BUILD_TYPE);
}

} // namespace vell::launcher
