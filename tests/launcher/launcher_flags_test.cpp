/*
 * Checks the launcher's flags through the flag registry and the launcher's own accessors: how the
 * flags are registered, what a change to one is said to do, and how a set value is read back. The
 * registry belongs to the whole process, so the tests that set a flag end with RestoreDefaults, or
 * their values would reach the next test. The last test sets no flag and gives titles straight to
 * ShownWindowTitle.
 */
#include <gtest/gtest.h>

#include "launcher/launcher_flags.h"
#include "runtime/cvar/registry.h"
#include "runtime/cvar/runtime_flags.h"

namespace vell::launcher {
namespace {

// Nothing in the body registers a flag, so the lookups succeed only if the launcher's flags are in
// the registry already.
TEST(LauncherFlags, AreRegisteredBeforeMainWithTheirHelpTexts)
{
    struct Case {
        const char* name;
        cvar::FlagKind kind;
        const char* category;
        // Defaults are compared as text whatever the kind, so the Boolean flag's default is
        // "false".
        const char* default_value;
        cvar::FlagLifecycle lifecycle;
        const char* help;
    };
    const Case cases[] = {
        {"window_title", cvar::FlagKind::String, "UI", "", cvar::FlagLifecycle::Live,
         "Text for the window title bar. Empty (the default) uses the title's own name. A bundle "
         "that ships to someone else wants the game's real name here, not the project slug."},
        {"window_title_build_stamp", cvar::FlagKind::Boolean, "UI", "false",
         cvar::FlagLifecycle::Live,
         "Append the SDK build stamp to the window title. Useful while bringing a title up and "
         "telling two builds apart; noise in anything handed to a player, so off by default."},
        {"gpu_plugin", cvar::FlagKind::String, "GPU", "", cvar::FlagLifecycle::StartUp,
         "GPU emulation plugin to load at startup (e.g. 'gl'); empty disables GPU emulation"},
    };
    for (const Case& c : cases) {
        const std::optional<cvar::FlagInfo> flag = cvar::FindFlag(c.name);
        // An assertion that ends the test, because the lines below dereference the optional.
        ASSERT_TRUE(flag) << c.name;
        EXPECT_EQ(flag->kind, c.kind) << c.name;
        EXPECT_EQ(flag->category, c.category) << c.name;
        EXPECT_EQ(flag->default_value, c.default_value) << c.name;
        EXPECT_EQ(flag->lifecycle, c.lifecycle) << c.name;
        EXPECT_EQ(flag->help, c.help) << c.name;
    }
}

// The flags the program reads only while it starts (the folders, the log
// file, the window's title, the profiles' names) are marked so, and the
// settings overlay says of a change that it applies at the next start; the
// flags read as they change are not.
TEST(LauncherFlags, FlagsReadOnlyAtStartSayThatAChangeWaitsForTheNextStart)
{
    // The table also looks up flags that are not the launcher's own, such as log_level, so the
    // runtime's flags are registered first.
    cvar::RegisterRuntimeFlags();
    struct Case {
        const char* name;
        // Not the same as the lifecycle: window_title is Live in the test above and still counts
        // as read at start here.
        bool at_start;
    };
    const Case cases[] = {
        {"game_data_root", true},     {"user_data_root", true},
        {"update_data_root", true},   {"cache_root", true},
        {"metadata_root", true},      {"log_file", true},
        {"show_debug_overlay", true}, {"vellcrt_heap_size_mb", true},
        {"window_title", true},       {"window_title_build_stamp", true},
        {"user0_name", true},         {"user3_name", true},
        {"start_signed_out", true},   {"log_level", false},
        {"log_verbose", false},       {"fullscreen", false},
        {"console_language", false},  {"bind_settings", false},
    };
    for (const Case& c : cases) {
        const std::optional<cvar::FlagInfo> flag = cvar::FindFlag(c.name);
        ASSERT_TRUE(flag) << c.name;
        EXPECT_EQ(flag->read_at_start, c.at_start) << c.name;
        // The outcome is passed in and no flag is set, so "x" serves for flags of every kind. The
        // texts are "window_title = x: applies at the next start" and "log_level = x".
        EXPECT_EQ(cvar::DescribeChange(c.name, "x", cvar::SetResult::Applied),
                  std::string(c.name) + " = x" + (c.at_start ? ": applies at the next start" : ""));
    }
}

TEST(LauncherFlags, BuildStampIsTrueOnlyForTheThreeTexts)
{
    struct Case {
        const char* text;
        bool on;
    };
    // The match is exact: capitals ("True") and a trailing space ("yes ") both read as false.
    const Case cases[] = {
        {"1", true},  {"yes", true}, {"true", true}, {"True", false}, {"YES", false},
        {"0", false}, {"no", false}, {"on", false},  {"", false},     {"yes ", false},
    };
    for (const Case& c : cases) {
        // Each case starts from the default, so a true left by the case before cannot pass for
        // this one's result.
        cvar::RestoreDefaults();
        // A text that is not one of the three is not refused: "on" is Applied too, and reads as
        // false.
        EXPECT_EQ(cvar::SetFlag("window_title_build_stamp", c.text, cvar::FlagSource::CommandLine),
                  cvar::SetResult::Applied);
        EXPECT_EQ(window_title_build_stamp(), c.on) << "'" << c.text << "'";
        // The registry gives back the value's normal form and not the text it was given: after
        // "yes" it answers "true".
        EXPECT_EQ(cvar::GetFlag("window_title_build_stamp"), c.on ? "true" : "false");
    }
    cvar::RestoreDefaults();
}

TEST(LauncherFlags, TextsAreKeptAsGiven)
{
    // The spaces at both ends are part of the check: trimming the value would fail it.
    cvar::SetFlag("window_title", "  Quorvandelle: Arcade ", cvar::FlagSource::ConfigFile);
    cvar::SetFlag("gpu_plugin", "gl", cvar::FlagSource::CommandLine);
    EXPECT_EQ(window_title(), "  Quorvandelle: Arcade ");
    EXPECT_EQ(gpu_plugin(), "gl");
    // The flag's lifecycle is StartUp, so a change from the Runtime source is refused and "gl"
    // stays, though the command line could set it.
    EXPECT_EQ(cvar::SetFlag("gpu_plugin", "none", cvar::FlagSource::Runtime),
              cvar::SetResult::StartUpOnly);
    EXPECT_EQ(gpu_plugin(), "gl");
    cvar::RestoreDefaults();
}

TEST(LauncherFlags, AnOverLongWindowTitleIsCutOnACharactersBoundary)
{
    // "a" and two-byte letters: the last whole letter ends a byte before the bound.
    std::string title = "a";
    // Every length reached is odd: one byte for "a", then two for each letter. With a bound of 8,
    // whole letters would end at bytes 3, 5 and 7, and byte 8 would be half a letter, so the cut
    // falls at 7, one below the bound.
    while (title.size() < 3 * kLongestWindowTitle)
        title += "é";
    const std::string shown = ShownWindowTitle(title);
    EXPECT_EQ(shown.size(), kLongestWindowTitle - 1);
    EXPECT_EQ(shown, title.substr(0, shown.size()));
    // A title that already has the cut length comes back whole, so cutting twice gives the same
    // text as cutting once.
    EXPECT_EQ(ShownWindowTitle(title.substr(0, kLongestWindowTitle - 1)), shown);
    EXPECT_EQ(ShownWindowTitle("Vector Storm"), "Vector Storm");
}

} // namespace
} // namespace vell::launcher
