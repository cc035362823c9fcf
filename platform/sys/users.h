// The four local user profiles: names, stable player ids and sign-in states.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/sys_settings.h"

namespace vell::sys {

enum SigninState : uint32_t {
    kNotSignedIn = 0,
    kSignedInLocally = 1,
    kSignedInOnline = 2,
};

struct LocalUser {
    std::string name;
    uint64_t playerId = 0; // the slot's own, kept across runs and renames
    uint32_t signinState = kNotSignedIn;
};

// The file in the user data folder that keeps each slot's player id from the
// slot's first use on ("slot id" lines, the id in 16 hexadecimal digits), so
// that a renamed profile keeps its saves.
inline constexpr const char* kPlayerIdsFileName = "player_ids.txt";

// Profile of user 0..3; an empty profile for any other index.
LocalUser GetUser(uint32_t user);

// The longest name a profile keeps, in bytes: the name field of a
// leaderboard row holds 15 and its terminator.
inline constexpr size_t kLongestUserName = 15;

// The name a profile uses for the name it is given: control characters and
// bytes that are not UTF-8 left out, cut to whole characters within
// kLongestUserName bytes, the slot's default name when nothing is left. A
// change is logged.
std::string CheckedUserName(uint32_t user, const std::string& name);

// The player id a slot takes when it is first used: a hash of its slot and
// name, never 0 (the id of saves made before ids were kept).
uint64_t PlayerIdFor(uint32_t user, const std::string& name);

// Changes a user's sign-in state (0, 1 or 2). A change raises the sign-in
// notification (parameter: the bit of the user). Returns false for a bad user
// or state.
bool SetUserSigninState(uint32_t user, uint32_t state);

// Rebuilds the profiles from the settings (called by ApplySettings). Raises no
// notification: the title reads the states itself when it starts.
void ResetUsers(const SystemSettings& settings);

// Counts changes of the profiles (sign-in states, rebuilt settings), so that
// services that mirror them can tell when to look again.
uint64_t UsersGeneration();

// The first signed-in user (signed in locally or online), or kUserCount when
// nobody is signed in: the profile the system's overlays show.
uint32_t FirstSignedInUser();

} // namespace vell::sys

// Sign-in state of user 0..3: 0 not signed in, 1 signed in locally, 2 signed in
// online. 0 for any other user.
uint32_t Sys_GetUserSigninState(uint32_t user);
