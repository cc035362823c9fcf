// A game whose user data folder is renamed under it, while a second game
// starts on the old name: the first writes nothing into the second's folder
// through the name (no package, no player ids, no merge or removal of the
// database's files), keeps its own saves in the folder it locked, and tells
// the player.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/online/content_folders.h"
#include "platform/online/online_store.h"
#include "platform/online/replacement.h"
#include "platform/online/sys_content.h"
#include "platform/sys/sys_files.h"
#include "platform/sys/sys_handles.h"
#include "platform/sys/sys_overlapped.h"
#include "platform/sys/sys_ui.h"
#include "runtime/host/filesystem.h"
#include "runtime/kernel/player_notice.h"
#include "runtime/log/log_capture_sink.h"
#include "runtime/log/logging.h"
#include "tests/platform/online/filled_database.h"
#include "tests/platform/online/online_fixture.h"

namespace {

using namespace vell;
namespace fs = std::filesystem;

std::string Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every entry under the folder, by its path in it.
std::set<std::string> Entries(const fs::path& folder)
{
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        out.insert(e.path().lexically_relative(folder).string());
    return out;
}

// The services on user/, which this game has locked, and the second game:
// once the folder is moved to user-old/, a new user/ of the second game's,
// locked, with its database open and a row of it in its log.
struct MovedFolder : test::OnlineFixture {
    MovedFolder()
    {
        std::string why;
        EXPECT_EQ(lock.Acquire(User(), why), filesystem::FolderLock::Result::Locked) << why;
        kernel::SetPlayerNoticeHandler([this](const std::string& text) { told.push_back(text); });
        InitLoggingEarly();
        AddSink(sink);
    }
    ~MovedFolder()
    {
        InitLoggingEarly(); // drops the capture sink
        kernel::SetPlayerNoticeHandler({});
        sqlite3_close(secondDb);
    }

    fs::path User() const { return base / "user"; }
    fs::path Old() const { return base / "user-old"; }

    void MoveAndStartTheSecondGame()
    {
        fs::rename(User(), Old());
        std::string why;
        ASSERT_EQ(second.Acquire(User(), why), filesystem::FolderLock::Result::Locked) << why;
        ASSERT_EQ(sqlite3_open((User() / "online.db").c_str(), &secondDb), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(secondDb,
                               "PRAGMA journal_mode=WAL; CREATE TABLE kept(v); "
                               "INSERT INTO kept VALUES('the second game''s')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        secondLog = Bytes(User() / "online.db-wal");
        ASSERT_FALSE(secondLog.empty());
        secondEntries = Entries(User());
    }

    GuestAddr Text(const std::string& text)
    {
        const GuestAddr a = Alloc(uint32_t(text.size()) + 1);
        memory.writeBytes(a, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        return a;
    }

    GuestAddr Descriptor(const std::string& fileName, char16_t mark)
    {
        const GuestAddr d = Alloc(online::kContentDescriptorSize);
        memory.write<uint32_t>(d, sys::kStorageDeviceId);
        memory.write<uint32_t>(d + 4, 1);
        memory.write<uint16_t>(d + 8, mark);
        memory.writeBytes(d + online::kContentFileNameOffset,
                          {reinterpret_cast<const uint8_t*>(fileName.data()), fileName.size()});
        return d;
    }

    // "Create always" of a package as device save: 0, or what failed it
    // (the call's answer, else the request's).
    uint32_t Create(const std::string& fileName, char16_t mark)
    {
        const GuestAddr record = Record();
        const uint32_t answer =
            Sys_ContentCreate(0, Text("save"), Descriptor(fileName, mark), 2, 0, 0, record);
        if (answer != sys::kErrorIoPending)
            return answer;
        Finish(record);
        return Sys_GetOverlappedExtendedError(record);
    }

    // The game's record file written into the mounted package: false when
    // it cannot be opened.
    bool WriteRecord()
    {
        const uint32_t file = Sys_CreateFile(Text("save:\\record.bin"), 0x40000000, 0, 0, 2, 0, 0);
        if (file == 0xFFFFFFFFu)
            return false;
        const GuestAddr bytes = Alloc(24);
        Sys_WriteFile(file, bytes, 24, Alloc(4), 0);
        Sys_CloseHandle(file);
        return true;
    }

    uint32_t Close()
    {
        const GuestAddr record = Record();
        const uint32_t answer = Sys_ContentClose(Text("save"), record);
        if (answer != sys::kErrorIoPending)
            return answer;
        Finish(record);
        return Sys_GetOverlappedExtendedError(record);
    }

    filesystem::FolderLock lock;
    filesystem::FolderLock second;
    sqlite3* secondDb = nullptr;
    std::string secondLog;
    std::set<std::string> secondEntries;
    std::vector<std::string> told;
    std::shared_ptr<LogCaptureSink> sink = std::make_shared<LogCaptureSink>();
};

TEST(MovedUserFolder, NothingLandsInTheFolderThatTookItsNameAndThePlayerIsTold)
{
    MovedFolder f;
    // Before the move: a package made whole, one open as the folder moves.
    ASSERT_EQ(f.Create("Q00000001", u'a'), 0u);
    ASSERT_TRUE(f.WriteRecord());
    ASSERT_EQ(f.Close(), 0u);
    ASSERT_EQ(f.Create("Q00000002", u'b'), 0u);
    online::OnlineStore* store = online::ServiceStore();
    ASSERT_NE(store, nullptr);
    // The package open as the folder moves is in no entry until its close.
    const std::vector<std::vector<uint8_t>> index = store->contents(f.PlayerId(0), 1);
    ASSERT_EQ(index.size(), 1u);

    // A package asked for before the move, whose request runs after it.
    const GuestAddr late = f.Record();
    ASSERT_EQ(Sys_ContentCreate(0, f.Text("late"), f.Descriptor("Q00000003", u'd'), 2, 0, 0, late),
              sys::kErrorIoPending);

    f.MoveAndStartTheSecondGame();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    f.Finish(late);
    EXPECT_NE(Sys_GetOverlappedExtendedError(late), 0u);

    // The open package's record and close, and the package made again (its
    // index entry would take the new descriptor): each fails.
    EXPECT_FALSE(f.WriteRecord());
    EXPECT_NE(f.Close(), 0u);
    EXPECT_NE(f.Create("Q00000001", u'c'), 0u);
    // The profiles rebuilt (a slot's id would be kept in the folder's
    // player_ids.txt), a setting saved, the merge of the log at the close and
    // the close of the database.
    sys::ApplySettings({});
    const online::StoredSetting setting{2, std::vector<uint8_t>(8, 0x5D)};
    EXPECT_TRUE(store->putSetting(f.PlayerId(0), 7, setting)) << "the database goes on";
    EXPECT_FALSE(online::CheckpointDatabase(f.User() / "online.db"));
    online::StopServices();

    EXPECT_EQ(Entries(f.User()), f.secondEntries) << "the second game's folder as it made it";
    EXPECT_TRUE(Bytes(f.User() / "online.db-wal") == f.secondLog) << "the second game's log";
    ASSERT_EQ(f.told.size(), 1u);
    EXPECT_NE(f.told[0].find(f.User().string() + " was renamed or moved while the game ran"),
              std::string::npos)
        << f.told[0];
    const std::vector<LogCaptureSink::Line> lines = f.sink->Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LogCaptureSink::Line& line) {
        return line.level == spdlog::level::err &&
               line.text.find("Nothing is written at") != std::string::npos;
    }));

    // This game's saves are where it locked them: its index as it was, the
    // setting saved after the move, the whole package.
    const auto kept = online::OnlineStore::Open(f.Old() / "online.db");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->contents(f.PlayerId(0), 1), index);
    const std::optional<online::StoredSetting> read = kept->setting(f.PlayerId(0), 7);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->data, setting.data);
    char id[24];
    std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(f.PlayerId(0)));
    EXPECT_EQ(fs::file_size(f.Old() / "Content" / id / "Q00000001" / "record.bin"), 24u);
}

// Every entry under the folder with its bytes ("<folder>" for a folder).
std::map<std::string, std::string> Tree(const fs::path& folder)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        out[e.path().lexically_relative(folder).string()] =
            e.is_directory() ? "<folder>" : Bytes(e.path());
    return out;
}

// The folder moved, and the second game started under its name, while a close
// runs (at one of its steps, as on a slow disk): every step of the close goes
// on in the folder this game holds, nothing of the second game's folder is
// written, renamed or removed (not even its own package of the same name with
// the entries a close of it left), and the close fails and tells the player.
TEST(MovedUserFolder, AFolderMovedWhileAClosesRunsGetsNothingAndTheCloseFails)
{
    using online::ContentStep;
    struct Case {
        const char* name;
        bool again; // made again over a package made before, else the first time
        ContentStep at;
    };
    const Case cases[] = {
        {"made again, moved as the new files are synced", true, ContentStep::SyncFiles},
        {"made again, moved as they are marked whole", true, ContentStep::MarkReady},
        {"made again, moved as the earlier files go aside", true, ContentStep::MoveOldAside},
        {"made again, moved as the descriptor is recorded", true, ContentStep::RecordDescriptor},
        {"made again, moved as the earlier files go", true, ContentStep::DropOld},
        {"made the first time, moved as its files are synced", false, ContentStep::SyncFiles},
        {"made the first time, moved as they go in place", false, ContentStep::MoveNewIn},
        {"made the first time, moved as it goes in the index", false,
         ContentStep::RecordDescriptor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovedFolder f;
        char id[24];
        std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(f.PlayerId(0)));
        if (c.again) {
            ASSERT_EQ(f.Create("Q00000001", u'a'), 0u);
            ASSERT_TRUE(f.WriteRecord());
            ASSERT_EQ(f.Close(), 0u);
        }
        ASSERT_EQ(f.Create("Q00000001", u'c'), 0u);
        ASSERT_TRUE(f.WriteRecord());

        std::map<std::string, std::string> second;
        bool moved = false;
        online::SetContentStepHook([&](ContentStep step) {
            if (step == c.at && !moved) {
                moved = true;
                f.MoveAndStartTheSecondGame();
                // The second game's package of the same name, with what a
                // close of it left beside it.
                const fs::path players = f.User() / "Content" / id;
                fs::create_directories(players / "Q00000001");
                fs::create_directories(players / "Q00000001~old");
                std::ofstream(players / "Q00000001" / "record.bin") << "the second game's";
                std::ofstream(players / "Q00000001~old" / "record.bin") << "its earlier";
                std::ofstream(players / "Q00000001~descriptor") << std::string(308, 's');
                second = Tree(f.User());
            }
            return online::StepAnswer::Go;
        });
        const uint32_t closed = f.Close();
        online::SetContentStepHook(nullptr);
        ASSERT_TRUE(moved) << "the step was reached";
        EXPECT_NE(closed, 0u) << "the close fails";
        EXPECT_EQ(Tree(f.User()), second) << "the second game's folder as it made it";
        ASSERT_EQ(f.told.size(), 1u);
        EXPECT_NE(f.told[0].find(f.User().string() + " was renamed or moved while the game ran"),
                  std::string::npos)
            << f.told[0];

        // The close went on where the game's folder is now: the package whole
        // with its new files, nothing left beside it, the index its entry.
        const fs::path players = f.Old() / "Content" / id;
        EXPECT_EQ(Tree(players),
                  (std::map<std::string, std::string>{
                      {"Q00000001", "<folder>"},
                      {"Q00000001/record.bin", std::string(24, '\0')},
                      {"Q00000001/~descriptor", Tree(players)["Q00000001/~descriptor"]}}));
        const std::vector<std::vector<uint8_t>> index =
            online::ServiceStore()->contents(f.PlayerId(0), 1);
        ASSERT_EQ(index.size(), 1u);
        EXPECT_EQ(index[0][9], uint8_t('c')) << "the new descriptor";
    }
}

// The folder moved, and the second game started under its name, while a
// start replaces its damaged database (at one of the replacement's steps, or
// as its damaged log's copy is made): every later step goes on in the folder
// this game holds, the second game's folder gets nothing (not its database
// opened, linked, set aside or replaced), and this run keeps its saves in
// memory.
TEST(MovedUserFolder, AFolderMovedWhileADamagedDatabaseIsReplacedGetsNothing)
{
    struct Case {
        const char* step; // the replacement's step at which the folder moves
        bool damagedLog;  // a damaged log beside a healthy file instead
    };
    const Case cases[] = {
        {"built", false},  {"aside", false},     {"ready", false},
        {"placed", false}, {"log copied", true},
    };
    // A damaged file, and a healthy one with a log of saves whose first
    // frame is damaged.
    test::TestFolder made{"vell-moved-made"};
    const fs::path damaged = made.path() / "online.db";
    const test::FilledDatabase filled = test::MakeFilledDatabase(damaged);
    const fs::path base = made.path() / "base.db";
    fs::copy_file(damaged, base);
    test::ScramblePage(damaged, filled, filled.leaves.at("settings").front());
    std::string log;
    {
        const fs::path logged = made.path() / "logged.db";
        fs::copy_file(base, logged);
        auto writer = online::OnlineStore::Open(logged);
        ASSERT_TRUE(writer);
        for (uint32_t i = 1; i <= 4; ++i)
            ASSERT_TRUE(writer->putSetting(1, i, {6, std::vector<uint8_t>(300, uint8_t(i))}));
        log = Bytes(logged.string() + "-wal");
    }
    ASSERT_GT(log.size(), 64u);
    log[17] ^= 0x5A;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        MovedFolder f;
        online::StopServices();
        const fs::path db = f.User() / "online.db";
        for (const char* side : {"", "-wal", "-shm"})
            fs::remove(db.string() + side);
        fs::copy_file(c.damagedLog ? base : damaged, db);
        if (c.damagedLog)
            std::ofstream(db.string() + "-wal", std::ios::binary) << log;

        bool moved = false;
        online::SetSalvageStepHookForTests([&](const char* at) {
            if (std::string(at) == c.step && !moved) {
                moved = true;
                f.MoveAndStartTheSecondGame();
            }
        });
        std::unique_ptr<online::OnlineStore> store = online::OnlineStore::Open(db, f.User());
        online::SetSalvageStepHookForTests(nullptr);
        ASSERT_TRUE(moved) << "the step was reached";
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->onDisk()) << "the run keeps its saves in memory";
        store.reset();

        EXPECT_EQ(Entries(f.User()), f.secondEntries) << "the second game's folder as it made it";
        EXPECT_TRUE(Bytes(f.User() / "online.db-wal") == f.secondLog) << "the second game's log";
        ASSERT_FALSE(f.told.empty());
        EXPECT_NE(f.told[0].find(f.User().string() + " was renamed or moved while the game ran"),
                  std::string::npos)
            << f.told[0];

        // What the steps made is in the folder this game holds: the damaged
        // file or log set aside with its note, no half-made file beside it.
        size_t asides = 0, notes = 0;
        for (const std::string& name : Entries(f.Old())) {
            EXPECT_FALSE(name.ends_with(".salvage-build") || name.ends_with(".salvaged")) << name;
            if (name.find(".unusable-") != std::string::npos)
                ++(name.ends_with(".txt") ? notes : asides);
        }
        EXPECT_EQ(asides, 1u);
        EXPECT_EQ(notes, 1u);
        if (!c.damagedLog) {
            auto kept = online::OnlineStore::Open(f.Old() / "online.db");
            ASSERT_TRUE(kept);
            EXPECT_TRUE(kept->checkIntegrity()) << "the new file is in place";
        }
    }
}

} // namespace
