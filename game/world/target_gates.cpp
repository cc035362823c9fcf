/*
 * Drives three kinds of target by per-object modes, timers and counters. Type 9 comes to the near
 * edge, waits, then moves on, firing if it has an interval, until it is silently removed. Type 10
 * bounces between the two edges, twisting the playfield and firing at the near one. Type 11 cycles
 * through charging, a warning line and a burning column that strikes the player. Types 9 and 10
 * react to the hitFlag they find on entry, while type 11 discards it.
 */
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/random.h"
#include "game/sound/sound.h"
#include "game/world/effects.h"
#include "game/world/image_layout_world.h"
#include "game/world/level_script.h"
#include "game/world/particles.h"
#include "game/world/scoring.h"
#include "game/world/target_spawns.h"
#include "game/world/target_types.h"
#include "game/world/target_update.h"
#include "game/world/world_context.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "game/world/world_player.h"
#include "game/world/world_records.h"
#include "platform/crt/crt.h"

using vell::GuestAddr;

namespace {

constexpr int32_t kColourType9Entry = 9;
// Matches no case in the type 11 switch, and nothing there leaves it, so a parked gate stays idle.
constexpr int32_t kGateParked = 999;

void SetHitValue()
{
    Game_State()[gs::GameValues][3] = img::UnitValue();
}

// Launches the bouncing shot of a type 10 from its contact position.
void LaunchBounceShot(WorldObject& t, GuestAddr header)
{
    WorldObject* q =
        World_PrepareProjectile(header, 3, World_Load(t.contactPosition), img::BounceShotFacing());
    // With no projectile to be had, the target bounces without this extra shot. Otherwise the
    // fields below are set between preparing and launching it.
    if (q == nullptr)
        return;
    World_Store(q->velocity, {World_FrontEndWords().speedOption * World_LiveSpawnWords().F('p'),
                              img::RestValue(), float(t.velocity[2])});
    q->colourPhase = img::RestValue();
    World_LaunchProjectile(header, *q);
}

} // namespace

void World_TargetType9(WorldObject& t, GuestAddr header)
{
    const float zero = img::RestValue();
    float y = t.position[1];
    switch (uint32_t(int32_t(t.mode))) {
    case 0:
        y += float(t.velocity[1]);
        if (y < zero) {
            y = zero;
            t.countdown = int32_t(Rand_Int(50)) + 50;
            t.mode = 1;
        }
        t.position[1] = y;
        break;
    case 1:
        // Lowered before the test, so a countdown of 50 holds the target for 51 updates.
        t.countdown -= 1;
        if (t.countdown < 0)
            t.mode = 2;
        break;
    case 2:
        y += float(t.velocity[1]) * img::TargetTurn();
        t.position[1] = y;
        World_Globals().updatedObjectCount -= 1;
        // A negative interval turns firing off; an interval of 10 gives a shot every 11 updates in
        // this mode.
        if (t.fireInterval >= 0) {
            t.fireTimer -= 1;
            if (t.fireTimer < 0) {
                t.fireTimer = int32_t(t.fireInterval);
                World_TargetFire(t, header, 1, 2);
                Sound_PlayCueWithVariable(cue::kGateShot, -(img::LeaveShotCue() * y));
            }
        }
        break;
    default:
        break;
    }
    World_CopyContact(t);
    // On an update with a hit the touch test is skipped, so the target cannot also be collected or
    // strike the player through it.
    if (t.hitFlag != 0) {
        SetHitValue();
        World_SpawnPoolG6(World_Load(t.position), 10, 0, 0x0000FFFFu, 0xFF000000u);
        Sound_PlayCueWithVariable(cue::kGateHit, t.position[1]);
    } else {
        World_TouchToken(t);
    }
    t.colourA = World_PaletteEntry(kColourType9Entry);
    if (float(t.position[1]) < img::LeaveLimit())
        t.health = world::kSilentRemoval;
}

void World_TargetType10(WorldObject& t, GuestAddr header)
{
    const float zero = img::RestValue();
    const float unit = img::UnitValue();
    // floatC drops by unit per update; until it is below zero, near-edge bounces fire only when
    // countdown is not zero.
    t.floatC = float(t.floatC) - unit;
    const float vy = t.velocity[1];
    float y = float(t.position[1]) + vy;
    t.position[1] = y;
    if (vy < zero && !(y > zero)) {
        t.position[1] = zero;
        t.velocity[1] = -vy;
        if (t.countdown != 0 || float(t.floatC) < zero) {
            World_TargetFire(t, header, 1, 3);
            LaunchBounceShot(t, header);
            Sound_PlayCue(cue::kTargetFires);
        }
    }
    // Uses the vy read before any reversal, so one update cannot bounce twice. With a unit of 1, a
    // step from 0.98 by 0.05 gives 1.03 and is put back to 0.98.
    if (!(vy < zero) && !(y < unit)) {
        t.position[1] = y - vy;
        t.velocity[1] = -vy;
    }
    World_CopyContact(t);
    t.spin = float(t.spin) + img::TargetSpinStep();
    // floatB climbs until it reaches unit and scales floatA, so the twist added to the playfield
    // on each update builds up gradually.
    if (float(t.floatB) < unit)
        t.floatB = float(t.floatB) + img::TwistGrowth();
    vell::GuestBlock state = Game_State();
    state[gs::PlayfieldAngularVelocity] =
        float(state[gs::PlayfieldAngularVelocity]) + float(t.floatA) * float(t.floatB);
    if (t.hitFlag != 0) {
        if (t.health > 0) {
            Sound_PlayCue(cue::kTargetHit);
            // The contact position was copied above, so it keeps the depth from before this push
            // until the next update.
            float top = float(t.position[1]) + World_LiveSpawnWords().F('a');
            t.position[1] = top > unit ? unit : top;
            World_SpawnPoolG2(World_Load(t.position), 10, 1);
        } else {
            Sound_PlayCueWithVariable(cue::kGateDestroyed, t.position[1]);
        }
    }
}

void World_TargetType11(WorldObject& t, GuestAddr header)
{
    World_Globals().updatedObjectCount -= 1;
    vell::GuestBlock state = Game_State();
    const float zero = img::RestValue();
    const float unit = img::UnitValue();
    const float life = World_FrontEndWords().lifeOption;
    // Reset on every update, so damage does not add up from one update to the next.
    t.hitFlag = 0;
    t.health = 5;
    if (World_ParkFlag() != 0)
        t.mode = kGateParked;
    const float endA = img::GateEndA();
    const float endB = img::GateEndB();
    switch (uint32_t(int32_t(t.mode))) {
    case 0: {
        // Only this mode moves the gate and refreshes the contact position; the two later modes
        // reuse it, which keeps the column in place while it warns and burns.
        World_MoveObject(t);
        t.floatC = float(t.floatC) - float(t.floatB);
        World_CopyContact(t);
        const WorldVec c = World_Load(t.contactPosition);
        if (float(t.floatC) < zero) {
            t.floatC = unit;
            t.mode = 1;
            t.floatB = World_LiveSpawnWords().F('x');
            t.countdown = crt::trunc_sat(img::GateArmTime() * life);
            World_SpawnPoolG5({c.x, endB, c.z}, 10, 1);
            World_SpawnPoolG5({c.x, endA, c.z}, 10, 1);
            Sound_PlayCue(cue::kGateArmed);
        }
        if ((state[gs::FrameCounter] & 1) == 1) {
            for (float end : {endB, endA}) {
                const float spread =
                    (unit - float(t.floatC)) * img::GateSparkScale() + img::GateSparkBase();
                const int32_t amount = crt::trunc_sat(Rand_Float(spread) + unit);
                World_EmitParticlesAt({c.x, end, c.z}, 4, 1, amount);
            }
        }
        t.floatA = float(t.floatA) + (unit - float(t.floatC)) * img::GateCycleRate();
        if (float(t.floatA) > img::GateCycleWrap()) {
            // Subtracting keeps the overshoot. floatA grows faster as floatC falls, so the cue and
            // the variant's shots come closer together.
            t.floatA = float(t.floatA) - img::GateCycleWrap();
            Sound_PlayCueWithVariable(cue::kGateCycle, unit - float(t.floatC));
            if (t.variantFlag != 0) {
                t.position[1] = endA;
                World_TargetFire(t, header, 1, 2);
                Sound_PlayCueWithVariable(cue::kGateShot, t.floatC);
            }
        }
        break;
    }
    case 1: {
        const WorldVec c = World_Load(t.contactPosition);
        t.countdown -= 1;
        if (t.countdown < 0) {
            t.mode = 2;
            t.countdown = crt::trunc_sat(img::GateFireTime() * life);
            for (float end : {endB, endA}) {
                World_SpawnPoolG4({c.x, end, c.z}, 10, 1);
                World_EmitParticlesAt({c.x, end, c.z}, 1, 1, 250);
            }
            Sound_PlayCue(cue::kGateBurst);
            SetHitValue();
        }
        // Warning only: no hit test runs in this mode. The line is still drawn on the update that
        // switches to mode 2.
        World_AppendLine({c.x, endA, c.z}, {c.x, endB, c.z}, 0x0000FFFFu, 0x0000FFFFu, 0xFF0000FFu,
                         0xFF0000FFu);
        break;
    }
    case 2: {
        const WorldVec c = World_Load(t.contactPosition);
        t.countdown -= 1;
        if (t.countdown < 0)
            t.mode = 0;
        const uint32_t w = World_WorldColour() | 0xFFu;
        // Bit 2 swaps the line's colours every four updates: countdown 7 to 4 takes the second
        // branch, 3 to 0 the first.
        if ((t.countdown & 4) == 0)
            World_AppendLine({c.x, endA, c.z}, {c.x, endB, c.z}, 0x0000FFFFu, 0x0000FFFFu, w, w);
        else
            World_AppendLine({c.x, endA, c.z}, {c.x, endB, c.z}, w, w, 0x0000FFFFu, 0x0000FFFFu);
        const float r = Rand_Float(unit);
        World_EmitParticlesAt({c.x, r, c.z}, 0, 1, 5);
        // Also tested on the update that has just set mode back to 0.
        if (World_ColumnHitsPlayer(t, 1) != 0)
            World_RumbleHit();
        break;
    }
    default:
        break;
    }
}
