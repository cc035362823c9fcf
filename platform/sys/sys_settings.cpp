#include "platform/sys/sys_settings.h"

#include <string>

#include "platform/sys/users.h"
#include "runtime/cvar/flag_value.h"

namespace vell::sys {

namespace {

using cvar::RegisteredFlag;

// The settings are flags of the "System" category, registered while the
// program starts so that the command line, the environment and the
// configuration file can set them. The profiles are made from their names and
// the signed-out start once, on first use (and again by ApplySettings).
const SystemSettings kDefaults;
using cvar::kReadAtStart;

RegisteredFlag<std::string> g_userNames[kUserCount] = {
    {kReadAtStart, "user0_name", "System", "Name of local profile 0.", kDefaults.userNames[0]},
    {kReadAtStart, "user1_name", "System", "Name of local profile 1.", kDefaults.userNames[1]},
    {kReadAtStart, "user2_name", "System", "Name of local profile 2.", kDefaults.userNames[2]},
    {kReadAtStart, "user3_name", "System", "Name of local profile 3.", kDefaults.userNames[3]},
};
RegisteredFlag<bool> g_startSignedOut{
    kReadAtStart, "start_signed_out", "System",
    "Start with every profile signed out (by default profile 0 is "
    "signed in online).",
    kDefaults.startSignedOut};
RegisteredFlag<uint32_t> g_language{"console_language", "System",
                                    "Console language number, 1-based (1 English).",
                                    kDefaults.language};
RegisteredFlag<uint32_t> g_locale{"console_locale", "System", "Console locale number.",
                                  kDefaults.locale};
RegisteredFlag<uint32_t> g_region{"game_region", "System", "Game region code of the console.",
                                  kDefaults.region};

void Set(const char* name, const std::string& value)
{
    cvar::SetFlag(name, value, cvar::FlagSource::Runtime);
}

} // namespace

SystemSettings CurrentSettings()
{
    SystemSettings settings;
    for (uint32_t i = 0; i < kUserCount; ++i)
        settings.userNames[i] = g_userNames[i].Get();
    settings.startSignedOut = g_startSignedOut.Get();
    settings.language = g_language.Get();
    settings.locale = g_locale.Get();
    settings.region = g_region.Get();
    return settings;
}

void ApplySettings(const SystemSettings& settings)
{
    for (uint32_t i = 0; i < kUserCount; ++i)
        Set(("user" + std::to_string(i) + "_name").c_str(), settings.userNames[i]);
    Set("start_signed_out", cvar::FormatBoolean(settings.startSignedOut));
    Set("console_language", std::to_string(settings.language));
    Set("console_locale", std::to_string(settings.locale));
    Set("game_region", std::to_string(settings.region));
    ResetUsers(settings);
}

} // namespace vell::sys
