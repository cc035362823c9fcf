/*
 * Drives the online services with guest-memory records, steps the request queue, then checks the
 * records, the store, the player notices and the log. Tests that need running services build an
 * OnlineFixture, whose Finish steps a request to its end and whose Restart closes and reopens the
 * database, so that what is read afterwards comes from the file. ReadProfile and TryWriteProfile
 * carry the profile tests between them. Files are altered from outside mostly while the services
 * are stopped. Notice handlers and log sinks live outside the fixture, so the tests that set them
 * also take them down.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "platform/online/award_list.h"
#include "platform/online/online.h"
#include "platform/online/online_store.h"
#include "runtime/kernel/player_notice.h"
#include "runtime/log/log_capture_sink.h"
#include "runtime/log/logging.h"
#include "tests/platform/online/filled_database.h"
#include "tests/platform/online/full_disk.h"
#include "tests/platform/online/online_fixture.h"

#include <sqlite3.h>

namespace {

using namespace vell;
using test::OnlineFixture;

constexpr uint32_t kProfileRecordId = 0x63E83FFF;
// The order counts: ReadProfile returns its results in this order, so the tests find the profile
// record at index 3 and an unrelated setting at index 0.
const std::array<uint32_t, 4> kProfileIds = {0x10040005, 0x10040003, 0x10040015, kProfileRecordId};

TEST(OnlineRequests, EveryRecordedCallIsPendingFirstAndDoneAfterOneStep)
{
    OnlineFixture f;
    const GuestAddr value = f.Alloc(4);
    f.memory.write<int32_t>(value, 7);
    const GuestAddr awards = f.Alloc(8);
    // An award entry is 8 bytes, the user in the first word and the award's id in the second.
    // Alloc has zeroed the first word, so this is award 3 for user 0.
    f.memory.write<uint32_t>(awards + 4, 3);
    struct Case {
        const char* name;
        std::function<uint32_t(GuestAddr)> call;
    };
    const Case cases[] = {
        {"context", [](GuestAddr r) { return Online_SetUserContext(0, 0x8001, 3, r); }},
        {"property",
         [&](GuestAddr r) { return Online_SetUserProperty(0, 0x10000002, 4, value, r); }},
        {"awards", [&](GuestAddr r) { return Online_WriteAchievements(1, awards, r); }},
    };
    // A new record for each call, so that the completion of the call before cannot pass for this
    // one's.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GuestAddr record = f.Record();
        EXPECT_EQ(c.call(record), sys::kErrorIoPending);
        EXPECT_EQ(f.Status(record), sys::kErrorIoPending);
        // While the request waits, the extended error has a code of its own, kErrorIoIncomplete,
        // and not the pending code held in the status word.
        EXPECT_EQ(Sys_GetOverlappedExtendedError(record), sys::kErrorIoIncomplete);
        sys::StepRequests();
        EXPECT_EQ(f.Status(record), 0u);
        EXPECT_EQ(Sys_GetOverlappedExtendedError(record), 0u);
    }
    // Without a record the call runs at once.
    EXPECT_EQ(Online_SetUserContextSync(0, 0x800A, 1), 0u);
}

TEST(OnlineRequests, ALongerDelayKeepsTheRecordPendingThatManySteps)
{
    OnlineFixture f;
    sys::SetRequestDelay(3);
    const GuestAddr record = f.Record();
    ASSERT_EQ(Online_SetUserContext(0, 0x8001, 1, record), sys::kErrorIoPending);
    // Finish counts the steps made while the status is still pending: two that leave it so and the
    // third that completes it. It gives up at 16, so a longer delay tested this way would return
    // 16 with the record unfinished.
    EXPECT_EQ(f.Finish(record), 3);
    sys::SetRequestDelay(0); // a delay of 0 is taken as 1
    EXPECT_EQ(sys::RequestDelay(), 1u);
}

TEST(OnlineRequests, RefusalsAnswerAtOnceAndLeaveTheRecordAlone)
{
    OnlineFixture f;
    const GuestAddr value = f.Alloc(8);
    const GuestAddr awards = f.Alloc(8);
    f.memory.write<uint32_t>(awards, 1); // user 1 is not signed in
    struct Case {
        const char* name;
        std::function<uint32_t(GuestAddr)> call;
        uint32_t answer;
    };
    // Users 1 and 4 are refused differently: 1 is one of the four slots, 0 to 3, but signed out,
    // while 4 lies past the last slot and counts as a bad argument.
    const Case cases[] = {
        {"signed-out user", [](GuestAddr r) { return Online_SetUserContext(1, 0x8001, 3, r); },
         online::kErrorNotLoggedOn},
        {"no such user", [](GuestAddr r) { return Online_SetUserContext(4, 0x8001, 3, r); },
         sys::kErrorBadArguments},
        {"property size", [&](GuestAddr r) { return Online_SetUserProperty(0, 1, 3, value, r); },
         sys::kErrorBadArguments},
        {"award of a signed-out user",
         [&](GuestAddr r) { return Online_WriteAchievements(1, awards, r); },
         online::kErrorNotLoggedOn},
        {"no awards", [&](GuestAddr r) { return Online_WriteAchievements(0, awards, r); },
         sys::kErrorBadArguments},
        {"not a session", [](GuestAddr r) { return Online_SessionStart(0x1234, 0, r); },
         online::kErrorInvalidHandle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GuestAddr record = f.Record();
        EXPECT_EQ(c.call(record), c.answer);
        // Record() cleared these seven words, so one that is no longer zero means the refusal
        // wrote to the record. The caller has its answer from the return value alone.
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_EQ(f.memory.read<uint32_t>(record + 4 * i), 0u);
    }
    // Nothing may stay queued either, or a later step would complete a record whose caller was
    // already refused.
    EXPECT_EQ(sys::PendingRequestCount(), 0u);
}

TEST(OnlineRequests, AnAllZeroRecordReadsAsFinishedWithSuccess)
{
    OnlineFixture f;
    const GuestAddr record = f.Record();
    const GuestAddr count = f.Alloc(4);
    // 99 is there to be overwritten: the 0 read back below proves that the call stored a count and
    // did not just leave the word alone.
    f.memory.write<uint32_t>(count, 99);
    EXPECT_EQ(Sys_GetOverlappedResult(record, count, 0), 0u);
    EXPECT_EQ(f.memory.read<uint32_t>(count), 0u);
    EXPECT_EQ(Sys_GetOverlappedExtendedError(record), 0u);
}

TEST(OnlineRequests, RequestsCompleteInTheOrderTheyWereMade)
{
    OnlineFixture f;
    const GuestAddr a = f.Record(), b = f.Record();
    ASSERT_EQ(Online_SetUserContext(0, 0x8001, 1, a), sys::kErrorIoPending);
    // The step falls between the two calls, so the first request is done while the second still
    // has its whole delay ahead. Both set the same context, which makes the order visible in the
    // stored value: 2, from the later call.
    sys::StepRequests();
    ASSERT_EQ(Online_SetUserContext(0, 0x8001, 2, b), sys::kErrorIoPending);
    EXPECT_EQ(f.Status(a), 0u);
    EXPECT_EQ(f.Status(b), sys::kErrorIoPending);
    sys::StepRequests();
    EXPECT_EQ(f.Status(b), 0u);
    f.Restart();
    // Fetched after the restart, because a store pointer taken earlier would belong to services
    // that have been stopped.
    online::OnlineStore* store = online::ServiceStore();
    ASSERT_NE(store, nullptr);
    // A missing row gives -1 here and fails as a plain mismatch, without reading an empty
    // optional.
    EXPECT_EQ(store->presence(f.PlayerId(0), 0, 0x8001).value_or(-1), 2);
}

// One setting as read back: the type byte and a copy of the data. The data is empty when the
// setting's length is 0.
struct ProfileRead {
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

// Reads the four profile settings of the user: the sized call, then the read.
std::array<ProfileRead, 4> ReadProfile(OnlineFixture& f, uint32_t user)
{
    std::array<ProfileRead, 4> out{};
    const GuestAddr ids = f.Alloc(16);
    for (uint32_t i = 0; i < 4; ++i)
        f.memory.write<uint32_t>(ids + 4 * i, kProfileIds[i]);
    const GuestAddr size = f.Alloc(4);
    const GuestAddr record = f.Record();
    // With no buffer the call only stores the bytes it needs in the size word and answers
    // kErrorInsufficientBuffer. That word then serves as the buffer's size in the second call, so
    // both must pass the same user and ids.
    EXPECT_EQ(Online_ReadProfileSettings(0, user, 4, ids, size, 0, record),
              sys::kErrorInsufficientBuffer);
    EXPECT_EQ(f.Status(record), 0u); // sized calls leave the record alone
    const uint32_t bytes = f.memory.read<uint32_t>(size);
    // An 8-byte head (the count and the address of the records) and four records of 40 bytes make
    // 168 bytes. The data of stored settings comes on top, so this is only a lower bound.
    EXPECT_GE(bytes, 8u + 4 * 40);
    const GuestAddr buffer = f.Alloc(bytes);
    EXPECT_EQ(Online_ReadProfileSettings(0, user, 4, ids, size, buffer, record),
              sys::kErrorIoPending);
    f.Finish(record);
    EXPECT_EQ(Sys_GetOverlappedExtendedError(record), 0u);
    EXPECT_EQ(f.memory.read<uint32_t>(buffer), 4u);
    // The address is taken from the head, as the game has to do, and not worked out from the
    // buffer's start.
    const GuestAddr records = f.memory.read<uint32_t>(buffer + 4);
    for (uint32_t i = 0; i < 4; ++i) {
        const GuestAddr r = records + 40 * i;
        // Within a record the id lies at 16, the type byte at 24, the data's length at 32 and its
        // address at 36. TryWriteProfile fills the same places.
        EXPECT_EQ(f.memory.read<uint32_t>(r + 16), kProfileIds[i]);
        out[i].type = f.memory.read<uint8_t>(r + 24);
        const uint32_t length = f.memory.read<uint32_t>(r + 32);
        // Sized before the copy, since readBytes is given no length and fills the vector it gets.
        // With a length of 0 the address is not followed at all.
        out[i].data.resize(length);
        if (length)
            f.memory.readBytes(f.memory.read<uint32_t>(r + 36), out[i].data);
    }
    return out;
}

// Writes the profile record of a user as the game does; the request's
// extended error.
uint32_t TryWriteProfile(OnlineFixture& f, uint32_t user, const std::vector<uint8_t>& bytes)
{
    // The bytes must not be empty, because the first one is overwritten after the call.
    const GuestAddr copy = f.Alloc(uint32_t(bytes.size()));
    f.memory.writeBytes(copy, bytes);
    const GuestAddr setting = f.Alloc(40);
    f.memory.write<uint32_t>(setting, 2);
    f.memory.write<uint32_t>(setting + 8, user);
    f.memory.write<uint32_t>(setting + 16, kProfileRecordId);
    f.memory.write<uint8_t>(setting + 24, 6);
    f.memory.write<uint32_t>(setting + 32, uint32_t(bytes.size()));
    f.memory.write<uint32_t>(setting + 36, copy);
    const GuestAddr record = f.Record();
    EXPECT_EQ(Online_WriteProfileSettings(user, 1, setting, record), sys::kErrorIoPending);
    // The value is taken when the call is made.
    f.memory.write<uint8_t>(copy, 0xEE);
    // Completion comes after the overwrite. A request that read guest memory only now would store
    // 0xEE as its first byte, and the callers that compare the record with their own bytes would
    // see the difference.
    f.Finish(record);
    // 0 means that the record was saved. A failed save gives a value that is negative when taken
    // as signed, which the full-disk test relies on.
    return Sys_GetOverlappedExtendedError(record);
}

// For tests in which the save has to succeed; those that expect a failure call TryWriteProfile and
// look at the error themselves.
void WriteProfile(OnlineFixture& f, uint32_t user, const std::vector<uint8_t>& bytes)
{
    EXPECT_EQ(TryWriteProfile(f, user, bytes), 0u);
}

TEST(OnlineProfileSettings, ANeverWrittenRecordComesBackEmptySoTheDefaultsStand)
{
    OnlineFixture f;
    for (const ProfileRead& r : ReadProfile(f, 0)) {
        // Type 6 is what a written record comes back with, so another type tells "not stored"
        // apart from a stored record that happens to have no bytes.
        EXPECT_NE(r.type, 6u);
        EXPECT_TRUE(r.data.empty());
    }
}

TEST(OnlineProfileSettings, TheRecordRoundTripsAcrossARestartOfTheServices)
{
    OnlineFixture f;
    std::vector<uint8_t> bytes(544);
    // The values run through all 256 bytes before they repeat (index 36 gives 253, index 37 wraps
    // to 4), so lost, swapped or slightly shifted bytes show up in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + 1);
    WriteProfile(f, 0, bytes);
    f.Restart();
    const auto read = ReadProfile(f, 0);
    EXPECT_EQ(read[3].type, 6u);
    EXPECT_EQ(read[3].data, bytes);
    EXPECT_TRUE(read[0].data.empty());
    // Another profile's record is its own; a locally signed-in user reads too.
    ASSERT_TRUE(sys::SetUserSigninState(2, sys::kSignedInLocally));
    // The sign-in above has to come first: for a signed-out user the sized call answers
    // kErrorNotLoggedOn and there would be no size to read.
    EXPECT_TRUE(ReadProfile(f, 2)[3].data.empty());
}

// A profile keeps its player id through renames, so its saved options and
// best scores are there after a restart under the new name; another slot
// given the old name does not take them over.
TEST(OnlineProfileSettings, ARenamedProfileKeepsItsRecordAndBestScores)
{
    OnlineFixture f;
    std::vector<uint8_t> bytes(544, 0x5A);
    WriteProfile(f, 0, bytes);
    // The id and the first name are copied before the settings change, as they are what each later
    // state is compared with.
    const uint64_t id = sys::GetUser(0).playerId;
    ASSERT_TRUE(online::ServiceStore()->writeBoards({{3, id, sys::GetUser(0).name, 900, 4}}));
    const std::string first = sys::GetUser(0).name;
    struct Case {
        const char* name;
        std::array<std::string, 4> names;
    };
    // One fixture runs through all the cases, so they build on each other and their order matters:
    // Player 1 becomes Alice, then Bob, then slot 1 takes the name Player 1 while slot 0 is still
    // Bob, and last slot 0 takes it back.
    const Case cases[] = {
        {"renamed", {"Alice", "Player 2", "Player 3", "Player 4"}},
        {"renamed again", {"Bob", "Player 2", "Player 3", "Player 4"}},
        {"another slot takes the old name", {"Bob", first, "Player 3", "Player 4"}},
        {"back to the first name", {first, "Player 2", "Player 3", "Player 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sys::SystemSettings settings;
        settings.userNames = c.names;
        sys::ApplySettings(settings);
        f.Restart();
        EXPECT_EQ(sys::GetUser(0).name, c.names[0]);
        EXPECT_EQ(sys::GetUser(0).playerId, id);
        EXPECT_NE(sys::GetUser(1).playerId, id);
        EXPECT_EQ(ReadProfile(f, 0)[3].data, bytes);
        // The score written before the first rename is the only row this test puts on board 3, so
        // its player ranks first for as long as the row is found by player id.
        EXPECT_EQ(online::ServiceStore()->rankOf(3, sys::GetUser(0).playerId), 1u);
        EXPECT_EQ(online::ServiceStore()->rowsOf(3, {sys::GetUser(0).playerId})[0].rating, 900);
        ASSERT_TRUE(sys::SetUserSigninState(1, sys::kSignedInLocally));
        // Slot 1 reads nothing even in the case where it bears the name the record was first saved
        // under, so the lookup goes by id and not by name.
        EXPECT_TRUE(ReadProfile(f, 1)[3].data.empty());
    }
}

// Services started on a database of a newer version tell the player that its
// saves are kept untouched, and run on, keeping what they are given for the
// run only.
TEST(OnlineProfileSettings, ADatabaseOfANewerVersionIsKeptAndThePlayerTold)
{
    OnlineFixture f;
    online::StopServices();
    const std::filesystem::path newer = f.base / "user" / "newer.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
    // The application id marks the file as one of the services' own, and user_version 7 makes it a
    // newer one. The table gives it content worth keeping.
    const std::string sql =
        "CREATE TABLE saves(a); PRAGMA application_id=" + std::to_string(online::kApplicationId) +
        "; PRAGMA user_version=7;";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Taken after the connection is closed, when the file has its final size.
    const auto size = std::filesystem::file_size(newer);
    std::vector<std::string> told;
    kernel::SetPlayerNoticeHandler([&told](const std::string& text) { told.push_back(text); });
    const bool started = online::StartServices(newer);
    // The handler refers to a local vector and a failed ASSERT leaves the test at once, so it is
    // unset before the first ASSERT that follows.
    kernel::SetPlayerNoticeHandler({});
    ASSERT_TRUE(started);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], online::NewerSavesNotice(newer));
    EXPECT_NE(told[0].find("newer version"), std::string::npos);
    EXPECT_NE(told[0].find("kept untouched"), std::string::npos);
    std::vector<uint8_t> bytes(544, 0x11);
    WriteProfile(f, 0, bytes);
    // The record can be read back in this run, yet the file's size below is unchanged: the
    // services kept it somewhere other than the newer database.
    EXPECT_EQ(ReadProfile(f, 0)[3].data, bytes);
    online::StopServices();
    EXPECT_EQ(std::filesystem::file_size(newer), size);
    EXPECT_TRUE(online::StartServices(f.DatabasePath()));
}

// Saves that cannot be used are told to the player once, in words a player
// reads: what a damaged database kept and lost and where it now lies (the
// game goes on with what was kept, and the next start tells nothing), a full
// disk, a user data folder path too long for the database.
TEST(OnlineProfileSettings, ThePlayerIsToldOnceOfSavesThatCannotBeUsed)
{
    const std::vector<uint8_t> bytes(544, 0x5D);
    struct Case {
        const char* what;
        // Readies the saves at the fixture's database; the path to start on.
        std::function<std::filesystem::path(OnlineFixture&)> ready;
        bool fullDisk;
        // What StartServices answers. Damaged saves still let the services start, since the old
        // file is moved away; a full disk or an overlong path does not.
        bool starts;
        bool keeps; // the profile's record is kept
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"a damaged page of the leaderboards",
         [&](OnlineFixture& f) {
             WriteProfile(f, 0, bytes);
             EXPECT_TRUE(online::ServiceStore()->writeBoards({{3, f.PlayerId(0), "Ada", 900, 4}}));
             // The file is damaged only once its connection is closed, so that no open connection
             // can write good pages back over the damage.
             online::StopServices();
             test::DamageRootOf(f.DatabasePath(), "board_rows");
             return f.DatabasePath();
         },
         false,
         true,
         true,
         {"The saves in ", "online.db were damaged. Kept whole: your settings and progress",
          "profiles", "Lost: the leaderboards.", "The old file was moved to ",
          "online.db.unusable-"}},
        {"a damaged list of tables",
         [&](OnlineFixture& f) {
             // This one setting is the "1 record kept" that the notice must report; the four
             // profiles are those of the four user slots.
             WriteProfile(f, 0, bytes);
             // The stream below opens the file for reading and writing, which keeps the rest of
             // it, where writing alone would empty it. Bytes 100 to 123 are replaced, and the
             // 100-byte SQLite header before them stays as it was.
             online::StopServices();
             // The b-tree of the first page, after the file's header.
             std::fstream(f.DatabasePath(), std::ios::in | std::ios::out | std::ios::binary)
                 .seekp(100)
                 .write(std::string(24, '\x7f').data(), 24);
             return f.DatabasePath();
         },
         false,
         true,
         true,
         {"online.db were damaged. Kept in part: your settings and progress (1 record kept) and "
          "profiles (4 profiles kept). Lost, if they held anything: awards, the saved content "
          "index, presence, the leaderboards and the order of equal scores on the leaderboards.",
          "The old file was moved to "}},
        {"a full disk",
         [](OnlineFixture& f) {
             online::StopServices();
             return f.DatabasePath();
         },
         true,
         false,
         false,
         {"The disk that holds ", "online.db is full"}},
        {"a user data folder path too long for the database",
         [](OnlineFixture& f) {
             online::StopServices();
             std::filesystem::path folder = f.base;
             // Each round adds 101 characters, a separator and 100 letters, until the folder alone
             // is as long as the longest database path; the file name then puts it over. Short
             // components keep each single name within the usual limit for file names, so that
             // only the whole path is too long.
             while (folder.string().size() < online::LongestDatabasePath())
                 folder /= std::string(100, 'u');
             return folder / "online.db";
         },
         false,
         false,
         false,
         {"The user data folder path is too long for the saves database (", "bytes, at most ",
          "The folder is:\n/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Left empty while the fixture starts and the case readies its files, so that the full
        // disk is met only by the start under test.
        std::optional<test::FullDisk> disk;
        OnlineFixture f;
        const std::filesystem::path path = c.ready(f);
        std::vector<std::string> told;
        kernel::SetPlayerNoticeHandler([&told](const std::string& text) { told.push_back(text); });
        if (c.fullDisk)
            disk.emplace().full = true;
        EXPECT_EQ(online::StartServices(path), c.starts);
        // There must be room again before the second start below, which is expected to succeed in
        // all the cases.
        disk.reset();
        // An ASSERT, because the checks that follow read the first notice.
        ASSERT_EQ(told.size(), 1u);
        for (const std::string& words : c.words)
            EXPECT_NE(told[0].find(words), std::string::npos) << words << " in " << told[0];
        // The folder is named whole (the box lays a long one out in rows).
        std::string unbroken = told[0];
        std::erase(unbroken, '\n');
        EXPECT_NE(unbroken.find(path.parent_path().string()), std::string::npos) << told[0];
        if (c.keeps) {
            EXPECT_EQ(ReadProfile(f, 0)[3].data, bytes) << "the game goes on with what was kept";
        }
        // The second start must add no notice. After damage it opens the database that replaced
        // the old file; after a failed start it goes back to the fixture's own path.
        if (c.starts) {
            f.Restart();
        } else {
            online::StopServices();
            EXPECT_TRUE(online::StartServices(f.DatabasePath()));
        }
        // The handler stays set through the second start so that a repeated notice would be
        // counted below.
        kernel::SetPlayerNoticeHandler({});
        EXPECT_EQ(told.size(), 1u) << "told once";
    }
}

// The notice of a damaged file names every table in the player's words,
// whatever became of it: kept whole (also one that had no rows), kept in
// part, or lost (when the list of tables was lost too, a table with nothing
// kept may have held nothing).
TEST(OnlineProfileSettings, TheDamagedSavesNoticeNamesEveryTable)
{
    // The player's words for the seven tables. All of them are looked for in each notice,
    // whichever heading they come under.
    const char* const words[] = {"your settings and progress",
                                 "awards",
                                 "the saved content index",
                                 "profiles",
                                 "presence",
                                 "the leaderboards",
                                 "the order of equal scores on the leaderboards"};
    // Only the awards and the leaderboards differ between the first three cases. An entry is the
    // table's name, the rows kept and whether it was kept whole, so 0 rows and whole means an
    // empty table, 0 rows and not whole a lost one, and 40 rows and not whole one kept in part.
    auto tables = [](uint64_t awards, bool awardsWhole, uint64_t boards) {
        return std::vector<online::KeptTable>{
            {"profiles", 4, true}, {"settings", 12, true},        {"awards", awards, awardsWhole},
            {"presence", 3, true}, {"board_rows", boards, false}, {"content", 0, true},
            {"counters", 1, true}};
    };
    struct Case {
        const char* what;
        std::vector<online::KeptTable> tables;
        // Whether the list of tables could still be read. If not, the notice cannot tell a lost
        // table from an empty one, and "Lost:" becomes "Lost, if they held anything:".
        bool listed;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"an empty awards table, the leaderboards lost",
         tables(0, true, 0),
         true,
         {"awards (there were none)", "the saved content index (there were none)",
          "Lost: the leaderboards."}},
        {"the leaderboards kept in part",
         tables(2, true, 40),
         true,
         {"Kept in part: the leaderboards (40 scores kept)."}},
        {"the list of tables lost",
         tables(0, false, 0),
         false,
         {"Lost, if they held anything: awards and the leaderboards."}},
        {"nothing read",
         {{"profiles", 0, false},
          {"settings", 0, false},
          {"awards", 0, false},
          {"presence", 0, false},
          {"board_rows", 0, false},
          {"content", 0, false},
          {"counters", 0, false}},
         false,
         {"Nothing in them could be read: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled in by hand, so the wording is tested without services or a damaged file.
        online::SetAside aside;
        aside.to = "/saves/online.db.unusable-1";
        aside.damaged = true;
        aside.tables = c.tables;
        aside.listed = c.listed;
        const std::string told = online::SetAsideNotice("/saves/online.db", aside);
        for (const char* word : words)
            EXPECT_NE(told.find(word), std::string::npos) << word << " in " << told;
        for (const std::string& said : c.said)
            EXPECT_NE(told.find(said), std::string::npos) << said << " in " << told;
    }
}

TEST(OnlineProfileSettings, ABufferTooSmallForTheStoredRecordIsSizedAgain)
{
    OnlineFixture f;
    WriteProfile(f, 0, std::vector<uint8_t>(544, 1));
    const GuestAddr ids = f.Alloc(16);
    for (uint32_t i = 0; i < 4; ++i)
        f.memory.write<uint32_t>(ids + 4 * i, kProfileIds[i]);
    const GuestAddr size = f.Alloc(4);
    f.memory.write<uint32_t>(size, 8 + 4 * 40); // room for the records, not the data
    const GuestAddr buffer = f.Alloc(8 + 4 * 40);
    const GuestAddr record = f.Record();
    // The size word works both ways: it tells the call that 168 bytes are there and comes back
    // with what is needed, 8 + 160 + 544 = 712.
    EXPECT_EQ(Online_ReadProfileSettings(0, 0, 4, ids, size, buffer, record),
              sys::kErrorInsufficientBuffer);
    EXPECT_EQ(f.memory.read<uint32_t>(size), 8u + 4 * 40 + 544);
    // The sign-in is checked ahead of the size, so even a call that only asks for the size is
    // refused for user 1.
    EXPECT_EQ(Online_ReadProfileSettings(0, 1, 4, ids, size, 0, record), online::kErrorNotLoggedOn);
}

// The services' database is the user data folder's: an online.db there that
// is a link out of it is not followed, and the game plays on, its saves kept
// for the run only.
TEST(OnlineProfileSettings, ADatabaseLinkedOutOfTheUserDataFolderIsNotFollowed)
{
    OnlineFixture f;
    online::StopServices();
    // The fixture's start has already made a database here, and create_symlink fails on a path
    // that exists.
    std::filesystem::remove(f.DatabasePath());
    // The target is not created, so the link dangles. An open that followed it would make the
    // file, which the check at the end would find.
    const std::filesystem::path outside = f.base / "outside.db";
    std::filesystem::create_symlink(outside, f.DatabasePath());
    ASSERT_TRUE(online::StartServices(f.DatabasePath()));
    // Tells this case from that of a newer database, where the saves also last for the run only.
    EXPECT_FALSE(online::ServiceStore()->keptNewer());
    const std::vector<uint8_t> bytes(544, 0x24);
    WriteProfile(f, 0, bytes);
    EXPECT_EQ(ReadProfile(f, 0)[3].data, bytes);
    // Closed before the check, so that a file made as late as the shutdown would be found too.
    online::StopServices();
    EXPECT_FALSE(std::filesystem::exists(outside)) << "nothing made where the link leads";
    // This removes the link and not what it points to, so the start below can make a real file in
    // its place.
    std::filesystem::remove(f.DatabasePath());
    EXPECT_TRUE(online::StartServices(f.DatabasePath()));
}

// A save on a full disk (the profile's record, awards) fails, and the log
// says why once, in the disk's words; the next save, with room again, keeps
// what it saves.
TEST(OnlineProfileSettings, ASaveOnAFullDiskLogsItsCauseOnce)
{
    const std::vector<uint8_t> bytes(544, 0x42);
    struct Case {
        const char* what;
        std::function<uint32_t(OnlineFixture&)> save; // the extended error
        // Whether what save wrote can be read back. It is asked after the failure, where the
        // answer must be no, and again after the second save and a restart.
        std::function<bool(OnlineFixture&)> kept;
        const char* logged;
    };
    const Case cases[] = {
        {"the profile record", [&](OnlineFixture& f) { return TryWriteProfile(f, 0, bytes); },
         [&](OnlineFixture& f) { return ReadProfile(f, 0)[3].data == bytes; },
         "Cannot save the profile settings of player"},
        {"two awards",
         [](OnlineFixture& f) {
             // Two entries, with award 3 at offset 4 and award 5 at offset 12, both for user 0.
             // Both meet the full disk, yet only one line is expected in the log, and it names
             // award 3.
             const GuestAddr awards = f.Alloc(16);
             f.memory.write<uint32_t>(awards + 4, 3);
             f.memory.write<uint32_t>(awards + 12, 5);
             const GuestAddr record = f.Record();
             EXPECT_EQ(Online_WriteAchievements(2, awards, record), sys::kErrorIoPending);
             f.Finish(record);
             return Sys_GetOverlappedExtendedError(record);
         },
         [](OnlineFixture& f) { return online::ServiceStore()->awards(f.PlayerId(0)).size() == 2; },
         "Cannot save the award 3 of player"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FullDisk disk; // outlives the services' connection
        OnlineFixture f;
        InitLoggingEarly();
        // Added once the fixture is up, so that lines logged while the services start are not
        // counted among the errors.
        auto sink = std::make_shared<LogCaptureSink>();
        AddSink(sink);
        disk.full = true;
        // Read as signed, a failure is below zero; 0 would mean that the save went through.
        EXPECT_LT(int32_t(c.save(f)), 0);
        disk.full = false;
        InitLoggingEarly(); // drops the capture sink
        const std::vector<std::string> errors = test::WarningsAndErrors(*sink);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.logged), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(": database or disk is full"), std::string::npos) << errors[0];
        // Asked before anything is saved again: a failed save must not look kept to the running
        // services either.
        EXPECT_FALSE(c.kept(f));
        // The same save again, now with room. For the awards it also shows that a failed unlock is
        // not remembered as done, or this write would have nothing left to store.
        EXPECT_EQ(c.save(f), 0u);
        f.Restart();
        EXPECT_TRUE(c.kept(f));
    }
}

// What the database holds that the game cannot use, and a save the database
// refuses, each leave a line in the log that says what happened.
TEST(OnlineProfileSettings, AnOversizedRecordAndARefusedSaveAreLogged)
{
    OnlineFixture f;
    InitLoggingEarly();
    auto sink = std::make_shared<LogCaptureSink>();
    AddSink(sink);
    // True if a captured line has exactly this level and contains the text. Other lines are
    // ignored, so this shows that something was logged but not that it was logged once.
    auto logged = [&](spdlog::level::level_enum level, const std::string& text) {
        for (const LogCaptureSink::Line& line : sink->Lines())
            if (line.level == level && line.text.find(text) != std::string::npos)
                return true;
        return false;
    };
    online::OnlineStore* store = online::ServiceStore();
    ASSERT_NE(store, nullptr);
    const std::vector<uint8_t> huge(online::kLargestSetting + 1, 7);
    // One byte over the limit, put straight into the store. The store accepts it, so it is the
    // reading side that has to turn it down.
    ASSERT_TRUE(store->putSetting(f.PlayerId(0), kProfileRecordId, {6, huge}));
    EXPECT_TRUE(ReadProfile(f, 0)[3].data.empty()) << "it reads as never written";
    EXPECT_TRUE(logged(spdlog::level::warn, std::to_string(huge.size()) + " bytes, more than"));

    // A second connection to the live database adds a trigger that aborts inserts into the
    // settings table. The services' next save is then refused by SQLite itself while the database
    // stays readable.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(f.DatabasePath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON settings BEGIN SELECT "
                           "RAISE(ABORT, 'no room for it'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const GuestAddr copy = f.Alloc(4);
    const GuestAddr setting = f.Alloc(40);
    f.memory.write<uint32_t>(setting + 16, kProfileRecordId);
    f.memory.write<uint8_t>(setting + 24, 6);
    f.memory.write<uint32_t>(setting + 32, 4);
    f.memory.write<uint32_t>(setting + 36, copy);
    const GuestAddr record = f.Record();
    // The call is still accepted as pending, since the database is not asked until the request
    // runs. The refusal can therefore only show in the extended error.
    ASSERT_EQ(Online_WriteProfileSettings(0, 1, setting, record), sys::kErrorIoPending);
    f.Finish(record);
    EXPECT_LT(int32_t(Sys_GetOverlappedExtendedError(record)), 0);
    EXPECT_TRUE(logged(spdlog::level::err, "Cannot save the profile settings of player"));
    // The text of the trigger's RAISE, which shows that the log passes on the database's own
    // reason.
    EXPECT_TRUE(logged(spdlog::level::err, "no room for it"));
    InitLoggingEarly(); // drops the capture sink
}

TEST(OnlineAwards, AnUnlockRaisesTheToastOnceAndPersists)
{
    OnlineFixture f;
    ASSERT_TRUE(f.achievements.Current().signed_in);
    EXPECT_EQ(f.achievements.Current().profile, "Player 1");
    // Without a title award list, awards are shown as they are unlocked.
    EXPECT_TRUE(f.achievements.Current().awards.empty());
    const GuestAddr awards = f.Alloc(16);
    f.memory.write<uint32_t>(awards + 4, 5);
    f.memory.write<uint32_t>(awards + 12, 40);
    for (int round = 0; round < 2; ++round) {
        const GuestAddr record = f.Record();
        ASSERT_EQ(Online_WriteAchievements(2, awards, record), sys::kErrorIoPending);
        // In the first round nothing has been heard yet, so the toast comes with the completion
        // and not with the call. In the second round the two toasts of the first are already there
        // and the check does not apply.
        EXPECT_TRUE(f.toasts.empty() || round == 1);
        f.Finish(record);
        EXPECT_EQ(Sys_GetOverlappedExtendedError(record), 0u);
    }
    ASSERT_EQ(f.toasts.size(), 2u); // the second write unlocks nothing new
    EXPECT_EQ(f.toasts[0].achievement.id, 5u);
    EXPECT_EQ(f.toasts[1].achievement.id, 40u);

    f.Restart();
    const auto shown = f.achievements.Current();
    uint32_t unlocked = 0;
    // Adds 1 for each shown award that is unlocked and is 5 or 40. With the size check below, 2
    // means that exactly these two are shown.
    for (const auto& a : shown.awards)
        unlocked += a.unlocked && (a.id == 5 || a.id == 40);
    EXPECT_EQ(unlocked, 2u);
    EXPECT_EQ(shown.awards.size(), 2u);
    // No title list gives this award a name, so the name shown is made from its id.
    EXPECT_EQ(shown.awards[0].name, "Award 5");

    // Signing everybody out leaves the overlay without a profile.
    ASSERT_TRUE(sys::SetUserSigninState(0, sys::kNotSignedIn));
    sys::StepRequests();
    EXPECT_FALSE(f.achievements.Current().signed_in);
}

TEST(OnlineAwards, TheTitlesAwardListReadsBackAndRefusesAShortSection)
{
    const std::vector<online::AwardInfo> list = {
        {1, 10, "FIRST STEPS", "Start from the first level"},
        {2, 20, std::string(40, 'N'), ""}, // cut to its 32-byte field
    };
    const std::vector<uint8_t> bytes = online::AwardListSection(list);
    // Four bytes stand ahead of the fixed-size entries, so two awards take 4 + 2 * kAwardEntrySize
    // bytes however long their texts are.
    ASSERT_EQ(bytes.size(), 4u + 2 * online::kAwardEntrySize);
    const auto read = online::ParseAwardList(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].name, "FIRST STEPS");
    EXPECT_EQ((*read)[0].description, "Start from the first level");
    EXPECT_EQ((*read)[1].points, 20u);
    // The name was 40 letters long. All 32 bytes of the field come back as text, so a full field
    // needs no terminating zero.
    EXPECT_EQ((*read)[1].name, std::string(32, 'N'));
    // One byte short of the last entry refuses the whole list, including the first entry, which is
    // complete. The 3 bytes of the next check do not even fill the four at the front.
    EXPECT_FALSE(online::ParseAwardList(std::span(bytes).first(bytes.size() - 1)));
    EXPECT_FALSE(online::ParseAwardList(std::span(bytes).first(3)));
    std::vector<uint8_t> huge = bytes;
    // The first four bytes hold the number of entries, and this change makes it far more than the
    // two present, so the list has to be refused by its size before any entry is read.
    huge[0] = 0x7F;
    EXPECT_FALSE(online::ParseAwardList(huge));
}

} // namespace
