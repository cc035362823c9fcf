/*
 * Exercises loading flags from a TOML file and saving changed flags back into it. Load tests write
 * a file, capture stderr and check both the reports and the flags; save tests set flags with a
 * source, call SaveConfig and compare the file byte for byte. The write hook, which sees each step
 * of a save and can make it fail, is process-wide, so the tests that set it clear it before their
 * locals go away. Later tests use it to check the order of steps, to inject errors, and to hold
 * one save while another process or program interferes.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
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
    // Flags are found by their key both at the top level and inside a category table such as
    // [Logging]. A switch also takes the text "yes", not just a TOML boolean.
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
        // The bad entry stands between two good ones, so the checks can tell a skipped key from a
        // load that stopped there. The [Test] header also ends any table the case itself opened.
        const auto path = WriteFile("bad.toml", "test_text = \"kept\"\n" + c.line +
                                                    "\n[Test]\ntest_switch = true\n");
        ::testing::internal::CaptureStderr();
        // A refused key does not make the load fail: true means the file was read, and the
        // refusals show only on stderr.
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
        // The unterminated and truncated files set test_text to "set" on a good first line, so
        // "start" here shows that the whole file is parsed before the first flag is set.
        EXPECT_EQ(text.Get(), "start") << "nothing of a malformed file applies: " << c.name;
        EXPECT_EQ(count.Get(), 3u) << c.name;
    }
}

TEST_F(ConfigFileTest, MissingFileIsReportedNotFatal)
{
    ::testing::internal::CaptureStderr();
    // WriteFile serves only to get the test folder's path; nothing in this test creates
    // absent.toml there.
    EXPECT_FALSE(LoadConfig(WriteFile("x", "").parent_path() / "absent.toml"));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("absent.toml"));
}

std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps "\r\n" and other bytes as they are, which the exact comparisons need. A
    // file that cannot be opened gives an empty string, so it looks the same as an empty file.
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
    // The source decides what a save writes. Both Runtime changes must reach the file, while
    // log_level, set from the command line for this run, must not.
    ASSERT_EQ(SetFlag("test_count", "7", FlagSource::Runtime), SetResult::Applied);
    ASSERT_EQ(SetFlag("test_switch", "false", FlagSource::Runtime), SetResult::Applied);
    ASSERT_EQ(SetFlag("log_level", "debug", FlagSource::CommandLine), SetResult::Applied);
    std::string reason;
    ASSERT_TRUE(SaveConfig(path, reason)) << reason;

    // test_count was not in the file, so it goes after the last top-level key, someone_elses, and
    // before the blank line. Placed further down it would fall into [Test] or a later table.
    // test_switch is changed inside its table, with its comment and spacing kept.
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
    EXPECT_THAT(folder.NamesEndingIn(".new"), IsEmpty());

    // Clears the flags first, so that the values checked below can only have come from the saved
    // file.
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
    // A round loads the text in before, applies the changes as Runtime values and expects the
    // saved file to equal after exactly.
    struct Case {
        std::string name;
        std::string before;
        std::vector<Change> changes;
        std::string after;
    };
    // A flag that stands in the file twice is rewritten in both places, so 1 and 2 both become 9.
    // In the multi-line case the [Test] inside the string is text and no header, so the new key
    // goes after "last = 1", ahead of the real header. Added lines use the file's own line break,
    // and a line without one gets it before anything is appended. The last case expects no edit at
    // all: "yes" already reads as true and '0012' as 12.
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
        // Brings the flags to the state the file describes before they are changed. The result is
        // not checked here, and stderr is swallowed because some cases hold unknown keys or values
        // of the wrong kind, which are reported.
        LoadConfig(path);
        ::testing::internal::GetCapturedStderr();
        for (const Change& change : c.changes)
            ASSERT_NE(SetFlag(change.flag, change.value, FlagSource::Runtime), SetResult::BadValue);
        std::string reason;
        ASSERT_TRUE(SaveConfig(path, reason)) << reason;
        EXPECT_EQ(ReadFile(path), c.after);

        // Taken before the defaults come back, as the record of what the second load must
        // reproduce.
        const std::vector<FlagInfo> saved = ListFlags();
        RestoreDefaults();
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(LoadConfig(path));
        ::testing::internal::GetCapturedStderr();
        for (const FlagInfo& flag : saved) {
            // Compares the flags changed in this run. The others were not this save's to write, so
            // their values need not match what the file gives.
            if (flag.source == FlagSource::Runtime) {
                EXPECT_EQ(GetFlag(flag.name), flag.value) << flag.name << " read back";
            }
        }
    }
}

TEST_F(ConfigFileTest, SaveCreatesAMissingFileAndLeavesAnUnreadableOneAlone)
{
    const auto here = WriteFile("placeholder", "").parent_path();
    const auto fresh = here / "fresh.toml";
    // Makes sure the save meets a name with no file behind it, and so has to create the file.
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
    // The bracket left open, the cut header and the NUL each make the text unparsable. A save
    // edits the text it finds, so without a parse it has no places to edit and must refuse rather
    // than overwrite.
    const Case cases[] = {
        {"broken.toml", "test_text = [unclosed\n", "it does not read as settings (line 1: "},
        {"cut.toml", "test_text = \"a\"\n[Te", "it does not read as settings (line 2: "},
        {"nul.toml", std::string("test_text = \"a\0b\"\n", 18),
         "it does not read as settings (line 1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto unreadable = WriteFile(c.name, c.contents);
        // No flag is set inside the loop: test_text still holds "new" as a Runtime value from
        // above, so every one of these saves has something to write.
        EXPECT_FALSE(SaveConfig(unreadable, reason));
        EXPECT_THAT(reason, HasSubstr(c.reason));
        EXPECT_EQ(ReadFile(unreadable), c.contents) << "left as it is";
        EXPECT_THAT(folder.NamesEndingIn(".new"), IsEmpty());
    }

    // What is not a file is not read (a FIFO would wait for a writer).
    const auto fifo = here / "fifo.toml";
    // Opening a FIFO for reading blocks until a writer comes. If the save opened it without
    // looking at its type first, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto directory = here / "folder.toml";
    std::filesystem::create_directory(directory);
    for (const auto& path : {fifo, directory}) {
        EXPECT_FALSE(SaveConfig(path, reason)) << path;
        // The whole reason is compared, and it is the same for the FIFO and the directory.
        EXPECT_EQ(reason, "it cannot be read (it is not a file); it was left as it is");
        EXPECT_THAT(folder.NamesEndingIn(".new"), IsEmpty());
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
    // The byte strings are the ways UTF-8 can be malformed: bytes that never occur in it, a lead
    // byte with nothing after it, a two-byte form of a character that fits in one (C0 AF would be
    // 2F, a slash), and an encoded surrogate (ED A0 80 would be D800). In the last case the value
    // is fine, but a top-level test_text key would clash with the table [test_text].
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
        // SetFlag accepts these bytes and the flag holds them; it is the save that refuses.
        ASSERT_EQ(SetFlag("test_text", c.value, FlagSource::Runtime), SetResult::Applied);
        std::string reason;
        EXPECT_FALSE(SaveConfig(path, reason));
        EXPECT_THAT(reason, HasSubstr(c.reason));
        EXPECT_THAT(reason, HasSubstr("it was left as it is"));
        EXPECT_EQ(ReadFile(path), c.before);
        EXPECT_THAT(folder.NamesEndingIn(".new"), IsEmpty());
    }
    RestoreDefaults();
    const auto path = WriteFile("wide.toml", "");
    // The counterpart to the refusals above: well-formed characters of more than one byte must
    // pass the same check.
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
    // The hook is called as each step comes up. Returning 0 lets the step run, and any other value
    // is taken as the errno it failed with.
    SetConfigWriteHook([&](ConfigWriteStep step) {
        steps.push_back(step);
        return 0;
    });
    std::string reason;
    const bool saved = SaveConfig(path, reason);
    // The hook refers to the local steps vector, so it is removed before the ASSERT below, which
    // may return from the test and leave the hook pointing at a dead variable.
    SetConfigWriteHook(nullptr);
    ASSERT_TRUE(saved) << reason;
    using S = ConfigWriteStep;
    // Sync before Rename is the part that matters: renamed first, the file's name could lead to
    // incomplete contents after a crash. The lock comes before all else, so that two saves cannot
    // interleave their steps.
    EXPECT_EQ(steps, (std::vector<S>{S::Lock, S::Open, S::Write, S::Sync, S::Close, S::Rename,
                                     S::SyncFolder}));
    EXPECT_EQ(ReadFile(path), "test_count = 2\n");
}

// Each step of the write can fail (a full disk, a failing device): the save
// says the system's reason, goes no further, leaves the file as it was and no
// new file behind. Only a folder that cannot be synced comes after the
// file was replaced.
TEST_F(ConfigFileTest, AFailedStepOfTheSaveLeavesTheFileAndNoNewFile)
{
    using S = ConfigWriteStep;
    // The step named here fails with error. The list steps is the full sequence the hook should
    // then see, including the clean-up close.
    struct Case {
        const char* name;
        S step;
        int error;
        std::string reason;
        std::vector<S> steps;
    };
    // Once the new file is open, a failed write or sync is still followed by Close, so the
    // descriptor is not leaked. A failed close is not tried again, and a failed lock or open
    // leaves nothing to close. Two reasons come from strerror because their wording is left to the
    // C library.
    const Case cases[] = {
        {"a read-only folder, where no lock can be made",
         S::Lock,
         EROFS,
         "Read-only file system",
         {S::Lock}},
        {"a folder that takes no file", S::Open, EACCES, "Permission denied", {S::Lock, S::Open}},
        {"a full disk",
         S::Write,
         ENOSPC,
         "No space left on device",
         {S::Lock, S::Open, S::Write, S::Close}},
        {"a quota",
         S::Write,
         EDQUOT,
         std::strerror(EDQUOT),
         {S::Lock, S::Open, S::Write, S::Close}},
        {"the sync",
         S::Sync,
         EIO,
         "Input/output error",
         {S::Lock, S::Open, S::Write, S::Sync, S::Close}},
        {"the close",
         S::Close,
         ENOSPC,
         "No space left on device",
         {S::Lock, S::Open, S::Write, S::Sync, S::Close}},
        {"the rename",
         S::Rename,
         EXDEV,
         std::strerror(EXDEV),
         {S::Lock, S::Open, S::Write, S::Sync, S::Close, S::Rename}},
    };
    const std::string before = "# mine\ntest_count = 1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = WriteFile("full.toml", before);
        ASSERT_EQ(SetFlag("test_count", "2", FlagSource::Runtime), SetResult::Applied);
        std::vector<S> steps;
        SetConfigWriteHook([&](S step) {
            steps.push_back(step);
            // Only the chosen step fails; the ones before it really run, so a case such as the
            // rename leaves a written new file that the save has to remove.
            return step == c.step ? c.error : 0;
        });
        std::string reason;
        const bool saved = SaveConfig(path, reason);
        SetConfigWriteHook(nullptr);
        EXPECT_FALSE(saved);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_THAT(folder.NamesEndingIn(".new"), IsEmpty());
    }

    const auto path = WriteFile("folder.toml", before);
    // No SetFlag is needed, as test_count still holds 2 from the loop. The folder sync comes after
    // the rename, so the save returns false although the file already has the new text, and the
    // reason has to say so.
    SetConfigWriteHook([](S step) { return step == S::SyncFolder ? EIO : 0; });
    std::string reason;
    const bool saved = SaveConfig(path, reason);
    SetConfigWriteHook(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_THAT(reason, HasSubstr("Input/output error (the new settings are in place"));
    EXPECT_EQ(ReadFile(path), "# mine\ntest_count = 2\n");
    EXPECT_THAT(folder.NamesEndingIn(".new"), IsEmpty());
}

// The file keeps its permissions; a link keeps leading to the file, which is
// the one replaced.
TEST_F(ConfigFileTest, SaveKeepsThePermissionsOfTheFileAndItsLink)
{
    namespace fs = std::filesystem;
    // 0664 is the telling case: under a common umask of 022 a newly created file could not get
    // group write, so the mode must be set on the new file explicitly.
    for (const fs::perms perms : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
        SCOPED_TRACE(int(perms));
        const auto path = WriteFile("mode.toml", "test_count = 1\n");
        fs::permissions(path, perms);
        // The mode's decimal value serves as a different number each round (0600 gives 384, 0640
        // gives 416), so each save has a real change to write.
        ASSERT_EQ(SetFlag("test_count", std::to_string(int(perms)), FlagSource::Runtime),
                  SetResult::Applied);
        std::string reason;
        ASSERT_TRUE(SaveConfig(path, reason)) << reason;
        EXPECT_EQ(fs::status(path).permissions(), perms);
    }

    const auto target = WriteFile("target.toml", "test_count = 1 # linked\n");
    const auto link = target.parent_path() / "link.toml";
    // The link is relative, so it resolves against its own folder. Had the save renamed its new
    // file onto the link's name, the link would have become a plain file and the target would
    // still say 1.
    fs::create_symlink(target.filename(), link);
    ASSERT_EQ(SetFlag("test_count", "5", FlagSource::Runtime), SetResult::Applied);
    std::string reason;
    ASSERT_TRUE(SaveConfig(link, reason)) << reason;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "test_count = 5 # linked\n");
}

// What stands at a name a save might write (the new file of an older build,
// the one this save would take first, left by an earlier program of the same
// process id) is no file of this save: it is neither followed, nor waited on
// (a pipe), nor removed, and the save writes a file of another name. What
// stands at the lock's name and is no file fails the save, which says so.
TEST_F(ConfigFileTest, SaveGoesAroundWhateverStandsAtTheNamesItWrites)
{
    namespace fs = std::filesystem;
    struct Case {
        std::string name;
        // Puts the obstacle at the path at; the path other is the unrelated file that a followed
        // link would damage.
        std::function<void(const fs::path& at, const fs::path& other)> make;
    };
    const Case cases[] = {
        {"a link to another file",
         [](const fs::path& at, const fs::path& other) { fs::create_symlink(other, at); }},
        {"a link to nothing",
         [](const fs::path& at, const fs::path& other) {
             // Opening this link for writing with creation would bring the ".missing" file into
             // being, which the last check of the round looks for.
             fs::create_symlink(other.string() + ".missing", at);
         }},
        {"a pipe",
         [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    };
    // A save that does not return: a reader lets one waiting on a pipe go.
    auto save = [](const fs::path& path, const std::vector<fs::path>& pipes) {
        // The save runs on a thread of its own so that a hang can be noticed. Giving up on the
        // future would not help, since the destructor of a future from std::async waits for the
        // thread.
        auto saving = std::async(std::launch::async, [&] {
            std::string reason;
            return SaveConfig(path, reason) ? std::string() : reason;
        });
        // A save returns at once; the bound only catches one that waits on
        // the pipe for ever, and leaves a loaded disk all the time it needs.
        if (saving.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // A non-blocking open for reading succeeds at once on a pipe and releases a writer
            // stuck in its own open. The readers stay open until the save has returned. A path
            // that cannot be opened gives -1, hence the check before close.
            std::vector<int> readers;
            for (const fs::path& pipe : pipes)
                readers.push_back(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK));
            saving.wait();
            for (const int reader : readers)
                if (reader >= 0)
                    ::close(reader);
            ADD_FAILURE() << "the save waited on a pipe";
        }
        return saving.get();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index in the array, put into the file names because the obstacles of earlier
        // rounds stay in the folder.
        const std::string n = std::to_string(&c - cases);
        const auto path = WriteFile("stale" + n + ".toml", "test_count = 1\n");
        const auto other = WriteFile("other" + n + ".txt", "not the settings\n");
        // The two names are the path with ".new" and with the process id in between, such as
        // stale0.toml.123.new for process 123. The save runs in this same process, so getpid gives
        // the id it would use.
        const std::vector<fs::path> taken = {
            path.string() + ".new", path.string() + "." + std::to_string(::getpid()) + ".new"};
        for (const fs::path& at : taken)
            c.make(at, other);
        ASSERT_EQ(SetFlag("test_count", "7", FlagSource::Runtime), SetResult::Applied);
        EXPECT_EQ(save(path, taken), "");
        EXPECT_EQ(ReadFile(other), "not the settings\n");
        // If the save had taken the link as its new file, the rename would have moved that link
        // onto the settings' name.
        EXPECT_FALSE(fs::is_symlink(path));
        EXPECT_EQ(ReadFile(path), "test_count = 7\n");
        // symlink_status looks at the link itself. A plain exists would follow the link to nothing
        // and report that it is gone.
        for (const fs::path& at : taken)
            EXPECT_TRUE(fs::exists(fs::symlink_status(at))) << at << " left as it was";
        // Two obstacles per round stay behind, so the count of ".new" names must be 2, 4 and then
        // 6; one more would be a leftover of the save.
        EXPECT_EQ(folder.NamesEndingIn(".new").size(), taken.size() * (&c - cases + 1))
            << "no new file of the save's own left";

        // A fresh file for the second half of the round, where the obstacle stands at the lock's
        // name. There the save must give up and not pick another name, because a lock under
        // another name would not keep other saves out.
        const auto locked = WriteFile("locked" + n + ".toml", "test_count = 1\n");
        const fs::path lock = locked.string() + ".lock";
        c.make(lock, other);
        EXPECT_EQ(save(locked, {lock}),
                  "its lock " + lock.string() + " is not a file; it was left as it is");
        EXPECT_EQ(ReadFile(locked), "test_count = 1\n");
        EXPECT_EQ(ReadFile(other), "not the settings\n");
        // Covers both saves of the round: neither may have created a file through the dangling
        // link.
        EXPECT_FALSE(fs::exists(other.string() + ".missing"));
    }
}

// One byte from a pipe, waited for no longer than the bound: the byte, or -1.
int ReadByte(int fd, int bound_ms)
{
    // poll also returns 1 when the other end has been closed. The read then gets 0 bytes and the
    // result is -1, so a process that died is noticed without waiting out the bound.
    pollfd p{fd, POLLIN, 0};
    char byte = 0;
    if (::poll(&p, 1, bound_ms) != 1 || ::read(fd, &byte, 1) != 1)
        return -1;
    return byte;
}

// Two saves of one file at once, the second in another program (two copies of
// the game started from one folder): the first is held between its write and
// its rename while the second starts. Whether the second's write then fails,
// its program is killed or it saves, the file ends as one save's whole text
// (never empty, never missing a line), each save says "saved" only when its
// own text was put in place, and a killed save's lock lets the next one go.
TEST_F(ConfigFileTest, TwoSavesAtOnceLeaveOneSavesWholeText)
{
    using S = ConfigWriteStep;
    // What becomes of the child's save once it has reached its write.
    enum class Second { WriteFails, Killed, Saves };
    struct Case {
        const char* name;
        Second second;
        std::string after;
    };
    const std::string before = "# mine, by hand\ntest_count = 1\ntest_text = \"kept\"\n";
    // The number tells whose text stands: 1 is the file as it was, 2 the first save's and 3 the
    // second's. The comment line and test_text must survive in every outcome.
    const Case cases[] = {
        {"the second's write fails", Second::WriteFails,
         "# mine, by hand\ntest_count = 2\ntest_text = \"kept\"\n"},
        {"the second is killed", Second::Killed,
         "# mine, by hand\ntest_count = 2\ntest_text = \"kept\"\n"},
        {"the second saves after the first", Second::Saves,
         "# mine, by hand\ntest_count = 3\ntest_text = \"kept\"\n"},
    };
    constexpr int kBoundMs = 20000; // a loaded machine's; each step takes milliseconds
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = WriteFile("both.toml", before);
        // One pipe for each direction; index 0 is the reading end and 1 the writing end. The child
        // reports its steps with 'L' and 'W', and the parent answers with one byte for each
        // go-ahead.
        int to_parent[2], to_child[2];
        ASSERT_EQ(::pipe(to_parent), 0);
        ASSERT_EQ(::pipe(to_child), 0);
        // The second program is made before the first save's thread runs.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit on every path, so it never returns into the test runner
        // or flushes output buffers copied from the parent. Its exit code is 0 for a save that
        // succeeded, 1 for one that failed and 3 when the exchange over the pipes broke down.
        if (child == 0) {
            ::close(to_parent[0]);
            ::close(to_child[1]);
            // fork gave the child its own copy of the flags and the hook, so neither this value
            // nor the hook below reaches the parent.
            SetFlag("test_count", "3", FlagSource::Runtime);
            SetConfigWriteHook([&](S step) {
                if (step == S::Lock || step == S::Write) {
                    const char told = step == S::Lock ? 'L' : 'W';
                    if (::write(to_parent[1], &told, 1) != 1)
                        ::_exit(3);
                }
                if (step != S::Write)
                    return 0;
                // Waits for the parent's second go-ahead, which is sent only after the first save
                // has finished. In the Killed case the process then dies in the middle of its
                // save, with no chance to release its lock or remove its new file.
                if (ReadByte(to_child[0], kBoundMs) < 0)
                    ::_exit(3);
                if (c.second == Second::Killed)
                    ::raise(SIGKILL);
                return c.second == Second::WriteFails ? ENOSPC : 0;
            });
            // The first go-ahead: the save must not start until the parent has its own save held
            // at the rename.
            if (ReadByte(to_child[0], kBoundMs) < 0)
                ::_exit(3);
            std::string reason;
            ::_exit(SaveConfig(path, reason) ? 0 : 1);
        }
        ::close(to_parent[1]);
        ::close(to_child[0]);

        std::mutex mutex;
        std::condition_variable changed;
        // held is set by the first save when it reaches its rename, released by the test to let it
        // go on. Both are guarded by mutex and announced through changed.
        bool held = false, released = false;
        SetConfigWriteHook([&](S step) {
            if (step != S::Rename)
                return 0;
            std::unique_lock lock(mutex);
            held = true;
            changed.notify_all();
            // Waiting gives up the mutex, which lets the test thread see held and set released.
            // The bound makes the save go on by itself if the test never releases it.
            changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return released; });
            return 0;
        });
        ASSERT_EQ(SetFlag("test_count", "2", FlagSource::Runtime), SetResult::Applied);
        // The launch policy is needed: a deferred task would run only at first.get(), and held
        // would never become true while this thread waits for it.
        auto first = std::async(std::launch::async, [&] {
            std::string reason;
            return SaveConfig(path, reason) ? std::string() : reason;
        });
        {
            std::unique_lock lock(mutex);
            // An EXPECT and not an ASSERT, so that a failure still goes on to release the save and
            // collect the child.
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] {
                return held;
            })) << "the first save reaches its rename";
        }
        const char go = 'g';
        EXPECT_EQ(::write(to_child[1], &go, 1), 1);
        // The second save has begun: at its lock, or (were there none) at its
        // write, with its own file made.
        EXPECT_NE(ReadByte(to_parent[0], kBoundMs), -1) << "the second save starts";
        {
            std::lock_guard lock(mutex);
            // Set under the mutex, so the change cannot slip in between the waiting save's check
            // and its sleep and be missed.
            released = true;
            changed.notify_all();
        }
        EXPECT_EQ(first.get(), "") << "the first save";
        // Safe to clear only now that the first save has returned, and needed before this round's
        // mutex and flags go out of scope.
        SetConfigWriteHook(nullptr);
        // If the second save has not reached its write yet, the byte waits in the pipe until it
        // does.
        EXPECT_EQ(::write(to_child[1], &go, 1), 1); // the second's write goes on
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(to_parent[0]);
        ::close(to_child[1]);
        switch (c.second) {
        case Second::WriteFails:
            // Exit code 1 means SaveConfig itself returned false; a broken exchange would show as
            // 3 and fail here.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
            EXPECT_THAT(folder.NamesEndingIn(".new"), IsEmpty());
            break;
        case Second::Killed:
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            // The killed save's own new file may stay; no other.
            for (const std::string& name : folder.NamesEndingIn(".new"))
                EXPECT_EQ(name, "both.toml." + std::to_string(child) + ".new");
            break;
        case Second::Saves:
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_THAT(folder.NamesEndingIn(".new"), IsEmpty());
            break;
        }
        // In the Saves case 3 replaces 2, so the second save worked on the text the first had
        // left, and the last to take the lock wins.
        EXPECT_EQ(ReadFile(path), c.after);

        // The lock is free again: a save now goes through at once.
        ASSERT_EQ(SetFlag("test_count", "4", FlagSource::Runtime), SetResult::Applied);
        std::string reason;
        EXPECT_TRUE(SaveConfig(path, reason)) << reason;
        // Writing 4, a value neither save used, shows that this text is from the new save, and
        // after a killed child that its lock did not outlive it.
        EXPECT_EQ(ReadFile(path), "# mine, by hand\ntest_count = 4\ntest_text = \"kept\"\n");
        // The killed child may have left its new file, and the next round expects to find no
        // ".new" name at all.
        for (const std::string& name : folder.NamesEndingIn(".new"))
            std::filesystem::remove(folder / name);
    }
}

// A program that takes no lock (an editor, an older build) puts its own file
// in place between the save's rename and its end: the save does not say it
// saved, and the other program's file stays.
TEST_F(ConfigFileTest, ASaveWhoseFileIsReplacedUnderItSaysSo)
{
    const auto path = WriteFile("edited.toml", "test_count = 1\n");
    ASSERT_EQ(SetFlag("test_count", "2", FlagSource::Runtime), SetResult::Applied);
    SetConfigWriteHook([&](ConfigWriteStep step) {
        // SyncFolder comes after Rename, so the save's own file is already in place when
        // theirs.toml is moved over it. An earlier step would let the save's rename overwrite the
        // other program's file instead.
        if (step == ConfigWriteStep::SyncFolder) {
            const auto theirs = WriteFile("theirs.toml", "test_count = 9\n");
            std::filesystem::rename(theirs, path);
        }
        return 0;
    });
    std::string reason;
    const bool saved = SaveConfig(path, reason);
    SetConfigWriteHook(nullptr);
    // No step failed here, so the save can only know by looking, after its rename, at which file
    // now has the name.
    EXPECT_FALSE(saved);
    EXPECT_EQ(reason,
              "another program replaced it at the same time; this save's settings are not in it");
    // The other program's 9 stays: the save reports the loss and does not write its 2 a second
    // time.
    EXPECT_EQ(ReadFile(path), "test_count = 9\n");
}

} // namespace
} // namespace vell::cvar
