/*
 * Runs the guest's file calls on real files under temporary data roots and compares what the guest
 * is told with the bytes on the host's disk. A test builds a FilesFixture, whose helpers copy
 * paths and data into guest memory, make the call and read the byte count back from one shared
 * counter. The tests of failing writes also capture the log and watch a folder: the watch starts
 * before the file is opened and is ended after the close, which hands over the faults it gathered.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include "platform/sys/sys_files.h"
#include "platform/sys/sys_handles.h"
#include "runtime/log/log_capture_sink.h"
#include "runtime/log/logging.h"
#include "tests/platform/sys/data_roots_fixture.h"

namespace {

using namespace vell;
using namespace vell::sys;
namespace fs = std::filesystem;

// The helpers take a new guest block for each call and do not free it. Handles are left for the
// test to close.
struct FilesFixture : test::DataRootsFixture {
    uint32_t Open(const std::string& path, uint32_t access, uint32_t share, uint32_t disposition)
    {
        // The path goes through guest memory because the call takes an address. The result is a
        // handle or kInvalidHandle.
        return Sys_CreateFile(Text(path), access, share, 0, disposition, 0x08000080, 0);
    }
    // Writes bytes through a handle; returns the count the call reported.
    uint32_t Write(uint32_t file, const std::string& bytes)
    {
        // Text adds a NUL after the bytes, but the size passed below leaves it out, so it does not
        // reach the file.
        GuestAddr data = Text(bytes);
        Sys_WriteFile(file, data, uint32_t(bytes.size()), counter, 0);
        return memory.read<uint32_t>(counter);
    }
    // A failed call gives the text "<failed>", which keeps it apart from a read at the end of the
    // file, which succeeds and gives an empty string.
    std::string Read(uint32_t file, uint32_t count)
    {
        // The extra byte keeps the block from being empty when count is 0.
        GuestAddr data = memory.heap().alloc(count + 1);
        if (!Sys_ReadFile(file, data, count, counter, 0))
            return "<failed>";
        // Sized by the reported count and not by the one asked for, so a short read gives a short
        // string.
        std::string out(memory.read<uint32_t>(counter), '\0');
        memory.readBytes(data, {reinterpret_cast<uint8_t*>(out.data()), out.size()});
        return out;
    }
    // The base class is built first, so memory is ready when this initialiser runs. Each call
    // overwrites the count, so a test must read it before the next call.
    GuestAddr counter = memory.heap().alloc(8);
};

TEST(SysFiles, WriteThenReadBackUnderEachRoot)
{
    FilesFixture f;
    struct Case {
        std::string guest;
        fs::path host;
    };
    // Both game: and d: lead to the game data root, while save: and cache: lead to the user and
    // cache roots.
    const Case cases[] = {
        {"game:\\settings.txt", f.roots.gameData / "settings.txt"},
        {"d:\\content\\record.bin", f.roots.gameData / "content" / "record.bin"},
        {"save:\\profile.dat", f.roots.userData / "profile.dat"},
        {"cache:\\shaders.bin", f.roots.cache / "shaders.bin"},
    };
    for (const Case& c : cases) {
        // Opening a file does not create its folders, so content must exist before the file in it
        // can be made.
        fs::create_directories(c.host.parent_path());
        uint32_t file = f.Open(c.guest, kGenericWrite, kShareWrite, kCreateAlways);
        ASSERT_NE(file, kInvalidHandle) << c.guest;
        EXPECT_EQ(f.Write(file, "first line\n"), 11u);
        // The second write goes on where the first ended. Bytes that are not text must arrive
        // unchanged, and so must the newline before them.
        EXPECT_EQ(f.Write(file, "\x01\x02\xFF"), 3u);
        EXPECT_EQ(Sys_CloseHandle(file), 1u);
        EXPECT_EQ(test::DataRootsFixture::ReadHostFile(c.host), "first line\n\x01\x02\xFF");

        file = f.Open(c.guest, kGenericRead, kShareRead, kOpenExisting);
        ASSERT_NE(file, kInvalidHandle);
        // 11 + 3 = 14 bytes. The address for the high half of the size may be 0.
        EXPECT_EQ(Sys_GetFileSize(file, 0), 14u);
        EXPECT_EQ(f.Read(file, 5), "first");
        // After the first 5 of 14 bytes, 9 are left, so asking for 100 gives 9.
        EXPECT_EQ(f.Read(file, 100), " line\n\x01\x02\xFF");
        EXPECT_EQ(f.Read(file, 100), "") << "at the end a read succeeds with 0 bytes";
        EXPECT_EQ(Sys_CloseHandle(file), 1u);
    }
}

TEST(SysFiles, LookupIgnoresCaseAndSizesAreReported)
{
    FilesFixture f;
    // The size is above 65535, so a length cut to 16 bits would show. The guest's path below
    // spells both the folder and the file in another case.
    test::DataRootsFixture::WriteHostFile(f.roots.gameData / "Fonts" / "Main.fnt",
                                          std::string(70000, 'x'));
    uint32_t file = f.Open("game:\\fonts\\MAIN.FNT", kGenericRead, kShareRead, kOpenExisting);
    ASSERT_NE(file, kInvalidHandle);
    GuestAddr high = f.memory.heap().alloc(4);
    // Starts with a value other than 0, so the check below proves that the call wrote the high
    // half.
    f.memory.write<uint32_t>(high, 0xFFFF);
    EXPECT_EQ(Sys_GetFileSize(file, high), 70000u);
    EXPECT_EQ(f.memory.read<uint32_t>(high), 0u);
    GuestAddr size64 = f.memory.heap().alloc(8);
    EXPECT_EQ(Sys_GetFileSizeEx(file, size64), 1u);
    EXPECT_EQ(f.memory.read<uint64_t>(size64), 70000u);
    EXPECT_EQ(Sys_GetFileSizeEx(file, 0), 0u) << "no place for the size";
    Sys_CloseHandle(file);
}

TEST(SysFiles, Dispositions)
{
    FilesFixture f;
    const fs::path existing = f.roots.gameData / "existing.bin";
    struct Case {
        const char* path;
        uint32_t disposition;
        bool opens;
        // A null pointer means that the file must not exist on the host afterwards.
        const char* contentAfter;
    };
    // The plain values 0 and 6 must be refused and leave the file as it was. kOpenAlways keeps the
    // contents of a file that exists, while kCreateAlways empties it.
    const Case cases[] = {
        {"game:\\missing.bin", kOpenExisting, false, nullptr},
        {"game:\\existing.bin", kOpenExisting, true, "old"},
        {"game:\\existing.bin", kCreateNew, false, "old"},
        {"game:\\fresh.bin", kCreateNew, true, ""},
        {"game:\\existing.bin", kCreateAlways, true, ""},
        {"game:\\existing.bin", kOpenAlways, true, "old"},
        {"game:\\other.bin", kOpenAlways, true, ""},
        {"game:\\existing.bin", kTruncateExisting, true, ""},
        {"game:\\missing.bin", kTruncateExisting, false, nullptr},
        {"game:\\existing.bin", 0, false, "old"},
        {"game:\\existing.bin", 6, false, "old"},
        {"game:\\no\\such\\folder.bin", kCreateAlways, false, nullptr},
    };
    for (const Case& c : cases) {
        // Each case starts from the same disk: fresh.bin and other.bin are gone and existing.bin
        // holds "old", whatever the case before did.
        fs::remove(f.roots.gameData / "fresh.bin");
        fs::remove(f.roots.gameData / "other.bin");
        test::DataRootsFixture::WriteHostFile(existing, "old");
        uint32_t file = f.Open(c.path, kGenericRead | kGenericWrite, 0, c.disposition);
        EXPECT_EQ(file != kInvalidHandle, c.opens) << c.path << " " << c.disposition;
        if (file != kInvalidHandle)
            Sys_CloseHandle(file);
        // Skips the six characters of "game:\", so "game:\fresh.bin" gives fresh.bin under the
        // game root.
        fs::path host = f.roots.gameData / (c.path + 6);
        if (c.contentAfter) {
            EXPECT_EQ(test::DataRootsFixture::ReadHostFile(host), c.contentAfter)
                << c.path << " " << c.disposition;
        } else {
            EXPECT_FALSE(fs::exists(host)) << c.path;
        }
    }
}

TEST(SysFiles, PathsThatLeaveTheirRootAreRefused)
{
    FilesFixture f;
    // The file lies in the folder that holds the game root, one level up, and the link made below
    // leads to that same folder from inside the root. A path that got out would therefore find a
    // real file, and a refusal cannot come from the file being missing.
    test::DataRootsFixture::WriteHostFile(f.base / "secret.txt", "secret");
    fs::create_directory_symlink(f.base, f.roots.gameData / "escape");
    const char* paths[] = {
        "game:\\..\\secret.txt",
        "game:\\a\\..\\..\\secret.txt",
        "game:/../secret.txt",
        "game:\\escape\\secret.txt",
        "secret.txt",
        ":\\secret.txt",
        "game:\\c:\\secret.txt",
    };
    for (const char* path : paths) {
        EXPECT_EQ(f.Open(path, kGenericRead, kShareRead, kOpenExisting), kInvalidHandle) << path;
        // Had this open gone through, kCreateAlways would have emptied the file, which is why its
        // contents are checked after the loop.
        EXPECT_EQ(f.Open(path, kGenericWrite, 0, kCreateAlways), kInvalidHandle) << path;
    }
    EXPECT_EQ(test::DataRootsFixture::ReadHostFile(f.base / "secret.txt"), "secret")
        << "nothing was truncated";
    // A path that climbed one folder further than base would have created this file.
    EXPECT_FALSE(fs::exists(f.base.parent_path() / "secret.txt"));
}

TEST(SysFiles, ShareModes)
{
    FilesFixture f;
    test::DataRootsFixture::WriteHostFile(f.roots.gameData / "shared.bin", "data");
    const uint32_t R = kGenericRead, W = kGenericWrite, RW = kGenericRead | kGenericWrite;
    struct Case {
        uint32_t access1, share1, access2, share2;
        bool secondOpens;
    };
    // Sharing is checked in both directions: the second's access against what the first shares,
    // and the first's access against what the second shares. A writer that shares reading lets a
    // reader in when that reader shares writing (row 5), but not when it shares reading alone (row
    // 4).
    const Case cases[] = {
        {R, kShareRead, R, kShareRead, true},
        {R, 0, R, kShareRead, false},                        // the first allows no sharing
        {R, kShareRead, W, kShareRead | kShareWrite, false}, // the first does not share writing
        {W, kShareRead, R, kShareRead, false}, // the second does not let the first write
        {W, kShareRead, R, kShareWrite, true},
        {RW, kShareRead | kShareWrite, RW, kShareRead | kShareWrite, true},
        {R, kShareRead, R, 0, false}, // the second forbids the first's reading
    };
    for (const Case& c : cases) {
        uint32_t first = f.Open("game:\\shared.bin", c.access1, c.share1, kOpenExisting);
        ASSERT_NE(first, kInvalidHandle);
        // Spelled in another case, so the share modes must be kept for the file itself and not for
        // the text of its path.
        uint32_t second = f.Open("game:\\SHARED.BIN", c.access2, c.share2, kOpenExisting);
        EXPECT_EQ(second != kInvalidHandle, c.secondOpens)
            << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
        if (second != kInvalidHandle)
            Sys_CloseHandle(second);
        Sys_CloseHandle(first);
        // Once closed, the file opens with any mode again.
        uint32_t again = f.Open("game:\\shared.bin", c.access2, c.share2, kOpenExisting);
        // In the row where the first open shares nothing, this would fail if closing left its
        // share mode behind.
        EXPECT_NE(again, kInvalidHandle);
        Sys_CloseHandle(again);
    }
}

TEST(SysFiles, RefusedReadsAndWrites)
{
    FilesFixture f;
    test::DataRootsFixture::WriteHostFile(f.roots.gameData / "a.bin", "abcdef");
    // Both handles share reading and writing, so no refusal below comes from a share mode.
    uint32_t reader = f.Open("game:\\a.bin", kGenericRead, kShareRead | kShareWrite, kOpenExisting);
    uint32_t writer =
        f.Open("game:\\b.bin", kGenericWrite, kShareRead | kShareWrite, kCreateAlways);
    ASSERT_NE(reader, kInvalidHandle);
    ASSERT_NE(writer, kInvalidHandle);
    GuestAddr buffer = f.memory.heap().alloc(16);
    GuestAddr record = f.memory.heap().alloc(28);
    struct Case {
        const char* what;
        uint32_t result;
    };
    // The calls run here, in the order listed, while the table is being filled. The loop after it
    // just compares their results.
    const Case cases[] = {
        {"read on a write-only handle", Sys_ReadFile(writer, buffer, 4, f.counter, 0)},
        {"write on a read-only handle", Sys_WriteFile(reader, buffer, 4, f.counter, 0)},
        {"read into unmapped memory", Sys_ReadFile(reader, 0x20000000, 4, f.counter, 0)},
        {"read past the end of a block's memory",
         Sys_ReadFile(reader, buffer, 0x7FFFFFFF, f.counter, 0)},
        {"write from unmapped memory", Sys_WriteFile(writer, 0x20000000, 4, f.counter, 0)},
        {"read with a completion record", Sys_ReadFile(reader, buffer, 4, f.counter, record)},
        {"read on a handle that is not a file", Sys_ReadFile(0x1234, buffer, 4, f.counter, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, 0u) << c.what;
    // Read once, after the last of the refused calls, so it shows what the whole run left in the
    // counter.
    EXPECT_EQ(f.memory.read<uint32_t>(f.counter), 0u);
    EXPECT_EQ(Sys_GetFileSize(0x1234, 0), kInvalidFileSize);
    // Getting "abc" also shows that the refused reads did not move the file's position.
    EXPECT_EQ(f.Read(reader, 3), "abc") << "the handle still works after refused calls";
    Sys_CloseHandle(reader);
    Sys_CloseHandle(writer);
    EXPECT_EQ(f.Read(reader, 3), "<failed>") << "a closed handle reads nothing";
}

// The error lines of the log that hold text.
size_t ErrorsSaying(const LogCaptureSink& sink, const std::string& text)
{
    size_t n = 0;
    // Each comparison adds 0 or 1, so a line that holds the text twice still counts once.
    for (const LogCaptureSink::Line& line : sink.Lines())
        n += line.level == spdlog::level::err && line.text.find(text) != std::string::npos;
    return n;
}

// A write the system cuts short (here by the file-size limit, a real short
// write as on a disk that fills up part-way) fails the call with the count
// that reached the file; the log names the file and the cause once, however
// often the handle fails after; the watch of its folder gets the fault.
TEST(SysFiles, AShortWriteFailsTheCallWithTheCountThatReachedTheFile)
{
    FilesFixture f;
    InitLoggingEarly();
    auto sink = std::make_shared<LogCaptureSink>();
    // Added after InitLoggingEarly, since that call drops a sink added before it.
    AddSink(sink);
    const fs::path folder = f.roots.userData / "package";
    fs::create_directories(folder);
    WatchFileFaults(folder, "save");
    const uint32_t file = f.Open("save:\\package\\record.dat", kGenericWrite, 0, kCreateAlways);
    ASSERT_NE(file, kInvalidHandle);
    const GuestAddr data = f.Text(std::string(24, 'x'));

    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    rlimit small = limit;
    // Just the soft limit is lowered. The hard limit stays as it was, so the old value can be put
    // back. Of the first write's 24 bytes 10 fit, and of the second's 4 none do.
    small.rlim_cur = 10;
    const auto signal = std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const uint32_t first = Sys_WriteFile(file, data, 24, f.counter, 0);
    // Read now because the second write uses the same counter.
    const uint32_t written = f.memory.read<uint32_t>(f.counter);
    const uint32_t second = Sys_WriteFile(file, data, 4, f.counter, 0);
    // The limit holds for each file the process writes, so it is lifted before the checks, whose
    // output may go to a file too.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, signal);

    EXPECT_EQ(first, 0u);
    EXPECT_EQ(written, 10u);
    EXPECT_EQ(second, 0u);
    // The failure was already reported by the writes, so the close still succeeds.
    EXPECT_EQ(Sys_CloseHandle(file), 1u);
    const fs::path host = folder / "record.dat";
    EXPECT_EQ(fs::file_size(host), 10u);
    // Two writes failed, but the handle logs its fault once. The watch below likewise holds one
    // entry.
    EXPECT_EQ(ErrorsSaying(*sink, host.string() + ": " + std::strerror(EFBIG)), 1u);
    const std::vector<FileFault> faults = EndFileFaultWatch(folder, "save");
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].file, host);
    EXPECT_TRUE(EndFileFaultWatch(folder, "save").empty()) << "the watch has ended";
    InitLoggingEarly(); // drops the capture sink
}

// A write, sync or close the system fails: the guest's write or close answers
// 0, the log names the file and the cause, and only the watched folder's
// files are handed to its watch.
TEST(SysFiles, AFailedWriteSyncOrCloseFailsItsCallAndReachesTheWatch)
{
    struct Case {
        const char* name;
        FileCall call;
        int error;
        const char* cause;
    };
    const Case cases[] = {
        {"a full disk", FileCall::Write, ENOSPC, "No space left on device"},
        {"a write that takes nothing", FileCall::Write, kWritesNothing,
         "the system wrote none of the last 6 bytes"},
        {"the sync", FileCall::Sync, EIO, "Input/output error"},
        {"the close", FileCall::Close, EIO, "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture and a new sink for each case, so the counts of log lines start from 0.
        FilesFixture f;
        InitLoggingEarly();
        auto sink = std::make_shared<LogCaptureSink>();
        AddSink(sink);
        const fs::path watched = f.roots.userData / "watched";
        const fs::path other = f.roots.userData / "other";
        fs::create_directories(watched);
        fs::create_directories(other);
        WatchFileFaults(watched, "save");
        // The hook answers 0 for the other calls, which lets them go on as usual. It ignores the
        // path, so the files in both folders fail alike. It refers to c, so it is taken out again
        // before this turn of the loop ends.
        SetFileCallHook(
            [&](FileCall call, const fs::path&) { return call == c.call ? c.error : 0; });
        for (const char* name : {"watched", "other"}) {
            const uint32_t file =
                f.Open(std::string("save:\\") + name + "\\a.bin", kGenericWrite, 0, kCreateAlways);
            ASSERT_NE(file, kInvalidHandle);
            const GuestAddr data = f.Text("abcdef");
            // A failed write is told to the guest at once and the close then succeeds. A failed
            // sync or close leaves the write's answer at 1 and turns the close's answer to 0.
            EXPECT_EQ(Sys_WriteFile(file, data, 6, f.counter, 0),
                      c.call == FileCall::Write ? 0u : 1u);
            EXPECT_EQ(Sys_CloseHandle(file), c.call == FileCall::Write ? 1u : 0u);
        }
        SetFileCallHook(nullptr);
        // The log names the files of both folders, while the watch below gets just the one in its
        // own folder.
        for (const fs::path& folder : {watched, other})
            EXPECT_EQ(ErrorsSaying(*sink, (folder / "a.bin").string() + ": " + c.cause), 1u);
        const std::vector<FileFault> faults = EndFileFaultWatch(watched, "save");
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].file, watched / "a.bin");
        InitLoggingEarly(); // drops the capture sink
    }
}

TEST(SysFiles, PathTextMustEndWithinGuestMemory)
{
    FilesFixture f;
    // The file exists, so the refusal cannot come from a missing file.
    test::DataRootsFixture::WriteHostFile(f.roots.gameData / "ab", "x");
    // "game:\ab" placed so that its last byte is the last byte of the heap
    // block's committed page, with no NUL after it.
    const std::string text = "game:\\ab";
    GuestAddr page = 0x3F000000;
    ASSERT_TRUE(f.memory.commit(page, 4096));
    // The text is 8 bytes long, so it starts at 0x3F000FF8 and ends at 0x3F000FFF. Looking for its
    // NUL would mean reading past the page.
    GuestAddr at = page + 4096 - uint32_t(text.size());
    f.memory.writeBytes(at, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    EXPECT_EQ(Sys_CreateFile(at, kGenericRead, kShareRead, 0, kOpenExisting, 0, 0), kInvalidHandle);
    EXPECT_EQ(Sys_CreateFile(0, kGenericRead, kShareRead, 0, kOpenExisting, 0, 0), kInvalidHandle);
}

TEST(SysFiles, NoRootsRefuseEverything)
{
    FilesFixture f;
    // Takes away the roots that the fixture set. f.roots still holds the host's paths, so the file
    // can be put on disk and the refusal is due to the missing roots alone.
    kernel::SetDataRoots({});
    test::DataRootsFixture::WriteHostFile(f.roots.gameData / "a.bin", "x");
    EXPECT_EQ(f.Open("game:\\a.bin", kGenericRead, kShareRead, kOpenExisting), kInvalidHandle);
}

} // namespace
