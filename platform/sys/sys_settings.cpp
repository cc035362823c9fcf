#include "platform/sys/sys_settings.h"

#include <mutex>

#include "platform/sys/users.h"

namespace vell::sys {

namespace {

struct Settings {
    std::mutex mutex;
    SystemSettings values;
};

Settings& TheSettings()
{
    static Settings settings;
    return settings;
}

} // namespace

SystemSettings CurrentSettings()
{
    Settings& s = TheSettings();
    std::lock_guard lock(s.mutex);
    return s.values;
}

void ApplySettings(const SystemSettings& settings)
{
    {
        Settings& s = TheSettings();
        std::lock_guard lock(s.mutex);
        s.values = settings;
    }
    ResetUsers(settings);
}

} // namespace vell::sys
