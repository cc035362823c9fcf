/*
 * Moves a shot by its sub-steps for one frame and tells the caller when it has left the field.
 * World_UpdateShot advances y, lets World_MoveObjectB make the x step with its edge rule, then
 * works on local copies of x and y that go back into the object and its trail when the sub-step
 * ends. In motion mode 1 a lane can turn the shot back and World_SteerShot can change its x
 * velocity, which acts from the next sub-step on.
 */
#include "game/world/player_shots.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/world/image_layout_world.h"
#include "game/world/particles.h"
#include "game/world/target_update.h"
#include "game/world/world_context.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "game/world/world_player.h"

using vell::GuestAddr;

int32_t World_UpdateShot(GuestAddr shot, GuestAddr, GuestAddr)
{
    WorldObject* sp = World_Object(shot);
    if (sp == nullptr)
        return 0;
    WorldObject& s = *sp;
    vell::GuestBlock state = Game_State();
    const float zero = img::RestValue();
    const float unit = img::UnitValue();
    s.colourA = World_WorldColour() | 0xFFu;

    const int32_t n = s.subSteps;
    bool mayDeflect = true;
    for (int32_t i = 0; i < n; ++i) {
        // y moves first because World_MoveObjectB chooses between wrap and bounce from the new y.
        s.position[1] = float(s.position[1]) + float(s.velocity[1]);
        World_MoveObjectB(s);
        float x = s.position[0];
        float y = s.position[1];
        switch (int32_t(s.motionMode)) {
        case 0:
            if (x < zero)
                x = zero;
            if (double(x) > img::ShotLimitX())
                x = img::ShotReplaceX();
            if (y > unit)
                return 1;
            break;
        case 1: {
            // At most one lane turns the shot per call, so neighbouring lanes cannot flip it back
            // and forth within a frame. Subtracting the old velocity takes back an x step made
            // with it.
            if (mayDeflect && y < unit) {
                int32_t lane = World_LaneOf(x);
                if (float(World_Globals().laneLevels[lane]) <= y) {
                    float old = s.velocity[0];
                    s.velocity[0] = -old;
                    x -= old;
                    mayDeflect = false;
                }
            }
            if (y > unit)
                return 1;
            if (s.splitsLeft != 0 && state[gs::HomingShots] != 0) {
                GuestAddr header = state[gs::WorldHeaderPtr];
                WorldHeader* h = World_Header(header);
                if (h != nullptr)
                    World_SteerShot(s, h->targetsActive, 1);
            }
            World_EmitParticlesAt(World_Load(s.contactPosition), 4, 1, 6);
            World_Globals().particleLifeBonus = 0;
            if (x > unit || x < zero)
                return 1;
            break;
        }
        default:
            break;
        }
        s.position[0] = x;
        s.position[1] = y;
        // The trail is a ring of 16 points: from trailIndex 14, four sub-steps fill slots 14, 15,
        // 0 and 1, and the index becomes 18, which the mask turns into slot 2 next time.
        World_Store(s.trail[(s.trailIndex + i) & 15], World_Load(s.position));
    }
    if (n > 0)
        s.trailIndex += n;
    if (s.subState <= 0)
        state[gs::OrdinaryShotCount] += 1;
    return 0;
}

void World_MoveObjectB(WorldObject& o)
{
    const float zero = img::RestValue();
    const float unit = img::UnitValue();
    float x = float(o.position[0]) + float(o.velocity[0]);
    float y = o.position[1];
    int32_t mode = Game_State()[gs::SurfaceMode];
    bool wraps =
        mode == 3 || (mode == 1 && y <= zero) || (mode == 2 && double(y) >= img::Mode2Threshold());
    // The correction is a single unit, so a step must stay shorter than that; with a unit of 1, an
    // x of 1.05 becomes 0.05.
    if (wraps) {
        if (x >= unit)
            x -= unit;
        if (x < zero)
            x += unit;
    } else {
        float vx = o.velocity[0];
        // The direction is tested as well, so an object outside the edge that is already moving
        // back in is not turned again.
        if ((vx <= zero && x < zero) || (vx > zero && x > img::ShotBounceEdge())) {
            x -= vx;
            o.velocity[0] = -vx;
        }
    }
    o.position[0] = x;
}

void World_SteerShot(WorldObject& shot, GuestAddr first, int32_t usePoint)
{
    if (first == 0 || !World_PlayerExists())
        return;
    float best = img::SteerDistance();
    float bestDx = 0.0f;
    bool found = false;
    for (GuestAddr o = first; o != 0; o = World_Object(o)->next) {
        const WorldObject& obj = *World_Object(o);
        // Only objects with a greater y than the shot count; among them nearness is measured in x
        // alone.
        if (!(float(obj.position[1]) > float(shot.position[1])) || obj.hitFlag != 0)
            continue;
        float px = usePoint != 0 ? float(obj.contactPosition[0]) : float(obj.position[0]);
        float dx = px - float(shot.position[0]);
        if (std::fabs(dx) < best) {
            best = std::fabs(dx);
            bestDx = dx;
            found = true;
        }
    }
    if (!found)
        return;
    const float zero = img::RestValue();
    float vx = shot.velocity[0];
    if (bestDx >= zero) {
        vx += img::SteerAcceleration();
        // Damping applies while the shot still moves away by more than the gap: with a gap of 0.1
        // and a new vx of -0.25 the sum is -0.15, below zero.
        if (bestDx + vx < zero)
            vx *= img::SteerDamping();
    } else {
        vx -= img::SteerAcceleration();
        if (bestDx + vx > zero)
            vx *= img::SteerDamping();
    }
    shot.velocity[0] = vx;
}
