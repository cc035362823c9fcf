// The program's flags are registered while static objects are constructed,
// before main, so that the command line can name them; each flag that was
// registered is unregistered at exit.
#include "launcher/launcher_flags.h"

#include <vector>

#include "runtime/cvar/flag_value.h"
#include "runtime/host/utf8.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace vell::launcher {
namespace {

// Storage objects are created on first use and destroyed at exit, after the
// registration below has been undone.
cvar::FlagValue<std::string>& WindowTitleValue()
{
    static cvar::FlagValue<std::string> value{""};
    return value;
}

cvar::FlagValue<bool>& WindowTitleBuildStampValue()
{
    static cvar::FlagValue<bool> value{false};
    return value;
}

cvar::FlagValue<std::string>& GpuPluginValue()
{
    static cvar::FlagValue<std::string> value{""};
    return value;
}

// The window's title is made once, when the window opens.
cvar::FlagEntry ReadAtStart(cvar::FlagEntry entry)
{
    entry.read_at_start = true;
    return entry;
}

class LauncherFlagRegistration {
  public:
    LauncherFlagRegistration()
    {
        Register(ReadAtStart(cvar::MakeFlag(
            "window_title", "UI",
            "Text for the window title bar. Empty (the default) uses the title's own name. A "
            "bundle that ships to someone else wants the game's real name here, not the project "
            "slug.",
            WindowTitleValue(), "")));
        Register(ReadAtStart(cvar::MakeFlag(
            "window_title_build_stamp", "UI",
            "Append the SDK build stamp to the window title. Useful while bringing a title up "
            "and telling two builds apart; noise in anything handed to a player, so off by "
            "default.",
            WindowTitleBuildStampValue(), false)));
        Register(cvar::MakeFlag(
            "gpu_plugin", "GPU",
            "GPU emulation plugin to load at startup (e.g. 'gl'); empty disables GPU emulation",
            GpuPluginValue(), ""));
        // The plugin is loaded once, at start-up.
        cvar::FlagRegistrar::Modify("gpu_plugin", [](cvar::FlagEntry& entry) {
            entry.lifecycle = cvar::FlagLifecycle::StartUp;
        });
    }
    ~LauncherFlagRegistration()
    {
        for (const std::string& name : registered_)
            cvar::UnregisterFlag(name);
    }

  private:
    void Register(cvar::FlagEntry entry)
    {
        std::string name = entry.name;
        if (cvar::RegisterFlag(std::move(entry)))
            registered_.push_back(std::move(name));
    }

    std::vector<std::string> registered_;
};

const LauncherFlagRegistration registration;

} // namespace

std::string window_title()
{
    return WindowTitleValue().Get();
}

std::string ShownWindowTitle(std::string_view title)
{
    const std::string_view shown = string::utf8_prefix(title, kLongestWindowTitle);
    if (shown.size() != title.size())
        Log(logcat::Core(), spdlog::level::warn,
            "window_title of {} bytes is cut to {} bytes: the display takes no title that long",
            title.size(), shown.size());
    return std::string(shown);
}

bool window_title_build_stamp()
{
    return WindowTitleBuildStampValue().Get();
}

std::string gpu_plugin()
{
    return GpuPluginValue().Get();
}

} // namespace vell::launcher
