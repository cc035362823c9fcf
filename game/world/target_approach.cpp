/*
 * Moves a target through a small state machine kept in its type field, with position[1] as depth:
 * zero is the near edge and unit the far one. Type 0 comes down to the near edge and turns into
 * type 1; a hit that leaves health pushes type 1 back out as type 0. Type 1 turns into type 3 when
 * it touches a player point, and type 3 carries that point to the far edge and becomes type 4,
 * which clears its health.
 */
#include "game/world/target_approach.h"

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
#include "game/world/target_update.h"
#include "game/world/world_context.h"
#include "game/world/world_globals.h"
#include "game/world/world_player.h"
#include "game/world/world_records.h"

using vell::GuestAddr;

namespace {

constexpr int32_t kColourType0Entry = 1;

// With no live spawn record this is 0, so a hit does not push the target back.
float WordA()
{
    SpawnRecord* live = World_LiveSpawnRecord();
    return live != nullptr ? live->F('a') : 0.0f;
}

} // namespace

void World_TargetType0(WorldObject& t, GuestAddr header)
{
    const float zero = img::RestValue();
    const float unit = img::UnitValue();
    const WorldContextWords fe = World_FrontEndWords();
    float y = float(t.position[1]) + float(t.velocity[1]) * float(t.speedScale);
    t.position[1] = y;
    t.frameCount += 1;
    bool fire;
    // At or beyond the move limit the target only descends and may fire; below it World_MoveObject
    // runs too, and firing depends on the depth after that move.
    if (!(y < img::DescentMoveLimit())) {
        fire = true;
    } else {
        World_MoveObject(t);
        fire = float(t.position[1]) > img::DescentFireLimit();
    }
    t.colourA = World_PaletteEntry(kColourType0Entry) | 0xFFu;
    y = t.position[1];
    if (t.hitFlag != 0 && t.health > 0) {
        Sound_PlayCue(cue::kTargetHit);
        y += fe.speedOption * WordA();
        if (y > unit)
            y = unit;
        t.position[1] = y;
        World_SpawnPoolG2(World_Load(t.position), 10, 1);
    }
    // Tested after the push-back, so a hit in the same update can keep the target off the edge.
    if (y < zero) {
        y = zero;
        t.position[1] = y;
        t.type = 1;
        if (t.mode == 1) {
            float o = World_ObjectPlayerOffset(t);
            SpawnRecord* live = World_LiveSpawnRecord();
            // Without a live record the factor is 0 and the target gets no sideways speed.
            float wordI = live != nullptr ? live->F('i') : 0.0f;
            t.velocity[0] = img::TargetTurn() * (fe.speedOption * o * wordI);
        }
    }
    t.contactPosition[1] = y;
    World_UpdateTargetLane(t);
    if (fire)
        World_TargetFireChance(t, header, 1, 0);
}

void World_TargetType1(WorldObject& t)
{
    WorldGlobals& g = World_Globals();
    // Done before any return, so every path through this function lowers the count.
    g.updatedObjectCount -= 1;
    const float unit = img::UnitValue();
    if (t.hitFlag != 0 && t.health > 0) {
        float y = t.position[1];
        Sound_PlayCueWithVariable(cue::kTargetHit, unit - y);
        t.type = 0;
        y += WordA() * World_FrontEndWords().speedOption * img::TargetPushFactor();
        if (y > unit)
            y = unit;
        t.position[1] = y;
        World_SpawnPoolG2(World_Load(t.position), 10, 1);
        // Leaving here skips the move and the contact tests, so a pushed-back target cannot take a
        // point in this update.
        return;
    }
    World_MoveObject(t);
    t.contactPosition[1] = float(t.position[1]);
    t.colourA = World_WorldColour() | 0xFFu;
    World_UpdateTargetLane(t);
    // At a charge of unit or more the target is handled as a multiplier token, and neither the
    // grab nor the strike below runs.
    if (!(World_PlayerCharge() < unit)) {
        World_MultiplierUp(t);
        return;
    }
    if (World_TouchPlayerPoint(t) != 0) {
        t.type = 3;
        t.velocity[1] = img::CarrySpeed() * World_FrontEndWords().speedOption;
        Sound_PlayCue(cue::kTargetCarried);
        Input_RumbleSecondMotor(unit);
        // subState is the index of the held point, and type 3 uses it again, so it must stay
        // unchanged while the point is carried.
        if (PlayerAvatar* p = World_Player())
            avatar::PointHeld(*p, t.subState) = 1;
        return;
    }
    if (World_CheckPlayerHit(t) != 0) {
        WorldVec player;
        World_PlayerPosition(player);
        World_SpawnPoolG4(player, 10, 1);
        World_RumbleHit();
    }
}

void World_TargetType4(WorldObject& t)
{
    t.health = 0;
    t.spin = float(t.spin) + img::TargetSpinStep();
    t.colourA = World_WorldColour() | 0xFFu;
}

void World_TargetType3(WorldObject& t)
{
    vell::GuestBlock state = Game_State();
    WorldGlobals& g = World_Globals();
    // Once the player's hit state is set, the target stops carrying and is marked as hit with no
    // health left.
    if (state[gs::PlayerHitState] != 0) {
        t.health = 0;
        t.hitFlag = 1;
        World_EmitParticlesAt(World_Load(t.position), 1, 1, 150);
        return;
    }
    const float unit = img::UnitValue();
    if ((state[gs::FrameCounter] & 15) == 0)
        Input_RumbleSecondMotor(unit);
    const float vy = t.velocity[1];
    PlayerAvatar* p = World_Player();
    if (p != nullptr) {
        // The pull grows by the same vy that moves the target, so point and target travel
        // together; the held flag drops to 0 when health is gone.
        avatar::PointPull(*p, t.subState) = float(avatar::PointPull(*p, t.subState)) + vy;
        avatar::PointHeld(*p, t.subState) = t.health > 0 ? 1 : 0;
    }
    float y = float(t.position[1]) + vy;
    if (!(y < unit)) {
        y = unit;
        t.type = 4;
        // The target ends its trip as type 4 either way; an invulnerable player only skips the
        // loss.
        if (g.playerInvulnerable == 0) {
            state[gs::PlayerHitState] = 1;
            g.playerHitThisLevel = 1;
            for (uint32_t lane = 0; lane < 16; ++lane) {
                state[gs::LaneMarksA][lane] = 0;
                state[gs::LaneMarksB][lane] = 0;
            }
            Input_RumbleBoth(img::LostRumble());
            g.trailResetFrames = 0;
            if (p != nullptr) {
                avatar::TetherFlags(*p) = 0;
                avatar::LostSpin(*p) = img::LostSpin();
                const float range = img::TargetPushFactor();
                const float turn = img::TargetTurn();
                for (int32_t k = 0; k < 2; ++k) {
                    PlayerVec3& v = avatar::Tumble(*p, k);
                    v.x = Rand_Float(range) - turn;
                    v.y = Rand_Float(range) - turn;
                    v.z = turn;
                }
            }
        }
    }
    t.position[1] = y;
    t.contactPosition[1] = y;
    t.colourA = World_WorldColour() | 0xFFu;
}
