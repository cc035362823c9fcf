// The system's settings: the four local profiles, the console language, locale
// and game region. The defaults give an English console on which user 0 is
// signed in online.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vell::sys {

inline constexpr uint32_t kUserCount = 4;
inline constexpr uint32_t kLanguageEnglish = 1;

struct SystemSettings {
    std::array<std::string, kUserCount> userNames = {"Player 1", "Player 2", "Player 3",
                                                     "Player 4"};
    // Starts every user signed out instead of user 0 signed in online.
    bool startSignedOut = false;
    uint32_t language = kLanguageEnglish; // console language number, 1-based
    uint32_t locale = 1;                  // console locale number
    uint32_t region = 1;                  // game region code
};

// The settings in force, read from their flags ("System" category:
// user0_name .. user3_name, start_signed_out, console_language, console_locale,
// game_region). Language, locale and region apply at once when a flag changes;
// the profiles are built from the flags when they are first used.
SystemSettings CurrentSettings();
// Sets the flags to the settings and rebuilds the four profiles from them
// (names, player ids and starting sign-in states).
void ApplySettings(const SystemSettings& settings);

} // namespace vell::sys
