// The player's shots: the gun pair and the centre shot from the world's shot
// pool, the muzzle objects, and the countdowns that release them.
#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/elements/player/player.h"
#include "game/elements/player/player_internal.h"
#include "game/services/input_mapping.h"
#include "game/sound/sound.h"
#include "game/world/world_lists.h"
#include "game/world/world_records.h"
#include "platform/crt/crt.h"

namespace {

namespace k = img::player_layout;

constexpr int32_t kShotSubSteps = 4;
constexpr int32_t kShotTrailPoints = 8;
constexpr uint32_t kShotVariant = 0x00030003;
constexpr uint32_t kShotColour = 0xFFFF00FF;
constexpr int32_t kGunShotAge = 20;
constexpr int32_t kMuzzleTrailPoints = 6;
constexpr int32_t kMuzzleVariant = 10;
constexpr uint32_t kMuzzleColourA = 0xFFFF00FF;
constexpr uint32_t kMuzzleColourB = 0xFF000000;

void Set4(vell::be<float> (&v)[4], float a, float b, float c, float d)
{
    v[0] = a, v[1] = b, v[2] = c, v[3] = d;
}

// The shot pool's header of the registered world, or 0.
GuestAddr ShotHeader()
{
    vell::GuestBlock state = Game_State();
    const Element* world = Element_At(state[gs::RegisteredType14Element]);
    return world ? GuestAddr(world->Private[0]) : 0u;
}

} // namespace

// Takes an object from the free list and fills it as a shot. A gun of 0 is the centre shot, which
// leaves early; 1 and 2 are the gun pair, which add a sound, a muzzle object and the bend. Nothing
// is spawned without a world, under the player lock, during the transition or with an empty pool,
// and the caller is not told.
void Element13_SpawnShot(float x, float y, float z, float vx, float vy, int32_t owner, int32_t gun)
{
    vell::GuestBlock state = Game_State();
    const float base = img::RestValue(), unit = img::UnitValue();
    const GuestAddr header = ShotHeader();
    if (header == 0 || int32_t(state[gs::PlayerLock]) != 0)
        return;
    // With no player registered the transition test is skipped and the shot still goes out.
    if (const GuestAddr avatar = state[gs::PlayerAvatarPtr]) {
        if (vell::Memory().as<PlayerAvatar>(avatar)->transitionOffset > unit)
            return;
    }
    WorldHeader* h = vell::Memory().as<WorldHeader>(header);
    const GuestAddr shotAddr = h->shotsFree;
    if (shotAddr == 0)
        return;
    // A pooled object may still hold the values of an earlier shot, so whatever a shot relies on
    // has to be written below.
    World_ListMove(shotAddr, World_HeadAddress(header, &WorldHeader::shotsFree),
                   World_HeadAddress(header, &WorldHeader::shotsActive));
    WorldObject& shot = *World_Object(shotAddr);

    // Only the y speed is boosted, and this must come before the bend, which reads its speed back
    // from velocity[1].
    if (int32_t(state[gs::FireBoost]) != 0)
        vy = vy * k::BoostSpeed();
    shot.position[0] = x, shot.position[1] = y, shot.position[2] = z;
    shot.velocity[0] = vx;
    shot.velocity[1] = vy;
    shot.velocity[2] = base;
    shot.facing[0] = base, shot.facing[1] = k::ShotValueA(), shot.facing[2] = base;
    shot.rotationX = base, shot.rotationY = base, shot.spin = base;
    shot.contactPosition[0] = x, shot.contactPosition[1] = y, shot.contactPosition[2] = z;
    shot.type = 1;
    shot.fade = base;
    shot.subState = gun;
    // The whole trail starts at the spawn point, so no streak is drawn from where the object was
    // last used.
    for (auto& entry : shot.trail)
        entry[0] = x, entry[1] = y, entry[2] = z;
    shot.subSteps = kShotSubSteps;
    shot.trailPoints = kShotTrailPoints;
    shot.variant = int32_t(kShotVariant);
    Set4(shot.headColourFrom, unit, k::KeyC(), base, unit);
    Set4(shot.tailColourFrom, unit, base, k::KeyD(), k::KeyE());
    Set4(shot.headColourTo, base, unit, unit, unit);
    Set4(shot.tailColourTo, base, base, unit, unit);
    shot.colourPhase = base;
    shot.colourPhaseStep = k::ShotValueB();
    // These fields are words, so the float's bits are stored: 1.0f becomes 0x3F800000, where a
    // plain assignment would store 1.
    shot.unnamed198[0] = std::bit_cast<uint32_t>(k::ShotValueC());
    shot.unnamed198[1] = std::bit_cast<uint32_t>(k::ShotValueD());
    shot.colourA = kShotColour;
    shot.motionMode = owner;
    shot.speedScale = base;
    shot.splitsLeft = 0;
    if (gun <= 0)
        return;

    Sound_PlayCue(cue::kGunShot);
    Element13_MoveToList(x, y, z);
    // The second stick bends the gun pair.
    const float a = Input_GetActiveAxisB();
    float d[3] = {float(double(a) * k::BendFactor()), unit, base};
    shot.motionMode = 1;
    shot.frameCount = kGunShotAge;
    float squared = std::fma(d[0], d[0], d[1] * d[1]);
    squared = std::fma(d[2], d[2], squared);
    if (double(std::sqrt(squared)) > k::DirectionThreshold()) {
        // The scale brings the direction to length one. When the squared length equals the base it
        // is used as the scale itself, which for a base of 0 avoids dividing by zero.
        const float scale = squared == base ? squared : unit / std::sqrt(squared);
        // Read before velocity[1] is overwritten, so the bend turns the shot without changing its
        // speed. With unit 1, base 0, a bend of 0.75 and speed 10, the length is 1.25, the scale
        // 0.8, and the velocity becomes -6 in x and 8 in y.
        const float speed = shot.velocity[1];
        for (float& c : d)
            c = c * scale * speed;
        shot.velocity[0] = -d[0];
        shot.velocity[1] = d[1];
        // The test is on the x speed rather than the angle, so a faster shot passes it at a
        // smaller bend.
        if (double(std::fabs(float(shot.velocity[0]))) > k::WideShotThreshold())
            shot.splitsLeft = 1;
    }
}

// Places a muzzle object at the point, from the projectile pool rather than the shot pool. When
// that pool is empty only the muzzle is left out; the shot is already active.
void Element13_MoveToList(float x, float y, float z)
{
    vell::GuestBlock state = Game_State();
    const GuestAddr header = state[gs::WorldHeaderPtr];
    if (header == 0)
        return;
    WorldHeader* h = vell::Memory().as<WorldHeader>(header);
    const GuestAddr addr = h->projectilesFree;
    if (addr == 0)
        return;
    World_ListMove(addr, World_HeadAddress(header, &WorldHeader::projectilesFree),
                   World_HeadAddress(header, &WorldHeader::projectilesActive));
    WorldObject& muzzle = *World_Object(addr);
    muzzle.position[0] = x, muzzle.position[1] = y, muzzle.position[2] = z;
    muzzle.life = 1;
    muzzle.type = 1;
    muzzle.hitFlag = 0;
    muzzle.trailPoints = kMuzzleTrailPoints;
    muzzle.variant = kMuzzleVariant;
    muzzle.colourPhase = img::RestValue();
    muzzle.colourPhaseStep = k::MuzzleSize();
    muzzle.colourA = kMuzzleColourA;
    muzzle.colourB = kMuzzleColourB;
    muzzle.lifeFrames = k::MuzzleValue();
    muzzle.onSurface = 1;
}

// Power shortens the interval in whole steps. If the scaled power is 4.9, n is 4, and a
// FireInterval of 1.5 gives 1.5 x 12 = 18.
void player::GunPairInterval(PlayerAvatar& p)
{
    const int32_t n = crt::trunc_sat(float(p.power) * k::PowerScale1() * k::PowerScale2());
    p.gunPairInterval = crt::trunc_sat(FireInterval() * float(16 - n));
}

namespace {

// The countdown value after a release: halved by the fire boost, then scaled
// by the speed option.
int32_t Reload(int32_t r)
{
    // The halving comes first and drops the odd half: 7 becomes 3, and a speed of 1.5 then gives
    // 4.5, stored as 4.
    if (int32_t(Game_State()[gs::FireBoost]) != 0)
        r >>= 1;
    return crt::trunc_sat(player::GameSpeed() * float(r));
}

bool BelowShotLimit(const PlayerAvatar& p)
{
    return int32_t(Game_State()[gs::InGameFrameValuePrevious]) < int32_t(p.liveShotLimit);
}

} // namespace

// Slot 1's countdown serves both guns. It restarts even when the shots are withheld, so once the
// hindrance ends the pair waits for the next expiry instead of firing at once.
void player::GunPairCountdown(PlayerAvatar& p, const FrameValues& f)
{
    p.slotCountdown[1] = int32_t(p.slotCountdown[1]) - 1;
    if (p.slotCountdown[1] >= 0)
        return;
    vell::GuestBlock state = Game_State();
    const float base = img::RestValue();
    // The pair rests only when there is no power, no running special and no fire boost; any one of
    // them keeps it firing.
    const bool idle = p.power <= base && p.specialTimer < 1 && int32_t(state[gs::FireBoost]) == 0;
    if (BelowShotLimit(p) && !idle && !f.knockAny()) {
        const float vy = float(p.shotSpeedFactor) * GameSpeed();
        for (int32_t g = 0; g < 2; ++g) {
            const PlayerVec3 gun = p.gunPosition[g];
            // Guns are numbered from 1 because Element13_SpawnShot treats 0 as the centre shot.
            Element13_SpawnShot(gun.x, gun.y, gun.z, base, vy, 0, g + 1);
        }
    }
    // FireInterval is not applied here because GunPairInterval has already worked it into
    // gunPairInterval.
    const float delay = std::fma(float(p.firingDelay), k::ReloadSlope(), float(p.gunPairInterval));
    p.slotCountdown[1] = Reload(crt::trunc_sat(delay));
}

// Unlike the gun pair, this shot needs no power. A countdown of 0 still waits, so a reload of 6
// counts 5, 4, 3, 2, 1, 0, -1 and releases on the seventh call.
void player::CentreShotCountdown(PlayerAvatar& p, const FrameValues& f)
{
    p.slotCountdown[0] = int32_t(p.slotCountdown[0]) - 1;
    if (p.slotCountdown[0] >= 0)
        return;
    if (BelowShotLimit(p) && !f.knockAny()) {
        const PlayerVec3 at = p.displayed;
        Element13_SpawnShot(at.x, at.y, at.z, img::RestValue(),
                            float(p.shotSpeedFactor) * GameSpeed(), 0, 0);
    }
    const float delay =
        std::fma(float(p.firingDelay), k::ReloadSlope(), float(p.centreShotInterval));
    // The centre interval is stored unscaled, so FireInterval is applied here and covers the
    // firing delay as well.
    p.slotCountdown[0] = Reload(crt::trunc_sat(FireInterval() * delay));
}
