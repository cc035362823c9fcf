/*
 * Launches objects on behalf of targets, taking each from a free list in the world header and
 * filing it on the matching active list. A thrown object gets a destination, a step per frame and
 * a frame count, and keeps its letter in type for the landing. A projectile is built in two
 * stages: it is filled in while still at the head of the free list, then given its velocity, then
 * moved. When a pool is empty the launch is silently dropped.
 */
#include "game/world/target_spawns.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/sound/sound.h"
#include "game/world/effects.h"
#include "game/world/image_layout_world.h"
#include "game/world/level_script.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_context.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "game/world/world_player.h"
#include "platform/crt/crt.h"

using vell::GuestAddr;

namespace {

// The surface closes in x at the object's y (wrap), as the surface mode says.
bool WrapsAt(float y)
{
    switch (int32_t(Game_State()[gs::SurfaceMode])) {
    case 3:
        return true;
    case 1:
        return !(y > img::RestValue());
    case 2:
        return double(y) >= img::Mode2Threshold();
    default:
        return false;
    }
}

// A thrown object flies outside the launch queue of the script's objects.
constexpr int32_t kThrownSerial = -1;

} // namespace

// Works in lane units and corrects once, so n should not exceed the number of lanes. With 16
// lanes, lane 15 plus 3 is 18, which wraps to 2 or reflects to 14; lane 1 minus 3 is -2, which
// wraps to 14 or reflects to 2.
float World_LaneOffsetX(const WorldObject& o, int32_t n)
{
    const float lanes = img::LaneScale();
    const float zero = img::RestValue();
    float l = std::fma(float(o.position[0]), lanes, float(n));
    if (WrapsAt(o.position[1])) {
        if (l < zero)
            l += lanes;
        if (l > lanes)
            l -= lanes;
    } else {
        if (l < zero)
            l = -l;
        if (l > lanes)
            l = lanes - (l - lanes);
    }
    return l * img::LaneWidthF();
}

// Returns without a throw when the pool is empty, so a splitting target may send out one object of
// its pair or none.
void World_SpawnPoolD(WorldObject& t, int32_t letter, int32_t lanes)
{
    vell::GuestBlock state = Game_State();
    const GuestAddr header = state ? GuestAddr(state[gs::WorldHeaderPtr]) : 0;
    WorldHeader* h = World_Header(header);
    if (h == nullptr || h->incomingFree == 0u)
        return;
    Sound_PlayCue(cue::kIncomingLaunch);
    // The head is saved before the move, because the move takes this object off the free list.
    const GuestAddr object = h->incomingFree;
    World_ListMove(object, World_HeadAddress(header, &WorldHeader::incomingFree),
                   World_HeadAddress(header, &WorldHeader::incomingActive));
    WorldObject& d = *World_Object(object);
    for (int i = 0; i < 3; ++i) {
        d.position[i] = float(t.position[i]);
        d.contactPosition[i] = float(t.contactPosition[i]);
    }
    const WorldVec p = World_SurfacePointOf(
        World_Load(d.contactPosition), state[gs::SurfaceVerticesPtr], state[gs::SurfaceRecordPtr]);
    // The whole trail starts at the launch point; otherwise entries from the object's previous use
    // would still be in it.
    for (auto& entry : d.trail)
        World_Store(entry, p);
    // The letter index stays in type during the flight, because World_InitTarget reads it there to
    // choose the behaviour.
    d.type = letter;
    d.variant = letter;
    d.trailIndex = 0;
    d.subState = kThrownSerial;
    World_Globals().liveTargetCount += 1;

    const float zero = img::RestValue();
    const float unit = img::UnitValue();
    // Without a player the throw aims at the near edge.
    float y = img::ThrowChargeHeight() * World_PlayerCharge();
    SpawnRecord* live = World_LiveSpawnRecord();
    // Letter 1 becomes a type 2, which World_TargetType2 never leaves below word m, so the throw
    // does not aim lower than that.
    if (letter == 1 && live != nullptr && live->F('m') > y)
        y = live->F('m');
    if (y > unit)
        y = unit;
    if (y < zero)
        y = zero;
    World_Store(d.destination, {World_LaneOffsetX(t, lanes), y, zero});
    d.velocity[0] = zero;
    World_SpawnPoolG2(World_Load(d.position), 10, 1);

    WorldVec step{float(d.destination[0]) - float(d.position[0]),
                  float(d.destination[1]) - float(d.position[1]),
                  float(d.destination[2]) - float(d.position[2])};
    const float len = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
    // A throw onto its own position has length zero; the test avoids the division and leaves the
    // step at zero.
    const float scale =
        step.x * step.x + step.y * step.y + step.z * step.z == 0.0f ? 0.0f : unit / len;
    const float k = img::ThrowStep();
    World_Store(d.flightStep, {step.x * scale * k, step.y * scale * k, step.z * scale * k});
    d.markLevel = unit;
    d.markLevelStep = zero;
    d.markMode = 2;
    d.trailPoints = 15;
    // At least one flight step, whatever the sign of the frame factor, so that
    // every throw lands.
    const int32_t frames = crt::trunc_sat(double(len) * std::fabs(img::ThrowFrames()));
    // The conversion saturates, so adding 1 to the largest value would overflow. Otherwise a
    // product of 12.7 gives 13 frames and 0 gives 1.
    d.flightFrames = frames < INT32_MAX ? frames + 1 : INT32_MAX;
}

// The object stays at the head of the free list, so a second call before the launch returns the
// same one. Velocity is not set here; the caller has to store it before launching.
WorldObject* World_PrepareProjectile(GuestAddr header, int32_t type, WorldVec position,
                                     float facingY)
{
    WorldHeader* h = World_Header(header);
    if (h == nullptr || h->projectilesFree == 0u)
        return nullptr;
    WorldObject& q = *World_Object(h->projectilesFree);
    const float zero = img::RestValue();
    q.fade = zero;
    World_Store(q.position, position);
    World_Store(q.facing, {zero, facingY, zero});
    q.rotationX = zero;
    q.rotationY = zero;
    q.spin = zero;
    q.type = type;
    q.hitFlag = 0;
    q.onSurface = 1;
    q.variant = 6;
    q.frameCount = 1;
    q.countdown = 0;
    return &q;
}

// Moves whatever is at the head of the free list, so q must be the object just returned by
// World_PrepareProjectile, with no other launch in between. q itself only supplies the position of
// the flash.
void World_LaunchProjectile(GuestAddr header, WorldObject& q)
{
    const GuestAddr object = World_HeadAddress(header, &WorldHeader::projectilesFree);
    // The name is misleading: object is the address of the list head, and reading it yields the
    // projectile to move.
    World_ListMove(vell::Memory().read<uint32_t>(object), object,
                   World_HeadAddress(header, &WorldHeader::projectilesActive));
    Sound_PlayCue(cue::kProjectileLaunch);
    World_SpawnPoolG2(World_Load(q.position), 10, 1);
}

// Variants 0 and 1 keep projectile type 0, while 2 and 3 also set their own type. An empty pool
// ends the call before anything is changed.
void World_TargetFire(WorldObject& t, GuestAddr header, int32_t useContact, int32_t v)
{
    const WorldVec src = useContact != 0 ? World_Load(t.contactPosition) : World_Load(t.position);
    WorldObject* qp = World_PrepareProjectile(header, 0, src, img::TargetFacing());
    if (qp == nullptr)
        return;
    WorldObject& q = *qp;
    const float zero = img::RestValue();
    SpawnRecord* live = World_LiveSpawnRecord();
    const float S = World_FrontEndWords().speedOption;
    // Without a live record the shot speed is zero, so variant 0 keeps just the target's own y and
    // z velocity.
    const float P = live != nullptr ? live->F('p') : zero;
    switch (v) {
    case 0:
        World_Store(q.velocity, {zero, std::fma(S, P, float(t.velocity[1])), float(t.velocity[2])});
        break;
    case 1: {
        // Aimed at the player; without one it falls straight like variant 0.
        WorldVec player;
        if (World_PlayerPosition(player)) {
            WorldVec d{player.x - src.x, player.y - src.y, player.z - src.z};
            const float sq = d.x * d.x + d.y * d.y + d.z * d.z;
            // A player exactly at the firing point has no direction, so the shot gets zero
            // velocity instead of a division by zero.
            const float inv = sq == 0.0f ? 0.0f : img::UnitValue() / std::sqrt(sq);
            const float k = (S * P) * img::LetterDSpeed();
            World_Store(q.velocity, {d.x * inv * k, d.y * inv * k, d.z * inv * k});
        } else {
            World_Store(q.velocity,
                        {zero, std::fma(S, P, float(t.velocity[1])), float(t.velocity[2])});
        }
        break;
    }
    case 2:
        q.type = 2;
        World_Store(q.velocity, {zero, -(S * P), float(t.velocity[2])});
        break;
    case 3:
        q.type = 3;
        World_Store(q.velocity, {-(S * P), zero, float(t.velocity[2])});
        break;
    default:
        World_Store(q.velocity, {zero, zero, zero});
        break;
    }
    // Copied after the switch because the y velocity is known only then.
    q.colourPhase = float(q.velocity[1]);
    World_LaunchProjectile(header, q);
}

void World_TargetFireChance(WorldObject& t, GuestAddr header, int32_t useContact, int32_t v)
{
    const WorldVec src = useContact != 0 ? World_Load(t.contactPosition) : World_Load(t.position);
    if (double(src.y) < img::FireChanceMinY())
        return;
    const int32_t r = crt::rand();
    SpawnRecord* live = World_LiveSpawnRecord();
    const int32_t g = live != nullptr ? live->I('g') : 0;
    // The comparison below is inclusive, hence the minus 1: with g at 10 the draws 0 to 9 fire,
    // and with g at 0 none do. In the front end's variant the limit is 109 for g at 10, which lets
    // 110 draws fire.
    const int32_t limit = World_FrontEndWords().variantFlag == 0 ? g - 1 : g + 99;
    if (r <= limit)
        World_TargetFire(t, header, useContact, v);
}
