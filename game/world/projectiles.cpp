/*
 * Advances one object of the projectile pool by one step, choosing the motion by its type. Types
 * 0, 2 and 3 move and are tested against the player; types 1 and 4 only age until their life runs
 * out. A hit on the player does not free the object: HitPlayer rewrites it in place as type 1, so
 * later steps take the ageing path. Release is the common end, and since the object then belongs
 * to the free list, no path touches it afterwards.
 */
#include "game/world/projectiles.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/random.h"
#include "game/sound/sound.h"
#include "game/world/effects.h"
#include "game/world/image_layout_world.h"
#include "game/world/level_script.h"
#include "game/world/particles.h"
#include "game/world/scoring.h"
#include "game/world/target_update.h"
#include "game/world/world_context.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "game/world/world_player.h"

using vell::GuestAddr;

namespace {

constexpr int32_t kFlashLifeMember = 5; // life constant 6 of the effect flashes
// UpdatePulled scales the same table entry by the player's charge to get its pull line, so a new
// index changes both the flash and the pull.
constexpr int32_t kFlashStepMember = 2; // phase step constant 3

// The object must still be on projectilesActive, because it is unlinked from that list.
void Release(GuestAddr object, GuestAddr header)
{
    World_ListMove(object, World_HeadAddress(header, &WorldHeader::projectilesActive),
                   World_HeadAddress(header, &WorldHeader::projectilesFree));
}

// A projectile that reached the player pays its points, bursts, and stays as a
// white flash in place.
void HitPlayer(WorldObject& o)
{
    World_AddScore(o.frameCount);
    World_EmitParticlesAt(World_Load(o.position), 0, 1, 300);
    World_SpawnPoolG4(World_Load(o.contactPosition), 10, 1);
    World_RumbleHit();
    o.colourPhase = img::RestValue();
    o.colourPhaseStep = img::EffectPhaseStep[kFlashStepMember];
    o.type = 1;
    // The ageing step adds one to life and then releases once life exceeds lifeFrames, so with a
    // lifeFrames of 30 the flash goes on its 30th step.
    o.life = 1;
    o.lifeFrames = img::EffectLife[kFlashLifeMember];
    o.trailPoints = 7;
    o.colourA = 0xFFFFFFFFu;
    o.colourB = 0xFFFFFFFFu;
    o.hitFlag = 0;
    o.variant = 10;
}

// The event is tried from the 21st catch on; World_AnnounceEvent ignores the repeats.
constexpr int32_t kCatchEvent = 20;

// A type-0 projectile: pulled and caught by the player while the level ends,
// lifted by the player's charge, and pushed back below the pull line.
void UpdatePulled(GuestAddr object, GuestAddr header, WorldObject& o)
{
    // Without a player the projectile is left exactly as it is for this step.
    PlayerAvatar* p = World_Player();
    if (p == nullptr)
        return;
    vell::GuestBlock state = Game_State();
    WorldGlobals& g = World_Globals();
    SpawnRecord* liveRecord = World_LiveSpawnRecord();
    const SpawnRecord live = liveRecord != nullptr ? *liveRecord : SpawnRecord{};
    const float zero = img::RestValue();
    const float unit = img::UnitValue();
    const float q = live.F('q');
    const float c = avatar::Charge(*p);
    const float pullLine = img::EffectPhaseStep[kFlashStepMember] * c;
    const WorldVec player = {p->displayed.x, p->displayed.y, p->displayed.z};
    const float x = o.position[0];
    const float y = o.position[1];
    float vx = o.velocity[0];
    float vy = o.velocity[1];

    if (float(avatar::Progress(*p)) > zero) {
        vx = (player.x - x) * img::PullGain();
        // Stored here because the end of the function writes back only the y velocity; the x
        // velocity then persists after the pull stops.
        o.velocity[0] = vx;
        state[gs::PullFlag] = 1;
        const float dy = player.y - y;
        // A projectile is caught inside the band or once its y has fallen below the player's, so a
        // fast one cannot slip through between two steps.
        if (std::fabs(double(dy)) < img::CatchBand() || dy > zero) {
            World_EmitParticlesAt(World_Load(o.position), 11, 1, 50);
            Sound_PlayCue(cue::kProjectileCaught);
            World_AddScore(o.frameCount);
            g.catchCount += 1;
            if (g.catchCount > kCatchEvent && state[gs::LevelTimer] < 0)
                World_AnnounceEvent(4);
            Release(object, header);
            return;
        }
    }
    // The lift works at or below the pull line and above the unit, but not in the stretch between
    // them.
    if (c > img::LiftChargeThreshold() && !(pullLine < y && !(y > unit))) {
        if (y < unit) {
            World_EmitParticlesAt(World_Load(o.contactPosition), 12, 2, 20);
            const float lineY = img::LiftLineY();
            // The low three bits of frameCount move the line through eight places: a count of 11
            // gives 3, so it starts at three times lineY * y.
            const float startY = float(int32_t(o.frameCount) & 7) * lineY * y;
            World_AppendLine({x, startY, o.position[2]},
                             {x, startY + lineY * y * img::LiftLineLength(), o.position[2]},
                             0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF0000FFu, 0x0000FF20u);
        }
        vy = float(double(vy) + img::LiftStep());
        if (double(vy) > img::LiftCap())
            vy = img::LiftCapValue();
        if (y > img::ScatterLimit())
            vy = Rand_Float(img::ScatterRange());
    }
    if (y > pullLine) {
        if (!(y < img::PullCeiling()) && vy > zero)
            vy = zero;
        vy += y < unit ? q : float(double(q) * img::CatchBand());
    } else {
        // For type 0, colourPhase serves as a speed limit: the push stops once vy has reached it.
        // HitPlayer resets the field when the object becomes a flash.
        if (o.countdown == 0 && vy < float(o.colourPhase))
            vy -= pullLine * q * img::PullPushFactor();
        World_EmitParticlesAt(World_Load(o.position), 4, 1, 10);
    }
    // frameCount is also the score paid on a catch or a hit: 30 steps above the unit and 50 below
    // it add 350. The unsigned sum wraps on overflow.
    o.frameCount = int32_t(uint32_t(int32_t(o.frameCount)) + (y > unit ? 10u : 1u));
    const float y2 = y + vy;
    o.position[1] = y2;
    o.position[0] = x + vx;
    o.velocity[1] = vy;
    if (!(y < unit) && y2 < unit)
        Sound_PlayCueWithVariable(cue::kProjectileCrossing, Rand_Float(unit));
    else if (y < unit && !(y2 < unit))
        Player_UpdateMotion(float(live.I('h')));
    World_CopyContact(o);
    o.colourA = World_PaletteEntry(kLaneColourEntry) | 0xFFu;
    // Above the unit there is no hit test, and a hitFlag set there stays pending until the
    // projectile comes below it.
    if (!(y2 < unit))
        return;
    if (World_CheckPlayerHit(o) != 0) {
        HitPlayer(o);
        Player_UpdateMotion(float(live.I('d')));
        return;
    }
    if (o.hitFlag != 0) {
        // The position is already written, so the new velocity acts from the next step. A falling
        // projectile gets a fixed speed; any other keeps its own and gains some. Clearing hitFlag
        // makes one strike count once.
        o.velocity[1] =
            vy < zero ? img::PullGain() : float(double(vy) + img::ProjectileStruckLift());
        o.hitFlag = 0;
        Player_UpdateMotion(float(live.I('d')));
    }
    if (y2 < zero)
        Release(object, header);
}

} // namespace

void World_UpdateProjectile(GuestAddr object, GuestAddr header)
{
    WorldObject* op = World_Object(object);
    if (op == nullptr)
        return;
    WorldObject& o = *op;
    switch (int32_t(o.type)) {
    case 0:
        UpdatePulled(object, header, o);
        break;
    case 1:
    case 4:
        o.colourPhase = float(o.colourPhase) + float(o.colourPhaseStep);
        o.life += 1;
        World_CopyContact(o);
        if (float(int32_t(o.life)) > float(o.lifeFrames))
            Release(object, header);
        break;
    case 2:
        o.position[1] = float(o.position[1]) + float(o.velocity[1]);
        World_CopyContact(o);
        if (double(float(o.position[1])) > img::ProjectileStruckLift()) {
            World_EmitParticlesAt(World_Load(o.position), 0, 1, 50);
            Release(object, header);
        } else if (World_CheckPlayerHit(o) != 0) {
            HitPlayer(o);
        }
        break;
    case 3:
        World_MoveObject(o);
        World_CopyContact(o);
        if (World_PlayerHitOrGuarded())
            o.hitFlag = 1;
        // Being struck or guarded is settled before the player test, so such a projectile bursts
        // without HitPlayer and pays nothing here.
        if (o.hitFlag != 0) {
            World_EmitParticlesAt(World_Load(o.position), 0, 1, 50);
            Release(object, header);
        } else if (World_CheckPlayerHit(o) != 0) {
            HitPlayer(o);
        }
        break;
    default:
        break;
    }
}
