/*
 * Runs a target that passes through up to three behaviour types by rewriting its own type. Type 2
 * moves along its lane, is pushed back by hits and builds up charge at its lowest y. A full charge
 * turns it into type 5, which travels on its own until it is removed, and a positive lane test
 * against the player turns it into type 6, which stays in place until the player restarts. Type 2
 * also lowers the shared laneLevels entry of its lane and draws its line on each update.
 */
#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/random.h"
#include "game/sound/sound.h"
#include "game/text/floating_text.h"
#include "game/world/effects.h"
#include "game/world/image_layout_world.h"
#include "game/world/level_script.h"
#include "game/world/particles.h"
#include "game/world/scoring.h"
#include "game/world/target_init.h"
#include "game/world/target_types.h"
#include "game/world/target_update.h"
#include "game/world/world_context.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "game/world/world_player.h"
#include "game/world/world_records.h"
#include "platform/crt/crt.h"
#include "platform/crt/format.h"

namespace {

// Length in updates of the reach that a hit starts in mode 1; the reach formulas count up from it.
constexpr int32_t kHitCountdown = 100;

} // namespace

// The local y and position[1] have to stay equal, since later steps use either one. A change of
// type does not end the update: the lane level and the lines are still handled, and the new
// behaviour starts with the next update.
void World_TargetType2(WorldObject& t)
{
    vell::GuestBlock state = Game_State();
    WorldGlobals& g = World_Globals();
    g.updatedObjectCount -= 1;
    const SpawnRecord live = World_LiveSpawnWords();
    const WorldContextWords fe = World_FrontEndWords();
    const float zero = img::RestValue();
    const float unit = img::UnitValue();
    PlayerAvatar* p = World_Player();

    t.frameCount += 1;
    if (World_PlayerEndFlag() != 0 && t.variantFlag != 0 && state[gs::LevelTimer] < 0)
        World_AnnounceEvent(3);
    float y = float(t.position[1]) + float(t.velocity[1]) * float(t.speedScale);
    t.position[1] = y;
    t.spin = float(t.spin) + fe.speedOption * img::TargetRampStep();

    if (t.hitFlag != 0) {
        float push = fe.speedOption * live.F('a');
        if (t.variantFlag != 0)
            push *= img::SpikePushVariant();
        y += push;
        t.position[1] = y;
        // Pushing the target also cools the player, with heat held at zero or above.
        if (p != nullptr) {
            float heat = float(avatar::Heat(*p)) - img::SpikeHeatStep();
            avatar::Heat(*p) = heat < zero ? zero : heat;
        }
        if (y > unit) {
            y = unit;
            t.position[1] = y;
            t.health = 0;
            Sound_PlayCue(cue::kSpikeAtEdge);
            World_EmitParticlesAt(World_Load(t.position), 0, 1, 50);
            // frameCount starts at 0 on landing and rises by 1 per update, so it is the target's
            // age. The quick-kill limit stretches with the life option.
            if (float(int32_t(t.frameCount)) < img::SpikeQuickKillTime() * fe.lifeOption) {
                UpdateFloatingTexts(img::QuickKillTextRecord, 1, 1);
                World_AddScore(1000);
            } else {
                World_AddScore(50);
            }
        } else if (t.countdown != 0) {
            // While a reach is running, a hit still pushes the target but gives no score and does
            // not restart the countdown.
            t.hitFlag = 0;
            t.health = 5;
            Sound_PlayCue(cue::kSpikeHit);
        } else {
            World_EmitParticlesAt(World_Load(t.position), 3, 1, 16);
            t.hitFlag = 0;
            t.health = 5;
            if (t.variantFlag != 0) {
                Player_UpdateMotion(2.0f * float(live.I('b')));
                World_AddScore(100);
            } else {
                Player_UpdateMotion(float(live.I('b')));
            }
            if (t.mode != 0) {
                t.countdown = kHitCountdown;
                Sound_PlayCue(cue::kSpikeHit);
            } else {
                Sound_PlayCueWithVariable(cue::kSpikeBounce, y);
            }
        }
    }

    // Checked after the push, so a hit can lift the target off its lowest y and stop the charge
    // from growing in that update. Charge already gained is kept.
    if (y < live.F('m')) {
        y = live.F('m');
        t.position[1] = y;
        t.charge = float(t.charge) + live.F('o');
        // With word o at 0.25 and a unit value of 1, charge fills on the fourth update spent here.
        // A running countdown delays the change to type 5 until it has ended.
        if (!(float(t.charge) < unit) && t.countdown == 0) {
            World_SpawnPoolG2(World_Load(t.contactPosition), 10, 1);
            World_EmitParticlesAt(World_Load(t.position), 1, 1, 30);
            t.type = 5;
            t.velocity[1] = float(t.velocity[1]) * img::TargetTurn();
            Sound_PlayCueWithVariable(cue::kSpikeTurns, Rand_Float(unit));
        }
    }
    World_CopyContact(t);

    const float reachEnd = img::SpikeReachEnd();
    const float reachStep = img::SpikeReachStep();
    float r = y;
    if (t.countdown != 0) {
        // The reach goes from y toward reachEnd as the countdown falls: at 100 it is still y, and
        // at 50 it has covered 50 steps of reachStep.
        r = y + (reachEnd - y) * (float(kHitCountdown - int32_t(t.countdown)) * reachStep);
        crt::sprintf(WorldBlock::AddressOf(g.worldTextBuffer), sizeof(g.worldTextBuffer),
                     img::ReachFormat.addr, double(r));
    }
    const int32_t lane = World_LaneOf(t.contactPosition[0]);
    // The entry is only ever lowered here, so with several targets in one lane the lowest reach
    // stands.
    if (float(g.laneLevels[lane]) > r)
        g.laneLevels[lane] = r;
    WorldVec player;
    if (World_PlayerPosition(player) && World_LaneTest(player) == 1) {
        // This comes after the charge test, so type 6 wins if both changes fall in the same
        // update.
        t.type = 6;
        World_RumbleHit();
        World_EmitParticlesAt(World_Load(t.position), 0, 1, 300);
    }
    t.colourA = World_PaletteEntry(kLaneColourEntry) | 0xFFu;
    t.contactPosition[0] = World_SnapToLane(t);

    const WorldVec c = World_Load(t.contactPosition);
    // Marks where the coloured lower part of the line meets the white upper part. With c.y at 0.2,
    // a unit value of 1 and charge at 0.25 it is 0.2 + 0.75 * 0.8 = 0.8, so the white part grows
    // downward as charge fills.
    const float m = c.y + (unit - float(t.charge)) * (unit - c.y);
    World_AppendLine(c, {c.x, m, c.z}, 0x00FF40FFu, 0x00FF00FFu, 0xFF00FFFFu, 0xFFFF0020u);
    World_AppendLine({c.x, m, c.z}, {c.x, unit, c.z}, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                     0xFFFFFFFFu);
    if (t.countdown != 0) {
        // Counting down before drawing puts the drawn end one step ahead of the reach used for the
        // lane level above.
        t.countdown -= 1;
        const float end =
            c.y + reachStep * float(kHitCountdown - int32_t(t.countdown)) * (reachEnd - c.y);
        const uint32_t colour = World_WorldColour() | 0xFFu;
        World_AppendLine(c, {c.x, end, c.z}, colour, colour, 0xFFFFFFFFu, 0xFFFFFFFFu);
    }
}

// Hits cannot destroy this type, because health is restored whenever hitFlag is set. It ends by
// passing below the removal height.
void World_TargetType5(WorldObject& t)
{
    World_Globals().updatedObjectCount -= 1;
    t.position[1] = float(t.position[1]) + float(t.velocity[1]) * float(t.speedScale);
    World_CopyContact(t);
    t.contactPosition[0] = World_SnapToLane(t);
    World_EmitParticlesAt(World_Load(t.contactPosition), 12, 2, 20);
    if (t.hitFlag != 0) {
        t.hitFlag = 0;
        t.health = 1;
    }
    // Comes after the hit handling, which would otherwise overwrite the removal with a health of
    // 1.
    if (float(t.position[1]) < img::FireballRemove())
        t.health = world::kSilentRemoval;
    if (World_CheckPlayerHit(t) != 0) {
        World_SpawnPoolG4(World_Load(t.contactPosition), 10, 1);
        World_RumbleHit();
    }
}

// Does not move, and clears hits on each update. Only a non-zero PlayerRestart swaps the refilled
// health for silent removal.
void World_TargetType6(WorldObject& t)
{
    t.hitFlag = 0;
    t.health = Game_State()[gs::PlayerRestart] != 0 ? world::kSilentRemoval : 10;
    World_CopyContact(t);
    const uint32_t colour = World_WorldColour() | 0xFFu;
    t.colourA = colour;
    t.contactPosition[0] = World_SnapToLane(t);
    const WorldVec c = World_Load(t.contactPosition);
    World_AppendLine(c, {c.x, img::UnitValue(), c.z}, colour, colour, colour, colour);
}
