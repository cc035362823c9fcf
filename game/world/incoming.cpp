/*
 * Carries pooled objects from a waiting ring to a landing place, moving them between the header's
 * free and active lists. Spawning stamps each object with a serial, and the per-step update drifts
 * it along x until that serial equals nextLaunchSerial and the countdown and target limit allow a
 * launch. Launching turns the distance to the destination into a fixed step and a frame count.
 * When the count reaches zero, landing frees the object and copies it into a target if one is
 * free.
 */
#include "game/world/incoming.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/core/front_end_context.h"
#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/random.h"
#include "game/world/effects.h"
#include "game/world/level_script.h"
#include "game/world/surface_mapping.h"
#include "game/world/target_init.h"
#include "game/world/world_context.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "platform/crt/crt.h"

using vell::GuestAddr;

namespace {

GuestAddr PublishedHeader()
{
    vell::GuestBlock state = Game_State();
    return state ? GuestAddr(state[gs::WorldHeaderPtr]) : 0;
}

// Applies the level script's events recorded for the launching serial.
void ApplyLaunchEvents(WorldGlobals& g)
{
    while (g.eventCursor >= 0 && g.eventCursor < world::kEventCount) {
        // The low 16 bits hold the serial, the next 8 the event kind and the top 8 its argument:
        // 0x05010003 sets liveTargetLimit to 5 at serial 3. The loop stops at the first entry for
        // another serial, so entries must be stored in launch order.
        uint32_t entry = uint32_t(int32_t(g.levelEventList[g.eventCursor]));
        if (int32_t(entry & 0xFFFF) != g.nextLaunchSerial)
            break;
        switch ((entry >> 16) & 0xFF) {
        case 0: {
            int32_t slot = g.activeSlot;
            SpawnRecord* live = World_LiveSpawnRecord();
            if (live != nullptr && slot >= 0 && slot < world::kSpawnSlotCount) {
                *live = g.spawnSlotTable[slot];
                g.bonusCountdown = live->I('l');
            }
            g.activeSlot = slot + 1;
            break;
        }
        case 1:
            g.liveTargetLimit = int32_t(entry >> 24);
            break;
        case 2:
            Game_State()[gs::ScriptMark] = 0;
            break;
        default:
            break;
        }
        g.eventCursor += 1;
    }
}

void Launch(GuestAddr object)
{
    vell::GuestBlock state = Game_State();
    WorldContextWords fe = World_FrontEndWords();
    // Leaving before anything changes keeps the serial and the zero flightFrames, so the object
    // simply tries again on its next update.
    if (Game_Phase(state) == PhaseTitleMenu || fe.launchHold != 0)
        return;

    WorldGlobals& g = World_Globals();
    ApplyLaunchEvents(g);
    g.nextLaunchSerial += 1;
    SpawnRecord* live = World_LiveSpawnRecord();
    // Read after the events, so a slot switched in by this launch already sets the wait before the
    // next one.
    g.launchCountdown = live != nullptr ? live->I('n') : 0;
    g.liveTargetCount += 1;

    WorldObject& o = *World_Object(object);
    const float zero = img::RestValue();
    const float unit = img::UnitValue();
    o.destination[2] = zero;
    o.destination[0] = World_LandingX(state[gs::RegisteredType14Element]);
    o.destination[1] = unit;
    if (o.letterParams[0] != 0)
        o.destination[0] = World_RandomLaneX(o.letterParams);

    World_SpawnPoolG2(World_Load(o.position), 10, 1);
    o.velocity[0] = zero;

    WorldVec step{float(o.destination[0]) - float(o.position[0]),
                  float(o.destination[1]) - float(o.position[1]),
                  float(o.destination[2]) - float(o.position[2])};
    float d = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
    // A zero distance gives a zero step instead of a division by zero.
    float inv = d * d == 0.0f ? 0.0f : unit / d;
    step = {step.x * inv, step.y * inv, step.z * inv};
    double speed = double(fe.speedOption) * img::IncomingLaunchSpeed();
    float s = float(speed);
    World_Store(o.flightStep, {step.x * s, step.y * s, step.z * s});

    o.markLevel = unit;
    o.trailPoints = 15;
    o.markLevelStep = zero;
    o.markMode = 1;
    // At least one step, and no overflow when the speed option is 0.
    int32_t frames = crt::trunc_sat(double(d) / speed);
    // With a distance of 10 and a speed of 4, 2.5 truncates to 2 and becomes 3 steps. Those would
    // cover 12, so the update puts the object exactly on its destination at the last step.
    o.flightFrames = frames < INT32_MAX ? frames + 1 : INT32_MAX;
}

void Land(GuestAddr object)
{
    GuestAddr header = PublishedHeader();
    WorldHeader* h = World_Header(header);
    if (h == nullptr)
        return;
    // The object is freed even when no target is available, in which case it vanishes. Its fields
    // are still read below, so nothing may spawn from the free list in between.
    World_ListMove(object, World_HeadAddress(header, &WorldHeader::incomingActive),
                   World_HeadAddress(header, &WorldHeader::incomingFree));
    if (h->targetsFree == 0u)
        return;
    GuestAddr target = h->targetsFree;
    World_ListMove(target, World_HeadAddress(header, &WorldHeader::targetsFree),
                   World_HeadAddress(header, &WorldHeader::targetsActive));
    WorldObject& o = *World_Object(object);
    WorldObject& t = *World_Object(target);
    t.type = int32_t(o.type);
    t.health = 1;
    for (int i = 0; i < 3; ++i) {
        t.position[i] = float(o.position[i]);
        t.velocity[i] = img::RestValue();
    }
    World_InitTarget(t, o.letterParams);
}

} // namespace

void World_SpawnIncoming(GuestAddr header, int32_t, int32_t letter, GuestAddr block)
{
    WorldHeader* h = World_Header(header);
    if (h == nullptr || h->incomingFree == 0u)
        return;
    // The result is dropped, but the call advances the random sequence; removing it would change
    // what later callers draw.
    crt::rand();
    GuestAddr object = h->incomingFree;
    World_ListMove(object, World_HeadAddress(header, &WorldHeader::incomingFree),
                   World_HeadAddress(header, &WorldHeader::incomingActive));
    WorldObject& o = *World_Object(object);

    const float unit = img::UnitValue();
    float x = Rand_Float(unit);
    float y = float(img::IncomingYOffset() + double(Rand_Float(unit)));
    World_Store(o.position, {x, y, img::RestValue()});
    float speed = World_FrontEndWords().speedOption;
    o.velocity[0] =
        float((double(Rand_Float(img::IncomingSpeedRange())) - img::IncomingSpeedOffset()) * speed);
    for (auto& entry : o.trail)
        World_Store(entry, World_Load(o.position));

    WorldGlobals& g = World_Globals();
    // Serials are used up only once an object has been obtained. A gap would leave
    // nextLaunchSerial waiting for an object that does not exist, and no later one could launch.
    o.subState = int32_t(g.spawnSerial);
    g.spawnSerial += 1;
    o.trailIndex = 0;
    o.trailPoints = 2;
    o.flightFrames = 0;
    o.markMode = 0;
    o.type = letter;
    o.variant = letter;
    for (uint32_t i = 0; i < 16; ++i)
        o.letterParams[i] = uint8_t(vell::Memory().read<uint32_t>(block + 4 * i) & 0xFF);
}

void World_UpdateIncoming(GuestAddr object, GuestAddr vertices, GuestAddr surfaceRecord)
{
    WorldObject* op = World_Object(object);
    if (op == nullptr)
        return;
    WorldObject& o = *op;
    WorldGlobals& g = World_Globals();
    // The level clear test reads this count, so a waiting or flying object holds the level open.
    g.updatedObjectCount += 1;
    const float zero = img::RestValue();
    const float unit = img::UnitValue();

    if (o.flightFrames == 0) {
        float x = float(o.position[0]) + float(o.velocity[0]);
        if (x > unit)
            x -= unit;
        if (x < zero)
            x += unit;
        o.position[0] = x;
        // A count equal to the limit still passes: with limit 5, a launch at 5 raises the count to
        // 6 and blocks the next. During the intro the limit is negative, so a count of 0 already
        // blocks.
        if (g.launchCountdown <= 0 && o.subState == g.nextLaunchSerial &&
            !(g.liveTargetCount > g.liveTargetLimit))
            World_PromoteIncoming(object, kPromoteLaunch);
    } else {
        for (int i = 0; i < 3; ++i)
            o.position[i] = float(o.position[i]) + float(o.flightStep[i]);
        if (o.markMode != 0) {
            vell::GuestBlock state = Game_State();
            // The mask keeps the index within the 16 lanes, wrapping -1 to 15.
            int32_t lane = crt::trunc_sat(float(o.position[0]) * img::IncomingLaneScale()) & 15;
            state[gs::LaneMarksA][lane] = World_IncomingLaneColour() | 0xFFu;
        }
        o.flightFrames -= 1;
        o.markLevel = float(o.markLevel) - float(o.markLevelStep);
        // The return skips the trail update because landing has already given the object back to
        // the free list.
        if (o.flightFrames == 0) {
            for (int i = 0; i < 3; ++i)
                o.position[i] = float(o.destination[i]);
            World_PromoteIncoming(object, kPromoteLanding);
            return;
        }
    }

    WorldVec point = World_SurfacePointOf(World_Load(o.position), vertices, surfaceRecord);
    // The trail is a ring of 16 points: index 16 overwrites entry 0.
    World_Store(o.trail[o.trailIndex & 15], point);
    o.trailIndex += 1;
}

void World_PromoteIncoming(GuestAddr object, int32_t mode)
{
    if (World_Object(object) == nullptr)
        return;
    if (mode == kPromoteLaunch)
        Launch(object);
    else if (mode == kPromoteLanding)
        Land(object);
}

float World_RandomLaneX(const uint8_t (&params)[16])
{
    int32_t a = int8_t(params[0]);
    int32_t b = int8_t(params[1]);
    // Bounds 3 and 7 give lo 2 and range 4, so a draw of 3 picks lane 5. The bytes are signed and
    // the mask wraps, so bounds -2 and 2 with a draw of 0 give -3, which is lane 13.
    int32_t lo = (a < b ? a : b) - 1;
    int32_t range = a > b ? a - b : b - a;
    int32_t lane = (lo + int32_t(Rand_Int(uint32_t(range)))) & 15;
    return float(img::LaneWidth() * (img::LaneOffset() + double(lane)));
}
