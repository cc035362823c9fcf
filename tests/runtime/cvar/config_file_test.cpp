#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "runtime/cvar/cvar.h"
#include "test_flags.h"

namespace vell::cvar {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

using ConfigFileTest = FlagFixture;

TEST_F(ConfigFileTest, FlatKeysAndCategoryTablesSetFlags)
{
    const auto path = WriteFile("set.toml", "test_text = \"from file\"\n"
                                            "test_switch = true\n"
                                            "test_count = 42\n"
                                            "[Logging]\n"
                                            "log_level = \"debug\"\n"
                                            "log_verbose = \"yes\"\n"
                                            "[log_levels]\n"
                                            "cpu = \"trace\"\n");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(LoadConfig(path));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), IsEmpty())
        << "the log_levels table sets no flag and is no unknown key";
    EXPECT_EQ(text.Get(), "from file");
    EXPECT_TRUE(on.Get());
    EXPECT_EQ(count.Get(), 42u);
    EXPECT_EQ(log_level(), "debug");
    EXPECT_TRUE(log_verbose());
    EXPECT_EQ(FindFlag("test_text")->source, FlagSource::ConfigFile);
}

TEST_F(ConfigFileTest, BadKeysAreReportedWithTheirLineAndSkippedAlone)
{
    struct Case {
        std::string line;
        std::string report;
    };
    const Case cases[] = {
        {"no_such_flag = 1", "bad.toml:2: unknown flag 'no_such_flag'"},
        {"test_count = \"many\"",
         "bad.toml:2: --test_count expects an unsigned 32-bit number, not 'many'"},
        {"test_count = -4", "bad.toml:2: --test_count expects an unsigned 32-bit number, not '-4'"},
        {"test_count = true", "bad.toml:2: 'test_count' has a value of the wrong kind"},
        {"test_count = 1.5", "bad.toml:2: 'test_count' has a value of the wrong kind"},
        {"log_file = 5", "bad.toml:2: 'log_file' has a value of the wrong kind"},
        {"test_switch = 5", "bad.toml:2: 'test_switch' has a value of the wrong kind"},
        {"test_count = [1]", "bad.toml:2: 'test_count' has a value of the wrong kind"},
        {"log_level = \"loud\"", "bad.toml:2: --log_level expects one of"},
        {"[Nested]\nother = 1", "bad.toml:3: unknown flag 'other'"},
    };
    for (const Case& c : cases) {
        RestoreDefaults();
        const auto path = WriteFile("bad.toml", "test_text = \"kept\"\n" + c.line +
                                                    "\n[Test]\ntest_switch = true\n");
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(LoadConfig(path)) << c.line;
        const std::string report = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(report, HasSubstr(c.report)) << c.line;
        EXPECT_EQ(text.Get(), "kept") << "keys before the bad one apply: " << c.line;
        EXPECT_TRUE(on.Get()) << "keys after the bad one apply: " << c.line;
        EXPECT_EQ(count.Get(), 3u) << c.line;
        EXPECT_EQ(log_level(), "info") << c.line;
        EXPECT_EQ(log_file(), "") << c.line;
    }
}

TEST_F(ConfigFileTest, MalformedFilesAreReportedAndSkippedWhole)
{
    struct Case {
        std::string name;
        std::string contents;
        std::string report;
    };
    const Case cases[] = {
        {"unterminated.toml", "test_text = \"set\"\ntest_count = \"4\n", "unterminated.toml:2:"},
        {"duplicate.toml", "test_count = 4\ntest_count = 5\n", "duplicate.toml:2:"},
        {"truncated.toml", "test_text = \"set\"\n[Log", "truncated.toml:2:"},
        {"garbage.toml", std::string("\xff\xfe\x00\x01\x80 = 1", 9), "garbage.toml:1:"},
        {"nul.toml", std::string("test_text = \"a\0b\"\n", 18), "nul.toml:1:"},
    };
    for (const Case& c : cases) {
        RestoreDefaults();
        const auto path = WriteFile(c.name, c.contents);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadConfig(path)) << c.name;
        const std::string report = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(report, HasSubstr(c.report)) << c.name;
        EXPECT_THAT(report, HasSubstr("file skipped")) << c.name;
        EXPECT_EQ(text.Get(), "start") << "nothing of a malformed file applies: " << c.name;
        EXPECT_EQ(count.Get(), 3u) << c.name;
    }
}

TEST_F(ConfigFileTest, MissingFileIsReportedNotFatal)
{
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadConfig(WriteFile("x", "").parent_path() / "absent.toml"));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("absent.toml"));
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file as a person keeps it: comments, blank lines, keys of no flag, a
// category table and the log levels. A save changes only the values that
// changed and adds what the file did not hold.
TEST_F(ConfigFileTest, SaveWritesChangedFlagsAndKeepsTheRestOfTheFile)
{
    const auto path = WriteFile("saved.toml", "# My settings\n"
                                              "test_text = \"from file\"   # the title\n"
                                              "someone_elses = 5 # no flag of ours\n"
                                              "\n"
                                              "[Test]\n"
                                              "# the switch\n"
                                              "test_switch = true  # on for now\n"
                                              "[log_levels]\n"
                                              "cpu = \"trace\" # noisy\n"
                                              "[Elsewhere]\n"
                                              "stranger = 'kept'\n");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(LoadConfig(path));
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(SetFlag("test_count", "7", FlagSource::Runtime), SetResult::Applied);
    ASSERT_EQ(SetFlag("test_switch", "false", FlagSource::Runtime), SetResult::Applied);
    ASSERT_EQ(SetFlag("log_level", "debug", FlagSource::CommandLine), SetResult::Applied);
    std::string reason;
    ASSERT_TRUE(SaveConfig(path, reason)) << reason;

    EXPECT_EQ(ReadFile(path), "# My settings\n"
                              "test_text = \"from file\"   # the title\n"
                              "someone_elses = 5 # no flag of ours\n"
                              "test_count = 7\n"
                              "\n"
                              "[Test]\n"
                              "# the switch\n"
                              "test_switch = false  # on for now\n"
                              "[log_levels]\n"
                              "cpu = \"trace\" # noisy\n"
                              "[Elsewhere]\n"
                              "stranger = 'kept'\n")
        << "log_level came from the command line: not saved";
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));

    RestoreDefaults();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(LoadConfig(path));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count.Get(), 7u);
    EXPECT_FALSE(on.Get());
    EXPECT_EQ(text.Get(), "from file");
}

// Files of every shape the reader takes: each changed value is rewritten
// where it stands, new keys land at the top level, and the result reads back
// as the flags were set.
TEST_F(ConfigFileTest, SaveEditsTheValuesWhereTheyStand)
{
    struct Change {
        std::string flag;
        std::string value;
    };
    struct Case {
        std::string name;
        std::string before;
        std::vector<Change> changes;
        std::string after;
    };
    const Case cases[] = {
        {"an empty file", "", {{"test_count", "9"}}, "test_count = 9\n"},
        {"only comments",
         "# nothing yet",
         {{"test_count", "9"}},
         "# nothing yet\ntest_count = 9\n"},
        {"no line break at the end",
         "test_text = \"a\"",
         {{"test_count", "9"}},
         "test_text = \"a\"\ntest_count = 9\n"},
        {"only tables: before the first header and its comment",
         "# top\n\n# about tests\n[Test]\ntest_switch = true\n",
         {{"test_count", "9"}},
         "# top\n\ntest_count = 9\n\n# about tests\n[Test]\ntest_switch = true\n"},
        {"the same key at the top level and in a table",
         "test_count = 1\n[Test]\ntest_count = 2\n",
         {{"test_count", "9"}},
         "test_count = 9\n[Test]\ntest_count = 9\n"},
        {"a table of inline keys, and a quoted key",
         "Test = { test_count = 4, test_switch = true }\n\"test_text\" = 'x' # mine\n",
         {{"test_count", "12"}, {"test_text", "y"}},
         "Test = { test_count = 12, test_switch = true }\n\"test_text\" = \"y\" # mine\n"},
        {"a value over lines, holding what looks like a header",
         "test_text = \"\"\"one\n[Test]\n\"\"\"  # long\nlast = 1\n[Test]\n",
         {{"test_text", "two"}, {"test_count", "9"}},
         "test_text = \"two\"  # long\nlast = 1\ntest_count = 9\n[Test]\n"},
        {"a value of the wrong kind is replaced",
         "test_count = [1, 2] # was a list\n",
         {{"test_count", "9"}},
         "test_count = 9 # was a list\n"},
        {"Windows line breaks and a byte order mark",
         "\xEF\xBB\xBFtest_text = \"a\"\r\n[Test]\r\n",
         {{"test_text", "b"}, {"test_count", "9"}},
         "\xEF\xBB\xBFtest_text = \"b\"\r\ntest_count = 9\r\n[Test]\r\n"},
        {"a single line with a Windows line break",
         "test_text = \"a\"\r\n",
         {{"test_count", "9"}},
         "test_text = \"a\"\r\ntest_count = 9\r\n"},
        {"a single comment line with a Windows line break",
         "# mine\r\n",
         {{"test_count", "9"}},
         "# mine\r\ntest_count = 9\r\n"},
        {"characters of several bytes",
         "\"ü\" = 1 # ü\ntest_text = \"héllo\" # ü\n",
         {{"test_text", "wörld"}},
         "\"ü\" = 1 # ü\ntest_text = \"wörld\" # ü\n"},
        {"a string that needs escapes",
         "test_text = 'plain'\n",
         {{"test_text", "a \"quote\", a \\ and\ta line\nbreak \x01"}},
         "test_text = \"a \\\"quote\\\", a \\\\ and\\ta line\\nbreak \\u0001\"\n"},
        {"a value that reads the same keeps its spelling",
         "test_switch = \"yes\"\ntest_count = '0012'\n",
         {{"test_switch", "true"}, {"test_count", "12"}},
         "test_switch = \"yes\"\ntest_count = '0012'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreDefaults();
        const auto path = WriteFile("edit.toml", c.before);
        ::testing::internal::CaptureStderr();
        LoadConfig(path);
        ::testing::internal::GetCapturedStderr();
        for (const Change& change : c.changes)
            ASSERT_NE(SetFlag(change.flag, change.value, FlagSource::Runtime), SetResult::BadValue);
        std::string reason;
        ASSERT_TRUE(SaveConfig(path, reason)) << reason;
        EXPECT_EQ(ReadFile(path), c.after);

        const std::vector<FlagInfo> saved = ListFlags();
        RestoreDefaults();
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(LoadConfig(path));
        ::testing::internal::GetCapturedStderr();
        for (const FlagInfo& flag : saved) {
            if (flag.source == FlagSource::Runtime) {
                EXPECT_EQ(GetFlag(flag.name), flag.value) << flag.name << " read back";
            }
        }
    }
}

TEST_F(ConfigFileTest, SaveCreatesAMissingFileAndLeavesAnUnreadableOneAlone)
{
    const auto folder = WriteFile("placeholder", "").parent_path();
    const auto fresh = folder / "fresh.toml";
    std::filesystem::remove(fresh);
    ASSERT_EQ(SetFlag("test_text", "new", FlagSource::Runtime), SetResult::Applied);
    std::string reason;
    ASSERT_TRUE(SaveConfig(fresh, reason)) << reason;
    EXPECT_EQ(ReadFile(fresh), "test_text = \"new\"\n");

    struct Case {
        std::string name;
        std::string contents;
        std::string reason;
    };
    const Case cases[] = {
        {"broken.toml", "test_text = [unclosed\n", "it does not read as settings (line 1: "},
        {"cut.toml", "test_text = \"a\"\n[Te", "it does not read as settings (line 2: "},
        {"nul.toml", std::string("test_text = \"a\0b\"\n", 18),
         "it does not read as settings (line 1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto unreadable = WriteFile(c.name, c.contents);
        EXPECT_FALSE(SaveConfig(unreadable, reason));
        EXPECT_THAT(reason, HasSubstr(c.reason));
        EXPECT_EQ(ReadFile(unreadable), c.contents) << "left as it is";
        EXPECT_FALSE(std::filesystem::exists(unreadable.string() + ".new"));
    }

    // What is not a file is not read (a FIFO would wait for a writer).
    const auto fifo = folder / "fifo.toml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto directory = folder / "folder.toml";
    std::filesystem::create_directory(directory);
    for (const auto& path : {fifo, directory}) {
        EXPECT_FALSE(SaveConfig(path, reason)) << path;
        EXPECT_EQ(reason, "it cannot be read (it is not a file); it was left as it is");
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));
    }
}

// What the file cannot hold so that it reads back as set (text that is not
// UTF-8, a flag's name taken by a table) fails the save before anything is
// written.
TEST_F(ConfigFileTest, SaveRefusesWhatWouldNotReadBack)
{
    struct Case {
        const char* name;
        std::string before;
        std::string value;
        std::string reason;
    };
    const Case cases[] = {
        {"bytes that are no UTF-8", "test_text = \"kept\"\n", "\xff\xfe",
         "the value of test_text is not UTF-8 text, which the file cannot hold"},
        {"a cut character", "test_text = \"kept\"\n", "ab\xC3",
         "the value of test_text is not UTF-8 text"},
        {"an overlong form", "test_text = \"kept\"\n", "\xC0\xAF",
         "the value of test_text is not UTF-8 text"},
        {"a surrogate", "test_text = \"kept\"\n", "\xED\xA0\x80",
         "the value of test_text is not UTF-8 text"},
        {"a table named like the flag", "[test_text]\nx = 1\n", "new",
         "the new settings would not read back (line "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreDefaults();
        const auto path = WriteFile("odd.toml", c.before);
        ASSERT_EQ(SetFlag("test_text", c.value, FlagSource::Runtime), SetResult::Applied);
        std::string reason;
        EXPECT_FALSE(SaveConfig(path, reason));
        EXPECT_THAT(reason, HasSubstr(c.reason));
        EXPECT_THAT(reason, HasSubstr("it was left as it is"));
        EXPECT_EQ(ReadFile(path), c.before);
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));
    }
    RestoreDefaults();
    const auto path = WriteFile("wide.toml", "");
    ASSERT_EQ(SetFlag("test_text", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", FlagSource::Runtime),
              SetResult::Applied);
    std::string reason;
    EXPECT_TRUE(SaveConfig(path, reason)) << "characters of two, three and four bytes: " << reason;
}

// The new text is whole on the disk before it takes the file's name: written,
// synced, closed, renamed, and the folder synced so that the rename lasts.
TEST_F(ConfigFileTest, SaveSyncsTheNewFileBeforeItsRename)
{
    const auto path = WriteFile("synced.toml", "test_count = 1\n");
    ASSERT_EQ(SetFlag("test_count", "2", FlagSource::Runtime), SetResult::Applied);
    std::vector<ConfigWriteStep> steps;
    SetConfigWriteHook([&](ConfigWriteStep step) {
        steps.push_back(step);
        return 0;
    });
    std::string reason;
    const bool saved = SaveConfig(path, reason);
    SetConfigWriteHook(nullptr);
    ASSERT_TRUE(saved) << reason;
    using S = ConfigWriteStep;
    EXPECT_EQ(steps,
              (std::vector<S>{S::Open, S::Write, S::Sync, S::Close, S::Rename, S::SyncFolder}));
    EXPECT_EQ(ReadFile(path), "test_count = 2\n");
}

// Each step of the write can fail (a full disk, a failing device): the save
// says the system's reason, goes no further, leaves the file as it was and no
// ".new" file behind. Only a folder that cannot be synced comes after the
// file was replaced.
TEST_F(ConfigFileTest, AFailedStepOfTheSaveLeavesTheFileAndNoNewFile)
{
    using S = ConfigWriteStep;
    struct Case {
        const char* name;
        S step;
        int error;
        std::string reason;
        std::vector<S> steps;
    };
    const Case cases[] = {
        {"a folder that takes no file", S::Open, EACCES, "Permission denied", {S::Open}},
        {"a full disk", S::Write, ENOSPC, "No space left on device", {S::Open, S::Write, S::Close}},
        {"a quota", S::Write, EDQUOT, std::strerror(EDQUOT), {S::Open, S::Write, S::Close}},
        {"the sync", S::Sync, EIO, "Input/output error", {S::Open, S::Write, S::Sync, S::Close}},
        {"the close",
         S::Close,
         ENOSPC,
         "No space left on device",
         {S::Open, S::Write, S::Sync, S::Close}},
        {"the rename",
         S::Rename,
         EXDEV,
         std::strerror(EXDEV),
         {S::Open, S::Write, S::Sync, S::Close, S::Rename}},
    };
    const std::string before = "# mine\ntest_count = 1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = WriteFile("full.toml", before);
        ASSERT_EQ(SetFlag("test_count", "2", FlagSource::Runtime), SetResult::Applied);
        std::vector<S> steps;
        SetConfigWriteHook([&](S step) {
            steps.push_back(step);
            return step == c.step ? c.error : 0;
        });
        std::string reason;
        const bool saved = SaveConfig(path, reason);
        SetConfigWriteHook(nullptr);
        EXPECT_FALSE(saved);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));
    }

    const auto path = WriteFile("folder.toml", before);
    SetConfigWriteHook([](S step) { return step == S::SyncFolder ? EIO : 0; });
    std::string reason;
    const bool saved = SaveConfig(path, reason);
    SetConfigWriteHook(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_THAT(reason, HasSubstr("Input/output error (the new settings are in place"));
    EXPECT_EQ(ReadFile(path), "# mine\ntest_count = 2\n");
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));
}

// The file keeps its permissions; a link keeps leading to the file, which is
// the one replaced.
TEST_F(ConfigFileTest, SaveKeepsThePermissionsOfTheFileAndItsLink)
{
    namespace fs = std::filesystem;
    for (const fs::perms perms : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
        SCOPED_TRACE(int(perms));
        const auto path = WriteFile("mode.toml", "test_count = 1\n");
        fs::permissions(path, perms);
        ASSERT_EQ(SetFlag("test_count", std::to_string(int(perms)), FlagSource::Runtime),
                  SetResult::Applied);
        std::string reason;
        ASSERT_TRUE(SaveConfig(path, reason)) << reason;
        EXPECT_EQ(fs::status(path).permissions(), perms);
    }

    const auto target = WriteFile("target.toml", "test_count = 1 # linked\n");
    const auto link = target.parent_path() / "link.toml";
    fs::create_symlink(target.filename(), link);
    ASSERT_EQ(SetFlag("test_count", "5", FlagSource::Runtime), SetResult::Applied);
    std::string reason;
    ASSERT_TRUE(SaveConfig(link, reason)) << reason;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "test_count = 5 # linked\n");
}

// A "<file>.new" left where the save writes is the save's own name: a link
// there is not followed to overwrite the file it names, and a pipe there
// does not hold the save waiting for a reader.
TEST_F(ConfigFileTest, SaveReplacesWhateverStandsAtItsNewFile)
{
    namespace fs = std::filesystem;
    struct Case {
        std::string name;
        std::function<void(const fs::path& next, const fs::path& other)> make;
    };
    const Case cases[] = {
        {"a link to another file",
         [](const fs::path& next, const fs::path& other) { fs::create_symlink(other, next); }},
        {"a link to nothing",
         [](const fs::path& next, const fs::path& other) {
             fs::create_symlink(other.string() + ".missing", next);
         }},
        {"a pipe",
         [](const fs::path& next, const fs::path&) { ASSERT_EQ(::mkfifo(next.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = std::to_string(&c - cases);
        const auto path = WriteFile("stale" + n + ".toml", "test_count = 1\n");
        const auto other = WriteFile("other" + n + ".txt", "not the settings\n");
        const fs::path next = path.string() + ".new";
        fs::remove(next);
        c.make(next, other);
        ASSERT_EQ(SetFlag("test_count", "7", FlagSource::Runtime), SetResult::Applied);

        auto save = std::async(std::launch::async, [&] {
            std::string reason;
            return SaveConfig(path, reason) ? std::string() : reason;
        });
        // A save returns at once; the bound only catches one that waits on
        // the pipe for ever, and leaves a loaded disk all the time it needs.
        if (save.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // The save waits on the pipe: a reader lets it go.
            const int reader = ::open(next.c_str(), O_RDONLY | O_NONBLOCK);
            save.wait();
            if (reader >= 0)
                ::close(reader);
            ADD_FAILURE() << "the save waited on " << next;
        }
        EXPECT_EQ(save.get(), "");
        EXPECT_EQ(ReadFile(other), "not the settings\n");
        EXPECT_FALSE(fs::is_symlink(path));
        EXPECT_EQ(ReadFile(path), "test_count = 7\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(next)));
        fs::remove(next);
    }
}

} // namespace
} // namespace vell::cvar
