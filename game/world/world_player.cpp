/*
 * Reads and changes the player record on behalf of the world step. The functions here fetch the
 * record through World_Player on each call and keep no pointer between calls, so a missing player
 * is handled in place: readers give false, 0 or the rest value, and writers do nothing.
 */
#include "game/world/world_player.h"

#include <algorithm>
#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/player_avatar.h"
#include "game/world/image_layout_world.h"
#include "game/world/world_context.h"

namespace {

// The player's two points are the guns of its side pieces; its streamer trails
// are trails 4..8.
constexpr uint32_t kTrailResetFirst = 16;
constexpr uint32_t kTrailResetLast = 29;

} // namespace

PlayerAvatar* World_Player()
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return nullptr;
    vell::GuestAddr player = state[gs::PlayerAvatarPtr];
    return player == 0 ? nullptr : vell::Memory().as<PlayerAvatar>(player);
}

bool World_PlayerExists()
{
    return World_Player() != nullptr;
}

bool World_PlayerPosition(WorldVec& out)
{
    PlayerAvatar* p = World_Player();
    if (p == nullptr)
        return false;
    out = World_Load(p->displayed);
    return true;
}

bool World_PlayerPoint(int32_t k, WorldVec& out)
{
    PlayerAvatar* p = World_Player();
    // The range test has to come before avatar::Point, which masks k with 1: k = 2 would otherwise
    // quietly give gun 0.
    if (p == nullptr || k < 0 || k > 1)
        return false;
    out = World_Load(avatar::Point(*p, k));
    return true;
}

int32_t World_PlayerEndFlag()
{
    PlayerAvatar* p = World_Player();
    return p == nullptr ? 0 : int32_t(avatar::EndFlag(*p));
}

int32_t World_PlayerTouchGuard()
{
    PlayerAvatar* p = World_Player();
    return p == nullptr ? 0 : int32_t(p->spawnProtection);
}

void Player_UpdateMotion(float amount)
{
    PlayerAvatar* p = World_Player();
    if (p == nullptr)
        return;
    // The fused form rounds once, so splitting it into a multiply and an add could change the last
    // bit of the stored charge.
    float charge = std::fma(World_FrontEndWords().speedOption, amount, float(avatar::Charge(*p)));
    if (charge > img::ChargeMaximum())
        charge = img::ChargeMaximum();
    avatar::Charge(*p) = charge;
}

void World_RaiseHitStreak(int32_t max)
{
    PlayerAvatar* p = World_Player();
    // Adds at most one per call, and a streak already at or above max is left as it is.
    if (p != nullptr && p->levelEndFlag == 0 && avatar::HitStreak(*p) < max)
        avatar::HitStreak(*p) += 1;
}

void World_ResetStreamerTrail(int32_t index, float z)
{
    PlayerAvatar* p = World_Player();
    if (p == nullptr || index < 0 || index >= kStreamerTrails)
        return;
    const PlayerTrailSlot& trail = p->trails[kFirstStreamerTrail + index];
    // The trail's point count follows its buffer address and three further words.
    int32_t count = vell::LoadBE<int32_t>(trail.serviceState + 12);
    // A count of 0 must stop here, since the unsigned subtraction below would wrap and the loop
    // would write up to point 29.
    if (trail.points == 0u || count <= 0)
        return;
    vell::GuestMemory& memory = vell::Memory();
    // With 20 points, last is 19 and points 16 to 19 are moved; with 16 or fewer the loop does not
    // run; with 40 it stops at 29.
    uint32_t last = std::min(kTrailResetLast, uint32_t(count) - 1);
    for (uint32_t i = kTrailResetFirst; i <= last; ++i) {
        vell::GuestAddr point = trail.points + i * kPlayerTrailPointSize;
        memory.write<float>(point, img::RestValue());
        memory.write<float>(point + 4, img::RestValue());
        memory.write<float>(point + 8, z);
    }
}

bool World_PlayerHitOrGuarded()
{
    vell::GuestBlock state = Game_State();
    // This word lives in GameState, so the answer can be true even when no player record is
    // published.
    if (state && state[gs::PlayerHitState] != 0)
        return true;
    PlayerAvatar* p = World_Player();
    return p != nullptr && avatar::GuardFlag(*p) != 0;
}

int32_t World_ParkFlag()
{
    PlayerAvatar* p = World_Player();
    return p == nullptr ? 0 : int32_t(avatar::ParkFlag(*p));
}

void World_SetParkFlag(int32_t value)
{
    if (PlayerAvatar* p = World_Player())
        avatar::ParkFlag(*p) = value;
}

float World_PointPull(int32_t k)
{
    PlayerAvatar* p = World_Player();
    return p == nullptr || k < 0 || k > 1 ? img::RestValue() : float(avatar::PointPull(*p, k));
}

float World_PointGuard()
{
    PlayerAvatar* p = World_Player();
    return p == nullptr ? img::RestValue() : float(avatar::PointGuard(*p));
}

float World_PlayerCharge()
{
    PlayerAvatar* p = World_Player();
    return p == nullptr ? img::RestValue() : float(avatar::Charge(*p));
}
