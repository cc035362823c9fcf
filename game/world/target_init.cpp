/*
 * Turns a landed target into a live one and supplies the lane snapping and player direction that
 * the behaviours reuse. World_InitTarget first resets the shared fields and aligns x to a lane,
 * then switches on the letter index held in type and replaces it with a behaviour type. Several
 * letters share a behaviour and differ only in the arguments given to an InitType helper. Speeds
 * come from the live spawn record scaled by the speed option, and some timers scale with the life
 * option.
 */
#include "game/world/target_init.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/random.h"
#include "game/sound/sound.h"
#include "game/world/image_layout_world.h"
#include "game/world/level_script.h"
#include "game/world/target_update.h"
#include "game/world/world_context.h"
#include "game/world/world_globals.h"
#include "game/world/world_player.h"
#include "game/world/world_records.h"
#include "platform/crt/crt.h"

namespace {

struct Snap {
    int32_t lane;
    double fraction;
};

// Splits x, measured in lanes, into a whole lane and a remainder. With a period of 1, a position
// of 3.4 lanes gives lane 3 and fraction 0.4.
Snap SnapOf(const WorldObject& o)
{
    float u = float(o.position[0]) * img::LaneScale();
    return {crt::trunc_sat(u), std::fmod(double(u), img::SnapLanePeriod())};
}

// A float option times a live word, in single precision, truncated.
int32_t Int(float v)
{
    return crt::trunc_sat(v);
}

float RandomSign(float v)
{
    return (crt::rand() & 1) != 0 ? -v : v;
}

void InitType2(WorldObject& t, const SpawnRecord& live, float S, int32_t mode)
{
    WorldGlobals& g = World_Globals();
    t.type = 2;
    t.mode = mode;
    t.variant = 0x70008;
    t.velocity[1] = live.F('k') * S;
    // Only the first type 2 since typeTwoSeen was last clear gets variantFlag 1. World_TargetType2
    // gives that one a different push and extra score.
    t.variantFlag = g.typeTwoSeen == 0 ? 1 : 0;
    g.typeTwoSeen = 1;
    t.charge = img::RestValue();
    t.countdown = 0;
}

// countdown carries the letter index that World_TargetType7 throws when hit: 0 gives letter A, 1
// gives letter B. scaleY is separate because letter C takes its y speed from the record without
// the speed option, while letter H applies it.
void InitType7(WorldObject& t, const SpawnRecord& live, float S, int32_t variant, int32_t splits,
               int32_t countdown, bool scaleY)
{
    t.type = 7;
    t.variant = variant;
    t.velocity[0] = RandomSign(S * live.F('i'));
    t.velocity[1] = scaleY ? live.F('j') * S : live.F('j');
    t.splitsLeft = splits;
    t.flash = img::TargetFlash();
    t.countdown = countdown;
    t.floatA = img::TargetFloatA();
    t.colourA = 0xFFFFFFFFu;
    t.life = 0;
}

void InitType8(WorldObject& t, const SpawnRecord& live, float S, float L, int32_t mode)
{
    t.type = 8;
    t.mode = mode;
    t.variant = 0x4000A;
    float side = live.F('r') * S;
    // The same speed is kept in velocity[2] so that the hunting code can rebuild velocity[0] from
    // it after the direction has changed.
    t.velocity[0] = side;
    t.velocity[2] = side;
    t.velocity[1] = -live.F('s') * S;
    t.subState = 0;
    t.floatA = img::UnitValue();
    t.frameCount = Int(img::LetterEFrames() * L);
    // countdown and fireTimer are set only for the firing mode; the hunting code reads them only
    // when mode is non-zero.
    if (mode == 1) {
        int32_t fire = Int(img::LetterFFireFrames() * L);
        t.countdown = fire;
        t.fireTimer = fire;
    }
}

// With setTimer false, fireTimer keeps whatever the record already held, and the fireTimer
// argument is ignored.
void InitType9(WorldObject& t, const SpawnRecord& live, float S, int32_t fireTimer,
               int32_t fireInterval, bool setTimer)
{
    t.type = 9;
    t.mode = 0;
    t.variant = 11;
    t.velocity[1] = S * live.F('k');
    t.spin = Rand_Float(img::TargetSpinRange());
    t.position[0] = World_SnapToLane(t);
    t.charge = img::RestValue();
    if (setTimer)
        t.fireTimer = fireTimer;
    t.fireInterval = fireInterval;
}

// speed multiplies only the y velocity. The sideways drift in floatA has a random size and a
// random sign, and scales with the speed option alone.
void InitType10(WorldObject& t, const SpawnRecord& live, float S, double speed, int32_t countdown)
{
    t.type = 10;
    t.mode = 0;
    t.variant = 12;
    t.velocity[1] = float(speed * (double(live.F('k')) * double(S)));
    t.spin = Rand_Float(img::TargetSpinRange());
    t.position[0] = World_SnapToLane(t);
    float base = img::TargetDriftBase();
    float magnitude =
        float(double(img::TargetDriftScale()) * double(base + Rand_Float(base)) * double(S));
    t.floatA = RandomSign(magnitude);
    t.floatB = img::RestValue();
    t.charge = img::RestValue();
    t.countdown = countdown;
    t.floatC = img::TargetFloatA();
}

void InitType11(WorldObject& t, const SpawnRecord& live, float S, int32_t flag)
{
    t.type = 11;
    t.health = 5;
    t.mode = 0;
    t.variant = 0x6000D;
    t.velocity[0] = S * live.F('w');
    t.position[0] = World_SnapToLane(t);
    t.variantFlag = flag;
    t.charge = img::RestValue();
    t.floatA = img::RestValue();
    t.floatC = img::UnitValue();
    t.floatB = S * live.F('x');
}

} // namespace

void World_InitTarget(WorldObject& t, const uint8_t (&params)[16])
{
    const float zero = img::RestValue();
    // The lane is taken from the landing x before position[0] is overwritten with the start of
    // that lane.
    int32_t lane = World_LaneOf(float(t.position[0]));
    t.contactPosition[1] = float(t.position[1]);
    t.contactPosition[2] = float(t.position[2]);
    t.facing[0] = zero;
    t.facing[1] = img::TargetFacing();
    t.facing[2] = zero;
    t.rotationX = zero;
    t.rotationY = zero;
    t.spin = zero;
    t.fade = zero;
    t.killRequest = 0;
    t.hitFlag = 0;
    t.speedScale = zero;
    t.onSurface = 1;
    t.position[0] = img::LaneWidthF() * float(lane);
    t.contactPosition[0] = float(t.position[0]);
    // This call also writes spin, so it has to come after spin is reset above. Types 9 and 10
    // later replace that tilt with a random spin.
    t.contactPosition[0] = World_SnapToLaneTilt(t);
    t.frameCount = 0;

    // Without a live record a zeroed one stands in, so the reads below stay valid and speeds taken
    // from the record come out as zero.
    SpawnRecord fallback{};
    const SpawnRecord* livePtr = World_LiveSpawnRecord();
    const SpawnRecord& live = livePtr != nullptr ? *livePtr : fallback;
    WorldContextWords fe = World_FrontEndWords();
    const float S = fe.speedOption;
    const float L = fe.lifeOption;

    // type is read here as a letter index, and the cases store the behaviour type over it. Running
    // this twice on one target would take the behaviour type for a letter.
    switch (int32_t(t.type)) {
    case 0: // A
        t.type = 0;
        t.health = Int(live.F('t'));
        t.mode = 0;
        t.variant = 4;
        // The only use of params: a 2 in byte 2 makes letter A start in the opposite x direction.
        t.velocity[0] = params[2] == 2 ? -(S * live.F('i')) : S * live.F('i');
        t.velocity[1] = live.F('j') * S;
        break;
    case 1: // B
        InitType2(t, live, S, 0);
        break;
    case 2: // C
        InitType7(t, live, S, 0x20004, Int(live.F('u')), 0, false);
        break;
    case 3: { // D
        t.type = 0;
        // A record value at or below the unit value still gives 1 health, where letter A would
        // take the truncated value, possibly 0. For example, 2.7 gives 2 and 0.4 gives 1.
        t.health = live.F('t') > img::UnitValue() ? Int(live.F('t')) : 1;
        t.mode = 1;
        t.variant = 4;
        // The player offset is 1 or -1, so it only picks the side: letter D sets off toward the
        // player's position at landing.
        float dir = S * World_ObjectPlayerOffset(t);
        t.velocity[0] = float(double(img::LetterDSpeed()) * (double(dir) * double(live.F('i'))));
        t.velocity[1] = float(double(img::TargetFlash()) * (double(live.F('j')) * double(S)));
        break;
    }
    case 4: // E
        InitType8(t, live, S, L, 0);
        break;
    case 5: // F
        InitType8(t, live, S, L, 1);
        break;
    case 6: // G
        if (fe.variantFlag != 0)
            InitType9(t, live, S, 50, 10, true);
        else
            InitType9(t, live, S, 0, -1, false);
        break;
    case 7: // H
        InitType7(t, live, S, 0x20008, 3, 1, true);
        break;
    case 8: // I
        InitType9(t, live, S, 50, 30, true);
        break;
    case 9: // J
        InitType10(t, live, S, img::LetterJSpeed(), 0);
        break;
    case 10: // K
        InitType10(t, live, S, img::LetterKSpeed(), 1);
        Sound_PlayCue(cue::kTargetFires);
        break;
    case 11: // L
        InitType11(t, live, S, 0);
        break;
    case 12: // M
        InitType11(t, live, S, 1);
        break;
    case 13: // N
        InitType2(t, live, S, 1);
        break;
    default:
        // Letters O..Z have no row: the type is the letter index and the target
        // is drawn with no model rather than with whatever the record held.
        t.variant = 0;
        break;
    }
}

// Low fractions snap to one offset and high ones to another, both with no tilt. Between them x and
// spin change linearly with the fraction, so an object crossing the band moves and tilts
// gradually.
float World_SnapToLaneTilt(WorldObject& o)
{
    Snap snap = SnapOf(o);
    float result;
    if (snap.fraction < img::SnapBandStart()) {
        o.spin = img::RestValue();
        result = (img::SnapLowOffset() + float(snap.lane)) * img::LaneWidthF();
    } else if (snap.fraction > img::SnapBandEnd()) {
        o.spin = img::RestValue();
        result = (img::SnapHighOffset() + float(snap.lane)) * img::LaneWidthF();
    } else {
        float s = img::SnapBandScale() * float(snap.fraction - img::SnapBandStart());
        o.spin = img::SnapTiltScale() * s;
        result = float(img::LaneWidth() * (img::LaneOffset() + double(float(snap.lane) + s)));
    }
    // One correction is enough only for results less than one full width outside the range. A
    // result equal to the unit value becomes 0.
    if (result < img::RestValue())
        result += img::UnitValue();
    if (!(result < img::UnitValue()))
        result -= img::UnitValue();
    return result;
}

// Uses the same three bands as World_SnapToLaneTilt but leaves the object unchanged, which suits
// callers that use spin for something else.
float World_SnapToLane(const WorldObject& o)
{
    Snap snap = SnapOf(o);
    if (snap.fraction < img::SnapBandStart())
        return (img::SnapLowOffset() + float(snap.lane)) * img::LaneWidthF();
    if (snap.fraction > img::SnapBandEnd())
        return (img::SnapHighOffset() + float(snap.lane)) * img::LaneWidthF();
    // The band is computed in double here, while World_SnapToLaneTilt rounds to float on the way,
    // so the two can differ in the last bits.
    double inner = std::fma(snap.fraction - img::SnapBandStart(), double(img::SnapBandScale()),
                            double(snap.lane));
    return float(img::LaneWidth() * (img::LaneOffset() + inner));
}

float World_ObjectPlayerOffset(const WorldObject& o)
{
    WorldVec player;
    if (!World_PlayerPosition(player))
        return 1.0f;
    float d = player.x - float(o.position[0]);
    float y = o.position[1];
    int32_t mode = Game_State()[gs::SurfaceMode];
    // WrapsAt in target_spawns.cpp applies the same rule, so the two have to change together.
    bool wraps = mode == 3 || (mode == 1 && !(y > img::RestValue())) ||
                 (mode == 2 && double(y) >= img::Mode2Threshold());
    // More than half the width apart, the way across the seam is shorter, so the sign flips. With
    // a half width of 0.5, an object at 0.1 and a player at 0.9 give 0.8, which becomes -0.8 and
    // returns -1.
    if (wraps && std::fabs(d) > img::HalfWidth())
        d = -d;
    return d < 0.0f ? -1.0f : 1.0f;
}
