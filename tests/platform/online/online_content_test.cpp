#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "platform/online/content_folders.h"
#include "platform/online/online_store.h"
#include "platform/online/sys_content.h"
#include "platform/sys/sys_enumerate.h"
#include "platform/sys/sys_files.h"
#include "platform/sys/sys_handles.h"
#include "platform/sys/sys_ui.h"
#include "runtime/kernel/data_roots.h"
#include "runtime/log/log_capture_sink.h"
#include "runtime/log/logging.h"
#include "tests/platform/online/filled_database.h"
#include "tests/platform/online/folder_bytes.h"
#include "tests/platform/online/full_disk.h"
#include "tests/platform/online/online_fixture.h"

namespace {

using namespace vell;
using test::OnlineFixture;
namespace fs = std::filesystem;

GuestAddr Text(OnlineFixture& f, const std::string& text)
{
    const GuestAddr a = f.Alloc(uint32_t(text.size()) + 1);
    f.memory.writeBytes(a, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    return a;
}

GuestAddr Descriptor(OnlineFixture& f, const std::string& fileName, const std::u16string& display)
{
    const GuestAddr d = f.Alloc(online::kContentDescriptorSize);
    f.memory.write<uint32_t>(d, sys::kStorageDeviceId);
    f.memory.write<uint32_t>(d + 4, 1);
    for (size_t i = 0; i < display.size(); ++i)
        f.memory.write<uint16_t>(d + 8 + 2 * uint32_t(i), display[i]);
    f.memory.writeBytes(d + online::kContentFileNameOffset,
                        {reinterpret_cast<const uint8_t*>(fileName.data()), fileName.size()});
    return d;
}

// Enumerates the packages of user 0 on the device: the file names read, and
// the display names when asked.
std::vector<std::string> Packages(OnlineFixture& f, std::vector<std::u16string>* displays = nullptr)
{
    const GuestAddr size = f.Alloc(4), handle = f.Alloc(4);
    EXPECT_EQ(Sys_ContentCreateEnumerator(0, sys::kStorageDeviceId, 1, 0, 8, size, handle), 0u);
    EXPECT_EQ(f.memory.read<uint32_t>(size), 8u * 308);
    const GuestAddr buffer = f.Alloc(8 * 308);
    const GuestAddr record = f.Record();
    std::vector<std::string> names;
    EXPECT_EQ(Sys_Enumerate(f.memory.read<uint32_t>(handle), buffer, 8 * 308, 0, record),
              sys::kErrorIoPending);
    f.Finish(record);
    if (f.Status(record) == 0) {
        for (uint32_t i = 0; i < f.Count(record); ++i) {
            names.push_back(
                f.memory.readString(buffer + 308 * i + online::kContentFileNameOffset, 42));
            if (displays)
                displays->push_back(f.memory.readWideString(buffer + 308 * i + 8, 128));
        }
    } else {
        EXPECT_EQ(Sys_GetOverlappedExtendedError(record), sys::kHresultNoMoreItems);
    }
    Sys_CloseHandle(f.memory.read<uint32_t>(handle));
    return names;
}

// The folder of player 0's packages under Content: the player id in hex.
std::string PlayerFolder(OnlineFixture& f)
{
    char id[24];
    std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(f.PlayerId(0)));
    return id;
}

// The folder of player 0's packages, and the package Q00000001 in it.
fs::path Players(OnlineFixture& f)
{
    return f.base / "user" / "Content" / PlayerFolder(f);
}

fs::path ThePackage(OnlineFixture& f)
{
    return Players(f) / "Q00000001";
}

// "Create always" of the package Q00000001 as device save: the request's result.
uint32_t CreateAlways(OnlineFixture& f)
{
    const GuestAddr record = f.Record();
    EXPECT_EQ(
        Sys_ContentCreate(0, Text(f, "save"), Descriptor(f, "Q00000001", u"x"), 2, 0, 0, record),
        sys::kErrorIoPending);
    f.Finish(record);
    return Sys_GetOverlappedExtendedError(record);
}

bool Logged(const LogCaptureSink& sink, spdlog::level::level_enum level, const std::string& text)
{
    for (const LogCaptureSink::Line& line : sink.Lines())
        if (line.level == level && line.text.find(text) != std::string::npos)
            return true;
    return false;
}

bool LoggedError(const LogCaptureSink& sink, const std::string& text)
{
    return Logged(sink, spdlog::level::err, text);
}

TEST(OnlineContent, APackageIsMountedTakesItsRecordFileAndIsUnmounted)
{
    OnlineFixture f;
    EXPECT_TRUE(Packages(f).empty()); // "no more items" at first

    const GuestAddr root = Text(f, "save");
    const GuestAddr record = f.Record();
    ASSERT_EQ(Sys_ContentCreate(0, root, Descriptor(f, "Q00000001", u"12:00 17/12/2026"), 2, 0, 0,
                                record),
              sys::kErrorIoPending);
    EXPECT_EQ(kernel::DataMounts().count("save"), 0u); // mounted when the request completes
    f.Finish(record);
    ASSERT_EQ(Sys_GetOverlappedExtendedError(record), 0u);
    EXPECT_EQ(kernel::DataMounts().count("save"), 1u);

    // The game's record file goes into the package's folder.
    const uint32_t file =
        Sys_CreateFile(Text(f, "save:\\record.bin"), 0x40000000, 0, 0, 2, 0x80, 0);
    ASSERT_NE(file, 0xFFFFFFFFu);
    const GuestAddr bytes = f.Alloc(24);
    f.memory.write<uint32_t>(bytes + 4, 141);
    const GuestAddr written = f.Alloc(4);
    EXPECT_EQ(Sys_WriteFile(file, bytes, 24, written, 0), 1u);
    EXPECT_EQ(Sys_CloseHandle(file), 1u);
    EXPECT_EQ(Sys_ContentClose(root, 0), 0u);
    EXPECT_EQ(kernel::DataMounts().count("save"), 0u);
    EXPECT_EQ(Sys_ContentClose(root, 0), 2u); // nothing is mounted there any more
    char id[24];
    std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(f.PlayerId(0)));
    const fs::path folder = f.base / "user" / "Content" / id / "Q00000001";
    EXPECT_EQ(fs::file_size(folder / "record.bin"), 24u);

    // The package is listed, also after a restart of the services.
    f.Restart();
    EXPECT_EQ(Packages(f), (std::vector<std::string>{"Q00000001"}));
    // A package whose folder is gone is not.
    fs::remove_all(folder);
    EXPECT_TRUE(Packages(f).empty());
}

TEST(OnlineContent, RefusedCreationsAndTheDeviceName)
{
    OnlineFixture f;
    const GuestAddr record = f.Record();
    struct Case {
        const char* name;
        std::string root;
        std::string file;
        uint32_t disposition;
        uint32_t user;
        uint32_t answer;
    };
    const Case cases[] = {
        {"device root name", "game", "A", 2, 0, sys::kErrorBadArguments},
        {"file name with a path", "save", "../x", 2, 0, sys::kErrorBadArguments},
        {"empty file name", "save", "", 2, 0, sys::kErrorBadArguments},
        {"disposition", "save", "A", 9, 0, sys::kErrorBadArguments},
        {"signed-out user", "save", "A", 2, 1, online::kErrorNotLoggedOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sys_ContentCreate(c.user, Text(f, c.root), Descriptor(f, c.file, u"x"),
                                    c.disposition, 0, 0, record),
                  c.answer);
        EXPECT_EQ(f.Status(record), 0u);
    }
    // Opening a package that does not exist completes as a failure.
    ASSERT_EQ(Sys_ContentCreate(0, Text(f, "save"), Descriptor(f, "B", u"x"), 3, 0, 0, record),
              sys::kErrorIoPending);
    f.Finish(record);
    EXPECT_LT(int32_t(Sys_GetOverlappedExtendedError(record)), 0);

    const GuestAddr name = f.Alloc(2 * 250);
    EXPECT_EQ(Sys_ContentGetDeviceName(sys::kStorageDeviceId, name, 250), 0u);
    EXPECT_EQ(f.memory.readWideString(name, 250), u"Hard Drive");
    EXPECT_EQ(Sys_ContentGetDeviceName(sys::kStorageDeviceId, name, 5), 0u);
    EXPECT_EQ(f.memory.readWideString(name, 250), u"Hard");
    EXPECT_NE(Sys_ContentGetDeviceName(9, name, 250), 0u);
}

// A package folder that cannot be made (a file where a folder of its path
// should be) fails the request, and the log names the file in the way.
TEST(OnlineContent, AFileInThePlaceOfAFolderFailsTheCreationAndSaysWhich)
{
    OnlineFixture f;
    InitLoggingEarly();
    auto sink = std::make_shared<LogCaptureSink>();
    AddSink(sink);
    const fs::path content = f.base / "user" / "Content";
    const fs::path cases[] = {content, content / PlayerFolder(f)};
    for (const fs::path& in_the_way : cases) {
        SCOPED_TRACE(in_the_way.string());
        fs::remove_all(content);
        fs::create_directories(in_the_way.parent_path());
        std::ofstream(in_the_way) << "a file";
        EXPECT_LT(int32_t(CreateAlways(f)), 0);
        EXPECT_EQ(kernel::DataMounts().count("save"), 0u);
        EXPECT_TRUE(LoggedError(*sink, in_the_way.string() + " is a file, not a folder"));
    }
    InitLoggingEarly(); // drops the capture sink
}

// A package folder, or the Content folder, that is a symbolic link out of the
// user data folder: "create always" neither empties nor writes nor mounts
// the folder it leads to, says why, and the package is not listed.
TEST(OnlineContent, ALinkOutOfTheUserDataFolderIsRefusedAndNothingOutsideIsTouched)
{
    OnlineFixture f;
    InitLoggingEarly();
    auto sink = std::make_shared<LogCaptureSink>();
    AddSink(sink);
    const fs::path content = f.base / "user" / "Content";
    const fs::path outside = f.base / "outside";
    const std::string id = PlayerFolder(f);
    struct Case {
        const char* name;
        fs::path link;   // made a link to outside
        fs::path target; // where the package would land outside
    };
    const Case cases[] = {
        {"the package folder", content / id / "Q00000001", outside},
        {"the Content folder", content, outside / id / "Q00000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made once inside, so that the database knows the package.
        fs::remove_all(content);
        fs::remove_all(outside);
        ASSERT_EQ(CreateAlways(f), 0u);
        ASSERT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
        EXPECT_EQ(Packages(f), std::vector<std::string>{"Q00000001"});

        fs::remove_all(c.link);
        fs::create_directories(c.target);
        std::ofstream(c.target / "keep.txt") << "keep";
        fs::create_directories(c.target / "keep-folder");
        fs::create_directory_symlink(outside, c.link);
        EXPECT_LT(int32_t(CreateAlways(f)), 0);
        EXPECT_EQ(kernel::DataMounts().count("save"), 0u);
        EXPECT_TRUE(fs::exists(c.target / "keep.txt"));
        EXPECT_TRUE(fs::is_directory(c.target / "keep-folder"));
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(c.target))
            ++entries;
        EXPECT_EQ(entries, 2u) << "nothing written outside";
        EXPECT_TRUE(LoggedError(*sink, "leads outside the user data folder"));
        EXPECT_TRUE(Packages(f).empty());
    }
    InitLoggingEarly(); // drops the capture sink
}

// The files of a folder by name with their bytes (folders inside count as
// "<folder>", anything else that is not a file as "<other>"). A package's
// copy of its descriptor is left out, once it is checked to be a descriptor
// that names the package: the rest are the game's own files.
std::map<std::string, std::string> PackageFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory()) {
            files[name] = "<folder>";
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[name] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            files[name] = "<other>";
        }
    }
    if (const auto copy = files.find("~descriptor");
        copy != files.end() && copy->second != "<other>") {
        const std::string name = folder.filename().string();
        EXPECT_EQ(copy->second.size(), online::kContentDescriptorSize) << folder;
        EXPECT_EQ(online::DescriptorFileName({copy->second.begin(), copy->second.end()}),
                  name.substr(0, name.find('~')))
            << folder;
        files.erase(copy);
    }
    return files;
}

// What the guest's file calls answered for one file: the write's result and
// count, and the close's result.
struct Written {
    uint32_t write = 0;
    uint32_t count = 0;
    uint32_t close = 0;
};

// Writes a file of the package mounted under the root name through the
// guest's calls (create always, one write, close).
Written WriteGuestFile(OnlineFixture& f, const std::string& name, const std::string& bytes,
                       const std::string& root = "save")
{
    const uint32_t file =
        Sys_CreateFile(Text(f, root + ":\\" + name), 0x40000000, 0, 0, 2, 0x80, 0);
    EXPECT_NE(file, 0xFFFFFFFFu) << name;
    const GuestAddr data = f.Alloc(uint32_t(bytes.size()));
    f.memory.writeBytes(data, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    const GuestAddr count = f.Alloc(4);
    Written w;
    w.write = Sys_WriteFile(file, data, uint32_t(bytes.size()), count, 0);
    w.count = f.memory.read<uint32_t>(count);
    w.close = Sys_CloseHandle(file);
    return w;
}

// The package Q00000001 (or the one named) of user 0 mounted as save: made
// (again) with "create always" under the display name, the files written into it through the
// guest's file calls; the close is left to the caller.
void MakeAndWrite(OnlineFixture& f, const std::u16string& display,
                  const std::map<std::string, std::string>& files,
                  const std::string& fileName = "Q00000001")
{
    const GuestAddr record = f.Record();
    const GuestAddr outDisposition = f.Alloc(4);
    ASSERT_EQ(Sys_ContentCreate(0, Text(f, "save"), Descriptor(f, fileName, display), 2,
                                outDisposition, 0, record),
              sys::kErrorIoPending);
    f.Finish(record);
    ASSERT_EQ(Sys_GetOverlappedExtendedError(record), 0u);
    for (const auto& [name, bytes] : files) {
        const Written w = WriteGuestFile(f, name, bytes);
        EXPECT_EQ(w.write, 1u) << name;
        EXPECT_EQ(w.count, bytes.size()) << name;
        EXPECT_EQ(w.close, 1u) << name;
    }
}

// Restarts the services, as a start of the program does: what the start
// logged.
std::shared_ptr<LogCaptureSink> RestartLogged(OnlineFixture& f)
{
    auto sink = std::make_shared<LogCaptureSink>();
    AddSink(sink);
    f.Restart();
    InitLoggingEarly(); // drops the capture sink
    return sink;
}

// A package made the first time that the content index cannot take (a full
// disk) fails its close, which is when it would be listed: the log says the
// database's own cause, and nothing of it is left to be listed later.
TEST(OnlineContent, APackageTheIndexCannotTakeFailsWithTheDatabasesCause)
{
    test::FullDisk disk; // outlives the services' connection
    OnlineFixture f;
    InitLoggingEarly();
    auto sink = std::make_shared<LogCaptureSink>();
    AddSink(sink);
    MakeAndWrite(f, u"x", {{"record.dat", "r"}});
    disk.full = true;
    EXPECT_EQ(Sys_ContentClose(Text(f, "save"), 0), sys::kHresultWriteFault & 0xFFFF);
    disk.full = false;
    InitLoggingEarly(); // drops the capture sink
    EXPECT_TRUE(LoggedError(*sink, "the database does not take it: database or disk is full"));
    EXPECT_TRUE(LoggedError(*sink, ThePackage(f).string() + " is not made"));
    EXPECT_TRUE(Packages(f).empty());
    EXPECT_EQ(PackageFiles(Players(f)), (std::map<std::string, std::string>{}));
    f.Restart();
    EXPECT_TRUE(Packages(f).empty());
}

// Closes the package mounted as save, the close ending at the step as the
// process ending there would.
void CloseEndingAt(OnlineFixture& f, online::ContentStep end)
{
    online::SetContentStepHook([end](online::ContentStep step) {
        return step == end ? online::StepAnswer::End : online::StepAnswer::Go;
    });
    Sys_ContentClose(Text(f, "save"), 0);
    online::SetContentStepHook(nullptr);
}

// The package made with the earlier files (display name "earlier") and
// closed, then made again with the later ones ("new"), that close ending at
// the step as the process ending there would.
void MakeAgainEndingAt(OnlineFixture& f, const std::map<std::string, std::string>& earlier,
                       const std::map<std::string, std::string>& later, online::ContentStep end)
{
    MakeAndWrite(f, u"earlier", earlier);
    ASSERT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
    MakeAndWrite(f, u"new", later);
    CloseEndingAt(f, end);
}

// Puts a named pipe at path in place of what is there.
void MakePipe(const fs::path& path)
{
    fs::remove_all(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// A start after the one that settled what a close left: it finds nothing
// more to do with the package, which is then made again as ever.
void ExpectSettledForGood(OnlineFixture& f)
{
    const fs::path package = ThePackage(f);
    auto sink = RestartLogged(f);
    EXPECT_FALSE(Logged(*sink, spdlog::level::warn, package.string())) << "nothing more to do";
    MakeAndWrite(f, u"last", {{"record.dat", "last"}});
    EXPECT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
    EXPECT_EQ(PackageFiles(package), (std::map<std::string, std::string>{{"record.dat", "last"}}));
    std::vector<std::u16string> displays;
    EXPECT_EQ(Packages(f, &displays), std::vector<std::string>{"Q00000001"});
    EXPECT_EQ(displays, std::vector<std::u16string>{u"last"});
    EXPECT_TRUE(online::ServiceStore()->checkIntegrity());
}

// A package made again and closed, the close (and the settling at the starts
// after it) ended or failed at one step after another: the package is always
// its earlier self or its new self whole, files and display name, with nothing
// of the other left beside it; the new one counts from the moment its files
// are marked whole. While it is open, the device shows the new, empty package
// and the folder keeps the earlier files.
TEST(OnlineContent, APackageMadeAgainIsItsEarlierOrItsNewSelfWholeWhereverItsMakingEnds)
{
    using online::ContentStep;
    using online::StepAnswer;
    struct Stop {
        ContentStep step;
        StepAnswer answer;
    };
    struct Case {
        const char* name;
        std::vector<Stop> stops; // taken in turn, each at the first time its step comes
        bool closed;             // false: the run ends with the package open
        bool becomesNew;
        // A failed close: the error it logs, and whether the index takes the
        // new descriptor only at the next start.
        const char* said = "Cannot put the new files of the saved content";
        bool recordedAtStart = false;
    };
    constexpr const char* kInPlace = "are in place, but the close cannot finish";
    constexpr auto End = StepAnswer::End;
    constexpr auto Fail = StepAnswer::Fail;
    const Case cases[] = {
        {"ended before the close", {}, false, false},
        {"ended syncing the new files", {{ContentStep::SyncFiles, End}}, true, false},
        {"ended writing the descriptor", {{ContentStep::WriteDescriptor, End}}, true, false},
        {"ended marking the new files whole", {{ContentStep::MarkReady, End}}, true, false},
        {"ended moving the earlier files aside", {{ContentStep::MoveOldAside, End}}, true, true},
        {"ended moving the new files in", {{ContentStep::MoveNewIn, End}}, true, true},
        {"ended recording the descriptor", {{ContentStep::RecordDescriptor, End}}, true, true},
        {"ended removing the earlier files", {{ContentStep::DropOld, End}}, true, true},
        {"ended moving the new files in, then the start ended recording the descriptor",
         {{ContentStep::MoveNewIn, End}, {ContentStep::RecordDescriptor, End}},
         true,
         true},
        {"syncing fails", {{ContentStep::SyncFiles, Fail}}, true, false},
        {"writing the descriptor fails", {{ContentStep::WriteDescriptor, Fail}}, true, false},
        {"marking the new files whole fails", {{ContentStep::MarkReady, Fail}}, true, false},
        {"moving the earlier files aside fails", {{ContentStep::MoveOldAside, Fail}}, true, true},
        {"moving the new files in fails", {{ContentStep::MoveNewIn, Fail}}, true, true},
        {"recording the descriptor fails",
         {{ContentStep::RecordDescriptor, Fail}},
         true,
         true,
         kInPlace},
        {"removing the earlier files fails", {{ContentStep::DropOld, Fail}}, true, true, kInPlace},
        // The close's own settling fails to record it again: the files are
        // in place all the same, and the next start records the descriptor.
        {"recording the descriptor keeps failing",
         {{ContentStep::RecordDescriptor, Fail}, {ContentStep::RecordDescriptor, Fail}},
         true,
         true,
         kInPlace,
         true},
    };
    const std::map<std::string, std::string> earlier = {{"record.dat", std::string(24, 'E')},
                                                        {"extra.dat", "only the earlier one"}};
    const std::map<std::string, std::string> later = {{"record.dat", std::string(24, 'N')}};
    InitLoggingEarly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sink = std::make_shared<LogCaptureSink>();
        AddSink(sink);
        OnlineFixture f;
        const fs::path players = Players(f);
        const fs::path package = players / "Q00000001";
        MakeAndWrite(f, u"earlier", earlier);
        ASSERT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
        ASSERT_EQ(PackageFiles(package), earlier);

        MakeAndWrite(f, u"new", later);
        EXPECT_EQ(PackageFiles(kernel::DataMounts().at("save")), later)
            << "the device shows the new";
        EXPECT_EQ(PackageFiles(package), earlier) << "the earlier files stay while it is open";
        std::vector<std::u16string> displays;
        EXPECT_EQ(Packages(f, &displays), std::vector<std::string>{"Q00000001"});
        EXPECT_EQ(displays, std::vector<std::u16string>{u"earlier"});

        size_t next = 0;
        int ends = 0;
        online::SetContentStepHook([&](ContentStep step) {
            if (next < c.stops.size() && c.stops[next].step == step) {
                ends += c.stops[next].answer == End;
                return c.stops[next++].answer;
            }
            return StepAnswer::Go;
        });
        if (c.closed) {
            const uint32_t answer = Sys_ContentClose(Text(f, "save"), 0);
            // A close that ends the process answers nobody; one that fails
            // answers whether the new files went in all the same.
            if (c.stops[0].answer == Fail) {
                EXPECT_EQ(answer, c.becomesNew ? 0u : sys::kHresultWriteFault & 0xFFFF);
            }
        } else {
            kernel::UnmountDevice("save"); // the run ends with it open
            ++ends;
        }
        if (c.recordedAtStart) {
            // Beside them, until the next start records the descriptor, the
            // close's record of what it wrote, which that start checks the
            // descriptor against.
            std::map<std::string, std::string> inPlace = PackageFiles(package);
            EXPECT_EQ(inPlace.erase("~contents"), 1u);
            EXPECT_EQ(inPlace, later) << "the new files are in place";
            displays.clear();
            EXPECT_EQ(Packages(f, &displays), std::vector<std::string>{"Q00000001"});
            EXPECT_EQ(displays, std::vector<std::u16string>{u"earlier"})
                << "listed with the descriptor the index kept";
            EXPECT_TRUE(Logged(*sink, spdlog::level::warn,
                               package.string() + " keeps its new files; the next start"));
            ++ends;
        }
        // A start after each end: the first settles what the end left, unless
        // it ends too.
        for (int start = 0; start < ends; ++start)
            f.Restart();
        online::SetContentStepHook(nullptr);
        EXPECT_EQ(next, c.stops.size()) << "every stop was reached";

        const std::map<std::string, std::string>& whole = c.becomesNew ? later : earlier;
        EXPECT_EQ(PackageFiles(package), whole);
        EXPECT_EQ(PackageFiles(players),
                  (std::map<std::string, std::string>{{"Q00000001", "<folder>"}}))
            << "nothing else is left beside the package";
        displays.clear();
        EXPECT_EQ(Packages(f, &displays), std::vector<std::string>{"Q00000001"});
        EXPECT_EQ(displays, std::vector<std::u16string>{c.becomesNew ? u"new" : u"earlier"});
        if (ends > 0) {
            EXPECT_TRUE(
                Logged(*sink, spdlog::level::warn, package.string() + " was being made again"))
                << "the start says what it found";
        }
        if (c.closed && c.stops[0].answer == Fail) {
            EXPECT_TRUE(LoggedError(*sink, c.said));
        }

        // And it is made again as ever.
        MakeAndWrite(f, u"last", {{"record.dat", "last"}});
        EXPECT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
        EXPECT_EQ(PackageFiles(package),
                  (std::map<std::string, std::string>{{"record.dat", "last"}}));
        f.Restart();
        displays.clear();
        EXPECT_EQ(Packages(f, &displays), std::vector<std::string>{"Q00000001"});
        EXPECT_EQ(displays, std::vector<std::u16string>{u"last"});
        EXPECT_TRUE(online::ServiceStore()->checkIntegrity());
        InitLoggingEarly(); // drops the capture sink
    }
}

// The package Q00000001 mounted as save with none of its new files written:
// made again over an earlier package of the given files, or the first time.
void StartMaking(OnlineFixture& f, bool again, const std::map<std::string, std::string>& earlier)
{
    if (again) {
        MakeAndWrite(f, u"earlier", earlier);
        ASSERT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
    }
    MakeAndWrite(f, u"new", {});
}

// A file of the package whose write, sync or close fails (a full disk, a
// failing device) while the package is made again or made the first time:
// the guest's call says so, the log names the file and the cause once, and
// the package's close returns the fault. The earlier package stays whole and
// listed, its staging folder gone; a package made the first time is not
// listed at all (nor left with a short file). It is made again as ever after.
TEST(OnlineContent, AFileThatCannotBeWrittenKeepsTheEarlierPackageAndFailsTheClose)
{
    using sys::FileCall;
    struct Case {
        const char* name;
        bool again; // made over an earlier package
        FileCall call;
        int error;
        const char* cause;
    };
    const Case cases[] = {
        {"made again, a full disk", true, FileCall::Write, ENOSPC, "No space left on device"},
        {"made again, a failing device", true, FileCall::Write, EIO, "Input/output error"},
        {"made again, the sync fails", true, FileCall::Sync, EIO, "Input/output error"},
        {"made again, the close fails", true, FileCall::Close, EIO, "Input/output error"},
        {"made again, the write takes nothing", true, FileCall::Write, sys::kWritesNothing,
         "the system wrote none of the last 24 bytes"},
        {"made the first time, a full disk", false, FileCall::Write, ENOSPC,
         "No space left on device"},
        {"made the first time, a failing device", false, FileCall::Write, EIO,
         "Input/output error"},
        {"made the first time, the sync fails", false, FileCall::Sync, EIO, "Input/output error"},
    };
    const std::map<std::string, std::string> earlier = {{"record.dat", std::string(24, 'E')}};
    InitLoggingEarly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sink = std::make_shared<LogCaptureSink>();
        AddSink(sink);
        OnlineFixture f;
        const fs::path players = Players(f);
        const fs::path package = players / "Q00000001";
        StartMaking(f, c.again, earlier);
        const fs::path record = kernel::DataMounts().at("save") / "record.dat";
        sys::SetFileCallHook([&](FileCall call, const fs::path& file) {
            return call == c.call && file == record ? c.error : 0;
        });
        const Written w = WriteGuestFile(f, "record.dat", std::string(24, 'N'));
        sys::SetFileCallHook(nullptr);
        const bool writeFails = c.call == FileCall::Write;
        EXPECT_EQ(w.write, writeFails ? 0u : 1u);
        EXPECT_EQ(w.count, writeFails ? 0u : 24u);
        EXPECT_EQ(w.close, writeFails ? 1u : 0u);
        EXPECT_EQ(Sys_ContentClose(Text(f, "save"), 0), sys::kHresultWriteFault & 0xFFFF);

        size_t told = 0;
        for (const LogCaptureSink::Line& line : sink->Lines())
            told += line.level == spdlog::level::err &&
                    line.text.find(record.string() + ": " + c.cause) != std::string::npos;
        EXPECT_EQ(told, 1u) << "the file and the cause, once";
        EXPECT_TRUE(LoggedError(*sink, package.string() + " is not saved: record.dat could not "
                                                          "be written"));
        for (int start = 0; start < 2; ++start) {
            if (c.again) {
                EXPECT_EQ(PackageFiles(package), earlier);
                EXPECT_EQ(PackageFiles(players),
                          (std::map<std::string, std::string>{{"Q00000001", "<folder>"}}))
                    << "the staging folder is gone";
                std::vector<std::u16string> displays;
                EXPECT_EQ(Packages(f, &displays), std::vector<std::string>{"Q00000001"});
                EXPECT_EQ(displays, std::vector<std::u16string>{u"earlier"});
            } else {
                EXPECT_FALSE(fs::exists(package)) << "no package with a short file";
                EXPECT_TRUE(Packages(f).empty());
                EXPECT_TRUE(online::ServiceStore()->contentIndex().empty());
            }
            f.Restart(); // and so it stays
        }

        MakeAndWrite(f, u"last", {{"record.dat", "last"}});
        EXPECT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
        EXPECT_EQ(PackageFiles(package),
                  (std::map<std::string, std::string>{{"record.dat", "last"}}));
        InitLoggingEarly(); // drops the capture sink
    }
}

// A file of the package that cannot even be made (something else in its
// place): the guest's create fails, and the package's close fails as after a
// failed write, keeping the earlier package or, made the first time, none.
TEST(OnlineContent, AFileThatCannotBeMadeFailsTheClose)
{
    struct Case {
        const char* name;
        bool again;        // made over an earlier package
        const char* inWay; // made in the mounted folder before the create
        bool folderInWay;  // a folder of that name, else a file
        const char* file;  // the guest's file
    };
    const Case cases[] = {
        {"made the first time, a folder in its place", false, "record.dat", true, "record.dat"},
        {"made again, a folder in its place", true, "record.dat", true, "record.dat"},
        {"made the first time, a file in place of its folder", false, "sub", false,
         "sub\\record.dat"},
        {"made again, a file in place of its folder", true, "sub", false, "sub\\record.dat"},
    };
    const std::map<std::string, std::string> earlier = {{"record.dat", std::string(24, 'E')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineFixture f;
        const fs::path players = Players(f);
        const fs::path package = players / "Q00000001";
        StartMaking(f, c.again, earlier);
        const fs::path inWay = kernel::DataMounts().at("save") / c.inWay;
        if (c.folderInWay)
            fs::create_directory(inWay);
        else
            std::ofstream(inWay) << "x";
        EXPECT_EQ(
            Sys_CreateFile(Text(f, std::string("save:\\") + c.file), 0x40000000, 0, 0, 2, 0x80, 0),
            0xFFFFFFFFu);
        EXPECT_EQ(Sys_ContentClose(Text(f, "save"), 0), sys::kHresultWriteFault & 0xFFFF)
            << "the close tells the package is not saved";
        if (c.again) {
            EXPECT_EQ(PackageFiles(package), earlier);
        } else {
            EXPECT_FALSE(fs::exists(package)) << "no package without its file";
            EXPECT_TRUE(Packages(f).empty());
        }
    }
}

// The close's own write of the new descriptor fails, by an error or by the
// system taking none of its bytes: the close fails, the log gives that cause
// (not an errno some earlier call left), and the package keeps its earlier
// files.
TEST(OnlineContent, AFailedDescriptorWriteSaysItsOwnCause)
{
    struct Case {
        int error;
        const char* cause;
    };
    const Case cases[] = {
        {ENOSPC, "No space left on device"},
        {sys::kWritesNothing, "the system wrote none of the last 308 bytes"},
    };
    const std::map<std::string, std::string> earlier = {{"record.dat", "earlier"}};
    InitLoggingEarly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        auto sink = std::make_shared<LogCaptureSink>();
        AddSink(sink);
        OnlineFixture f;
        const fs::path package = ThePackage(f);
        MakeAndWrite(f, u"earlier", earlier);
        ASSERT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
        MakeAndWrite(f, u"new", {{"record.dat", "new"}});
        const fs::path descriptor = package.string() + "~descriptor";
        sys::SetFileCallHook([&](sys::FileCall call, const fs::path& file) {
            // An errno a call before it left, which the write must not give.
            errno = EAGAIN;
            return call == sys::FileCall::Write && file == descriptor ? c.error : 0;
        });
        EXPECT_EQ(Sys_ContentClose(Text(f, "save"), 0), sys::kHresultWriteFault & 0xFFFF);
        sys::SetFileCallHook(nullptr);
        EXPECT_TRUE(LoggedError(*sink, "writing the new descriptor: " + descriptor.string() + ": " +
                                           c.cause));
        EXPECT_EQ(PackageFiles(package), earlier);
        EXPECT_FALSE(fs::exists(descriptor));
        InitLoggingEarly(); // drops the capture sink
    }
}

// What a start finds beside a package: a ready copy that is not one a close
// finished (a stray file, an empty or partial folder, one an older build made
// without a record of its files, one whose descriptor is damaged or missing)
// never takes the package's place. The package keeps its files and its
// descriptor, the entry is removed or set aside, and the log says which. The
// entries are made from what a close ended after marking its files ready
// leaves, which a start takes as it is.
TEST(OnlineContent, AReadyCopyANoCloseFinishedNeverTakesThePackagesPlace)
{
    using online::ContentStep;
    using online::StepAnswer;
    enum class Ready { Whole, StrayFile, Pipe, EmptyFolder, PartialFolder, WithoutRecord };
    enum class Descriptor { Valid, Damaged, Missing };
    struct Case {
        const char* name;
        Ready ready;
        Descriptor descriptor;
        const char* done;           // the log's word for what became of the entry
        std::string aside;          // what is set aside, as PackageFiles shows it
        const char* what = nullptr; // what the log says the entry is
    };
    const std::string file = "0123456789";
    const std::string folder = "<folder>";
    const Case cases[] = {
        {"whole", Ready::Whole, Descriptor::Valid, nullptr, ""},
        {"whole, damaged descriptor", Ready::Whole, Descriptor::Damaged, "set aside", folder},
        {"whole, no descriptor", Ready::Whole, Descriptor::Missing, "set aside", folder},
        {"stray file", Ready::StrayFile, Descriptor::Valid, "set aside", file,
         "it is a file, not a folder"},
        {"named pipe", Ready::Pipe, Descriptor::Valid, "set aside", "<other>",
         "it is a named pipe (FIFO), not a folder"},
        {"stray file, damaged descriptor", Ready::StrayFile, Descriptor::Damaged, "set aside",
         file},
        {"stray file, no descriptor", Ready::StrayFile, Descriptor::Missing, "set aside", file},
        {"empty folder", Ready::EmptyFolder, Descriptor::Valid, "removed", ""},
        {"empty folder, damaged descriptor", Ready::EmptyFolder, Descriptor::Damaged, "removed",
         ""},
        {"empty folder, no descriptor", Ready::EmptyFolder, Descriptor::Missing, "removed", ""},
        {"partial folder", Ready::PartialFolder, Descriptor::Valid, "set aside", folder},
        {"partial folder, damaged descriptor", Ready::PartialFolder, Descriptor::Damaged,
         "set aside", folder},
        {"partial folder, no descriptor", Ready::PartialFolder, Descriptor::Missing, "set aside",
         folder},
        {"older build's copy", Ready::WithoutRecord, Descriptor::Valid, "set aside", folder},
        {"older build's copy, damaged descriptor", Ready::WithoutRecord, Descriptor::Damaged,
         "set aside", folder},
        {"older build's copy, no descriptor", Ready::WithoutRecord, Descriptor::Missing,
         "set aside", folder},
    };
    const std::map<std::string, std::string> earlier = {{"record.dat", std::string(24, 'E')},
                                                        {"extra.dat", "only the earlier one"}};
    const std::map<std::string, std::string> later = {{"record.dat", std::string(24, 'N')},
                                                      {"more.dat", "only the new one"}};
    InitLoggingEarly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineFixture f;
        const fs::path players = Players(f);
        const fs::path package = players / "Q00000001";
        const fs::path ready = players / "Q00000001~ready";
        const fs::path descriptor = players / "Q00000001~descriptor";
        MakeAgainEndingAt(f, earlier, later, ContentStep::MoveOldAside);
        ASSERT_TRUE(fs::is_directory(ready));
        ASSERT_EQ(fs::file_size(descriptor), online::kContentDescriptorSize);

        switch (c.ready) {
        case Ready::Whole:
            break;
        case Ready::StrayFile:
            fs::remove_all(ready);
            std::ofstream(ready) << file;
            break;
        case Ready::Pipe:
            MakePipe(ready);
            break;
        case Ready::EmptyFolder:
            fs::remove_all(ready);
            fs::create_directory(ready);
            break;
        case Ready::PartialFolder:
            fs::remove(ready / "more.dat");
            break;
        case Ready::WithoutRecord:
            for (const auto& entry : fs::directory_iterator(ready))
                if (!later.count(entry.path().filename().string()))
                    fs::remove(entry.path());
            ASSERT_EQ(PackageFiles(ready), later);
            break;
        }
        if (c.descriptor == Descriptor::Damaged) {
            std::fstream d(descriptor, std::ios::binary | std::ios::in | std::ios::out);
            d.seekp(8); // the display name's first character, the size kept
            d.put('X');
        } else if (c.descriptor == Descriptor::Missing) {
            fs::remove(descriptor);
        }

        auto sink = RestartLogged(f);
        std::vector<std::u16string> displays;
        EXPECT_EQ(Packages(f, &displays), std::vector<std::string>{"Q00000001"});
        if (!c.done) {
            EXPECT_EQ(PackageFiles(package), later);
            EXPECT_EQ(displays, std::vector<std::u16string>{u"new"});
            EXPECT_EQ(PackageFiles(players),
                      (std::map<std::string, std::string>{{"Q00000001", "<folder>"}}));
            continue;
        }
        EXPECT_EQ(PackageFiles(package), earlier) << "the package is as it was";
        EXPECT_EQ(displays, std::vector<std::u16string>{u"earlier"});
        std::map<std::string, std::string> beside = {{"Q00000001", "<folder>"}};
        if (!c.aside.empty())
            beside["Q00000001~set-aside"] = c.aside;
        EXPECT_EQ(PackageFiles(players), beside);
        const std::string said = std::string("it is ") + c.done;
        EXPECT_TRUE(Logged(*sink, spdlog::level::warn,
                           package.string() + " has a ready copy " + ready.string()))
            << "the log names the entry";
        EXPECT_TRUE(Logged(*sink, spdlog::level::warn, said)) << said;
        if (c.what) {
            EXPECT_TRUE(Logged(*sink, spdlog::level::warn, c.what)) << c.what;
        }

        ExpectSettledForGood(f);
    }
}

// A descriptor beside a package that no close finished, random bytes or
// zeros of a descriptor's size (or a file of another size): alone, beside a ready copy, or over the
// one a close ended with after putting its new files in place. The index keeps its entry and the
// package its files; the descriptor is taken out of the way (set aside alone, removed with a ready
// copy that is set aside), the log names it and never says new files were whole, and the next start
// finds nothing to do.
TEST(OnlineContent, AStrayDescriptorChangesNothing)
{
    using online::ContentStep;
    enum class Left { Nothing, ReadyCopy, NewFilesInPlace };
    std::string random(online::kContentDescriptorSize, '\0');
    std::mt19937 bytes(7);
    for (char& c : random)
        c = char(bytes());
    const std::string zeros(online::kContentDescriptorSize, '\0');
    struct Case {
        const char* name;
        Left left;
        std::string junk;
    };
    const Case cases[] = {
        {"random bytes alone", Left::Nothing, random},
        {"zeros alone", Left::Nothing, zeros},
        {"a short file alone", Left::Nothing, "short"},
        {"random bytes beside a ready copy", Left::ReadyCopy, random},
        {"zeros beside a ready copy", Left::ReadyCopy, zeros},
        {"random bytes over the close's, its new files in place", Left::NewFilesInPlace, random},
        {"zeros over the close's, its new files in place", Left::NewFilesInPlace, zeros},
    };
    const std::map<std::string, std::string> earlier = {{"record.dat", std::string(24, 'E')}};
    const std::map<std::string, std::string> later = {{"record.dat", std::string(24, 'N')}};
    InitLoggingEarly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineFixture f;
        const fs::path package = ThePackage(f);
        const fs::path players = package.parent_path();
        const fs::path descriptor = package.string() + "~descriptor";
        MakeAndWrite(f, u"earlier", earlier);
        ASSERT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
        if (c.left != Left::Nothing) {
            MakeAndWrite(f, u"new", later);
            CloseEndingAt(f, c.left == Left::ReadyCopy ? ContentStep::MoveOldAside
                                                       : ContentStep::RecordDescriptor);
            ASSERT_TRUE(fs::exists(descriptor)) << "the close ended with its descriptor kept";
        }
        std::ofstream(descriptor, std::ios::binary | std::ios::trunc) << c.junk;

        auto sink = RestartLogged(f);
        std::vector<std::u16string> displays;
        EXPECT_EQ(Packages(f, &displays), std::vector<std::string>{"Q00000001"});
        EXPECT_EQ(displays, std::vector<std::u16string>{u"earlier"}) << "the index entry stays";
        EXPECT_EQ(PackageFiles(package), c.left == Left::NewFilesInPlace ? later : earlier);
        std::map<std::string, std::string> beside = {{"Q00000001", "<folder>"}};
        beside["Q00000001~set-aside"] = c.left == Left::ReadyCopy ? "<folder>" : c.junk;
        EXPECT_EQ(PackageFiles(players), beside);
        EXPECT_TRUE(Logged(*sink, spdlog::level::warn,
                           c.left == Left::ReadyCopy
                               ? package.string() + " has a ready copy"
                               : package.string() + " has a new descriptor " + descriptor.string() +
                                     " beside it that no close finished"));
        for (const LogCaptureSink::Line& line : sink->Lines())
            EXPECT_EQ(line.text.find("new files were whole"), std::string::npos) << line.text;

        ExpectSettledForGood(f);
    }
}

// The close's own descriptor, left beside the package after the index took
// it and the record of the files went (the close ended while it removed what
// it no longer needed): the start removes it, the package keeps its new
// files and the descriptor stays the index's.
TEST(OnlineContent, TheClosesRecordedDescriptorLeftBesideThePackageGoes)
{
    OnlineFixture f;
    const fs::path package = ThePackage(f);
    const std::map<std::string, std::string> later = {{"record.dat", std::string(24, 'N')}};
    MakeAndWrite(f, u"earlier", {{"record.dat", std::string(24, 'E')}});
    ASSERT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
    MakeAndWrite(f, u"new", later);
    CloseEndingAt(f, online::ContentStep::DropOld);
    fs::remove_all(package.string() + "~old");
    ASSERT_TRUE(fs::remove(package / "~contents"));
    ASSERT_TRUE(fs::exists(package.string() + "~descriptor"));
    RestartLogged(f);
    std::vector<std::u16string> displays;
    EXPECT_EQ(Packages(f, &displays), std::vector<std::string>{"Q00000001"});
    EXPECT_EQ(displays, std::vector<std::u16string>{u"new"});
    EXPECT_EQ(PackageFiles(package), later);
    EXPECT_EQ(PackageFiles(package.parent_path()),
              (std::map<std::string, std::string>{{"Q00000001", "<folder>"}}));
}

// A package opened in place under two root names at once, and a write of one
// of its files failing under one of them (before or after the other opened
// it): whichever root closes first, neither close answers success over the
// short file. With no fault both closes succeed, and so does a later open
// and close of the package.
TEST(OnlineContent, AFaultUnderOneOfTwoRootsFailsBothCloses)
{
    struct Case {
        const char* name;
        bool fault;
        bool beforeTheSecondOpen; // the fault comes while only save is open
        const char* firstClosed;
    };
    const Case cases[] = {
        {"no fault", false, false, "save"},
        {"the faulted root closes first", true, false, "save"},
        {"the other root closes first", true, false, "other"},
        {"the fault before the other root opens, which closes first", true, true, "other"},
        {"the fault before the other root opens, the faulted root closes first", true, true,
         "save"},
    };
    InitLoggingEarly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineFixture f;
        MakeAndWrite(f, u"earlier", {{"record.dat", std::string(24, 'E')}});
        ASSERT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
        const fs::path package = ThePackage(f);
        auto open = [&](const char* root) {
            const GuestAddr record = f.Record();
            ASSERT_EQ(Sys_ContentCreate(0, Text(f, root), Descriptor(f, "Q00000001", u"x"), 3, 0, 0,
                                        record),
                      sys::kErrorIoPending);
            f.Finish(record);
            ASSERT_EQ(Sys_GetOverlappedExtendedError(record), 0u) << root;
        };
        auto writeUnderSave = [&] {
            if (c.fault)
                sys::SetFileCallHook([](sys::FileCall call, const fs::path&) {
                    return call == sys::FileCall::Write ? ENOSPC : 0;
                });
            WriteGuestFile(f, "record.dat", std::string(24, 'N'), "save");
            sys::SetFileCallHook(nullptr);
        };
        auto sink = std::make_shared<LogCaptureSink>();
        AddSink(sink);
        open("save");
        if (c.beforeTheSecondOpen)
            writeUnderSave();
        open("other");
        if (!c.beforeTheSecondOpen)
            writeUnderSave();
        const std::string first = c.firstClosed;
        const std::string second = first == "save" ? "other" : "save";
        const uint32_t answer = c.fault ? sys::kHresultWriteFault & 0xFFFF : 0u;
        EXPECT_EQ(Sys_ContentClose(Text(f, first), 0), answer) << first;
        EXPECT_EQ(Sys_ContentClose(Text(f, second), 0), answer) << second;
        InitLoggingEarly(); // drops the capture sink
        if (c.fault) {
            EXPECT_TRUE(LoggedError(*sink, package.string() + " is damaged: record.dat could not "
                                                              "be written"));
        }

        open("save");
        WriteGuestFile(f, "record.dat", std::string(24, 'L'));
        EXPECT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u) << "the faults went with the closes";
        EXPECT_EQ(PackageFiles(package),
                  (std::map<std::string, std::string>{{"record.dat", std::string(24, 'L')}}));
    }
}

// A create of a package on another thread while a close of it is putting its
// new files in place, the close held at one step after another: the create
// waits for the close, which puts the new files in place whole, and then
// makes the package again.
TEST(OnlineContent, ACreateDuringAClosesCommitWaitsAndTheNewFilesSurvive)
{
    using online::ContentStep;
    using online::StepAnswer;
    const ContentStep steps[] = {ContentStep::SyncFiles, ContentStep::WriteDescriptor,
                                 ContentStep::MarkReady, ContentStep::MoveOldAside,
                                 ContentStep::MoveNewIn, ContentStep::RecordDescriptor,
                                 ContentStep::DropOld};
    const std::map<std::string, std::string> earlier = {{"record.dat", std::string(24, 'E')}};
    const std::map<std::string, std::string> later = {{"record.dat", std::string(24, 'N')}};
    InitLoggingEarly();
    for (const ContentStep held : steps) {
        SCOPED_TRACE(int(held));
        OnlineFixture f;
        const fs::path package = ThePackage(f);
        MakeAndWrite(f, u"earlier", earlier);
        ASSERT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
        MakeAndWrite(f, u"new", later);
        const GuestAddr saveRoot = Text(f, "save");
        const GuestAddr otherRoot = Text(f, "other");
        const GuestAddr third = Descriptor(f, "Q00000001", u"third");

        // The hook holds the close's first arrival at the step (the create's
        // own settling asks it too, on its thread) until it is let go.
        std::mutex mutex;
        std::condition_variable changed;
        bool atStep = false, letGo = false;
        std::thread::id closer; // the closing thread, once it runs
        online::SetContentStepHook([&](ContentStep step) {
            std::unique_lock lock(mutex);
            if (step == held && std::this_thread::get_id() == closer && !atStep) {
                atStep = true;
                changed.notify_all();
                changed.wait(lock, [&] { return letGo; });
            }
            return StepAnswer::Go;
        });
        auto sink = std::make_shared<LogCaptureSink>();
        AddSink(sink);
        std::atomic<uint32_t> closeAnswer{~0u};
        std::thread closing([&] {
            {
                std::lock_guard lock(mutex);
                closer = std::this_thread::get_id();
            }
            closeAnswer = Sys_ContentClose(saveRoot, 0);
        });
        bool reached = false;
        {
            std::unique_lock lock(mutex);
            reached = changed.wait_for(lock, std::chrono::seconds(10), [&] { return atStep; });
        }
        EXPECT_TRUE(reached) << "the close reaches the step";
        std::atomic<bool> created{false};
        std::atomic<uint32_t> createAnswer{~0u};
        std::thread creating([&] {
            createAnswer = Sys_ContentCreate(0, otherRoot, third, 2, 0, 0, 0);
            created = true;
        });
        // The create either waits for the close (and says so) or is done.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reached && !created &&
               !Logged(*sink, spdlog::level::info, "this waits until it is done") &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(created && reached) << "the create waits while the close is held";
        {
            std::lock_guard lock(mutex);
            letGo = true;
        }
        changed.notify_all();
        closing.join();
        creating.join();
        online::SetContentStepHook(nullptr);
        InitLoggingEarly(); // drops the capture sink

        EXPECT_EQ(closeAnswer, 0u);
        EXPECT_EQ(createAnswer, 0u);
        EXPECT_EQ(PackageFiles(package), later) << "the new files are in place";
        std::vector<std::u16string> displays;
        EXPECT_EQ(Packages(f, &displays), std::vector<std::string>{"Q00000001"});
        EXPECT_EQ(displays, std::vector<std::u16string>{u"new"});
        // The create staged the package again: its close puts the empty one
        // in place.
        EXPECT_EQ(PackageFiles(kernel::DataMounts().at("other")),
                  (std::map<std::string, std::string>{}));
        EXPECT_EQ(Sys_ContentClose(otherRoot, 0), 0u);
        EXPECT_EQ(PackageFiles(package), (std::map<std::string, std::string>{}));
        displays.clear();
        EXPECT_EQ(Packages(f, &displays), std::vector<std::string>{"Q00000001"});
        EXPECT_EQ(displays, std::vector<std::u16string>{u"third"});
    }
}

// Restarts the services as RestartLogged does, within a bound: a start that
// waits on a named pipe, opened as a file, fails the test instead of hanging
// it, and is let go by opening the pipes' other ends.
std::shared_ptr<LogCaptureSink> RestartBounded(OnlineFixture& f, const std::vector<fs::path>& pipes)
{
    auto start = std::async(std::launch::async, [&f] { return RestartLogged(f); });
    if (start.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the start waits on a named pipe";
        while (start.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            for (const fs::path& pipe : pipes)
                if (const int fd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK); fd >= 0)
                    ::close(fd);
    }
    return start.get();
}

// A package of the index that is not whole (its folder missing, something
// else in its place, an empty folder, an empty file or a short copy of its
// descriptor: a write that ended part-way, files taken away) is not listed:
// the start says so and why, drops its entry, removes an empty folder and
// sets a folder of files aside, so that the next start has nothing to say
// and the name is free again. An empty folder no entry names is removed too.
TEST(OnlineContent, AStartLogsAPackageOfTheIndexWithoutItsFolder)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& package)> damage;
        const char* said;                          // why the log says it is not whole
        std::map<std::string, std::string> beside; // the player's folder after the start
        bool madeAgain;                            // the name is free for a package again
    };
    const std::map<std::string, std::string> none;
    const Case cases[] = {
        {"its folder removed", [](const fs::path& p) { fs::remove_all(p); },
         "its folder is missing", none, true},
        {"a file in its place",
         [](const fs::path& p) {
             fs::remove_all(p);
             std::ofstream(p) << "f";
         },
         "it is a file, not a folder",
         {{"Q00000001", "f"}},
         false},
        {"a named pipe in its place",
         [](const fs::path& p) { MakePipe(p); },
         "it is a named pipe (FIFO), not a folder",
         {{"Q00000001", "<other>"}},
         false},
        {"its folder emptied",
         [](const fs::path& p) {
             fs::remove_all(p);
             fs::create_directory(p);
         },
         "its folder is empty", none, true},
        {"its record cut to nothing",
         [](const fs::path& p) { fs::resize_file(p / "record.dat", 0); },
         "its file record.dat is empty",
         {{"Q00000001~set-aside", "<folder>"}},
         true},
        {"its copy of its descriptor cut short",
         [](const fs::path& p) { fs::resize_file(p / "~descriptor", 100); },
         "its copy of its descriptor ~descriptor holds 100 bytes, not 308",
         {{"Q00000001~set-aside", "<folder>"}},
         true},
    };
    InitLoggingEarly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineFixture f;
        MakeAndWrite(f, u"x", {{"record.dat", "r"}});
        ASSERT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
        const fs::path package = ThePackage(f);
        c.damage(package);
        auto sink = RestartBounded(f, {package});
        EXPECT_TRUE(Logged(*sink, spdlog::level::warn,
                           package.string() + " is in the index, but " + c.said +
                               ": it is not whole, so it is not listed; its entry is dropped"));
        EXPECT_TRUE(Packages(f).empty());
        EXPECT_TRUE(online::ServiceStore()->contentIndex().empty());
        EXPECT_EQ(PackageFiles(Players(f)), c.beside);
        sink = RestartLogged(f);
        EXPECT_TRUE(test::WarningsAndErrors(*sink).empty()) << "said once";
        if (c.madeAgain) {
            MakeAndWrite(f, u"again", {{"record.dat", "again"}});
            EXPECT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
            EXPECT_EQ(Packages(f), std::vector<std::string>{"Q00000001"});
        }
    }
    // A package folder that holds nothing and that no entry names.
    OnlineFixture f;
    fs::create_directories(ThePackage(f));
    auto sink = RestartLogged(f);
    EXPECT_TRUE(Logged(*sink, spdlog::level::warn,
                       ThePackage(f).string() + " was empty and no entry of the index named it"));
    EXPECT_EQ(PackageFiles(Players(f)), none);
    InitLoggingEarly(); // drops the capture sink
}

// A package made the first time, from its creation to the end of its close,
// with the process ended (as a kill would end it) at each write and each sync
// of a file or folder in turn: the next start lists it whole or not at all,
// leaves nothing else of it, says what it found, and the start after has
// nothing more to say. The name is free for the package again.
TEST(OnlineContent, AFirstCreationKilledAtEachWriteAndSyncIsWholeOrNotThere)
{
    constexpr int kKilled = 77;
    const std::map<std::string, std::string> files = {{"record.dat", std::string(24, 'R')},
                                                      {"second.dat", "the second file"}};
    const std::map<std::string, std::string> nothing;
    InitLoggingEarly();
    bool finished = false;
    for (int at = 1; !finished && at <= 200; ++at) {
        SCOPED_TRACE("ended at call " + std::to_string(at));
        OnlineFixture f;
        online::StopServices(); // the child opens the database of its own
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int calls = 0;
            sys::SetFileCallHook([&](sys::FileCall call, const fs::path&) {
                if (call != sys::FileCall::Close && ++calls == at)
                    _exit(kKilled);
                return 0;
            });
            if (!online::StartServices(f.DatabasePath()))
                _exit(1);
            MakeAndWrite(f, u"made", files);
            _exit(Sys_ContentClose(Text(f, "save"), 0) == 0 ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kKilled)
            << WEXITSTATUS(status);
        finished = WEXITSTATUS(status) == 0;
        // Anything but nothing, or the package whole in place alone, is left
        // for the start to settle.
        const std::map<std::string, std::string> before = PackageFiles(Players(f));
        const bool left =
            !before.empty() &&
            (before != std::map<std::string, std::string>{{"Q00000001", "<folder>"}} ||
             PackageFiles(ThePackage(f)) != files);

        auto sink = std::make_shared<LogCaptureSink>();
        AddSink(sink);
        ASSERT_TRUE(online::StartServices(f.DatabasePath()));
        const std::vector<std::string> listed = Packages(f);
        if (listed.empty()) {
            EXPECT_FALSE(finished) << "a finished close lists it";
            EXPECT_EQ(PackageFiles(Players(f)), nothing) << "nothing is left of it";
        } else {
            EXPECT_EQ(listed, std::vector<std::string>{"Q00000001"});
            EXPECT_EQ(PackageFiles(ThePackage(f)), files) << "listed whole";
            EXPECT_EQ(PackageFiles(Players(f)),
                      (std::map<std::string, std::string>{{"Q00000001", "<folder>"}}));
        }
        if (left && !finished) {
            EXPECT_TRUE(Logged(*sink, spdlog::level::warn, ThePackage(f).string()))
                << "the start says what it found";
        }
        InitLoggingEarly(); // drops the capture sink
        sink = RestartLogged(f);
        EXPECT_TRUE(test::WarningsAndErrors(*sink).empty()) << "settled once";
        MakeAndWrite(f, u"again", {{"record.dat", "again"}});
        EXPECT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
        EXPECT_EQ(Packages(f), std::vector<std::string>{"Q00000001"});
        InitLoggingEarly();
    }
    EXPECT_TRUE(finished) << "a round ran the creation to its end";
}

// Entries beside a package that no close leaves: earlier files that are a
// link out of the user data folder, with no package in place, are removed
// rather than put back (the package would then lead every write out of the
// folder); a ready copy whose name leaves no room for a suffix is set aside
// once, under a name the folder can hold.
TEST(OnlineContent, EntriesNoCloseLeavesAreSettledOnce)
{
    InitLoggingEarly();
    {
        SCOPED_TRACE("earlier files linked out");
        OnlineFixture f;
        MakeAndWrite(f, u"x", {{"record.dat", "r"}});
        ASSERT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
        const fs::path outside = f.base / "outside";
        fs::create_directories(outside);
        std::ofstream(outside / "keep.txt") << "keep";
        fs::remove_all(ThePackage(f));
        fs::create_directory_symlink(outside, Players(f) / "Q00000001~old");
        auto sink = RestartLogged(f);
        EXPECT_TRUE(Logged(*sink, spdlog::level::warn,
                           "lead outside the user data folder " + (f.base / "user").string() +
                               " (a symbolic link, which no close leaves): the link is removed"));
        EXPECT_FALSE(Logged(*sink, spdlog::level::warn, "earlier files are put back"));
        EXPECT_EQ(PackageFiles(Players(f)), (std::map<std::string, std::string>{}));
        EXPECT_EQ(PackageFiles(outside),
                  (std::map<std::string, std::string>{{"keep.txt", "keep"}}));
        MakeAndWrite(f, u"again", {{"record.dat", "again"}});
        EXPECT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
        EXPECT_EQ(Packages(f), std::vector<std::string>{"Q00000001"});
        EXPECT_EQ(PackageFiles(ThePackage(f)),
                  (std::map<std::string, std::string>{{"record.dat", "again"}}));
    }
    {
        SCOPED_TRACE("a ready copy of a name too long for a suffix");
        OnlineFixture f;
        const std::string name(249, 'a');
        const fs::path ready = Players(f) / (name + "~ready");
        fs::create_directories(ready);
        std::ofstream(ready / "file") << "kept";
        auto sink = RestartLogged(f);
        const std::string aside = name.substr(0, 245) + "~set-aside";
        EXPECT_TRUE(Logged(*sink, spdlog::level::warn,
                           "it is set aside as " + (Players(f) / aside).string()));
        EXPECT_EQ(PackageFiles(Players(f)),
                  (std::map<std::string, std::string>{{aside, "<folder>"}}));
        EXPECT_EQ(PackageFiles(Players(f) / aside),
                  (std::map<std::string, std::string>{{"file", "kept"}}));
        sink = RestartLogged(f);
        EXPECT_TRUE(test::WarningsAndErrors(*sink).empty()) << "settled once";
    }
    InitLoggingEarly(); // drops the capture sink
}

// The record of a close's files that is not a regular file (a named pipe, a
// folder, a link to a copy of the record), in a ready copy or in the new
// files in place, with the close's descriptor beside the package: the start
// neither waits on it nor follows it. It is a damaged record, and what it
// stands for is set aside as any damaged record's is: the ready copy (the
// package keeps its earlier files), or the descriptor (the index keeps its
// entry). The log says why, and the next start finds nothing to do.
TEST(OnlineContent, ARecordThatIsNotAFileIsDamagedAndNothingWaitsOnIt)
{
    using online::ContentStep;
    enum class Kind { Pipe, Folder, Link };
    struct Case {
        const char* name;
        ContentStep end; // where the close ended
        Kind kind;
        const char* said;
    };
    // Ended before moving the earlier files aside, the close leaves a ready
    // copy; before recording the descriptor, its new files in place.
    constexpr ContentStep kReady = ContentStep::MoveOldAside;
    constexpr ContentStep kInPlace = ContentStep::RecordDescriptor;
    const Case cases[] = {
        {"a pipe in the ready copy", kReady, Kind::Pipe, "it is a named pipe (FIFO), not a file"},
        {"a pipe in the new files in place", kInPlace, Kind::Pipe,
         "it is a named pipe (FIFO), not a file"},
        {"a folder in the ready copy", kReady, Kind::Folder, "it is a folder, not a file"},
        {"a link to the record in the ready copy", kReady, Kind::Link,
         "it is a symbolic link, not a file"},
        {"a link to the record in the new files in place", kInPlace, Kind::Link,
         "it is a symbolic link, not a file"},
    };
    const std::map<std::string, std::string> earlier = {{"record.dat", std::string(24, 'E')}};
    const std::map<std::string, std::string> later = {{"record.dat", std::string(24, 'N')}};
    InitLoggingEarly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineFixture f;
        const fs::path package = ThePackage(f);
        const fs::path players = package.parent_path();
        const fs::path descriptor = package.string() + "~descriptor";
        MakeAgainEndingAt(f, earlier, later, c.end);
        const bool ready = c.end == kReady;
        const fs::path record =
            (ready ? fs::path(package.string() + "~ready") : package) / "~contents";
        ASSERT_TRUE(fs::is_regular_file(record));
        const std::string newDescriptor = test::FileBytes(descriptor);
        switch (c.kind) {
        case Kind::Pipe:
            MakePipe(record);
            break;
        case Kind::Folder:
            fs::remove(record);
            fs::create_directory(record);
            break;
        case Kind::Link:
            fs::rename(record, f.base / "contents");
            fs::create_symlink(f.base / "contents", record);
            break;
        }

        auto sink = RestartBounded(f, {record});
        std::vector<std::u16string> displays;
        EXPECT_EQ(Packages(f, &displays), std::vector<std::string>{"Q00000001"});
        EXPECT_EQ(displays, std::vector<std::u16string>{u"earlier"}) << "the index keeps its entry";
        EXPECT_EQ(PackageFiles(package), ready ? earlier : later);
        EXPECT_EQ(PackageFiles(players),
                  (std::map<std::string, std::string>{
                      {"Q00000001", "<folder>"},
                      {"Q00000001~set-aside", ready ? "<folder>" : newDescriptor}}));
        EXPECT_TRUE(
            Logged(*sink, spdlog::level::warn,
                   package.string() + (ready ? " has a ready copy " : " has a new descriptor ")))
            << "the log names what is set aside";
        EXPECT_TRUE(Logged(*sink, spdlog::level::warn, c.said)) << c.said;

        ExpectSettledForGood(f);
    }
}

// The descriptor the index keeps for a package (made and closed by the game's
// calls), copied beside another name: alone it names the package it was made
// for, not the one it lies beside, so it is set aside and makes no entry;
// the index and the listing stay as they were and no start says a folder is
// missing. An entry an earlier build made so (under another name, naming the
// package) does not list the package twice.
TEST(OnlineContent, ADescriptorCopiedBesideAnotherNameMakesNoEntry)
{
    enum class Beside { NoPackage, AnotherPackage, AnotherPlayersPackage, EntryMadeEarlier };
    struct Case {
        const char* name;
        Beside beside;
    };
    const Case cases[] = {
        {"beside a name with no package", Beside::NoPackage},
        {"beside another package of the player", Beside::AnotherPackage},
        {"beside the package of that name of another player", Beside::AnotherPlayersPackage},
        {"indexed by an earlier start under another name", Beside::EntryMadeEarlier},
    };
    InitLoggingEarly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineFixture f;
        MakeAndWrite(f, u"first", {{"record.dat", "first"}});
        ASSERT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
        std::vector<std::string> listed = {"Q00000001"};
        std::vector<std::u16string> shown = {u"first"};
        if (c.beside == Beside::AnotherPackage) {
            MakeAndWrite(f, u"second", {{"record.dat", "second"}}, "Q00000002");
            ASSERT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
            listed.push_back("Q00000002");
            shown.push_back(u"second");
        }
        online::OnlineStore& store = *online::ServiceStore();
        const std::vector<std::vector<uint8_t>> kept =
            store.contents(f.PlayerId(0), sys::kStorageDeviceId);
        ASSERT_FALSE(kept.empty());
        const std::vector<uint8_t> copied = kept.front();
        ASSERT_EQ(online::DescriptorFileName(copied), "Q00000001");

        char other[24];
        std::snprintf(other, sizeof other, "%016llX",
                      static_cast<unsigned long long>(f.PlayerId(1)));
        const fs::path folder = c.beside == Beside::AnotherPlayersPackage
                                    ? f.base / "user" / "Content" / other / "Q00000001"
                                    : Players(f) / "Q00000002";
        const fs::path descriptor = folder.string() + "~descriptor";
        if (c.beside == Beside::EntryMadeEarlier) {
            ASSERT_TRUE(
                store.putContent(f.PlayerId(0), "Q00000002", sys::kStorageDeviceId, copied));
        } else {
            fs::create_directories(folder.parent_path());
            if (c.beside == Beside::AnotherPlayersPackage)
                fs::create_directories(folder);
            std::ofstream(descriptor, std::ios::binary)
                .write(reinterpret_cast<const char*>(copied.data()),
                       std::streamsize(copied.size()));
        }
        const auto indexBefore = store.contentIndex();

        auto sink = RestartLogged(f);
        std::vector<std::u16string> displays;
        EXPECT_EQ(Packages(f, &displays), listed) << "each package once";
        EXPECT_EQ(displays, shown);
        if (c.beside == Beside::EntryMadeEarlier) {
            // An entry without its folder is no package: it goes.
            EXPECT_EQ(
                online::ServiceStore()->contentIndex(),
                (std::vector<std::pair<uint64_t, std::string>>{{f.PlayerId(0), "Q00000001"}}));
            continue;
        }
        EXPECT_EQ(online::ServiceStore()->contentIndex(), indexBefore) << "no entry is made";
        EXPECT_FALSE(fs::exists(descriptor));
        EXPECT_EQ(test::FileBytes(folder.string() + "~set-aside"),
                  std::string(copied.begin(), copied.end()));
        EXPECT_TRUE(Logged(*sink, spdlog::level::warn,
                           folder.string() + " has a new descriptor " + descriptor.string() +
                               " beside it that no close finished"));
        for (const LogCaptureSink::Line& line : sink->Lines())
            EXPECT_EQ(line.text.find("its folder is missing"), std::string::npos) << line.text;
        sink = RestartLogged(f);
        EXPECT_FALSE(Logged(*sink, spdlog::level::warn, folder.string())) << "nothing more to do";
    }
}

// A package made and closed by the game's calls, whose index entry a damaged
// database lost (its row on the damaged page, or dropped before another page
// was damaged): the start that salvages the database lists it again from the
// copy of its descriptor the package keeps, and says so. A package whose copy
// is missing (an earlier build's), damaged, a named pipe or names another
// package is found but not listed, its files kept, and the log says why. A
// start without a salvage lists nothing again: an entry gone from an intact
// index went on purpose.
TEST(OnlineContent, APackageTheSalvagedIndexLostIsListedAgainFromItsCopy)
{
    enum class Copy { Kept, Missing, Short, Pipe, OtherName };
    struct Case {
        const char* name;
        bool again;          // made again over an earlier package, else made once
        bool rowOnTheDamage; // its row lies on the damaged page, else it is dropped first
        Copy copy;
        bool salvaged;    // false: the row is dropped and nothing is damaged
        const char* said; // the start's line about the package; null for none
    };
    constexpr const char* kListed = "is listed again from the copy of its descriptor it keeps";
    const Case cases[] = {
        {"made once, its row on the damaged page", false, true, Copy::Kept, true, nullptr},
        {"made once, its row lost", false, false, Copy::Kept, true, kListed},
        {"made again, its row lost", true, false, Copy::Kept, true, kListed},
        {"without a copy, as an earlier build made it", false, false, Copy::Missing, true,
         "it keeps no copy of its descriptor"},
        {"a short copy", false, false, Copy::Short, true, "is damaged (5 bytes, not 308"},
        {"a named pipe as its copy", false, false, Copy::Pipe, true, "is damaged (0 bytes"},
        {"a copy that names another package", false, false, Copy::OtherName, true,
         " names another package, Q00000009"},
        {"its row dropped from an intact index", false, false, Copy::Kept, false, nullptr},
    };
    const std::map<std::string, std::string> files = {{"record.dat", std::string(24, 'N')}};
    InitLoggingEarly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineFixture f;
        const fs::path package = ThePackage(f);
        if (c.again) {
            MakeAndWrite(f, u"earlier", {{"record.dat", "earlier"}});
            ASSERT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
        }
        MakeAndWrite(f, u"kept", files);
        ASSERT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
        const fs::path copy = package / "~descriptor";
        ASSERT_EQ(fs::file_size(copy), online::kContentDescriptorSize);
        switch (c.copy) {
        case Copy::Kept:
            break;
        case Copy::Missing:
            fs::remove(copy);
            break;
        case Copy::Short:
            fs::resize_file(copy, 5);
            break;
        case Copy::Pipe:
            MakePipe(copy);
            break;
        case Copy::OtherName:
            test::WriteOver(copy, online::kContentFileNameOffset, "Q00000009");
            break;
        }
        if (!c.rowOnTheDamage) {
            ASSERT_TRUE(online::ServiceStore()->removeContent(f.PlayerId(0), "Q00000001"));
        }
        online::StopServices();
        if (c.salvaged)
            test::DamageRootOf(f.DatabasePath(), "content");

        auto sink = RestartBounded(f, {copy});
        ASSERT_EQ(bool(online::ServiceStore()->setAside()), c.salvaged);
        const bool listed = c.copy == Copy::Kept && c.salvaged;
        for (int start = 0; start < 2; ++start) {
            std::vector<std::u16string> displays;
            EXPECT_EQ(Packages(f, &displays),
                      listed ? std::vector<std::string>{"Q00000001"} : std::vector<std::string>{});
            if (listed) {
                EXPECT_EQ(displays, std::vector<std::u16string>{u"kept"});
            }
            EXPECT_EQ(test::FileBytes(package / "record.dat"), files.at("record.dat"))
                << "its files are kept";
            if (start == 0 && c.said) {
                EXPECT_TRUE(Logged(*sink, spdlog::level::warn, package.string()));
                EXPECT_TRUE(Logged(*sink, spdlog::level::warn, c.said)) << c.said;
            }
            if (start == 0 && !listed) {
                EXPECT_FALSE(Logged(*sink, spdlog::level::warn, kListed));
            }
            if (start == 1) {
                EXPECT_FALSE(Logged(*sink, spdlog::level::warn, package.string()))
                    << "a later start, without a salvage, says nothing of it";
            }
            sink = RestartBounded(f, {copy});
        }
        EXPECT_TRUE(online::ServiceStore()->checkIntegrity());
    }
}

// Earlier files beside a package in place with nothing else of a close
// there (a folder, an empty one, a file of that name) are no close's: the
// start removes them, the package keeps its files, and the log says what was
// removed and why.
TEST(OnlineContent, EarlierFilesNoCloseNeedsAreRemovedAndTheLogSaysSo)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> old; // empty: a file of the name
        bool folder;
    };
    const Case cases[] = {
        {"a folder of files", {{"record.dat", "stray"}}, true},
        {"an empty folder", {}, true},
        {"a file", {}, false},
    };
    const std::map<std::string, std::string> files = {{"record.dat", std::string(24, 'N')}};
    InitLoggingEarly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineFixture f;
        const fs::path package = ThePackage(f);
        MakeAndWrite(f, u"kept", files);
        ASSERT_EQ(Sys_ContentClose(Text(f, "save"), 0), 0u);
        const fs::path old = package.string() + "~old";
        if (c.folder) {
            fs::create_directory(old);
            for (const auto& [name, bytes] : c.old)
                std::ofstream(old / name) << bytes;
        } else {
            std::ofstream(old) << "stray";
        }

        auto sink = RestartLogged(f);
        EXPECT_FALSE(fs::exists(fs::symlink_status(old)));
        EXPECT_EQ(PackageFiles(package), files);
        EXPECT_EQ(PackageFiles(package.parent_path()),
                  (std::map<std::string, std::string>{{"Q00000001", "<folder>"}}));
        EXPECT_TRUE(Logged(*sink, spdlog::level::warn,
                           package.string() + " has earlier files " + old.string() +
                               " beside it that no close needs (the package is in place): they "
                               "are removed"));
        std::vector<std::u16string> displays;
        EXPECT_EQ(Packages(f, &displays), std::vector<std::string>{"Q00000001"});
        EXPECT_EQ(displays, std::vector<std::u16string>{u"kept"});
    }
}

} // namespace
