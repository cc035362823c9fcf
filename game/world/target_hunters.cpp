/*
 * Runs the per-update behaviour of two kinds of landed target: one that throws new objects into
 * nearby lanes when it is hit, and one that switches between drifting, hunting and diving through
 * subState. World_InitTarget has to run first, because the timers, side speed and split count used
 * here are set there. A hit arrives as a non-zero hitFlag. Paths that survive the hit clear the
 * flag, while paths that destroy the target leave health at 0 with the flag set.
 */
#include <algorithm>
#include <cmath>

#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/random.h"
#include "game/services/rumble.h"
#include "game/sound/sound.h"
#include "game/world/effects.h"
#include "game/world/image_layout_world.h"
#include "game/world/level_script.h"
#include "game/world/particles.h"
#include "game/world/scoring.h"
#include "game/world/target_init.h"
#include "game/world/target_spawns.h"
#include "game/world/target_types.h"
#include "game/world/target_update.h"
#include "game/world/world_context.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "game/world/world_player.h"
#include "game/world/world_records.h"

using vell::GuestAddr;

namespace {

bool Within(float a, float b, double extent)
{
    return std::fabs(double(a - b)) < extent;
}

// A shot destroys a hunting or diving type 8.
void ShotDown(WorldObject& t, float rumble)
{
    Input_RumbleBoth(rumble);
    t.health = 0;
    World_EmitParticlesAt(World_Load(t.position), 1, 1, 20);
    Sound_PlayCueWithVariable(cue::kHunterDestroyed, img::UnitValue() - float(t.position[1]));
    Player_UpdateMotion(float(World_LiveSpawnWords().I('c')));
}

// Sub-state 0. A hit shifts the target along y by word a times floatA and destroys it only if that
// carries it to the unit value. When frameCount runs out the target goes to sub-state 1; a low
// contact y sends it to sub-state 2, which is tested last and so wins when both happen in one
// update.
void Drifting(WorldObject& t)
{
    const float zero = img::RestValue();
    const float unit = img::UnitValue();
    if (t.hitFlag != 0) {
        const SpawnRecord live = World_LiveSpawnWords();
        const float speed = World_FrontEndWords().speedOption;
        t.hitFlag = 0;
        t.health = 1;
        t.frameCount = int32_t(Rand_Int(100)) + 30;
        float y = float(t.position[1]) + live.F('a') * float(t.floatA);
        t.position[1] = y;
        // The push factor is reduced after it has been used, so each push works with what the
        // previous hit left.
        if (float(t.floatA) > zero)
            t.floatA = float(t.floatA) - img::HunterPushDecay();
        Player_UpdateMotion(float(live.I('b')));
        Sound_PlayCueWithVariable(cue::kHunterPushed, unit - y);
        float vy = float(t.velocity[1]) * img::HunterBrake();
        // The maximum is applied before the minimum, so the minimum decides if the two limits
        // cross.
        vy = std::min(vy, img::HunterVyMax() * speed);
        vy = std::max(vy, img::HunterVyMin() * speed);
        t.velocity[1] = vy;
        if (!(y < unit)) {
            // y goes back to the edge before the particles are emitted, so the burst sits on the
            // edge. The early return keeps the bounce and the state timer from running on a
            // destroyed target.
            t.position[1] = unit;
            t.health = 0;
            Sound_PlayCue(cue::kHunterDestroyed);
            Input_RumbleBoth(img::HunterTopRumble());
            World_EmitParticlesAt(World_Load(t.position), 0, 1, 100);
            t.hitFlag = 1;
            World_CopyContact(t);
            return;
        }
    }
    World_BounceY(t);
    t.frameCount -= 1;
    const bool player = World_PlayerExists();
    const float d = World_ObjectNearPlayer(t);
    if (t.frameCount < 0) {
        if (player && d < img::DriftAimRange()) {
            const float o = World_ObjectPlayerOffset(t);
            // InitType8 puts the side speed in both velocity[0] and velocity[2]. In the near range
            // the x velocity is rebuilt from velocity[2]; farther out the current one is
            // multiplied by -o, which reverses it for o = 1 and keeps it for o = -1.
            if (d < img::HunterNear())
                t.velocity[0] = img::TargetTurn() * float(t.velocity[2]) * -o;
            else
                t.velocity[0] = float(t.velocity[0]) * -o;
        }
        t.frameCount = int32_t(Rand_Int(50)) + 30;
        t.subState = 1;
        Sound_PlayCueWithVariable(cue::kHunterDives, unit - float(t.position[1]));
    }
    if (float(t.contactPosition[1]) < img::DiveLimit()) {
        t.subState = 2;
        Sound_PlayCue(cue::kTargetFires);
    }
    World_CopyContact(t);
}

void Hunting(WorldObject& t, GuestAddr header)
{
    const float zero = img::RestValue();
    if (t.mode != 0) {
        t.countdown -= 1;
        if (t.countdown < 0) {
            // The countdown is reloaded even when y is too low to fire, so that shot is skipped
            // and not postponed. With fireTimer at 3 the count runs 2, 1, 0, -1, giving one
            // attempt every 4 updates.
            t.countdown = int32_t(t.fireTimer);
            if (float(t.position[1]) > img::HunterFireLimit())
                World_TargetFire(t, header, 1, 1);
        }
    }
    World_MoveObject(t);
    const bool player = World_PlayerExists();
    const float d = World_ObjectNearPlayer(t);
    if (player && d < img::HuntAimRange()) {
        const float o = World_ObjectPlayerOffset(t);
        t.velocity[0] = img::TargetTurn() * -o * float(t.velocity[2]);
    }
    if (t.frameCount >= 0)
        t.frameCount -= 1;
    if (t.frameCount < 0) {
        t.subState = 0;
        t.frameCount = int32_t(Rand_Int(20)) + 50;
        const float f = std::fmod(float(t.position[0]) * img::LaneScale() + img::LaneAlignOffset(),
                                  img::LaneAlignModulus());
        if (player && f < img::LaneAlignTolerance()) {
            float vy = t.velocity[1];
            // The sign of vy depends on the range: negative from HunterFar outward, positive
            // between HunterNear and HunterFar, and negative again inside HunterNear. A vy of 0.5
            // therefore stays 0.5 only in the middle range.
            if (!(d < img::HunterFar())) {
                if (vy > zero)
                    vy = -vy;
            } else {
                if (vy < zero)
                    vy = -vy;
                if (d < img::HunterNear())
                    vy = -vy;
            }
            t.velocity[1] = vy;
        }
    }
    if (t.hitFlag != 0)
        ShotDown(t, img::KillRumble());
    World_CopyContact(t);
}

void Diving(WorldObject& t)
{
    World_MoveObject(t);
    const WorldVec c = World_Load(t.contactPosition);
    vell::GuestBlock state = Game_State();
    WorldVec player;
    if (World_PlayerPosition(player) && World_PlayerEndFlag() == 0 &&
        state[gs::PlayerHitState] == 0 && Game_Phase(state) != PhaseLevelSelect) {
        const double yz = img::ContactExtentYZ();
        // The player's centre is tested first and the two extra points only if it misses. The
        // break after a point hit keeps this to one World_RumbleHit per update.
        if (Within(player.x, c.x, img::ContactExtentX()) && Within(player.y, c.y, yz) &&
            Within(player.z, c.z, yz)) {
            World_RumbleHit();
        } else {
            for (int32_t k = 0; k < 2; ++k) {
                WorldVec point;
                World_PlayerPoint(k, point);
                if (Within(point.x, c.x, img::PointExtentX()) &&
                    Within(point.y, c.y, img::PointExtentY()) && Within(point.z, c.z, yz)) {
                    // k is 0 or 1, so contact through a point also ends the dive: the next update
                    // runs the drifting or hunting branch.
                    t.subState = k;
                    World_RumbleHit();
                    break;
                }
            }
        }
    }
    if (t.hitFlag != 0) {
        t.frameCount = 1000;
        ShotDown(t, img::UnitValue());
    }
    World_CopyContact(t);
}

} // namespace

void World_TargetType7(WorldObject& t)
{
    World_MoveObject(t);
    World_BounceY(t);
    t.floatA = float(t.floatA) - img::UnitValue();
    World_CopyContact(t);
    World_EmitParticlesAt(World_Load(t.contactPosition), 4, 1, 16);
    // Health is refilled on each update, so splitsLeft alone decides when this target ends.
    t.health = 10;
    if (t.hitFlag == 0)
        return;
    t.velocity[1] = -float(t.velocity[1]);
    t.flash = img::UnitValue();
    t.splitsLeft -= 1;
    // life counts the hits taken, so the pair lands one lane further out each time: 1 lane on the
    // first hit, 2 on the second, up to 8, then 1 again. The countdown field is no timer here; it
    // holds the letter index to throw.
    const int32_t k = t.life & 7;
    World_SpawnPoolD(t, t.countdown, k + 1);
    World_SpawnPoolD(t, t.countdown, -(k + 1));
    t.hitFlag = 0;
    t.life += 1;
    // A target that starts with 3 splits survives its first hit with 2 left and is destroyed by
    // the second, after that hit's pair has been thrown.
    if (t.splitsLeft < 2) {
        World_EmitParticlesAt(World_Load(t.position), 1, 1, 250);
        Sound_PlayCue(cue::kHunterSplits);
        t.health = 0;
        t.hitFlag = 1;
    }
}

void World_TargetType8(WorldObject& t, GuestAddr header)
{
    switch (int32_t(t.subState)) {
    case 0:
        Drifting(t);
        break;
    case 1:
        Hunting(t, header);
        break;
    case 2:
        World_Globals().updatedObjectCount -= 1;
        Diving(t);
        break;
    default:
        World_CopyContact(t);
        break;
    }
}
