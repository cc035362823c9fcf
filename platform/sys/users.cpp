#include "platform/sys/users.h"

#include <array>
#include <atomic>
#include <mutex>

#include "runtime/kernel/notifications.h"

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

void Build(Users& users, const SystemSettings& settings)
{
    for (uint32_t i = 0; i < kUserCount; ++i) {
        LocalUser& u = users.profiles[i];
        u.name = settings.userNames[i];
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
