/*
 * Runs the player's travel into and out of a level, driven by the sign of transitionOffset: below
 * zero is the intro, and zero or above with levelEndWord set is the outro. Each update first tests
 * whether the level is cleared, then advances the outro, rewinds a pending intro to its start and
 * advances the intro. The park flag makes the title and the completion work happen once per
 * passage, and EndIntro clears it between them. The clear test relies on updatedObjectCount, so
 * objects must be counted before this runs.
 */
#include "game/world/level_progress.h"
#include "game/core/game_phase.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/elements/player_avatar.h"
#include "game/elements/surface_grid.h"
#include "game/sound/sound.h"
#include "game/text/floating_text.h"
#include "game/world/image_layout_world.h"
#include "game/world/particles.h"
#include "game/world/scoring.h"
#include "game/world/seeded_names.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_context.h"
#include "game/world/world_globals.h"
#include "game/world/world_player.h"
#include "platform/crt/crt.h"
#include "platform/crt/format.h"

using vell::GuestAddr;

namespace {

constexpr uint32_t kFrontBurstRow = 32;
constexpr uint32_t kFarBurstRow = 95;
// Steps of the intro rewind at most: a player record whose progress does not
// move (no speed, no acceleration) would otherwise hold the game in the rewind.
constexpr int32_t kRewindLimit = 10000;

// Turns a host pointer into the guest address the particle calls take: a field 0x20 bytes into a
// record at guest address 0x1000 becomes 0x1020. The field must lie inside the current player's
// record, and that player must exist.
GuestAddr PlayerFieldAddress(const vell::be<float>* field)
{
    PlayerAvatar* p = World_Player();
    return Game_State()[gs::PlayerAvatarPtr] +
           uint32_t(reinterpret_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(p));
}

// Seventeen bursts along one row of the surface grid, at every fourth column.
void RowBurst(GuestAddr header, GuestAddr vertices, uint32_t row, int32_t kind, int32_t amount,
              int32_t bonus)
{
    WorldGlobals& g = World_Globals();
    for (uint32_t column = 0; column < kSurfaceColumns; column += 4) {
        GuestAddr vertex =
            vertices + (row * kSurfaceColumns + column) * uint32_t(sizeof(SurfaceVertex));
        // The bonus reaches the emitter through a global, so it is cleared afterwards to keep it
        // out of later bursts.
        g.particleLifeBonus = bonus;
        World_EmitParticles(vertex, header, vertices, 0, kind, 0, amount);
        g.particleLifeBonus = 0;
    }
}

// The shield the clear test waits for is the player's spawn protection: the
// one countdown a new player starts with (120) and that runs down only once
// the intro has ended. A level's first steps have nothing alive yet (the
// script's first batch is still to come out), so without it every level would
// be cleared at its start.
void ClearTest(PlayerAvatar* p)
{
    WorldGlobals& g = World_Globals();
    vell::GuestBlock state = Game_State();
    if (g.updatedObjectCount > 0 || p == nullptr)
        return;
    // The levelEndWord test makes the clear fire once, since it is set just below. Setting it also
    // lets the outro start within the same update.
    if (p->spawnProtection != 0 || !(float(p->downTimer) == img::RestValue()) ||
        p->levelEndWord != 0 || state[gs::InputHold] != 0)
        return;
    UpdateFloatingTexts(img::LevelClearText, 2, 1);
    p->levelEndWord = 1;
    for (int k = 0; k < 2; ++k) {
        g.particleLifeBonus = 20;
        World_EmitParticlesOnSurface(PlayerFieldAddress(&p->gunPosition[k].x), 0, 1, -150);
    }
    Sound_PlayCue(cue::kLevelClear);
    Sound_PlayCue(cue::kLevelClearSweep);
    g.catchCount = 0;
}

// Setting the park flag is what stops Outro from calling this again on its next step, which would
// count the level twice in the tallies.
void LevelComplete(PlayerAvatar* p, GuestAddr header, GuestAddr vertices)
{
    WorldGlobals& g = World_Globals();
    vell::GuestBlock state = Game_State();
    World_SetParkFlag(1);
    Sound_PlayCue(cue::kLevelComplete);
    state[gs::HomingShots] = 0;
    state[gs::LevelStreak] = int32_t(p->chargeCount);
    const int32_t level = state[gs::LevelNumber];
    crt::sprintf(WorldBlock::AddressOf(g.worldTextBuffer), sizeof(g.worldTextBuffer),
                 img::LevelCompleteFormat.addr, level);
    if (level == 64 && g.playerHitThisLevel == 0)
        World_AnnounceEvent(6);
    auto& tallies = g.worldTallies;
    // Counts levels completed in a row at multiplier 9. The event comes only when the run reaches
    // exactly 5; a sixth level does not repeat it, and any other multiplier starts again from 0.
    if (state[gs::Multiplier] == 9) {
        tallies[1] += 1;
        if (tallies[1] == 5)
            World_AnnounceEvent(8);
    } else {
        tallies[1] = 0;
    }
    // Both are runs of levels: a tally of 4 becomes 5 after a level without a hit, or without a
    // special, and otherwise drops to 0.
    tallies[2] = g.playerHitThisLevel == 0 ? int32_t(tallies[2]) + 1 : 0;
    tallies[3] = g.specialUsedThisLevel == 0 ? int32_t(tallies[3]) + 1 : 0;
    RowBurst(header, vertices, kFarBurstRow, 0, 50, 200);
}

void Outro(PlayerAvatar* p, GuestAddr header, GuestAddr vertices, GuestAddr record)
{
    vell::GuestBlock state = Game_State();
    WorldGlobals& g = World_Globals();
    const float speed = World_FrontEndWords().speedOption;
    if (float(p->transitionOffset) < img::ProgressOutroSparkMark()) {
        for (int k = 0; k < 2; ++k)
            World_EmitParticlesOnSurface(PlayerFieldAddress(&p->gunPosition[k].x), 9, 1, 20);
    } else if (state[gs::PickupEffectState] == 2) {
        // Moving the state off 2 makes this a single switch. The homing shots it turns on last
        // until LevelComplete clears them.
        state[gs::PickupEffectState] = -1;
        state[gs::HomingShots] = 1;
    }
    if (float(p->transitionOffset) > img::UnitValue())
        World_EmitParticlesOnSurface(0, 8, 0, 1);
    // The offset moves by the old speed before the speed changes: at scale 1, speed 0.5 and
    // acceleration 0.25 add 0.5 now and 0.75 next time. The fused form rounds the product and sum
    // once, so splitting it can shift the path slightly.
    p->transitionOffset = std::fma(float(p->timeScale) * speed, float(p->transitionSpeed),
                                   float(p->transitionOffset));
    if (state[gs::PlayerHitState] == 2)
        p->transitionSpeed = float(p->transitionSpeed) * img::ProgressHitDamping();
    else
        p->transitionSpeed = float(p->transitionSpeed) + float(p->transitionAccel);

    const float progress = p->transitionOffset;
    if (progress > img::ProgressCompleteMark() && World_ParkFlag() == 0)
        LevelComplete(p, header, vertices);
    if (progress > img::ProgressSparkStart() && progress < img::ProgressSparkEnd()) {
        WorldVec point = World_SurfacePointOf(
            {p->displayed.x, img::ProgressSparkHeight(), p->displayed.z}, vertices, record);
        // Drawn on every step in the window, although only odd frames use it, so the random
        // sequence does not depend on the frame's parity. About a quarter of the draws (63 of 255)
        // set the longer particle life.
        int32_t r = crt::rand();
        if ((state[gs::FrameCounter] & 1) != 0) {
            if (r % 255 < 63)
                g.particleLifeBonus = 100;
            // The emitter takes a guest address, so the local point is first copied into a global
            // that has one.
            World_Store(g.burstPosition, point);
            World_EmitParticlesOnSurface(WorldBlock::AddressOf(g.burstPosition), 0, 0, 25);
        }
    }
    if (float(p->transitionOffset) > img::ProgressFinishMark())
        p->levelEndFlag = 1;
}

void Title(GuestAddr header, GuestAddr vertices)
{
    vell::GuestBlock state = Game_State();
    WorldGlobals& g = World_Globals();
    WorldContextWords fe = World_FrontEndWords();
    World_SetParkFlag(1);
    const int32_t level = state[gs::LevelNumber];
    const GuestAddr lineA = WorldBlock::AddressOf(g.titleLineA);
    const GuestAddr lineB = WorldBlock::AddressOf(g.titleLineB);
    g.titleLines[0] = lineA;
    // A level above levelsStarted gets two formatted lines. Otherwise the second line is a name
    // generated from the level's seed when variantFlag is set, or else a text picked by scene.
    if (fe.levelsStarted < level) {
        crt::sprintf(lineA, sizeof(g.titleLineA), img::TitleFormatNewA.addr, level);
        crt::sprintf(lineB, sizeof(g.titleLineB), img::TitleFormatNewB.addr, level);
        g.titleLines[1] = lineB;
    } else if (fe.variantFlag != 0) {
        crt::sprintf(lineA, sizeof(g.titleLineA), img::TitleFormatVariant.addr, level);
        // A negative level uses seed 0 instead of indexing before the table.
        MakeSeededName(level >= 0 ? img::LevelSeedTable[uint32_t(level)] : 0u);
        g.titleLines[1] = World_SeededNameBuffer();
    } else {
        crt::sprintf(lineA, sizeof(g.titleLineA), img::TitleFormatScene.addr, level);
        // Each bank spans 16 blocks, so bank 2, block 3 selects entry 35.
        uint32_t scene =
            uint32_t(state[gs::CurrentSceneBank]) * 16u + uint32_t(state[gs::CurrentSceneBlock]);
        g.titleLines[1] = img::TitleTextTable[scene];
    }
    g.titleLines[2] = 0u;
    if (state[gs::LevelTimer] < 0)
        UpdateFloatingTexts(img::TitleText, 4, 1);
    if (Game_Phase(state) != PhaseLevelSelect) {
        Sound_PlayCue(cue::kLevelTitle);
        RowBurst(header, vertices, kFrontBurstRow, 10, 10, 300);
    }
}

// The end of the level's intro: the incoming objects may launch from now on.
// It runs once per level: a player who arrives again later in the level (a
// respawn while a fade brings the picture in) rolls in without changing it.
void EndIntro()
{
    WorldGlobals& g = World_Globals();
    if (g.introRunning != 0) {
        g.introRunning = 0;
        // The limit is held negative during the intro to block launches, so -5 becomes 5 here. A
        // second negation would block them again, hence the introRunning guard.
        g.liveTargetLimit = -g.liveTargetLimit;
    }
    // Cleared on every arrival, respawns included, because LevelComplete can run only while the
    // flag is 0.
    World_SetParkFlag(0);
}

void Intro(PlayerAvatar* p, GuestAddr header, GuestAddr vertices)
{
    vell::GuestBlock state = Game_State();
    const float zero = img::RestValue();
    const float speed = World_FrontEndWords().speedOption;
    // Level select skips the travel: from zero, any speed that is not negative ends the intro in
    // this same call.
    if (Game_Phase(state) == PhaseLevelSelect)
        p->transitionOffset = zero;
    if (float(p->transitionOffset) > img::ProgressTitleMark() && World_ParkFlag() == 0)
        Title(header, vertices);
    p->transitionOffset = std::fma(float(p->timeScale) * speed, float(p->transitionSpeed),
                                   float(p->transitionOffset));
    p->transitionSpeed = float(p->transitionSpeed) - float(p->transitionAccel);
    // Both values are set to zero because the last step usually overshoots; a leftover speed would
    // carry into the outro.
    if (!(float(p->transitionOffset) < zero)) {
        p->transitionSpeed = zero;
        p->transitionOffset = zero;
        EndIntro();
    }
}

} // namespace

void World_UpdateLevelProgress(GuestAddr header, GuestAddr vertices, GuestAddr record)
{
    PlayerAvatar* p = World_Player();
    ClearTest(p);
    if (p == nullptr)
        return;
    vell::GuestBlock state = Game_State();
    const float zero = img::RestValue();
    if (!(float(p->transitionOffset) < zero) && p->levelEndWord != 0)
        Outro(p, header, vertices, record);

    if (state[gs::LevelIntroPending] != 0) {
        state[gs::LevelIntroPending] = 0;
        p->transitionOffset = zero;
        const float speed = World_FrontEndWords().speedOption;
        // Runs the intro's motion backwards to find its start. With acceleration 1, speed option 1
        // and a mark of -5, the offset goes 0, -1, -3, -6 and the speed ends at 4; the intro then
        // brakes from there. If the limit runs out with the offset still at zero, the last branch
        // below ends the intro at once.
        for (int32_t guard = 0;
             float(p->transitionOffset) > img::ProgressRewindMark() && guard < kRewindLimit;
             ++guard) {
            p->transitionOffset = float(p->transitionOffset) - speed * float(p->transitionSpeed);
            p->transitionSpeed = float(p->transitionSpeed) + float(p->transitionAccel);
        }
    }
    if (float(p->transitionOffset) < zero)
        Intro(p, header, vertices);
    else if (World_Globals().introRunning != 0 && p->levelEndWord == 0)
        EndIntro(); // a life lost in the intro: the player is back at the rim
}
