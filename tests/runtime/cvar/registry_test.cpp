/*
 * Exercises the flag registry through its calls: adding and removing flags, the ranking of
 * sources, start-up flags, the text that describes a change, change callbacks, value checks and
 * the order of the list. The tests that set values go through SetFlag with a named source, then
 * look at its result, at the stored value or at both. The registry outlives a single test, so the
 * fixture restores the defaults around each one, and a test that adds a flag of its own has to
 * remove it.
 */
#include <string>
#include <vector>

#include "runtime/cvar/registry.h"
#include "test_flags.h"

namespace vell::cvar {
namespace {

using RegistryTest = FlagFixture;

TEST_F(RegistryTest, RegistrationTakesTheDefaultAndRefusesBadEntries)
{
    EXPECT_EQ(text.Get(), "start");
    EXPECT_EQ(count.Get(), 3u);
    EXPECT_FALSE(on.Get());

    // Storage shared by the entries to be refused. Registering writes the default into the
    // storage, so an entry wrongly accepted would leave "x" here.
    FlagValue<std::string> other{""};
    EXPECT_FALSE(RegisterFlag(MakeFlag("test_text", "Test", "Again.", other, "x")))
        << "a taken name";
    EXPECT_FALSE(RegisterFlag(MakeFlag("", "Test", "Nameless.", other, "x")));
    FlagEntry no_setter = MakeFlag("test_no_setter", "Test", "", other, "x");
    no_setter.set = nullptr;
    EXPECT_FALSE(RegisterFlag(std::move(no_setter)));
    EXPECT_EQ(other.Get(), "") << "a refused entry never touches its storage";

    // The first removal frees the name and the second finds nothing to remove. The same storage
    // can then be registered again, and it takes the new default in place of the old value.
    EXPECT_TRUE(UnregisterFlag("test_text"));
    EXPECT_FALSE(UnregisterFlag("test_text"));
    EXPECT_EQ(SetFlag("test_text", "x", FlagSource::CommandLine), SetResult::UnknownFlag);
    EXPECT_TRUE(RegisterFlag(MakeFlag("test_text", "Test", "Back.", text, "again")));
    EXPECT_EQ(text.Get(), "again");
}

TEST_F(RegistryTest, LaterSourcesNeverOverrideHigherPrecedence)
{
    struct Step {
        FlagSource source;
        const char* value;
    };
    struct Case {
        std::vector<Step> steps; // in the order start-up applies them
        std::string expected;
    };
    const FlagSource line = FlagSource::CommandLine;
    const FlagSource env = FlagSource::Environment;
    const FlagSource file = FlagSource::ConfigFile;
    // The ranking is Runtime, CommandLine, Environment, ConfigFile, highest first. Start-up
    // applies the highest of its three sources first, so a later one has to be turned away: line,
    // env, file ends as "line", and a Runtime change after them gives "live".
    const Case cases[] = {
        {{}, "start"},
        {{{line, "line"}}, "line"},
        {{{env, "env"}}, "env"},
        {{{file, "file"}}, "file"},
        {{{line, "line"}, {env, "env"}}, "line"},
        {{{env, "env"}, {file, "file"}}, "env"},
        {{{line, "line"}, {file, "file"}}, "line"},
        {{{line, "line"}, {env, "env"}, {file, "file"}}, "line"},
        {{{line, "line"}, {env, "env"}, {file, "file"}, {FlagSource::Runtime, "live"}}, "live"},
    };
    for (const Case& c : cases) {
        // This has to forget the source along with the value. Otherwise the command line of the
        // second case would still outrank the environment of the third.
        RestoreDefaults();
        for (const Step& step : c.steps)
            SetFlag("test_text", step.value, step.source);
        EXPECT_EQ(text.Get(), c.expected) << "after " << c.steps.size() << " steps";
    }
}

TEST_F(RegistryTest, StartUpFlagsRefuseRunTimeChanges)
{
    // The callback may edit the entry, but lookups go on under the registered name, so "renamed"
    // is not found afterwards.
    ASSERT_TRUE(FlagRegistrar::Modify("test_count", [](FlagEntry& entry) {
        entry.lifecycle = FlagLifecycle::StartUp;
        entry.name = "renamed";
    }));
    EXPECT_EQ(FindFlag("test_count")->lifecycle, FlagLifecycle::StartUp)
        << "the change applies but the name stays";
    EXPECT_FALSE(FindFlag("renamed"));
    // A StartUp flag turns away the Runtime source alone: 9 leaves the count at 3 here, and the
    // same 9 from the config file is stored.
    EXPECT_EQ(SetFlag("test_count", "9", FlagSource::Runtime), SetResult::StartUpOnly);
    EXPECT_EQ(count.Get(), 3u);
    EXPECT_EQ(SetFlag("test_count", "9", FlagSource::ConfigFile), SetResult::Applied);
    EXPECT_EQ(count.Get(), 9u);
    EXPECT_FALSE(FlagRegistrar::Modify("no_such_flag", [](FlagEntry&) {}));
}

// The line the settings overlay shows for a run-time change: a flag read only
// while the program starts says that the change waits for the next start.
TEST_F(RegistryTest, AChangeIsDescribedAsInForceOrForTheNextStart)
{
    FlagValue<std::string> folder_value{""};
    FlagEntry read_at_start = MakeFlag("test_folder", "Test", "A folder.", folder_value, "");
    // Unlike the StartUp lifecycle set on test_count below, this mark does not refuse a run-time
    // change: the value is stored and its description says when it applies.
    read_at_start.read_at_start = true;
    ASSERT_TRUE(RegisterFlag(std::move(read_at_start)));
    ASSERT_TRUE(FlagRegistrar::Modify(
        "test_count", [](FlagEntry& entry) { entry.lifecycle = FlagLifecycle::StartUp; }));
    struct Case {
        const char* name;
        const char* value;
        SetResult result;
        const char* line;
    };
    const Case cases[] = {
        {"test_text", "new", SetResult::Applied, "test_text = new"},
        {"test_folder", "/x", SetResult::Applied, "test_folder = /x: applies at the next start"},
        {"test_count", "4", SetResult::StartUpOnly, "test_count is read at start-up only"},
        {"test_switch", "yes", SetResult::Applied, "test_switch = yes"},
        {"test_nothing", "1", SetResult::UnknownFlag, "test_nothing was not changed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetFlag(c.name, c.value, FlagSource::Runtime), c.result) << c.name;
        // The line repeats the text as given, not as stored: test_switch is described with "yes",
        // while GetFlag would return "true".
        EXPECT_EQ(DescribeChange(c.name, c.value, c.result), c.line);
    }
    EXPECT_EQ(folder_value.Get(), "/x") << "stored, for the next start and the saved file";
    EXPECT_TRUE(FindFlag("test_folder")->read_at_start);
    EXPECT_FALSE(FindFlag("test_text")->read_at_start);
    // The entry writes to folder_value, a local of this test, so it must leave the registry before
    // the test returns. The fixture removes its own three flags and not this one.
    UnregisterFlag("test_folder");
}

TEST_F(RegistryTest, ChangeCallbacksSeeTheGivenTextOfAcceptedValuesOnly)
{
    std::vector<std::string> seen;
    const uint64_t id =
        RegisterChangeCallback("test_switch", [&](std::string_view name, std::string_view value) {
            seen.push_back(std::string(name) + "=" + std::string(value));
            EXPECT_EQ(GetFlag("test_switch"), on.Get() ? "true" : "false")
                << "the value is stored before the callback runs, and the registry is unlocked";
        });
    SetFlag("test_switch", "yes", FlagSource::Runtime);
    SetFlag("test_text", "other flag", FlagSource::Runtime);
    // "Yes" is accepted but stored as false, since the match is case-sensitive. The callback still
    // receives "Yes".
    SetFlag("test_switch", "Yes", FlagSource::Runtime);
    SetFlag("test_count", "bad", FlagSource::Runtime);
    // The "1" that follows is applied without being recorded, which leaves two entries in seen.
    UnregisterChangeCallback(id);
    SetFlag("test_switch", "1", FlagSource::Runtime);
    EXPECT_EQ(seen, (std::vector<std::string>{"test_switch=yes", "test_switch=Yes"}));
}

TEST_F(RegistryTest, ValuesAreCheckedByKindAndChoices)
{
    struct Case {
        const char* flag;
        const char* value;
        SetResult result;
        const char* stored;
    };
    // The count has 32 bits, so 4294967295 (2^32 - 1) fits and 4294967296 does not; signs, spaces
    // and trailing letters are refused, not skipped. A switch refuses none of these texts: "1",
    // "yes" and "true" give true, the others false. After BadValue the stored text is the default,
    // 3 or info.
    const Case cases[] = {
        {"test_count", "0", SetResult::Applied, "0"},
        {"test_count", "4294967295", SetResult::Applied, "4294967295"},
        {"test_count", "4294967296", SetResult::BadValue, "3"},
        {"test_count", "-1", SetResult::BadValue, "3"},
        {"test_count", "+1", SetResult::BadValue, "3"},
        {"test_count", " 1", SetResult::BadValue, "3"},
        {"test_count", "1x", SetResult::BadValue, "3"},
        {"test_count", "", SetResult::BadValue, "3"},
        {"test_switch", "1", SetResult::Applied, "true"},
        {"test_switch", "yes", SetResult::Applied, "true"},
        {"test_switch", "true", SetResult::Applied, "true"},
        {"test_switch", "TRUE", SetResult::Applied, "false"},
        {"test_switch", "Yes", SetResult::Applied, "false"},
        {"test_switch", "on", SetResult::Applied, "false"},
        {"test_switch", "true ", SetResult::Applied, "false"},
        {"test_switch", "", SetResult::Applied, "false"},
        {"test_text", "", SetResult::Applied, ""},
        {"log_level", "debug", SetResult::Applied, "debug"},
        {"log_level", "Debug", SetResult::BadValue, "info"},
    };
    for (const Case& c : cases) {
        RestoreDefaults();
        EXPECT_EQ(SetFlag(c.flag, c.value, FlagSource::CommandLine), c.result)
            << c.flag << "=" << c.value;
        EXPECT_EQ(GetFlag(c.flag), c.stored) << c.flag << "=" << c.value;
    }
}

TEST_F(RegistryTest, ListIsGroupedByCategoryThenName)
{
    const std::vector<FlagInfo> list = ListFlags();
    ASSERT_FALSE(list.empty());
    // Comparing neighbours is enough to prove the whole order. The comparison is strict, so two
    // entries with the same category and name would fail too.
    for (size_t i = 1; i < list.size(); ++i) {
        const FlagInfo& a = list[i - 1];
        const FlagInfo& b = list[i];
        EXPECT_TRUE(a.category < b.category || (a.category == b.category && a.name < b.name))
            << a.name << " before " << b.name;
    }
}

} // namespace
} // namespace vell::cvar
