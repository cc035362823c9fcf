#include "platform/sys/users.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/sys/held_folder.h"
#include "platform/sys/user_folder.h"
#include "runtime/host/filesystem.h"
#include "runtime/kernel/data_roots.h"
#include "runtime/kernel/notifications.h"
#include "runtime/log/log_categories.h"

namespace vell::sys {

namespace {

struct Users {
    std::mutex mutex;
    bool built = false;
    // The user data folder the ids were kept in when the profiles were built.
    std::filesystem::path root;
    std::array<LocalUser, kUserCount> profiles;
};

std::atomic<uint64_t> g_generation{1};

Users& TheUsers()
{
    static Users users;
    return users;
}

// The length of the UTF-8 character at the start of text, 0 when the bytes
// there are not one (a stray continuation byte, a cut or overlong sequence).
size_t Utf8CharLength(std::string_view text)
{
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(0);
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xF0 && byte(1) < 0x90) ||
        (lead == 0xF4 && byte(1) > 0x8F) || (lead == 0xED && byte(1) > 0x9F))
        return 0; // overlong, past U+10FFFF, or a surrogate
    return length;
}

} // namespace

std::string CheckedUserName(uint32_t user, const std::string& name)
{
    std::string kept;
    bool dropped = false, cut = false;
    for (size_t at = 0; at < name.size();) {
        const size_t length = Utf8CharLength(std::string_view(name).substr(at));
        const bool control = length == 1 && (uint8_t(name[at]) < 0x20 || name[at] == 0x7F);
        if (length == 0 || control) {
            dropped = true;
            ++at;
            continue;
        }
        if (kept.size() + length > kLongestUserName) {
            cut = true;
            break;
        }
        kept.append(name, at, length);
        at += length;
    }
    if (kept.empty() && !name.empty())
        kept = SystemSettings{}.userNames[user % kUserCount];
    if (kept != name) {
        Log(logcat::System(), spdlog::level::warn, "user{}_name of {} bytes{}{} is used as \"{}\"",
            user, name.size(),
            dropped ? ", with control characters or bytes that are not UTF-8 left out" : "",
            cut ? fmt::format(", cut to {} bytes", kLongestUserName) : std::string(), kept);
    }
    return kept;
}

namespace {

using KeptIds = std::array<std::optional<uint64_t>, kUserCount>;

bool KeptBy(const KeptIds& ids, uint64_t id)
{
    for (const std::optional<uint64_t>& kept : ids)
        if (kept && *kept == id)
            return true;
    return false;
}

// The text of the ids' file, at most a size no file of ids reaches; false with
// why when it cannot be read. Opened without waiting (a named pipe would
// wait for a writer) and checked to be a regular file before it is read.
bool ReadIdsText(const std::filesystem::path& file, std::string& text, std::string& why)
{
    constexpr size_t kMostBytes = 64 * 1024;
    std::string cause;
    const int fd = OpenHeldFile(file, O_RDONLY | O_NONBLOCK, 0, cause);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0;
    why = ok ? "" : std::strerror(errno);
    if (ok && !S_ISREG(status.st_mode)) {
        why = vell::filesystem::WhyNotAFile(status.st_mode);
        ok = false;
    }
    char buffer[4096];
    while (ok && text.size() < kMostBytes) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = std::strerror(errno);
            ok = false;
        }
        if (got <= 0)
            break;
        text.append(buffer, size_t(got));
    }
    ::close(fd);
    return ok;
}

// The ids kept in the file, slot by slot; a line that is not "slot id" (a
// slot 0..3 and an id of 16 hexadecimal digits other than 0), a second line
// of a slot, or an id another slot has is left out and logged. False when a
// file that is there cannot be read, or what is there is no file (a folder, a
// named pipe): then it must not be written over.
bool ReadKeptIds(const std::filesystem::path& file, KeptIds& ids)
{
    if (!HeldStatus(file))
        return true;
    std::string text;
    std::string why;
    if (!ReadIdsText(file, text, why)) {
        Log(logcat::System(), spdlog::level::err,
            "The profiles' player ids in {} cannot be read ({}): this run uses the ids of the "
            "profiles' names and leaves it as it is",
            file.string(), why);
        return false;
    }
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line) && number <= 64; ++number) {
        unsigned slot = 0;
        unsigned long long id = 0;
        char hex[17] = {};
        char rest = 0;
        const bool parsed = line.size() == 18 &&
                            std::sscanf(line.c_str(), "%u %16[0-9a-f]%c", &slot, hex, &rest) == 2;
        if (parsed && std::strlen(hex) == 16)
            id = std::strtoull(hex, nullptr, 16);
        if (!parsed || slot >= kUserCount || id == 0 || ids[slot] || KeptBy(ids, id)) {
            Log(logcat::System(), spdlog::level::warn,
                "Line {} of {} is not a player id of a profile (\"slot id\"): left out", number,
                file.string());
            continue;
        }
        ids[slot] = id;
    }
    return true;
}

// Writes the ids whole or not at all: a new file beside it, synced, then
// renamed over it and the folder synced, all through the folder the lock
// holds.
bool WriteKeptIds(const std::filesystem::path& file, const KeptIds& ids, std::string& reason)
{
    std::string text;
    for (uint32_t slot = 0; slot < kUserCount; ++slot)
        if (ids[slot])
            text += fmt::format("{} {:016x}\n", slot, *ids[slot]);
    const std::optional<HeldFolder> folder = HeldFolder::Open(file.parent_path(), reason);
    if (!folder)
        return false;
    const std::string name = file.filename().string();
    const std::string next = name + ".new";
    std::string cause;
    const int fd =
        folder->OpenFile(next, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, 0644, cause);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        ok = wrote > 0;
        done += ok ? size_t(wrote) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    reason = ok ? "" : std::strerror(errno);
    if (fd >= 0)
        ::close(fd);
    ok = ok && folder->Rename(next, *folder, name, reason) && folder->Sync(reason);
    if (!ok)
        ::unlinkat(folder->fd(), next.c_str(), 0);
    return ok;
}

// The player id of each profile: the one its slot keeps in the user data
// folder, so that renaming a profile keeps its saves. A slot seen for the
// first time keeps the id its name hashes to (the id its saves were made
// under before ids were kept). Without a folder the names decide.
std::array<uint64_t, kUserCount> PlayerIds(const std::array<std::string, kUserCount>& names,
                                           const std::filesystem::path& root)
{
    std::array<uint64_t, kUserCount> out;
    for (uint32_t slot = 0; slot < kUserCount; ++slot)
        out[slot] = PlayerIdFor(slot, names[slot]);
    if (root.empty())
        return out;
    const std::filesystem::path file = root / kPlayerIdsFileName;
    // A folder moved under the game leaves its name to another one.
    if (!UserFolderInPlace(file, "the profiles' player ids"))
        return out;
    KeptIds kept;
    if (!ReadKeptIds(file, kept))
        return out;
    bool added = false;
    for (uint32_t slot = 0; slot < kUserCount; ++slot) {
        if (kept[slot]) {
            out[slot] = *kept[slot];
            continue;
        }
        // Another slot may keep this id already (a hand-made file): a new one.
        for (uint32_t n = 1; KeptBy(kept, out[slot]) && n < 64; ++n)
            out[slot] = PlayerIdFor(slot, names[slot] + "#" + std::to_string(n));
        kept[slot] = out[slot];
        added = true;
    }
    std::error_code error;
    if (added && std::filesystem::is_directory(root, error)) {
        std::string reason;
        if (!WriteKeptIds(file, kept, reason))
            Log(logcat::System(), spdlog::level::warn,
                "The profiles' player ids cannot be kept in {} ({}): a profile renamed before "
                "they are kept loses sight of its saves",
                file.string(), reason);
    }
    return out;
}

void Build(Users& users, const SystemSettings& settings)
{
    users.root = kernel::DataRoots().userData;
    std::array<std::string, kUserCount> names;
    for (uint32_t i = 0; i < kUserCount; ++i)
        names[i] = CheckedUserName(i, settings.userNames[i]);
    const std::array<uint64_t, kUserCount> ids = PlayerIds(names, users.root);
    for (uint32_t i = 0; i < kUserCount; ++i) {
        LocalUser& u = users.profiles[i];
        u.name = names[i];
        u.playerId = ids[i];
        u.signinState = (i == 0 && !settings.startSignedOut) ? kSignedInOnline : kNotSignedIn;
    }
    users.built = true;
}

// The profiles, built from the settings in force on first use. Locks are taken
// in the order users, then settings (ApplySettings releases the settings
// before it rebuilds the users).
Users& BuiltUsers(std::unique_lock<std::mutex>& lock)
{
    Users& users = TheUsers();
    lock = std::unique_lock(users.mutex);
    if (!users.built)
        Build(users, CurrentSettings());
    // Built before the runtime set its user data folder: the ids kept there
    // count from now on (a sign-in state set meanwhile stays).
    else if (users.root.empty() && !kernel::DataRoots().userData.empty()) {
        std::array<uint32_t, kUserCount> states;
        for (uint32_t i = 0; i < kUserCount; ++i)
            states[i] = users.profiles[i].signinState;
        Build(users, CurrentSettings());
        for (uint32_t i = 0; i < kUserCount; ++i)
            users.profiles[i].signinState = states[i];
        ++g_generation;
    }
    return users;
}

} // namespace

uint64_t PlayerIdFor(uint32_t user, const std::string& name)
{
    // 64-bit FNV-1a over the slot number and the name.
    uint64_t hash = 0xCBF29CE484222325ull;
    auto mix = [&hash](uint8_t byte) {
        hash ^= byte;
        hash *= 0x100000001B3ull;
    };
    mix(uint8_t(user));
    for (char c : name)
        mix(uint8_t(c));
    return hash != 0 ? hash : 1;
}

LocalUser GetUser(uint32_t user)
{
    if (user >= kUserCount)
        return {};
    std::unique_lock<std::mutex> lock;
    return BuiltUsers(lock).profiles[user];
}

bool SetUserSigninState(uint32_t user, uint32_t state)
{
    if (user >= kUserCount || state > kSignedInOnline)
        return false;
    {
        std::unique_lock<std::mutex> lock;
        LocalUser& u = BuiltUsers(lock).profiles[user];
        if (u.signinState == state)
            return true;
        u.signinState = state;
        ++g_generation;
    }
    kernel::PostNotification(kernel::kNotifySigninChanged, 1u << user);
    return true;
}

void ResetUsers(const SystemSettings& settings)
{
    Users& users = TheUsers();
    std::lock_guard lock(users.mutex);
    Build(users, settings);
    ++g_generation;
}

uint64_t UsersGeneration()
{
    return g_generation.load();
}

uint32_t FirstSignedInUser()
{
    std::unique_lock<std::mutex> lock;
    Users& users = BuiltUsers(lock);
    for (uint32_t i = 0; i < kUserCount; ++i)
        if (users.profiles[i].signinState != kNotSignedIn)
            return i;
    return kUserCount;
}

} // namespace vell::sys

uint32_t Sys_GetUserSigninState(uint32_t user)
{
    return vell::sys::GetUser(user).signinState;
}
