// The keys of the overlay bindings are flags, so that the configuration file
// (or the settings dialog) can move them: a binding reads the flag of its own
// name (see runtime/ui/key_binds.h). Registered during static construction,
// before the configuration file is read; unregistered at exit.
#include <array>
#include <string>
#include <vector>

#include "runtime/cvar/flag_value.h"

namespace vell::launcher {
namespace {

struct BindFlag {
    const char* name;
    const char* default_key;
    const char* help;
};

constexpr BindFlag kBindFlags[] = {
    {"bind_debug_overlay", "F3", "Key that toggles the debug overlay."},
    {"bind_console", "Backtick", "Key that toggles the console overlay."},
    {"bind_settings", "F4", "Key that toggles the settings overlay."},
    {"bind_achievements", "F7", "Key that toggles the achievements overlay."},
};

class KeyBindFlagRegistration {
  public:
    KeyBindFlagRegistration()
    {
        for (size_t i = 0; i < std::size(kBindFlags); ++i) {
            const BindFlag& flag = kBindFlags[i];
            cvar::FlagEntry entry =
                cvar::MakeFlag(flag.name, "Keys",
                               std::string(flag.help) + " A key name such as F3, Backtick or K.",
                               Storage()[i], flag.default_key);
            if (cvar::RegisterFlag(std::move(entry)))
                registered_.push_back(flag.name);
        }
    }
    ~KeyBindFlagRegistration()
    {
        for (const std::string& name : registered_)
            cvar::UnregisterFlag(name);
    }

  private:
    // Created on first use, destroyed at exit after the registration is undone.
    static std::array<cvar::FlagValue<std::string>, std::size(kBindFlags)>& Storage()
    {
        static std::array<cvar::FlagValue<std::string>, std::size(kBindFlags)> storage{
            cvar::FlagValue<std::string>{""}, cvar::FlagValue<std::string>{""},
            cvar::FlagValue<std::string>{""}, cvar::FlagValue<std::string>{""}};
        return storage;
    }

    std::vector<std::string> registered_;
};

const KeyBindFlagRegistration registration;

} // namespace
} // namespace vell::launcher
