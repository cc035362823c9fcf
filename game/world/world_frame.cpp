/*
 * Runs the game world element from set-up to destruction. World_Setup allocates the header and
 * object pools, and from then on records travel between free, active, spent and dying lists
 * instead of being allocated. On each call Element14_Run chooses between the idle particle display
 * and the game proper, where a pending set-up request goes through LevelStart before WorldStep.
 * WorldStep runs the level script, then targets, shots and the remaining lists, in an order its
 * parts depend on. The parts share the game state block and the world globals.
 */
#include "game/world/world_frame.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "game/core/error.h"
#include "game/core/game_mem.h"
#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_types.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/services/player_view.h"
#include "game/services/vector.h"
#include "game/sound/sound.h"
#include "game/text/floating_text.h"
#include "game/world/bonuses.h"
#include "game/world/incoming.h"
#include "game/world/level_progress.h"
#include "game/world/level_script.h"
#include "game/world/particles.h"
#include "game/world/player_shots.h"
#include "game/world/projectiles.h"
#include "game/world/scoring.h"
#include "game/world/target_death.h"
#include "game/world/target_update.h"
#include "game/world/world_context.h"
#include "game/world/world_draw.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "game/world/world_player.h"
#include "platform/crt/crt.h"
#include "platform/crt/format.h"

using vell::GuestAddr;

namespace {

// A target destroyed with a frameCount of 49 still counts as a quick kill, one with 50 does not.
constexpr int32_t kQuickKillAge = 50;
constexpr int32_t kMaxHitStreak = 15;
// SpendShot starts life at 1 and the spent walk adds 1 per step, beginning in the step of the hit,
// so the 32nd walk returns the shot to the free list.
constexpr int32_t kAfterImageLife = 32;

GuestAddr Head(GuestAddr header, vell::be<uint32_t> WorldHeader::*list)
{
    return World_HeadAddress(header, list);
}

// Threads a pool's records into one list, first record at the head. Every
// record starts zero, so no spawn reads a word of an earlier world.
void ThreadPool(GuestAddr base, int32_t capacity, bool clearSpare)
{
    // The pool is one contiguous block, so neighbours are found by address arithmetic. With three
    // records the links run 0 to 1 to 2, and the outer prev and next are 0, which ends a walk.
    std::memset(vell::Memory().translate(base), 0, size_t(capacity) * sizeof(WorldObject));
    for (int32_t i = 0; i < capacity; ++i) {
        GuestAddr record = base + uint32_t(i) * uint32_t(sizeof(WorldObject));
        WorldObject& o = *World_Object(record);
        o.prev = i == 0 ? 0u : record - uint32_t(sizeof(WorldObject));
        o.next = i + 1 < capacity ? record + uint32_t(sizeof(WorldObject)) : 0u;
        o.type = 0;
        if (clearSpare)
            o.spare = 0;
    }
}

// Frees every block of the element's world and clears the slots and words that
// held them.
void ReleaseWorld(GuestAddr element)
{
    // The header has to be read first, since it holds the addresses of six of the blocks. Clearing
    // each word after its block is freed makes a second release do nothing.
    GuestAddr header = World_ElementPrivate(element, 0);
    if (WorldHeader* h = World_Header(header)) {
        vell::be<uint32_t>* blocks[] = {&h->targetPool, &h->incomingPool,   &h->markerPool,
                                        &h->bonusPool,  &h->projectilePool, &h->scratchBlock};
        for (vell::be<uint32_t>* block : blocks) {
            if (*block != 0u) {
                GameMem_Free(*block);
                *block = 0u;
            }
        }
    }
    // Slot 0 is the header itself and slots 1 and 2 are the shot and particle pools, so this loop
    // must come after the one that reads the header.
    for (int32_t slot = 0; slot < 3; ++slot) {
        GuestAddr block = World_ElementPrivate(element, slot);
        if (block != 0)
            GameMem_Free(block);
        World_SetElementPrivate(element, slot, 0);
    }
}

// Shaders, texture and matrix are set before the batch opens. Without a world the batch is still
// opened and closed, just with no points, and the state set after it is the same either way.
void DrawParticles(GuestAddr header, GuestAddr view)
{
    WorldHeader* h = World_Header(header);
    Batch_SetFloatConstant(img::IdleParticleSize());
    Shader_SelectVertexShader(3);
    Shader_SelectPointShader(0, 0, 0);
    Tex_BindStatic0(6);
    Mat_SetSlot(view, 0);
    Batch_Begin(render::kPoints, 1, 1);
    if (h != nullptr) {
        for (GuestAddr p = h->particlesActive; p != 0;) {
            GuestAddr next = World_Object(p)->next;
            World_DrawParticle(p);
            p = next;
        }
    }
    Batch_End();
    Shader_SelectVertexShader(0);
    Shader_SelectDrawingMode(26);
    Mat_SetSlot(view, 0);
}

// The next address is taken before the update, because moving a finished particle to the free list
// rewrites its links.
void StepParticles(GuestAddr header)
{
    WorldHeader* h = World_Header(header);
    if (h == nullptr)
        return;
    for (GuestAddr p = h->particlesActive; p != 0;) {
        GuestAddr next = World_Object(p)->next;
        if (World_UpdateParticle(*World_Object(p)) == 1)
            World_ListMove(p, Head(header, &WorldHeader::particlesActive),
                           Head(header, &WorldHeader::particlesFree));
        p = next;
    }
}

void IdleStep(GuestAddr element, GuestAddr view)
{
    vell::GuestBlock state = Game_State();
    // Mode 1 is a one-time preparation that switches to mode 2, so later calls only step and draw.
    // If the set-up fails the header is 0, and both particle functions accept that.
    if (World_FrontEndWords().worldIdleMode == 1) {
        World_Setup(element);
        state[gs::RegisteredType14Element] = element;
        World_SetWorldIdleMode(2);
        WorldGlobals& g = World_Globals();
        crt::sprintf(WorldBlock::AddressOf(g.titleLineA), sizeof(g.titleLineA),
                     img::IdleTextA.addr);
        crt::sprintf(WorldBlock::AddressOf(g.titleLineB), sizeof(g.titleLineB),
                     img::IdleTextB.addr);
        g.titleLines[0] = WorldBlock::AddressOf(g.titleLineA);
        g.titleLines[1] = WorldBlock::AddressOf(g.titleLineB);
        // The zero entry ends the line list, which holds guest addresses of the two title buffers.
        g.titleLines[2] = 0u;
        UpdateFloatingTexts(img::TitleText, 4, 1);
    }
    GuestAddr header = World_ElementPrivate(element, 0);
    if (state[gs::WorldPaused] == 0)
        StepParticles(header);
    DrawParticles(header, view);
}

void ChooseLevel(vell::GuestBlock& state, WorldGlobals& g)
{
    // LevelNumber comes in as the table index of the level to play and leaves one higher, ready
    // for the next start. In the untimed table, 4 plays entry 4 and becomes 5.
    int32_t level = state[gs::LevelNumber];
    // A negative LevelTimer selects the untimed table and is left alone; any other value selects
    // the timed table and is replaced by the new level's time.
    if (state[gs::LevelTimer] < 0) {
        crt::sprintf(WorldBlock::AddressOf(g.worldTextBuffer), sizeof(g.worldTextBuffer),
                     img::LevelNumberFormat.addr, level);
        g.levelScriptPointer = level < 0 ? 0u : img::LevelTableUntimed[uint32_t(level)];
        // A zero entry, or a negative level, falls back to the first untimed script, so the number
        // written at the end is 1.
        if (g.levelScriptPointer == 0u) {
            level = 0;
            g.levelScriptPointer = img::LevelTableUntimed[0];
        }
    } else {
        // The timed game begins at entry 1, so a new game with level 0 plays entry 1 and leaves
        // LevelNumber at 2.
        if (level == 0)
            level = 1;
        g.levelScriptPointer = level < 0 ? 0u : img::LevelTableTimed[uint32_t(level)];
        int32_t time = level < 0 ? 0 : img::LevelTimeTable[uint32_t(level)];
        // The table value is scaled by 640, so an entry of 90 sets the timer to 57600. The
        // unsigned product wraps instead of overflowing a signed integer.
        state[gs::LevelTimer] = int32_t(uint32_t(time) * 640u);
        if (g.levelScriptPointer == 0u) {
            level = 0;
            g.levelScriptPointer = img::LevelTableTimed[1];
        }
        // Every level of the timed variant scrolls the next hint of the HUD
        // ticker in (the ticker stops itself after one page).
        state[gs::HintTickerState] = 0;
    }
    state[gs::LevelNumber] = level + 1;
}

// Prepares the world and every per-level counter before the script gets its first run. The flags
// cleared here are per level, while worldTallies is left untouched because it counts across
// levels.
void LevelStart(GuestAddr element)
{
    vell::GuestBlock state = Game_State();
    WorldGlobals& g = World_Globals();
    g.startModeStepTaken = 0;
    World_Setup(element);

    state[gs::Multiplier] = 1;
    g.playerHitThisLevel = 0;
    g.scriptPosition = 0;
    g.specialUsedThisLevel = 0;
    g.tokenLifeGiven = 0;
    g.pickupLifeGiven = 0;
    g.bonusPickupFlag = 0;
    g.bonusScoreCount = 0;
    g.typeTwoSeen = 0;
    state[gs::PickupCount] = 0; // the pickups collected in this level

    ChooseLevel(state, g);
    if (Game_Phase(state) != PhaseLevelSelect)
        World_AddLevelsStarted(1);

    g.repeatDepth = 0;
    SpawnRecord* live = World_LiveSpawnRecord();
    g.bonusCountdown = live != nullptr ? live->I('l') : 0;
    g.liveTargetCount = 0;
    g.spawnSerial = 0;
    g.nextLaunchSerial = 0;

    Player_ResetView();
    live = World_LiveSpawnRecord();
    // Every slot starts as a copy of the live record, or as zeros when there is none.
    for (SpawnRecord& slot : g.spawnSlotTable)
        slot = live != nullptr ? *live : SpawnRecord{};
    for (auto& entry : g.levelEventList)
        entry = world::kEventFiller;

    g.eventCursor = 0;
    g.eventCount = 0;
    g.activeSlot = 0;
    g.editSlot = 0;
    state[gs::ScriptMark] = -1;
    // This first run passes header 0; WorldStep passes the real one. It must follow the resets
    // above, which would otherwise wipe whatever the script put in the slots and event list.
    World_RunLevelScript(0);

    // Incoming objects launch while the live count is not above this limit. The count starts at 0,
    // which is above -15, so nothing launches until the limit is raised.
    g.liveTargetLimit = -15;
    g.introRunning = 1;
    state[gs::LevelIntroPending] = 1;
    state[gs::QuickKills] = 0;
    g.launchCountdown = 0;
}

// Targets, newest first: each destroyed one is scored and turned into a dying one.
void StepTargets(GuestAddr header, GuestAddr vertices, GuestAddr record)
{
    vell::GuestBlock state = Game_State();
    WorldGlobals& g = World_Globals();
    SpawnRecord* live = World_LiveSpawnRecord();
    // Letter 'c' is stored as an integer and converted here, not reinterpreted as float bits.
    // Without a live record it is 0.
    const float wordC = live != nullptr ? float(live->I('c')) : 0.0f;
    for (GuestAddr t = World_Header(header)->targetsActive; t != 0;) {
        WorldObject& o = *World_Object(t);
        // Taken before the update, because the target may be on another list by the end of this
        // pass.
        GuestAddr next = o.next;
        World_UpdateTarget(t, header);
        // Forcing the health below 1 keeps a target with a kill request from passing the survival
        // test that follows.
        if (o.killRequest != 0)
            o.health = -1;
        if (o.health > 0) {
            t = next;
            continue;
        }
        // A silent removal goes straight to the free list. It lowers the live count here and skips
        // the bonus, the player motion and the kill below.
        if (o.health == world::kSilentRemoval) {
            g.liveTargetCount -= 1;
            World_ListMove(t, Head(header, &WorldHeader::targetsActive),
                           Head(header, &WorldHeader::targetsFree));
            t = next;
            continue;
        }
        // This change must come before the quick-kill test, which leaves out type 8: a type 8
        // target in subState 2 can qualify as type 7, in other states it cannot.
        if (o.type == 8 && o.subState == 2)
            o.type = 7;
        if (o.type != 8 && o.frameCount < kQuickKillAge) {
            // A quick kill adds this double motion to the single one below. With 'c' at 4 the
            // calls pass 8 and then 4.
            Player_UpdateMotion(2.0f * wordC);
            // The type changes before World_UpdateBonus and World_KillTarget run, so both see a
            // type 1 target.
            o.type = 1;
            state[gs::QuickKills] += 1;
        }
        World_UpdateBonus(t, vertices, record, header);
        World_KillTarget(t, header, vertices, record);
        Player_UpdateMotion(wordC);
        t = next;
    }
}

// Turns a shot that hit something into its after-image in the spent list.
void SpendShot(GuestAddr header, GuestAddr shot)
{
    World_ListMove(shot, Head(header, &WorldHeader::shotsActive),
                   Head(header, &WorldHeader::shotsSpent));
    WorldObject& s = *World_Object(shot);
    s.trailPoints = 3;
    s.variant = 10;
    s.colourA = 0x8000FF80u;
    s.colourB = 0x00008000u;
    // Start of the after-image count that the spent walk in WorldStep raises.
    s.life = 1;
    s.randomSeed = crt::rand();
    // The mask folds the lane into 0 to 15: a truncated 17 becomes lane 1 and -1 becomes lane 15,
    // so both mark arrays are indexed within sixteen lanes.
    int32_t lane = crt::trunc_sat(float(s.position[0]) * img::LaneScale()) & 15;
    vell::GuestBlock state = Game_State();
    state[gs::LaneMarksA][uint32_t(lane)] = 0;
    state[gs::LaneMarksB][uint32_t(lane)] = 0;
    World_EmitParticlesAt(World_Load(s.position), 0, 1, 16);
    // Cleared after the burst so that a life bonus does not carry over to particles emitted later.
    World_Globals().particleLifeBonus = 0;
}

void StepShots(GuestAddr header, GuestAddr vertices, GuestAddr record, bool targetsWereLive)
{
    vell::GuestBlock state = Game_State();
    WorldHeader* h = World_Header(header);
    for (GuestAddr shot = h->shotsActive; shot != 0;) {
        WorldObject& s = *World_Object(shot);
        GuestAddr next = s.next;
        // Outcome 0 lets the shot fly on, 1 returns it to the free list and 2 turns it into an
        // after-image. A hit found below overrides 1, so a shot that ends its flight on a target
        // still counts.
        int32_t outcome = World_UpdateShot(shot, vertices, record) != 0 ? 1 : 0;
        if (targetsWereLive) {
            GuestAddr hit = World_HitTestList(s, h->targetsActive, 1);
            if (hit != 0) {
                state[gs::GameValues][0] = img::UnitValue();
                state[gs::GameValues][1] = img::UnitValue();
                if (World_FrontEndWords().variantFlag != 0)
                    state[gs::GameValues][3] = img::HitGameValue3();
                // The hit test only marks the two objects and this function does not lower the
                // health, so 1 or less means the target is on its last point. A target with 2 does
                // not raise the streak.
                if (World_Object(hit)->health <= 1)
                    World_RaiseHitStreak(kMaxHitStreak);
                outcome = 2;
            }
            // Tested even after a target was hit, so one shot can mark a target and a projectile
            // in the same step. The projectile stays on its list until its own update.
            GuestAddr projectile = World_HitTestListG(s, h->projectilesActive, 0);
            if (projectile != 0) {
                WorldObject& p = *World_Object(projectile);
                int32_t points;
                // A projectile with positive y velocity is worth its frameCount, for example 40
                // points at frame 40; any other is worth 1.
                if (p.velocity[1] > img::RestValue()) {
                    World_EmitParticlesAt(World_Load(s.position), 1, 1, 30);
                    World_Globals().particleLifeBonus = 0;
                    Sound_PlayCueWithVariable(cue::kProjectileHit, p.position[1]);
                    points = p.frameCount;
                } else {
                    World_EmitParticlesAt(World_Load(s.position), 1, 1, 16);
                    World_Globals().particleLifeBonus = 0;
                    Sound_PlayCue(cue::kProjectileSpent);
                    points = 1;
                }
                World_AddScore(points);
                outcome = 2;
            }
        }
        if (outcome == 1)
            World_ListMove(shot, Head(header, &WorldHeader::shotsActive),
                           Head(header, &WorldHeader::shotsFree));
        else if (outcome == 2)
            SpendShot(header, shot);
        shot = next;
    }
}

// Visits a list whose step may move the current object elsewhere, since the next address is
// already held. The step must not move that next object, or the walk would continue in the wrong
// list.
template <class Step> void WalkList(GuestAddr first, Step step)
{
    for (GuestAddr o = first; o != 0;) {
        GuestAddr next = World_Object(o)->next;
        step(o);
        o = next;
    }
}

void WorldStep(GuestAddr element)
{
    vell::GuestBlock state = Game_State();
    WorldGlobals& g = World_Globals();

    // The multiplier timer is handled before the pause test, so it runs down during a pause too.
    // It stops at the rest value instead of going past it.
    float timer = state[gs::MultiplierTimer];
    if (timer > img::RestValue()) {
        timer -= img::MultiplierTimerStep();
        if (timer < img::RestValue())
            timer = img::RestValue();
        state[gs::MultiplierTimer] = timer;
    }
    g.updatedObjectCount = 0;
    state[gs::RegisteredType14Element] = element;
    if (Game_WorldElementsReady() == 0 || state[gs::WorldPaused] != 0)
        return;

    GuestAddr header = World_ElementPrivate(element, 0);
    WorldHeader* h = World_Header(header);
    if (h == nullptr)
        return; // the world could not be set up
    GuestAddr surface = state[gs::RegisteredType10Element];
    GuestAddr record = World_ElementPrivate(surface, 0);
    GuestAddr vertices = World_ElementPrivate(surface, 1);
    // Recorded before the script and StepTargets change the list, so shots are still tested in the
    // step that destroys the last target. StepShots uses it to gate the projectile test as well.
    bool targetsWereLive = h->targetsActive != 0u;
    g.worldLineCount = 0;
    if (g.maxMultiplierTextCooldown != 0)
        g.maxMultiplierTextCooldown -= 1;

    // While the count lasts, the same trail is reset once per step: a count of 3 gives three
    // resets.
    if (g.trailResetFrames != 0) {
        g.trailResetFrames -= 1;
        World_ResetStreamerTrail(g.trailResetIndex, img::TrailResetZ());
    }

    World_RunLevelScript(header);

    // The window is lowered before it is tested. Set to 3, it passes 2, 1 and 0 with the chain
    // count kept, and the fourth step clears the count.
    g.multiplierChainWindow -= 1;
    if (g.multiplierChainWindow < 0) {
        g.multiplierChainWindow = 0;
        g.multiplierChainCount = 0;
    }
    // Set back before the targets are updated, so no lane keeps a level from the previous step.
    for (auto& level : g.laneLevels)
        level = 1.0f;

    // Targets go before shots, so a hit marked by StepShots meets the target's update in the next
    // step.
    StepTargets(header, vertices, record);
    StepShots(header, vertices, record, targetsWereLive);

    WalkList(h->shotsSpent, [&](GuestAddr s) {
        WorldObject& o = *World_Object(s);
        o.life += 1;
        if (o.life > kAfterImageLife) {
            o.life = kAfterImageLife;
            World_ListMove(s, Head(header, &WorldHeader::shotsSpent),
                           Head(header, &WorldHeader::shotsFree));
        }
    });
    StepParticles(header);
    WalkList(h->incomingActive, [&](GuestAddr o) { World_UpdateIncoming(o, vertices, record); });
    WalkList(h->markersActive, [&](GuestAddr m) {
        WorldObject& o = *World_Object(m);
        // The position uses the velocity from before this step's acceleration. From 0 with
        // velocity 1 and acceleration 0.5, z becomes 1 and then 2.5.
        o.position[2] = float(o.position[2]) + float(o.velocity[2]);
        o.velocity[2] = float(o.velocity[2]) + float(o.acceleration[2]);
    });
    WalkList(h->bonusesActive, [&](GuestAddr b) {
        // A non-zero result means the pickup is finished, and its record goes back to the free
        // list.
        if (World_CollectPickup(b) != 0)
            World_ListMove(b, Head(header, &WorldHeader::bonusesActive),
                           Head(header, &WorldHeader::bonusesFree));
    });
    // Last stage of a destroyed target: its record becomes available again only when the dying
    // update reports the end.
    WalkList(h->targetsDying, [&](GuestAddr t) {
        if (World_UpdateDyingTarget(t) != 0)
            World_ListMove(t, Head(header, &WorldHeader::targetsDying),
                           Head(header, &WorldHeader::targetsFree));
    });
    WalkList(h->projectilesActive, [&](GuestAddr p) { World_UpdateProjectile(p, header); });
    World_UpdateLevelProgress(header, vertices, record);
    // Cleared last, so every part of this step can still see the restart. The early returns above
    // leave it set for a later step.
    if (state[gs::PlayerRestart] != 0)
        state[gs::PlayerRestart] = 0;
}

// The comparison is strict, so a distance equal to the tolerance is a miss.
bool Near(float a, float b, double tolerance)
{
    return std::fabs(double(a - b)) < tolerance;
}

} // namespace

void World_RegisterElementTypes()
{
    ElementType_Register(element_type::kGameWorld, {&Element14_Run, &Element14_Destroy});
    WorldDraw_Register();
}

void World_Setup(GuestAddr element)
{
    if (World_ElementPrivate(element, 0) != 0)
        ReleaseWorld(element);

    // Header, shot, particle, target, incoming, marker, bonus and projectile
    // pools, then the scratch block. A world is either complete or absent: when a
    // block cannot be allocated the ones already made are freed again.
    const int32_t record = int32_t(sizeof(WorldObject));
    // The order of the sizes must match the names bound to blocks further down; swapping two
    // entries would give a pool a block of the wrong size.
    const int32_t sizes[] = {int32_t(sizeof(WorldHeader)),      world::kShotCapacity * record,
                             world::kParticleCapacity * record, world::kTargetCapacity * record,
                             world::kIncomingCapacity * record, world::kMarkerCapacity * record,
                             world::kBonusCapacity * record,    world::kProjectileCapacity * record,
                             world::kScratchBlockSize};
    GuestAddr blocks[std::size(sizes)] = {};
    vell::GuestBlock state = Game_State();
    for (size_t i = 0; i < std::size(sizes); ++i) {
        blocks[i] = GameMem_Alloc(sizes[i]);
        if (blocks[i] == 0) {
            // Only the blocks before the failed one exist. If the fourth allocation fails, the
            // first three are freed.
            for (size_t j = 0; j < i; ++j)
                GameMem_Free(blocks[j]);
            Game_SetError(kErrorOutOfMemory, img::WorldAllocFailedText.addr, sizes[i]);
            for (int32_t slot = 0; slot < 3; ++slot)
                World_SetElementPrivate(element, slot, 0);
            // The request is cleared on failure too, so Element14_Run does not repeat the
            // allocation on every call. WorldStep then returns at its header test.
            World_SetElementSetupRequest(element, 0);
            if (state)
                state[gs::WorldHeaderPtr] = 0;
            return;
        }
    }
    auto [header, shots, particles, targets, incoming, markers, bonuses, projectiles, scratch] =
        blocks;
    World_SetElementPrivate(element, 0, header);
    World_SetElementPrivate(element, 1, shots);
    World_SetElementPrivate(element, 2, particles);

    WorldHeader& h = *World_Header(header);
    // Clears the lists that are not assigned below, so the active, spent and dying lists start
    // empty.
    h = WorldHeader{};
    h.targetPool = targets;
    h.incomingPool = incoming;
    h.markerPool = markers;
    h.bonusPool = bonuses;
    h.projectilePool = projectiles;
    // Each free list starts at its pool's base address, because ThreadPool puts the first record
    // at the head.
    h.shotsFree = shots;
    h.particlesFree = particles;
    h.targetsFree = targets;
    h.incomingFree = incoming;
    h.bonusesFree = bonuses;
    h.projectilesFree = projectiles;
    h.markersFree = markers;
    ThreadPool(shots, world::kShotCapacity, true);
    ThreadPool(particles, world::kParticleCapacity, true);
    ThreadPool(targets, world::kTargetCapacity, false);
    ThreadPool(projectiles, world::kProjectileCapacity, false);
    ThreadPool(incoming, world::kIncomingCapacity, false);
    ThreadPool(markers, world::kMarkerCapacity, false);
    ThreadPool(bonuses, world::kBonusCapacity, false);
    h.scratchBlock = scratch;

    World_SetElementSetupRequest(element, 0);
    // The world is already complete here; without a game state only the shared words below are
    // left unset.
    if (!state)
        return;
    state[gs::WorldHeaderPtr] = header;
    state[gs::PlayerHitState] = 0;
    state[gs::MultiplierTimer] = img::RestValue();
    World_Globals().trailResetFrames = 0;
}

// The game state's two references are cleared along with the release, so they do not keep
// addresses of freed memory.
void Element14_Destroy(GuestAddr element)
{
    ReleaseWorld(element);
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    state[gs::RegisteredType14Element] = 0;
    state[gs::WorldHeaderPtr] = 0;
}

void Element14_Run(const ElementCall& call)
{
    GuestAddr element = call.element;
    vell::GuestBlock state = Game_State();
    if (!state || element == 0)
        return;
    if (state[gs::NewGameRequest] != 0) {
        // Raising the set-up request here lets LevelStart run in this same call, with level 0
        // already chosen, unless idle mode takes over.
        World_SetElementSetupRequest(element, 1);
        state[gs::NewGameRequest] = 2;
        state[gs::LevelNumber] = 0;
        state[gs::GameStartMode] = 2;
    }
    // Idle mode returns before the request is looked at, so neither a level start nor a world step
    // happens while it is on.
    if (World_FrontEndWords().worldIdleMode != 0) {
        IdleStep(element, call.view);
        return;
    }
    // World_Setup, called by LevelStart, clears the request, so one request starts one level. The
    // first world step follows in the same call.
    if (World_ElementSetupRequest(element) != 0)
        LevelStart(element);
    WorldStep(element);
}

GuestAddr World_HitTestList(WorldObject& shot, GuestAddr first, int32_t useContact)
{
    WorldObject* head = World_Object(first);
    // Only the head's flag is checked. An empty list, or a head that already carries a hit, ends
    // the test for the whole list.
    if (head == nullptr || head->hitFlag != 0)
        return 0;
    const double tx = img::HitToleranceX();
    const double ty = img::HitToleranceY();
    for (GuestAddr o = first; o != 0; o = World_Object(o)->next) {
        WorldObject& obj = *World_Object(o);
        if (obj.type == 11)
            continue;
        const auto& p = useContact != 0 ? obj.contactPosition : obj.position;
        // The first match in list order wins, even if a later object is nearer. Both axes must lie
        // within their own tolerance.
        if (Near(p[0], shot.position[0], tx) && Near(p[1], shot.position[1], ty)) {
            shot.hitFlag = 1;
            obj.hitFlag = 1;
            return o;
        }
    }
    return 0;
}

GuestAddr World_HitTestListG(WorldObject& shot, GuestAddr first, int32_t useContact)
{
    WorldObject* head = World_Object(first);
    if (head == nullptr || head->hitFlag != 0)
        return 0;
    const double tolerance = img::ProjectileHitTolerance();
    for (GuestAddr o = first; o != 0; o = World_Object(o)->next) {
        WorldObject& obj = *World_Object(o);
        if (obj.type == 1)
            continue;
        const auto& p = useContact != 0 ? obj.contactPosition : obj.position;
        // Written as a negated comparison, so a y of exactly 1 is skipped, and so is a NaN.
        if (!(float(p[1]) < img::UnitValue()))
            continue;
        if (Near(p[0], shot.position[0], tolerance) && Near(p[1], shot.position[1], tolerance)) {
            shot.hitFlag = 1;
            obj.hitFlag = 1;
            return o;
        }
    }
    return 0;
}

int32_t World_UpdateParticle(WorldObject& p)
{
    // Life is lowered first: a particle with life 1 ends without moving, and one with 5 moves in
    // four more steps.
    p.life -= 1;
    if (p.life < 1)
        return 1;
    for (int32_t i = 0; i < p.subSteps; ++i) {
        for (int k = 0; k < 3; ++k) {
            // Position takes the old velocity, then acceleration is added, then damping scales the
            // sum. With velocity 2, acceleration 1 and damping 0.5, the position gains 2 and the
            // velocity becomes 1.5.
            p.position[k] = float(p.position[k]) + float(p.velocity[k]);
            p.velocity[k] = float(p.velocity[k]) + float(p.acceleration[k]);
            p.velocity[k] = float(p.velocity[k]) * float(p.damping);
        }
        // The trail is a ring of 16 points with one entry per sub-step. The index keeps growing
        // and the mask wraps it, so entry 16 overwrites slot 0.
        World_Store(p.trail[p.trailIndex & 15], World_Load(p.position));
        p.trailIndex += 1;
    }
    return 0;
}
