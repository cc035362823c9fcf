/*
 * Pays for destroyed targets and runs the pickups that they release. An award adds the score,
 * counts down to the next pickup and sends up a marker; when the countdown runs out it spawns a
 * pickup at the target. Each pickup is then stepped once per frame until the step answers 1, which
 * tells the caller to release it. Objects come from the free lists of the world header and are
 * moved to the active ones, so an empty pool means that nothing appears. Streak, countdown and
 * once-only flags live in the shared WorldGlobals.
 */
#include "game/world/bonuses.h"

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/surface_grid.h"
#include "game/sound/sound.h"
#include "game/text/floating_text.h"
#include "game/world/effects.h"
#include "game/world/image_layout_world.h"
#include "game/world/level_script.h"
#include "game/world/particles.h"
#include "game/world/scoring.h"
#include "game/world/target_init.h"
#include "game/world/target_update.h"
#include "game/world/world_context.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "game/world/world_player.h"

using vell::GuestAddr;

namespace {

constexpr int32_t kBonusVariant = 0x10009;
constexpr int32_t kCollectedLife = 64;
constexpr int32_t kMaxPickupLevel = 5;
constexpr int32_t kTrailResetFrames = 120;
constexpr int32_t kStreakEvent = 19;
constexpr int32_t kMaxLives = 9;
constexpr int32_t kBonusWordGrowth = 8;

// Turns a touched pickup into a fading one and grants one reward. Levels come first; from level 5
// on the choice runs in order: script hold, life step, homing shots, then growing points. Without
// a player avatar it stops after the counters, sound and particles.
void Collect(WorldObject& b)
{
    vell::GuestBlock state = Game_State();
    WorldGlobals& g = World_Globals();
    SpawnRecord* live = World_LiveSpawnRecord();
    PlayerAvatar* p = World_Player();
    // Tested before the increment, so the event comes with the pickup that raises the streak from
    // 19 to 20.
    if (g.pickupStreak == kStreakEvent && state[gs::LevelTimer] < 0)
        World_AnnounceEvent(7);
    g.pickupStreak += 1;
    // Type 1 sends later frames into the fade branch of World_CollectPickup. With 64 set here, 63
    // calls fade the object and the 64th releases it.
    b.life = kCollectedLife;
    b.type = 1;
    // The level-end tally shows the level's pickups and adds 1,000 for each
    // to its bonus, which the score takes times the multiplier and the score
    // factor (World_AddScore). The count is kept here, at the collection,
    // because no other part of the game counts the pickups: without it the
    // tally's line would always read 0. The level's start clears it.
    state[gs::PickupCount] += 1;
    if (World_PlayerEndFlag() != 0)
        state[gs::PickupEffectState] = 1;
    else
        Sound_PlayCue(cue::kBonusCollected);
    World_EmitParticlesAt(World_Load(b.position), 1, 1, 50);
    if (p == nullptr)
        return;
    avatar::PickupGlow(*p) = float(avatar::PickupGlow(*p)) + img::PickupGlowStep();
    Player_UpdateMotion(live != nullptr ? float(live->I('e')) : 0.0f);
    const int32_t level = avatar::PickupLevel(*p);
    if (level < kMaxPickupLevel) {
        // A negative level counts as 0. The index keeps the level before the step: level 4 stores
        // index 4 and becomes 5, after which pickups go on to the rewards below.
        g.trailResetIndex = level < 0 ? 0 : level;
        avatar::PickupLevel(*p) = (level < 0 ? 0 : level) + 1;
        g.trailResetFrames = kTrailResetFrames;
        g.bonusPickupFlag = 1; // a special taken: the level-end tally says so
        World_SpawnPoolG3({img::RestValue(), img::RestValue(), img::PickupFlashDepth()}, 10, 0);
        UpdateFloatingTexts(img::PickupLevelTextRecord, 2, 1);
        return;
    }
    bool homingText = false;
    // A positive last word of the live spawn record skips the rewards, but the score below is
    // still added.
    if (live != nullptr && int32_t(uint32_t(live->words[world::kSpawnWordCount - 1])) > 0) {
        // the level script holds the pickups back: no further effect
    } else if (g.pickupLifeGiven == 0 && state[gs::Lives] < kMaxLives) {
        World_StepBonusCounter();
        g.pickupLifeGiven = 1;
    } else if (state[gs::HomingShots] == 0) {
        state[gs::HomingShots] = 1;
        homingText = true;
    } else {
        // The flag lets the start mode drop by one only once while it stays set; the score count
        // below grows regardless.
        if (g.startModeStepTaken == 0) {
            state[gs::GameStartMode] -= 1;
            g.startModeStepTaken = 1;
            Sound_PlayCue(cue::kStartModeStep);
            World_EmitParticlesAt({img::RestValue(), img::RestValue(), img::ScreenBurstDepth()}, 6,
                                  0, 16);
        }
        g.bonusScoreCount += 1;
    }
    if (state[gs::Lives] == kMaxLives && state[gs::Multiplier] == kMaxLives)
        World_AnnounceEvent(12);
    // With a count of 0 this pays 1000; the first pickup that reaches the last branch raises the
    // count to 1 and pays 2000. The sum is formed unsigned so that a large count wraps instead of
    // overflowing a signed value.
    World_AddScore(int32_t((uint32_t(int32_t(g.bonusScoreCount)) + 1u) * 1000u));
    if (homingText)
        UpdateFloatingTexts(img::HomingShotsTextRecord, 4, 1);
}

} // namespace

// The two unnamed parameters are not used. The order matters when the marker pool is empty: score
// and countdown are already settled by then, and just the marker is dropped.
void World_UpdateBonus(GuestAddr target, GuestAddr, GuestAddr surfaceRecord, GuestAddr header)
{
    WorldObject* tp = World_Object(target);
    if (tp == nullptr)
        return;
    WorldObject& t = *tp;
    const int32_t type = t.type;
    // Types outside the table pay nothing.
    const int32_t value = type >= 0 && uint32_t(type) < img::TargetScoreTable.size()
                              ? img::TargetScoreTable[uint32_t(type)]
                              : 0;
    // Leaving here also keeps a type without points from advancing the countdown.
    if (value == 0)
        return;
    World_AddScore(value);
    WorldGlobals& g = World_Globals();
    g.bonusCountdown -= 1;
    if (g.bonusCountdown < 1) {
        World_SpawnBonus(World_Load(t.position), 0);
        if (SpawnRecord* live = World_LiveSpawnRecord()) {
            // Each pickup makes the next one dearer: an interval word of 20 becomes 28, and 28
            // paying targets must then fall. Without a live record the countdown stays below 1, so
            // the next paying target spawns again.
            live->SetI('l', live->I('l') + kBonusWordGrowth);
            g.bonusCountdown = live->I('l');
        }
    }
    WorldHeader* h = World_Header(header);
    if (h == nullptr || h->markersFree == 0u)
        return;
    const GuestAddr marker = h->markersFree;
    WorldObject& m = *World_Object(marker);
    const SurfaceRecord* record =
        surfaceRecord == 0 ? nullptr : vell::Memory().as<SurfaceRecord>(surfaceRecord);
    // Without a surface record both factors are the unit constant, so the target's coordinates
    // pass through unscaled.
    const float columns = record != nullptr ? float(record->columnScale) : img::UnitValue();
    const float rows = record != nullptr ? float(record->rowScale) : img::UnitValue();
    World_Store(m.position,
                {columns * float(t.position[0]),
                 float(t.position[1]) * rows + img::MarkerRowOffset(), img::UnitValue()});
    m.velocity[2] = img::MarkerRiseSpeed();
    m.acceleration[2] = img::MarkerRiseAccel();
    m.colourPhase = img::MarkerStartAge();
    m.type = type;
    World_ListMove(marker, World_HeadAddress(header, &WorldHeader::markersFree),
                   World_HeadAddress(header, &WorldHeader::markersActive));
}

void World_SpawnBonus(WorldVec position, int32_t type)
{
    vell::GuestBlock state = Game_State();
    const GuestAddr header = state ? GuestAddr(state[gs::WorldHeaderPtr]) : 0;
    WorldHeader* h = World_Header(header);
    if (h == nullptr || h->bonusesFree == 0u)
        return;
    float x = position.x;
    // The limit and the value put in its place are separate constants, so x lands on the
    // replacement value and not on the limit itself.
    if (double(x) < img::BonusLowLimit())
        x = img::BonusLowValue();
    if (double(x) > img::BonusHighLimit())
        x = img::BonusHighValue();
    const GuestAddr object = h->bonusesFree;
    WorldObject& b = *World_Object(object);
    const float zero = img::RestValue();
    // World_CollectPickup adds this y velocity once per frame, so the speed option sets how fast
    // the pickup travels.
    World_Store(b.velocity, {zero, img::BonusSpeed() * World_FrontEndWords().speedOption, zero});
    b.hitFlag = 0;
    World_Store(b.position, {x, img::BonusStartY(), position.z});
    World_Store(b.facing, {zero, img::BonusFacing(), zero});
    b.rotationX = zero;
    b.rotationY = zero;
    b.spin = zero;
    // The snap works on the object, so its position has to be stored first. The flash below loads
    // the position again and thus appears at the snapped x.
    b.position[0] = World_SnapToLane(b);
    World_CopyContact(b);
    World_SpawnPoolG1(World_Load(b.position), 10, 1);
    b.fade = zero;
    b.type = type;
    b.variant = kBonusVariant;
    World_ListMove(object, World_HeadAddress(header, &WorldHeader::bonusesFree),
                   World_HeadAddress(header, &WorldHeader::bonusesActive));
    Sound_PlayCue(cue::kBonusAppears);
}

int32_t World_CollectPickup(GuestAddr pickup)
{
    WorldObject* bp = World_Object(pickup);
    if (bp == nullptr)
        return 1;
    WorldObject& b = *bp;
    // A collected pickup only counts down and fades; it no longer moves, draws its line or tests
    // for contact, so it cannot be collected twice.
    if (b.type == 1) {
        b.life -= 1;
        if (b.life < 1)
            return 1;
        b.fade = float(b.fade) + img::PickupFadeStep();
        return 0;
    }
    if (b.type != 0)
        return 1;
    const float y = float(b.position[1]) + float(b.velocity[1]);
    b.position[1] = y;
    WorldVec start = World_Load(b.contactPosition);
    WorldVec end = start;
    start.y += img::PickupLineHalf();
    end.y -= img::PickupLineHalf();
    World_AppendLine(start, end, 0x00FF40FFu, 0x00FF0080u, 0xFF00FFFFu, 0xFFFF0020u);
    // The argument 1 keeps contact possible after the level's end flag is set; Collect then sets
    // the pickup effect state instead of playing the cue.
    if (World_CheckPlayerContact(b, 1) != 0 && Game_State()[gs::PlayerHitState] == 0)
        Collect(b);
    // A pickup lost below the floor ends the streak, so the streak event needs 20 collected
    // without a miss.
    if (y < img::BonusFloor()) {
        World_Globals().pickupStreak = 0;
        return 1;
    }
    return 0;
}
