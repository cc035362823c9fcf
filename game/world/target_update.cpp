/*
 * Advances one target by one step and supplies the movement and contact tests that the type
 * behaviours share. A step ramps the speed, wipes the marks of the lane the target stood in,
 * charges a pending hit to its health, runs the behaviour chosen by type and, if the target
 * survives, marks the lane it now occupies. The helpers work in surface coordinates, where x
 * selects one of 16 lanes. Lane marks live in the game state; lane levels and the line list live
 * in the world globals.
 */
#include "game/world/target_update.h"

#include <cmath>

#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/player_avatar.h"
#include "game/sound/sound.h"
#include "game/world/image_layout_world.h"
#include "game/world/target_approach.h"
#include "game/world/target_init.h"
#include "game/world/target_types.h"
#include "game/world/world_context.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "game/world/world_player.h"
#include "platform/crt/crt.h"

using vell::GuestAddr;

int32_t World_UpdateTarget(GuestAddr target, GuestAddr header)
{
    WorldObject* tp = World_Object(target);
    if (tp == nullptr)
        return 0;
    WorldObject& t = *tp;
    vell::GuestBlock state = Game_State();
    const float unit = img::UnitValue();
    // The test comes before the addition, so the last increment may carry the scale past the unit
    // by less than one ramp step.
    if (float(t.speedScale) < unit)
        t.speedScale = float(t.speedScale) + img::TargetRampStep();

    // The old lane is wiped before the behaviour runs, because the behaviour may change the
    // contact x; afterwards the lane to wipe would no longer be known and its mark would stay.
    const int32_t oldLane = World_LaneOf(t.contactPosition[0]);
    state[gs::LaneMarksA][uint32_t(oldLane)] = 0;
    state[gs::LaneMarksB][uint32_t(oldLane)] = 0;
    World_Globals().updatedObjectCount += 1;
    if (t.hitFlag != 0)
        t.health -= 1;

    const int32_t type = t.type;
    switch (type) {
    case 0:
        World_TargetType0(t, header);
        break;
    case 1:
        World_TargetType1(t);
        break;
    case 2:
        World_TargetType2(t);
        break;
    case 3:
        World_TargetType3(t);
        break;
    case 4:
        World_TargetType4(t);
        break;
    case 5:
        World_TargetType5(t);
        break;
    case 6:
        World_TargetType6(t);
        break;
    case 7:
        World_TargetType7(t);
        break;
    case 8:
        World_TargetType8(t, header);
        break;
    case 9:
        World_TargetType9(t, header);
        break;
    case 10:
        World_TargetType10(t, header);
        break;
    case 11:
        World_TargetType11(t, header);
        break;
    default: // no behaviour: the common frame alone
        break;
    }

    // A dead target leaves with its old marks wiped, no new ones set and hitFlag still raised. The
    // flag is cleared only after this point, so the behaviours can still see the hit.
    if (t.health <= 0)
        return 0;
    t.hitFlag = 0;
    const uint32_t lane = uint32_t(World_LaneOf(t.contactPosition[0]));
    // The level grows as y falls from the unit towards zero. It is compared with the low byte of
    // the mark already in the lane, and only a greater level replaces that mark.
    const uint32_t level =
        uint32_t(crt::trunc_sat((unit - float(t.position[1])) * img::TargetLevelScale()));
    const uint32_t laneColour = World_PaletteEntry(kLaneColourEntry);
    if (level > (uint32_t(state[gs::LaneMarksA][lane]) & 0xFFu)) {
        state[gs::LaneMarksA][lane] = int32_t(level | laneColour);
        state[gs::LaneMarksB][lane] = int32_t(laneColour | 0xFFu);
    }
    return 0;
}

int32_t World_LaneTest(WorldVec p)
{
    if (!(img::UnitValue() > p.y))
        return 0;
    return float(World_Globals().laneLevels[World_LaneOf(p.x)]) > p.y ? 0 : 1;
}

float World_ObjectNearPlayer(const WorldObject& o)
{
    WorldVec player;
    if (!World_PlayerPosition(player))
        return 0.0f;
    // The distance is along x only. Mode 3 wraps at any height, mode 1 only at or below the rest
    // value, mode 2 only at or above its threshold. A wrapped distance is taken the short way
    // round: with a half of 0.5, 0.8 becomes 0.2.
    float d = std::fabs(player.x - float(o.position[0]));
    const float y = o.position[1];
    bool wraps;
    switch (int32_t(Game_State()[gs::SurfaceMode])) {
    case 3:
        wraps = true;
        break;
    case 1:
        wraps = !(y > img::RestValue());
        break;
    case 2:
        wraps = !(double(y) < img::Mode2Threshold());
        break;
    default:
        wraps = false;
        break;
    }
    if (wraps && d > img::NearWrapThreshold())
        return 2.0f * img::NearWrapHalf() - d;
    return d;
}

void World_BounceY(WorldObject& o)
{
    const float zero = img::RestValue();
    const float vy = o.velocity[1];
    float y = float(o.position[1]) + vy;
    // A step that would cross an edge is undone and only the velocity turns, so the object stands
    // still for that step. With a unit of 1, y 0.98 and velocity 0.05 reach 1.03, so y stays 0.98
    // and the velocity becomes -0.05.
    if ((vy > zero && !(y < img::UnitValue())) || (!(vy > zero) && y < zero)) {
        y -= vy;
        o.velocity[1] = -vy;
    }
    o.position[1] = y;
}

void World_UpdateTargetLane(WorldObject& t)
{
    const float old = t.contactPosition[0];
    const float snapped = World_SnapToLaneTilt(t);
    // Stored before the early returns below, so the contact lane is right even when no cue is
    // played, as while the target still spins.
    t.contactPosition[0] = snapped;
    if (snapped == old)
        return;
    if (float(t.spin) != img::RestValue())
        return;
    WorldVec player;
    if (!World_PlayerPosition(player))
        return;
    float d = float(t.position[0]) - player.x;
    if (d > img::RestValue())
        d = -d;
    if (img::UnitValue() > d)
        d = img::UnitValue();
    Sound_PlayCueWithVariables(cue::kTargetPassing, t.position[1], d);
}

int32_t World_TouchPlayerPoint(WorldObject& t)
{
    PlayerAvatar* p = World_Player();
    if (p == nullptr || Game_Phase(Game_State()) == PhaseLevelSelect || World_PlayerEndFlag() != 0)
        return 0;
    if (World_PointGuard() > img::RestValue())
        return 0;
    for (int32_t k = 0; k < 2; ++k) {
        WorldVec point;
        World_PlayerPoint(k, point);
        // A point counts as free only while its pull is exactly the rest value. Point 0 is tried
        // first and wins if both are in reach; a touch also moves the contact x onto the point.
        if (World_PointPull(k) != img::RestValue())
            continue;
        if (std::fabs(double(point.x - float(t.contactPosition[0]))) < img::PointReachX() &&
            std::fabs(double(point.y - float(t.contactPosition[1]))) < img::PointReachY() &&
            std::fabs(double(point.z - float(t.contactPosition[2]))) < img::ContactExtentYZ()) {
            t.contactPosition[0] = point.x;
            t.subState = k;
            return 1;
        }
    }
    return 0;
}

int32_t World_ColumnHitsPlayer(const WorldObject& o, int32_t ignoreEnd)
{
    WorldVec player;
    if (!World_PlayerPosition(player))
        return 0;
    vell::GuestBlock state = Game_State();
    if ((ignoreEnd == 0 && World_PlayerEndFlag() != 0) || state[gs::PlayerHitState] != 0 ||
        Game_Phase(state) == PhaseLevelSelect || player.y > img::UnitValue() ||
        player.y < img::RestValue())
        return 0;
    // Only x is compared, so the object's height does not matter. Unlike the touch test, this one
    // ignores the pull of the two points.
    const float cx = o.contactPosition[0];
    if (std::fabs(double(player.x - cx)) < img::ContactExtentX())
        return 1;
    for (int32_t k = 0; k < 2; ++k) {
        WorldVec point;
        World_PlayerPoint(k, point);
        if (std::fabs(double(point.x - cx)) < img::PointExtentX())
            return 1;
    }
    return 0;
}

void World_AppendLine(WorldVec start, WorldVec end, uint32_t lineStart, uint32_t lineEnd,
                      uint32_t dotStart, uint32_t dotEnd)
{
    WorldGlobals& g = World_Globals();
    const int32_t n = g.worldLineCount;
    if (n < 0 || n >= world::kWorldLineCapacity)
        return;
    WorldLine& line = g.worldLines[n];
    World_Store(line.start, start);
    World_Store(line.end, end);
    line.lineColourStart = lineStart;
    line.lineColourEnd = lineEnd;
    line.dotColourStart = dotStart;
    line.dotColourEnd = dotEnd;
    g.worldLineCount = n + 1;
}

int32_t World_LaneOf(float x)
{
    // Truncation goes towards zero and the mask wraps the result: a scaled 17.3 gives lane 1 and
    // -1.0 gives lane 15, but -0.5 gives lane 0.
    return crt::trunc_sat(x * img::LaneScale()) & 15;
}
