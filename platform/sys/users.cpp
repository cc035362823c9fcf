#include "platform/sys/users.h"

#include <array>
#include <atomic>
#include <mutex>

#include <fmt/format.h>

#include "runtime/kernel/notifications.h"
#include "runtime/log/log_categories.h"

namespace vell::sys {

namespace {

struct Users {
    std::mutex mutex;
    bool built = false;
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

void Build(Users& users, const SystemSettings& settings)
{
    for (uint32_t i = 0; i < kUserCount; ++i) {
        LocalUser& u = users.profiles[i];
        u.name = CheckedUserName(i, settings.userNames[i]);
        u.playerId = PlayerIdFor(i, u.name);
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
