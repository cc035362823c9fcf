// The toolkit's build stamp: its name, version, source revision and build type.
#pragma once

#include <string>

namespace vell::launcher {

// "vellbind-<version>-<revision>-<build type>".
std::string BuildStamp();

} // namespace vell::launcher
