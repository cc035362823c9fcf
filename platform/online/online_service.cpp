// Start-up and shut-down of the services, the mirror of the local profiles,
// presence, awards and profile settings.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/online/award_list.h"
#include "platform/online/content_folders.h"
#include "platform/online/online.h"
#include "platform/online/online_internal.h"
#include "platform/sys/users.h"
#include "runtime/image/loaded_module.h"
#include "runtime/kernel/achievement_manager.h"
#include "runtime/kernel/data_roots.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/player_notice.h"
#include "runtime/kernel/program_end.h"
#include "runtime/kernel/title_start.h"
#include "runtime/kernel/title_teardown.h"
#include "runtime/log/log_categories.h"
#include "runtime/memory/guest_memory.h"

namespace vell::online {

namespace {

using sys::RequestOutcome;
using namespace detail;

// Points of an award the title's list does not name.
constexpr uint32_t kAwardPoints = 10;

// Used by one thread at a time, so without a lock: the launcher before the title
// starts and after it ends, the game's thread (its calls, the service step) between.
struct Services {
    // Null until OpenDatabase succeeds. The raw pointers that Store() hands out point into this
    // object, so they end with StopServices; fetch the store anew inside each request instead of
    // keeping a pointer.
    std::unique_ptr<OnlineStore> store;
    // Set before an open is attempted, not after it succeeds, so a failed open is not repeated by
    // every later Store() call. StopServices clears it, which allows a new attempt.
    bool triedDefault = false;
    // The profiles are mirrored and published (Begin): once the title asks
    // for the services, not when the database opens before the title.
    bool begun = false;
    // Zero means that no hook is registered; Begin and StopServices both rely on that.
    uint64_t stepHook = 0;
    // The users generation that SyncProfiles last handled. Putting it back to 0 makes a nonzero
    // generation count as a change.
    uint64_t usersSeen = 0;
    // Not owned. When set it takes precedence over the kernel's manager, and StopServices leaves
    // it in place, so whoever set it must reset it with UseAchievementManager(nullptr) before the
    // manager goes away.
    kernel::AchievementManager* achievements = nullptr;
};

// A function-local static, because kOpensBeforeTheTitle already needs the object during static
// initialization. Its address is also the key under which the start, teardown and program end
// steps are registered.
Services& TheServices()
{
    static Services services;
    return services;
}

int64_t Now()
{
    // Wall-clock time rather than a steady clock: the value is stored as an unlock time and must
    // still mean the same after a restart.
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Null when no manager was set and no kernel is running, so callers must check the result.
kernel::AchievementManager* Achievements()
{
    if (Services& s = TheServices(); s.achievements)
        return s.achievements;
    kernel::KernelState* kernel = kernel::CurrentKernelState();
    return kernel ? kernel->achievement_manager() : nullptr;
}

kernel::Achievement AwardEntry(uint32_t id)
{
    kernel::Achievement award;
    award.id = id;
    award.name = "Award " + std::to_string(id);
    award.points = kAwardPoints;
    return award;
}

// The awards of the title's award list (its "awards" section), locked; none
// when the title has no list or a list that cannot be read.
std::vector<kernel::Achievement> TitleAwards()
{
    std::vector<kernel::Achievement> out;
    std::shared_ptr<LoadedModule> title = TitleModule();
    const Xex2Resource* section = title ? title->findResource(kAwardListSection) : nullptr;
    if (!section)
        return out;
    const std::span<uint8_t> bytes = Memory().span(section->address, section->size);
    // A span without data means the section's guest range cannot be reached; that takes the same
    // path as a list that does not parse.
    const std::optional<std::vector<AwardInfo>> list =
        bytes.data() ? ParseAwardList(bytes) : std::nullopt;
    if (!list) {
        vell::Log(logcat::Online(), spdlog::level::warn,
                  "The title's award list cannot be read: its awards show by number");
        return out;
    }
    for (const AwardInfo& info : *list) {
        kernel::Achievement award;
        award.id = info.id;
        award.name = info.name;
        award.description = info.description;
        award.points = info.points;
        out.push_back(std::move(award));
    }
    return out;
}

// Mirrors the four profiles into the store and publishes the signed-in one,
// whenever the users changed since the last look.
void SyncProfiles()
{
    Services& s = TheServices();
    const uint64_t generation = sys::UsersGeneration();
    if (generation == s.usersSeen)
        return;
    // Recorded before the work is done, so a profile that could not be written is not tried again
    // at every step, only after the next change of users.
    s.usersSeen = generation;
    if (OnlineStore* store = Store()) {
        for (uint32_t slot = 0; slot < sys::kUserCount; ++slot) {
            const sys::LocalUser user = sys::GetUser(slot);
            store->putProfile(slot, user.playerId, user.name, user.signinState);
        }
    }
    PublishSignedInProfile();
}

// Starts the services on the open database: the four profiles mirrored
// into it whenever the users change, and the signed-in one published.
void Begin()
{
    Services& s = TheServices();
    if (s.begun)
        return;
    // Must be set before SyncProfiles runs: that calls Store(), which calls Begin() as long as
    // this is false and the store is open, and the two would recurse without end.
    s.begun = true;
    if (s.stepHook == 0)
        s.stepHook = sys::AddStepHook(SyncProfiles);
    s.usersSeen = 0;
    SyncProfiles();
}

// Opens the database (which may take a while: a damaged one is salvaged) and
// tells the player what the opening found.
bool OpenDatabase(const std::filesystem::path& path)
{
    Services& s = TheServices();
    // A store that is already open stays, whatever path is passed; opening another one takes a
    // StopServices first.
    if (s.store)
        return true;
    OpenFailure failure = OpenFailure::Opened;
    s.store = OnlineStore::Open(path, kernel::DataRoots().userData, &failure);
    if (!s.store) {
        // Some failures have no notice; the open then fails without a word to the player.
        if (const std::string notice = UnopenedNotice(path, failure); !notice.empty())
            kernel::TellPlayer(notice);
        return false;
    }
    // The program's close ends the process without closing the database:
    // the step merges its log, so the next start has nothing pending to read.
    if (s.store->onDisk())
        kernel::ProgramEndSteps().set(&s, [file = s.store->path()] { CheckpointDatabase(file); });
    // Saves from a newer version must stay untouched, so the content is not settled against them
    // either.
    if (s.store->keptNewer()) {
        kernel::TellPlayer(NewerSavesNotice(path));
    } else {
        // The two findings are independent: one opening can report both a damaged log and a file
        // set aside.
        if (s.store->damagedLog())
            kernel::TellPlayer(SetAsideNotice(path, *s.store->damagedLog()));
        if (s.store->setAside())
            kernel::TellPlayer(SetAsideNotice(path, *s.store->setAside()));
        if (const std::filesystem::path root = kernel::DataRoots().userData; !root.empty())
            SettleContent(*s.store, root); // what a run that ended while saving content left
    }
    return true;
}

bool Open(const std::filesystem::path& path)
{
    if (!OpenDatabase(path))
        return false;
    Begin();
    return true;
}

// The default database opens before the title starts, while the window can
// still say that damaged saves are being read; the services begin when the
// title first asks for them, and end with the title's teardown if it never
// does (as they would have never started).
const bool kOpensBeforeTheTitle = [] {
    // This only registers the step while static objects are being initialized; the database opens
    // when the title start steps run.
    kernel::TitleStartSteps().set(&TheServices(), [] {
        Services& s = TheServices();
        const std::filesystem::path path = DefaultDatabasePath();
        // An earlier StartServices wins: its store stays open, and if it failed, the default
        // database does not take its place.
        if (s.store || s.triedDefault || path.empty())
            return;
        s.triedDefault = true;
        // OpenDatabase and not Open, which would also call Begin and so publish the profiles
        // before the title has asked for the services.
        OpenDatabase(path);
        // Registered even when the open failed: StopServices then clears triedDefault, so the next
        // title start tries again. Once the services have begun, this step leaves them alone.
        kernel::SetTitleTeardownStep(&s, [] {
            if (!TheServices().begun)
                StopServices();
        });
    });
    return true;
}();

} // namespace

namespace detail {

OnlineStore* Store()
{
    Services& s = TheServices();
    // After an open before the title, the first call here finds a store with begun false and
    // starts the services. With nothing opened or tried yet, it opens the default database. After
    // a failed attempt it does neither and returns null.
    if (!s.store && !s.triedDefault) {
        s.triedDefault = true;
        const std::filesystem::path path = DefaultDatabasePath();
        if (path.empty())
            vell::Log(logcat::Online(), spdlog::level::warn,
                      "No user data root: the online services keep nothing");
        else
            Open(path);
    } else if (s.store && !s.begun)
        Begin();
    return s.store.get();
}

std::optional<uint64_t> SignedInPlayer(uint32_t user)
{
    // Checked before GetUser, so that only slots below kUserCount are looked up.
    if (user >= sys::kUserCount)
        return std::nullopt;
    const sys::LocalUser u = sys::GetUser(user);
    if (u.signinState == sys::kNotSignedIn)
        return std::nullopt;
    return u.playerId;
}

uint32_t CheckUser(uint32_t user, uint64_t& player)
{
    // SignedInPlayer gives nothing both for a slot out of range and for a user not signed in; this
    // separate check keeps the two error codes apart. The player argument is written only on
    // success.
    if (user >= sys::kUserCount)
        return sys::kErrorBadArguments;
    const std::optional<uint64_t> id = SignedInPlayer(user);
    if (!id)
        return kErrorNotLoggedOn;
    player = *id;
    return 0;
}

} // namespace detail

std::string NewerSavesNotice(const std::filesystem::path& path)
{
    return "The saves in " + path.string() +
           " were made by a newer version of this game and are kept untouched. This version "
           "cannot read them: the game runs, but nothing it saves now is kept. Play on the newer "
           "version to keep your progress.";
}

namespace {

// A table of the database in the words the player knows it by, and what
// one of its rows is to the player.
struct TableWords {
    // The name as it appears in KeptTable::table and SetAside::logTables; it must match exactly.
    const char* table;
    const char* words;
    const char* one;  // a row
    const char* many; // rows
};
// The order here is the order in the notices, and a table without an entry here is left out of
// them. A new table of the database therefore needs a row.
constexpr TableWords kTableWords[] = {
    {"settings", "your settings and progress", "record", "records"},
    {"awards", "awards", "award", "awards"},
    {"content", "the saved content index", "entry", "entries"},
    {"profiles", "profiles", "profile", "profiles"},
    {"presence", "presence", "value", "values"},
    {"board_rows", "the leaderboards", "score", "scores"},
    {"counters", "the order of equal scores on the leaderboards", "counter", "counters"},
};

const TableWords* WordsOf(const std::string& table)
{
    for (const TableWords& words : kTableWords)
        if (table == words.table)
            return &words;
    return nullptr;
}

// The tables, most cared for first (the order of kTableWords).
std::vector<const KeptTable*> InPlayerOrder(const std::vector<KeptTable>& tables)
{
    // The pointers lead into the tables argument, which must outlive the result.
    std::vector<const KeptTable*> out;
    for (const TableWords& words : kTableWords)
        for (const KeptTable& t : tables)
            if (t.table == words.table)
                out.push_back(&t);
    return out;
}

std::string Joined(const std::vector<std::string>& parts)
{
    std::string out;
    // One part stands alone, two give "a and b", three give "a, b and c". The test for the first
    // part comes first, so a single part, which is also the last, gets no " and ".
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return out;
}

} // namespace

std::string SetAsideNotice(const std::filesystem::path& path, const SetAside& aside)
{
    // The cases are tried in order: a damaged log, a salvage finished from an earlier run, a file
    // that is not a saves database, and last a damaged database described table by table.
    if (aside.log) {
        std::vector<std::string> held;
        for (const TableWords& words : kTableWords)
            if (std::find(aside.logTables.begin(), aside.logTables.end(), words.table) !=
                aside.logTables.end())
                held.push_back(words.words);
        // With no known table among those in the log, the text says that the changes cannot be
        // told instead of ending in an empty list.
        return "Some of the latest saves in " + path.string() + " were damaged (in its log, " +
               path.filename().string() + "-wal) and cannot be read" +
               (held.empty() ? std::string(" (what they changed cannot be told)")
                             : ": they changed " + Joined(held)) +
               ". The game goes on with the saves made before them. The damaged log was copied "
               "to " +
               aside.to.string() + ".";
    }
    // Left out of the endings for unread and unwritten saves below, because there the damaged file
    // stays where it is.
    const std::string moved = " The old file was moved to " + aside.to.string() + ".";
    if (aside.finishedEarlier)
        return "The saves in " + path.string() +
               " were damaged, and the game was stopped while it kept what still read of them: "
               "that is now done, and the game goes on with what was kept. The old file was "
               "moved to " +
               aside.to.string() + "; the note " + aside.to.filename().string() +
               ".txt beside it says what was kept.";
    if (!aside.damaged)
        return "The file " + path.string() + " is not this game's saves (" + aside.reason +
               "), so the game starts with new saves." + moved;
    // Every table is named: kept whole (also one that had no rows), kept in
    // part, or lost.
    std::vector<std::string> all;
    std::vector<std::string> kept;
    std::vector<std::string> part;
    std::vector<std::string> lost;
    for (const KeptTable* t : InPlayerOrder(aside.tables)) {
        // InPlayerOrder yields only tables that kTableWords names, so WordsOf finds an entry here
        // and the result can be dereferenced.
        const TableWords& words = *WordsOf(t->table);
        all.push_back(words.words);
        // Whole with no rows still counts as kept, marked "(there were none)". Not whole goes by
        // the rows: 1 award reads "awards (1 award kept)", 12 read "awards (12 awards kept)", and
        // 0 puts the table among the lost.
        if (t->whole)
            kept.push_back(t->kept > 0 ? std::string(words.words)
                                       : std::string(words.words) + " (there were none)");
        else if (t->kept > 0)
            part.push_back(std::string(words.words) + " (" + std::to_string(t->kept) + " " +
                           (t->kept == 1 ? words.one : words.many) + " kept)");
        else
            lost.push_back(words.words);
    }
    std::string text = "The saves in " + path.string() + " were damaged.";
    // This sentence already names every table, which is why the list of lost tables below is
    // skipped when nothing was kept whole or in part.
    if (kept.empty() && part.empty())
        text += " Nothing in them could be read: " + Joined(all) + " start anew.";
    if (!kept.empty())
        text += " Kept whole: " + Joined(kept) + ".";
    if (!part.empty())
        text += " Kept in part: " + Joined(part) + ".";
    // Without a listing of the file's tables it is unknown whether a missing one held rows, so the
    // wording turns conditional.
    if (!lost.empty() && !(kept.empty() && part.empty()))
        text += (aside.listed ? " Lost: " : " Lost, if they held anything: ") + Joined(lost) + ".";
    if (aside.stopped)
        text += " Reading them took too long and was stopped.";
    // Tested before unwritten, so an unfinished reading decides the ending when both are set. If
    // the reading was stopped, the sentence above has already said so and the cause is not
    // repeated.
    if (!aside.unread.empty())
        return text +
               (aside.stopped ? std::string()
                              : " Reading them did not finish (" + aside.unread + ").") +
               " The game runs on what was read, but nothing it saves now is kept. The damaged "
               "file stays where it is; start the game again to read it once more.";
    if (!aside.unwritten.empty())
        return text +
               (aside.diskFull ? " The disk is full, so no new saves file can be written: "
                               : " No new saves file can be written (" + aside.unwritten + "): ") +
               "the game runs on what was kept, but nothing it saves now is kept. The damaged "
               "file stays where it is; " +
               (aside.diskFull ? "free some space and " : "") +
               "start the game again to keep what still reads of it.";
    return text + moved;
}

std::string UnopenedNotice(const std::filesystem::path& path, OpenFailure failure)
{
    if (failure == OpenFailure::DiskFull)
        return "The disk that holds " + path.string() +
               " is full: the saves cannot be opened, and nothing the game saves now is kept. "
               "Free some space and start the game again.";
    if (failure == OpenFailure::Unreadable)
        return "The saves in " + path.string() +
               " cannot be read (the disk gave a read error): the game runs, but nothing it "
               "saves now is kept. They are left as they are; start the game again to read them "
               "once more.";
    if (failure == OpenFailure::NotAFile)
        return "The saves file " + path.string() +
               " is not a file (a folder or another kind of entry stands in its place): the "
               "game runs, but nothing it saves now is kept. Move it away and start the game "
               "again.";
    if (failure == OpenFailure::PathTooLong) {
        const std::string folder = path.parent_path().string();
        // The bytes that the separator and file name add to the folder: 10 for "/online.db". With
        // a longest path of 500, the folder may then take 490. The comparison below keeps the
        // unsigned subtraction from wrapping when the limit is smaller than that.
        const size_t beyond = path.string().size() - folder.size();
        const size_t longest = LongestDatabasePath();
        return "The user data folder path is too long for the saves database (" +
               std::to_string(folder.size()) + " bytes, at most " +
               std::to_string(longest > beyond ? longest - beyond : 0) +
               "): nothing the game saves is kept. Start the game with a shorter folder "
               "(--user_data_root). The folder is:\n" +
               folder;
    }
    // An empty text tells OpenDatabase that there is nothing to show.
    return {};
}

std::filesystem::path DefaultDatabasePath()
{
    const std::filesystem::path root = kernel::DataRoots().userData;
    // An empty root gives an empty path, which Store() and the title start step take as having no
    // database; joining the name would instead yield a file in the working directory.
    return root.empty() ? root : root / "online.db";
}

bool StartServices(const std::filesystem::path& databasePath)
{
    Services& s = TheServices();
    // Keeps Store() from falling back to the default database if the given one does not open.
    s.triedDefault = true;
    return Open(databasePath);
}

void StopServices()
{
    Services& s = TheServices();
    // Requests go first, and the step hook next: both reach Store(), which after the reset below
    // would open the default database again.
    sys::CancelRequests();
    if (s.stepHook != 0)
        sys::RemoveStepHook(s.stepHook);
    s.stepHook = 0;
    // Removed before the store closes, so the program's end does not checkpoint a database that is
    // no longer in use here.
    kernel::ProgramEndSteps().remove(&s);
    s.store.reset();
    // From here on the next Store() call may open the default database anew, so the services can
    // be started again after a stop.
    s.triedDefault = false;
    s.begun = false;
    s.usersSeen = 0;
}

OnlineStore* ServiceStore()
{
    return Store();
}

bool ServicesRunning()
{
    // Looks without opening anything, unlike ServiceStore(). It is also true for a database opened
    // before the title whose services have not begun.
    return TheServices().store != nullptr;
}

void UseAchievementManager(kernel::AchievementManager* manager)
{
    // Takes effect at the next publish or unlock; nothing is published to the new manager here.
    // Null goes back to the kernel's manager.
    TheServices().achievements = manager;
}

void PublishSignedInProfile()
{
    kernel::AchievementManager* manager = Achievements();
    if (!manager)
        return;
    const uint32_t slot = sys::FirstSignedInUser();
    // A slot out of range means that nobody is signed in; the manager's profile is cleared so that
    // the previous user's awards do not stay on show.
    if (slot >= sys::kUserCount) {
        manager->ClearProfile();
        return;
    }
    const sys::LocalUser user = sys::GetUser(slot);
    // The title's list supplies the awards, all locked, and the store then marks those this player
    // holds. Without a store the locked list is still published.
    std::vector<kernel::Achievement> awards = TitleAwards();
    if (OnlineStore* store = Store()) {
        for (const StoredAward& stored : store->awards(user.playerId)) {
            auto it = std::find_if(awards.begin(), awards.end(),
                                   [&](const kernel::Achievement& a) { return a.id == stored.id; });
            // A held award that the list lacks is appended: with 1 and 2 listed and 9 stored,
            // "Award 9" follows them. The insertion may move the vector's elements, so the
            // iterator must be taken from its result.
            if (it == awards.end())
                it = awards.insert(awards.end(), AwardEntry(stored.id));
            it->unlocked = true;
            it->unlock_time = stored.time;
        }
    }
    manager->SetProfile(slot, user.name, std::move(awards));
}

} // namespace vell::online

using namespace vell;
using namespace vell::online;
using namespace vell::online::detail;
using sys::RequestOutcome;

uint32_t Online_NetStartup()
{
    // Opens the default database if needed and begins the services; a repeated call finds them
    // running and returns 0 again.
    if (Store())
        return 0;
    return kHresultWriteFault;
}

void Online_NetCleanup()
{
    StopServices();
}

uint32_t Online_GetUserPlayerId(uint32_t user, GuestAddr outId)
{
    const std::optional<uint64_t> id = SignedInPlayer(user);
    // Written before the errors are returned, so the caller reads 0 as the id of a missing or
    // signed-out user.
    if (outId)
        Memory().write<uint64_t>(outId, id.value_or(0));
    if (user >= sys::kUserCount)
        return sys::kErrorBadArguments;
    return id ? 0 : kErrorNotLoggedOn;
}

namespace {

constexpr uint32_t kPresenceContext = 0;
constexpr uint32_t kPresenceProperty = 1;

uint32_t SetPresence(uint32_t user, uint32_t kind, uint32_t key, int64_t value, GuestAddr record)
{
    uint64_t player = 0;
    // A refused user is answered directly, before a request starts; a store that fails shows up in
    // the request's outcome instead.
    if (const uint32_t refused = CheckUser(user, player))
        return refused;
    return sys::RunRequest(record, [player, kind, key, value]() -> RequestOutcome {
        OnlineStore* store = Store();
        if (!store || !store->putPresence(player, kind, key, value))
            return Failed(kHresultWriteFault);
        return Done();
    });
}

// A stored setting as the game may read it: one larger than any the game
// writes (a database changed by something else) reads as never written, and
// the log says so when asked to.
std::optional<StoredSetting> StoredSettingOf(OnlineStore& store, uint64_t player, uint32_t id,
                                             bool report = false)
{
    std::optional<StoredSetting> s = store.setting(player, id);
    // The size calculation and the copying in Online_ReadProfileSettings both go through this
    // check, so they agree on which settings count as written. Only the copying asks for the
    // report, which avoids a warning for each size calculation.
    if (s && s->data.size() > kLargestSetting) {
        if (report)
            vell::Log(logcat::Online(), spdlog::level::warn,
                      "The stored setting {:08X} of player {:016X} is {} bytes, more than the {} "
                      "a setting holds: it reads as never written",
                      id, player, s->data.size(), kLargestSetting);
        return std::nullopt;
    }
    return s;
}

} // namespace

uint32_t Online_SetUserContext(uint32_t user, uint32_t contextId, uint32_t value, GuestAddr record)
{
    // The unsigned value widens without a sign, so 0xFFFFFFFF is stored as 4294967295, whereas a
    // 4-byte property with the same bits is stored as -1.
    return SetPresence(user, kPresenceContext, contextId, value, record);
}

uint32_t Online_SetUserContextSync(uint32_t user, uint32_t contextId, uint32_t value)
{
    return SetPresence(user, kPresenceContext, contextId, value, 0);
}

uint32_t Online_SetUserProperty(uint32_t user, uint32_t propertyId, uint32_t size, GuestAddr value,
                                GuestAddr record)
{
    int64_t v = 0;
    // The size selects how the value is read: 4 bytes are sign-extended, 8 are taken whole, and
    // other sizes are refused before anything is stored.
    if (size == 4) {
        int32_t word = 0;
        if (!Memory().read<int32_t>(value, word))
            return sys::kErrorBadArguments;
        v = word;
    } else if (size == 8) {
        if (!Memory().read<int64_t>(value, v))
            return sys::kErrorBadArguments;
    } else {
        return sys::kErrorBadArguments;
    }
    return SetPresence(user, kPresenceProperty, propertyId, v, record);
}

uint32_t Online_WriteAchievements(uint32_t count, GuestAddr awards, GuestAddr record)
{
    constexpr uint32_t kMostAwards = 64;
    if (count == 0 || count > kMostAwards)
        return sys::kErrorBadArguments;
    struct Award {
        uint32_t user;
        uint64_t player;
        uint32_t id;
    };
    std::vector<Award> list;
    // The whole list is read and checked before anything is unlocked, so a bad third entry leaves
    // the first two untouched. Entries are 8 bytes, the user at 0 and the award id at 4; the third
    // one starts at awards + 16.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t user = 0, id = 0;
        if (!Memory().read<uint32_t>(awards + 8 * i, user) ||
            !Memory().read<uint32_t>(awards + 8 * i + 4, id))
            return sys::kErrorBadArguments;
        uint64_t player = 0;
        if (const uint32_t refused = CheckUser(user, player))
            return refused;
        list.push_back({user, player, id});
    }
    return sys::RunRequest(record, [list = std::move(list)]() -> RequestOutcome {
        OnlineStore* store = Store();
        if (!store)
            return Failed(kHresultWriteFault);
        // Taken once, so all awards of one call carry the same time.
        const int64_t now = Now();
        bool ok = true;
        std::vector<Award> unlocked;
        for (const Award& a : list) {
            bool fresh = false;
            // The unlock comes before the test of ok, so it is tried for every award even after a
            // failure; ok only limits the log to the first one.
            if (!store->unlockAward(a.player, a.id, now, &fresh) && ok) {
                vell::Log(logcat::Online(), spdlog::level::err,
                          "Cannot save the award {} of player {:016X}: {}", a.id, a.player,
                          WhyWriteFailed(store));
                ok = false;
            }
            if (fresh)
                unlocked.push_back(a);
        }
        // The toast shows awards of the profile on show; an award the list
        // does not hold yet is added to it first.
        kernel::AchievementManager* manager = Achievements();
        for (const Award& a : unlocked) {
            if (!manager)
                break;
            // Fetched again for each award, because SetProfile below may have changed the list in
            // the meantime.
            auto shown = manager->Current();
            // Awards of other signed-in users are still stored above; only the toast is skipped.
            if (!shown.signed_in || shown.user != a.user)
                continue;
            if (std::none_of(shown.awards.begin(), shown.awards.end(),
                             [&](const kernel::Achievement& x) { return x.id == a.id; })) {
                shown.awards.push_back(AwardEntry(a.id));
                manager->SetProfile(shown.user, shown.profile, std::move(shown.awards));
            }
            manager->Unlock(a.id, now);
        }
        // One failed write fails the whole request, though the other awards may have been saved.
        // On success the count covers the whole list, including awards already held.
        return ok ? Done(uint32_t(list.size())) : Failed(kHresultWriteFault);
    });
}

uint32_t Online_ReadProfileSettings(uint32_t /*titleId*/, uint32_t user, uint32_t count,
                                    GuestAddr ids, GuestAddr inOutSize, GuestAddr results,
                                    GuestAddr record)
{
    constexpr uint32_t kMostSettings = 32;
    GuestMemory& memory = Memory();
    if (count == 0 || count > kMostSettings || !inOutSize)
        return sys::kErrorBadArguments;
    std::vector<uint32_t> settingIds(count);
    for (uint32_t i = 0; i < count; ++i)
        if (!memory.read<uint32_t>(ids + 4 * i, settingIds[i]))
            return sys::kErrorBadArguments;
    uint32_t given = 0;
    if (!memory.read<uint32_t>(inOutSize, given))
        return sys::kErrorBadArguments;
    uint64_t player = 0;
    if (const uint32_t refused = CheckUser(user, player))
        return refused;

    // The size is an 8-byte header, one record per id, and each value rounded up to a multiple of
    // 4. Two ids, one with 5 bytes stored and one never written, need 8 + 2 * kSettingRecordSize +
    // 8. The ids are captured by copy because the request's work carries this lambda along.
    auto needed = [settingIds](uint64_t playerId) {
        uint32_t size = 8 + kSettingRecordSize * uint32_t(settingIds.size());
        if (OnlineStore* store = Store())
            for (uint32_t id : settingIds)
                if (auto s = StoredSettingOf(*store, playerId, id))
                    size += (uint32_t(s->data.size()) + 3) & ~3u;
        return size;
    };
    const uint32_t size = needed(player);
    // Callers can pass no results buffer, or one too small, to learn the size needed; in the other
    // cases inOutSize is left as it was.
    if (!results || given < size) {
        memory.write<uint32_t>(inOutSize, size);
        return sys::kErrorInsufficientBuffer;
    }
    return sys::RunRequest(record, [=]() -> RequestOutcome {
        OnlineStore* store = Store();
        if (!store)
            return Failed(kHresultWriteFault);
        // Measured again when the work runs, since a setting may have grown after the first check;
        // the copying below depends on everything fitting in given.
        if (needed(player) > given)
            return Failed(kHresultBufferTooSmall);
        GuestMemory& m = Memory();
        if (!m.span(results, given).data())
            return Failed(kHresultBufferTooSmall);
        // Fields and padding not written below must read as zero, above all the type and length of
        // settings never written.
        std::memset(m.span(results, given).data(), 0, given);
        const GuestAddr records = results + 8;
        // The values follow the last record, in the order of the requested ids; each record points
        // to its own by guest address.
        GuestAddr data = records + kSettingRecordSize * count;
        m.write<uint32_t>(results, count);
        m.write<uint32_t>(results + 4, records);
        for (uint32_t i = 0; i < count; ++i) {
            const GuestAddr r = records + kSettingRecordSize * i;
            m.write<uint32_t>(r + 8, user);
            m.write<uint32_t>(r + 16, settingIds[i]);
            const std::optional<StoredSetting> s =
                StoredSettingOf(*store, player, settingIds[i], true);
            if (!s)
                continue; // never written: type 0, length 0, so the defaults stand
            m.write<uint32_t>(r + 0, 2);
            m.write<uint8_t>(r + 24, s->type);
            m.write<uint32_t>(r + 32, uint32_t(s->data.size()));
            // An empty value gets a null address, since data would then point at the next
            // setting's bytes or at the end of the values.
            m.write<uint32_t>(r + 36, s->data.empty() ? 0 : data);
            m.writeBytes(data, s->data);
            // The same rounding as in needed, so the cursor stays within the measured size: a
            // 5-byte value moves it by 8.
            data += (uint32_t(s->data.size()) + 3) & ~3u;
        }
        return Done(count);
    });
}

uint32_t Online_WriteProfileSettings(uint32_t user, uint32_t count, GuestAddr settings,
                                     GuestAddr record)
{
    constexpr uint32_t kMostSettings = 32;
    GuestMemory& memory = Memory();
    if (count == 0 || count > kMostSettings)
        return sys::kErrorBadArguments;
    uint64_t player = 0;
    if (const uint32_t refused = CheckUser(user, player))
        return refused;
    // The values are taken now: the caller may change its copy afterwards.
    std::vector<std::pair<uint32_t, StoredSetting>> values;
    // As with awards, one bad entry refuses the call before anything is stored.
    for (uint32_t i = 0; i < count; ++i) {
        const GuestAddr r = settings + kSettingRecordSize * i;
        uint32_t id = 0, length = 0, data = 0;
        uint8_t type = 0;
        if (!memory.read<uint32_t>(r + 16, id) || !memory.read<uint8_t>(r + 24, type) ||
            !memory.read<uint32_t>(r + 32, length) || !memory.read<uint32_t>(r + 36, data))
            return sys::kErrorBadArguments;
        // Checked before the buffer is allocated, so a length from the guest cannot ask for a huge
        // one. It is also the limit that StoredSettingOf applies, so what is accepted here can be
        // read back.
        if (length > kLargestSetting)
            return sys::kErrorBadArguments;
        StoredSetting value{type, std::vector<uint8_t>(length)};
        // With length 0 the data address is not looked at and may be anything.
        if (length != 0 && !memory.readBytes(data, value.data))
            return sys::kErrorBadArguments;
        values.emplace_back(id, std::move(value));
    }
    return sys::RunRequest(record, [values = std::move(values), player]() -> RequestOutcome {
        OnlineStore* store = Store();
        // The settings go to the store in one call, and its single result decides the outcome of
        // the request.
        if (!store || !store->putSettings(player, values)) {
            vell::Log(logcat::Online(), spdlog::level::err,
                      "Cannot save the profile settings of player {:016X}: {}", player,
                      WhyWriteFailed(store));
            return Failed(kHresultWriteFault);
        }
        return Done(uint32_t(values.size()));
    });
}
