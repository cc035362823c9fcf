// The player's frame: steering and placement of slot 0, the charge weapon, the
// special and the formation gauge, and the handler that runs them in order.
#include <cmath>

#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_frame.h"
#include "game/elements/player/player.h"
#include "game/elements/player/player_internal.h"
#include "game/services/input_mapping.h"
#include "game/services/trail.h"
#include "game/services/vector.h"
#include "game/sound/sound.h"
#include "game/text/floating_text.h"
#include "game/text/hud_text.h"
#include "game/world/image_layout_world.h"
#include "game/world/particles.h"
#include "game/world/player_queries.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "game/world/world_player.h"
#include "game/world/world_records.h"
#include "platform/crt/crt.h"

namespace {

namespace k = img::player_layout;
using player::FrameValues;

// Folds a lane into 16 mark entries: lane 17 lands on entry 1, and lane -1 on entry 15.
constexpr int32_t kLaneMarkMask = 15;
constexpr int32_t kGameOverDelay = 200;
constexpr int32_t kSpecialFrames = 120;
constexpr int32_t kChargeHitFrames = 50;
constexpr uint32_t kChargeAction = 0;
constexpr uint32_t kSpecialAction = 1;
constexpr uint32_t kBoostAction = 2;
constexpr int32_t kChargeTrail = 3;
constexpr int32_t kFirstSpecialTrail = 4;
constexpr uint32_t kSpecialTrailPoint = 29;
constexpr int32_t kBeamFlashTrailPoints = 5;
constexpr uint32_t kBeamFlashColourA = 0xFF00FFFF;
constexpr uint32_t kBeamFlashColourB = 0x0000FF00;

vell::GuestMemory& Mem()
{
    return vell::Memory();
}

// Guest address of a field of a guest record.
GuestAddr AddrOf(const void* field)
{
    // Works by subtracting the guest memory base, so the field must lie inside guest memory; a
    // host local would give a meaningless address.
    return GuestAddr(reinterpret_cast<const uint8_t*>(field) - Mem().base());
}

GuestAddr VecAddr(const PlayerVec3& v)
{
    return AddrOf(&v);
}

GuestAddr Scratch(vell::be<float> (&v)[3])
{
    return AddrOf(&v[0]);
}

// Address of point n of a trail's buffer, or 0 when the trail has none or is
// shorter than n + 1 points.
GuestAddr TrailPointAddr(const PlayerTrailSlot& trail, uint32_t n)
{
    if (trail.points == 0u)
        return 0;
    // The slot is read through the Trail layout to get its point count. A count of 30 admits point
    // 29 and rejects point 30.
    const Trail* t = Mem().as<Trail>(AddrOf(&trail));
    if (t == nullptr || int32_t(t->count) <= int32_t(n))
        return 0;
    return trail.points + kPlayerTrailPointSize * n;
}

// PlacementStep passes lanes up to c + 2, which can run past the row, so the range check belongs
// here. A lit lane stays at unit until the next frame's decay.
void SetGlow(PlayerAvatar& p, int32_t lane)
{
    // Slot 0's row has 17 values; lanes past it have no glow.
    if (lane >= 0 && lane < int32_t(kPlayerLaneGlowCount))
        p.laneGlow[0][lane] = img::UnitValue();
}

// Keeps both mark tables in step. SteeringStep writes 0 for the lane being left, and PlacementStep
// later writes -1 for the lane the ship is shown on.
void MarkLane(int32_t lane, int32_t value)
{
    vell::GuestBlock state = Game_State();
    state[gs::LaneMarksA][uint32_t(lane & kLaneMarkMask)] = value;
    state[gs::LaneMarksB][uint32_t(lane & kLaneMarkMask)] = value;
}

} // namespace

// Looked up again on each call, so the result follows whichever surface element is registered now.
// It is 0 when there is none.
GuestAddr player::SurfaceRecord()
{
    const Element* surface = Element_At(Game_State()[gs::RegisteredType10Element]);
    return surface ? GuestAddr(surface->Private[0]) : 0u;
}

GuestAddr player::SurfaceVertices()
{
    const Element* surface = Element_At(Game_State()[gs::RegisteredType10Element]);
    return surface ? GuestAddr(surface->Private[1]) : 0u;
}

// Truncation goes toward zero: a scaled x of 8.48 is lane 8, and -0.4 is lane 0. Out-of-range
// products saturate instead of overflowing.
int32_t player::LaneIndex(float x)
{
    return crt::trunc_sat(x * k::LaneScale());
}

// fmod keeps the sign of its first operand, so a negative x yields a negative fraction.
float player::LaneFraction(float x)
{
    return float(std::fmod(double(x * k::LaneScale()), k::LaneModulus()));
}

// Corrects by one unit at most. With unit 1 and rest 0, 1.25 becomes 0.25 and -0.25 becomes 0.75,
// but 2.5 would only come down to 1.5.
float player::WrapUnit(float x)
{
    const float unit = img::UnitValue();
    if (x >= unit)
        x = x - unit;
    if (x < img::RestValue())
        x = x + unit;
    return x;
}

// Steering is rejected by early returns of the base value, which leave position and velocity as
// they were. The caller uses the returned speed to decide whether the firing delay grows or
// shrinks.
float Element13_MovePlayer(GuestAddr position, GuestAddr velocity, int32_t knock0, int32_t knock1)
{
    vell::GuestBlock state = Game_State();
    const float base = img::RestValue(), unit = img::UnitValue();
    PlayerVec3& slot = *Mem().as<PlayerVec3>(position);
    PlayerVec3& v = *Mem().as<PlayerVec3>(velocity);
    float progress = base;
    if (const GuestAddr avatar = state[gs::PlayerAvatarPtr]) {
        const float offset = Mem().as<PlayerAvatar>(avatar)->transitionOffset;
        // Blocks steering outside the allowed part of the transition. With no avatar registered
        // the test is skipped and progress stays at base.
        if (offset < k::SteerWindowStart() || offset > unit)
            return base;
        progress = offset;
    }
    // The surface mode is tested at the depth the player has reached, y plus transition progress,
    // so the width of the x range can change during the transition.
    const float period =
        World_SurfaceModeTest(slot.y + progress) != 0 ? unit : k::NarrowWrapPeriod();
    const float speed = player::GameSpeed();
    float steer = float(k::SteerScale() * double(speed) * double(Input_GetActiveAxisA()));
    if (int32_t(state[gs::InvertSteering]) != 0)
        steer = -steer;
    if (int32_t(state[gs::PlayerLock]) != 0 || knock0 != 0 || knock1 != 0)
        return base;
    const PlayerAvatar* p = state[gs::PlayerAvatarPtr] != 0u
                                ? Mem().as<PlayerAvatar>(state[gs::PlayerAvatarPtr])
                                : nullptr;
    // Takes the larger knock-back, floored at base, and scales steering by what remains: a knock
    // of 0.25 leaves three quarters of it, and a knock of 1 leaves none.
    float m = base;
    if (p != nullptr) {
        m = std::max(m, float(p->knockBack[0]));
        m = std::max(m, float(p->knockBack[1]));
    }
    const float s = (unit - m) * steer;
    // Input this small lets the stored velocity decay without moving x. The decayed magnitude is
    // still returned, so the caller may count it as movement.
    if (std::fabs(s) <= k::StopThreshold()) {
        v.x = float(v.x) * k::Friction();
        return std::fabs(float(v.x));
    }
    // Both limits scale with game speed as the input did, so the clamp bites at the same stick
    // deflection at any positive speed.
    float vx = std::min(s, k::SpeedLimitPositive() * speed);
    vx = std::max(vx, k::SpeedLimitNegative() * speed);
    v.x = vx;
    float x = float(slot.x) + vx;
    const int32_t mode = state[gs::SurfaceMode];
    const float y = slot.y;
    // Whether x is a closed loop depends on the mode, and for modes 1 and 2 on y as well: mode 1
    // wraps at or below base, mode 2 above its threshold.
    const bool wraps =
        mode == 3 || (mode == 1 && y <= base) || (mode == 2 && double(y) > img::Mode2Threshold());
    if (wraps) {
        // One correction is enough as long as a step is shorter than the period.
        if (x >= period)
            x = x - period;
        if (x < base)
            x = x + period;
    } else {
        // On an open surface the end itself is a valid place, hence > here where the loop uses >=.
        // Stopping at an edge also zeroes the velocity, so the function reports no movement.
        if (x > period)
            x = period, v.x = base;
        if (x < base)
            x = base, v.x = base;
    }
    slot.x = x;
    return std::fabs(float(v.x));
}

void player::SteeringStep(PlayerAvatar& p, FrameValues& f)
{
    vell::GuestBlock state = Game_State();
    const double s = k::SteerScale();
    // Must precede the move, because the lane to clear is computed from the old x.
    MarkLane(LaneIndex(p.slotPosition[0].x), 0);
    const float a = Input_GetActiveAxisA();
    float delay = p.firingDelay;
    // Inside the dead zone MovePlayer is not called, so the velocity gets no friction either, and
    // the delay grows by S.
    if (double(std::fabs(a)) <= s) {
        delay = float(double(delay) + s);
    } else {
        const float moved = Element13_MovePlayer(VecAddr(p.slotPosition[0]),
                                                 VecAddr(p.slotVelocity[0]), f.knock0, f.knock1);
        // Slow or refused movement lengthens the delay by the level's growth; fast movement
        // shortens it. The delay also feeds the power drain in the handler, so lingering costs
        // charge.
        if (moved < k::FastSteerThreshold())
            delay = delay + f.levelGrowth;
        else
            delay = delay - k::FastSteerDecrease();
    }
    if (delay > k::FiringDelayMax())
        delay = k::FiringDelayMax();
    if (delay < img::RestValue())
        delay = img::RestValue();
    p.firingDelay = delay;
    // Copied after the move, so readers of the game state get this frame's position of slot 0.
    auto slots = state[gs::PlayerSlotPositions];
    slots[0] = float(p.slotPosition[0].x);
    slots[1] = float(p.slotPosition[0].y);
    slots[2] = float(p.slotPosition[0].z);
}

// Places guns and ship in two stages: first a stepping pose from the lane and the fraction within
// it, then a blend toward the formation targets by the gauge. The surface lookup comes last
// because it needs the blended position.
void player::PlacementStep(PlayerAvatar& p, FrameValues& f)
{
    const float base = img::RestValue(), unit = img::UnitValue();
    const PlayerVec3 slot = p.slotPosition[0];
    const int32_t c = LaneIndex(slot.x);
    const float fr = LaneFraction(slot.x);
    const float offset = p.transitionOffset;
    PlayerGlobals& g = Globals();

    const float fy = offset - k::FormationBack();
    const float fx[3] = {slot.x, slot.x + k::FormationX1(), slot.x + k::FormationX2()};
    for (int i = 0; i < 3; ++i)
        g.formation[i][0] = fx[i], g.formation[i][1] = fy, g.formation[i][2] = float(slot.z);

    // Knock-back starts to decay once its hold has run out. It is clamped to exactly base because
    // the handler detects a knock by comparing for inequality with base.
    for (int i = 0; i < 2; ++i) {
        if (p.knockHold[i] == 0 && p.knockBack[i] > base) {
            float knock = float(p.knockBack[i]) - k::KnockDecay();
            if (knock < base)
                knock = base;
            p.knockBack[i] = knock;
        }
    }
    p.gunPosition[0] = slot;
    p.gunPosition[1] = slot;

    // Has to run before the gauge is read for the blend below. It also settles action1 for
    // GlowParticles, and its burst still uses the ship position from the previous frame.
    SpecialAndGauge(p, f);

    // Decay comes before the SetGlow calls, so lanes lit this frame keep the full value.
    for (auto& glow : p.laneGlow[0])
        glow = float(glow) * k::GlowDecay();

    const float w = k::LaneWidth();
    const float bob = k::BobHeight();
    // The guns step in turn. For lane 4, gun 0 stays on lane 4 in the first part while gun 1 moves
    // on from lane 5; in the second part gun 1 stands on lane 6 and gun 0 moves.
    if (fr < k::SlotOffset()) {
        p.gunPosition[0].x = w * float(c);
        p.gunPosition[1].x = w * (float(c + 1) + fr * k::Gun1Stretch());
        p.gunPosition[0].y = offset + float(p.knockBack[0]);
        // The bob is a triangle over the fraction: zero at fraction 0, and largest, BobHeight
        // times BobCentre, when the fraction equals BobCentre. The standing gun gets no bob.
        p.gunPosition[1].y = float(p.knockBack[1]) + offset -
                             bob * (k::BobCentre() - std::fabs(fr - k::BobCentre()));
        SetGlow(p, c);
        if (fr < k::GlowThresholds[0])
            SetGlow(p, c + 1);
        if (fr > k::GlowThresholds[1])
            SetGlow(p, c + 2);
    } else {
        p.gunPosition[1].x = w * float(c + 2);
        p.gunPosition[0].x = k::Gun0Scale() * (float(c) + (fr - k::Gun0Lead()) * k::Gun0Stretch());
        p.gunPosition[1].y = offset + float(p.knockBack[1]);
        // Same triangle, but peaking at BobCentre2 and back to zero a distance of BobCentre to
        // either side.
        p.gunPosition[0].y = float(p.knockBack[0]) + offset -
                             bob * (k::BobCentre() - std::fabs(fr - k::BobCentre2()));
        SetGlow(p, c + 2);
        if (fr < k::GlowThresholds[2])
            SetGlow(p, c);
        if (fr > k::GlowThresholds[3])
            SetGlow(p, c + 1);
    }

    // Turns the lane fraction into a ship offset that holds still near the lane's ends and slides
    // in between, so the ship settles on lanes instead of following x exactly.
    float h = k::SnapEndValue();
    if (fr < k::SnapStart())
        h = k::SnapOffset();
    else if (fr > k::SnapStart() && fr < k::SnapEnd())
        h = k::SnapOffset() + (fr - k::SnapStart()) * k::SnapSlope();
    p.displayed.x = k::ShipScale() * (float(c) + h);
    p.displayed.y = offset;
    p.displayed.z = base;

    // A gauge of 0 keeps the stepping pose and 1 gives the formation. The x values may lie past
    // the unit range here; the handler wraps them after this step.
    const float gauge = p.formationGauge;
    Vec3_Lerp(VecAddr(p.gunPosition[0]), VecAddr(p.gunPosition[0]), Scratch(g.formation[0]), gauge);
    Vec3_Lerp(VecAddr(p.gunPosition[1]), VecAddr(p.gunPosition[1]), Scratch(g.formation[1]), gauge);
    Vec3_Lerp(VecAddr(p.displayed), VecAddr(p.displayed), Scratch(g.formation[2]), gauge);

    // Recomputed from the blended x, since the gauge can carry the ship to a different lane from
    // slot 0.
    MarkLane(crt::trunc_sat(float(p.displayed.x) * k::LaneScale()), -1);

    const GuestAddr record = SurfaceRecord(), vertices = SurfaceVertices();
    World_SurfacePoint(VecAddr(p.displayed), Scratch(g.point), vertices, record);
    World_SurfaceFrame(VecAddr(p.displayed), Scratch(g.normal), vertices, record);
    // Normalised before scaling, so the lift off the surface is LiftHeight whatever the length of
    // the frame vector.
    Vec3_Normalize(Scratch(g.normal), Scratch(g.normal));
    Vec3_Scale(Scratch(g.normal), Scratch(g.normal), k::LiftHeight());
    Vec3_Add(Scratch(g.point), Scratch(g.normal), VecAddr(p.position3D));
    (void)unit;

    GlowParticles(p, f);
}

void player::GlowParticles(PlayerAvatar& p, const FrameValues& f)
{
    // Tests action1 as SpecialAndGauge left it, not the raw button, so the glow follows an active
    // special or spawn protection.
    if (double(f.action1) > k::ActionThreshold() && Game_State()[gs::WorldHeaderPtr] != 0u) {
        World_EmitParticlesOnSurface(VecAddr(p.gunPosition[0]), 5, 1, 50);
        World_EmitParticlesOnSurface(VecAddr(p.gunPosition[1]), 5, 1, 50);
    }
}

void player::ChargeActivation(PlayerAvatar& p)
{
    vell::be<int32_t>& delay = *Mem().as<vell::be<int32_t>>(text::kResumeDelayAddr);
    // While this counter runs the button is not read, so a press during the delay is not
    // remembered for later.
    if (delay != 0) {
        delay = int32_t(delay) - 1;
        return;
    }
    const uint32_t edges = Input_GetActiveButtonEdges(kChargeAction);
    const PlayerAvatar* active = World_Player();
    const bool down = active != nullptr && active->downTimer > img::RestValue();
    // A press counts only once the transition offset is exactly at rest. Going down starts the
    // charge by itself, with no press and at whatever offset.
    if ((edges != 0 && p.transitionOffset == img::RestValue()) || down) {
        // State 0 is ready, 1 is running and -1 is used up. A used-up charge cannot start again
        // until something puts the state back to 0.
        if (p.chargeState == 0) {
            p.chargeState = 1;
            Sound_PlayCue(cue::kChargeStart);
        }
    }
}

void player::ChargeWeaponStep(PlayerAvatar& p)
{
    const float base = img::RestValue(), unit = img::UnitValue();
    // Without trail buffers the weapon is cancelled, which also turns a used-up state back into
    // ready.
    if (p.trails[0].points == 0u) {
        p.chargeState = 0;
        return;
    }
    if (p.chargeState <= 0 || p.chargeCount <= 0)
        return;
    const PlayerAvatar* active = World_Player();
    const float scale = active ? float(active->timeScale) : float(p.timeScale);
    p.chargeTimer = std::fma(scale, float(p.chargeRate), float(p.chargeTimer));
    vell::GuestBlock state = Game_State();
    const GuestAddr header = state[gs::WorldHeaderPtr];
    WorldHeader* h = header ? Mem().as<WorldHeader>(header) : nullptr;
    PlayerGlobals& g = Globals();
    const GuestAddr targets = h ? GuestAddr(h->targetsActive) : 0u;

    // The overshoot is dropped, not carried over: with a step of 0.3 and unit 1 the pulse comes on
    // the fourth frame at 1.2, and the next count starts from 0.
    if (p.chargeTimer >= unit) {
        p.chargeTimer = base;
        const GuestAddr target = World_FindNearPlayer(targets, 1);
        // Taken before the decrement below, so the trail point and the text belong to the pulse
        // being fired; the last pulse sees 1.
        const int32_t n = p.chargeCount;
        if (const GuestAddr point = TrailPointAddr(p.trails[kChargeTrail], uint32_t(n))) {
            if (p.transitionOffset <= unit) {
                World_EmitParticlesOnSurface(point, 0, 0, 50);
            } else {
                World_EmitParticlesOnSurface(point, 6, 0, n & 7);
                UpdateFloatingTexts(k::ChargeTextTable[uint32_t(n & 7)], 1, 1);
            }
        }
        if (target != 0) {
            WorldObject& t = *World_Object(target);
            const GuestAddr second = target + uint32_t(offsetof(WorldObject, contactPosition));
            World_EmitParticlesOnSurface(second, 1, 1, 50);
            Sound_PlayCue(cue::kChargeHit);
            // A downed player still destroys the target further down, but gets no beam and no
            // flash.
            if (p.downTimer == base) {
                World_SurfacePoint(second, VecAddr(p.chargeBeamPoint), SurfaceVertices(),
                                   SurfaceRecord());
                // Freezes where this stretch of beam starts; the record's copy is overwritten as
                // the beam travels.
                g.chargeBeamPoint[0] = float(p.chargeBeamPoint.x);
                g.chargeBeamPoint[1] = float(p.chargeBeamPoint.y);
                g.chargeBeamPoint[2] = float(p.chargeBeamPoint.z);
                g.chargeBeamActive = 1;
                p.chargeHitCountdown = kChargeHitFrames;
                // With an empty free list the flash is skipped and the hit still counts. The head
                // address is read before the move takes that object off the list.
                if (h != nullptr && h->projectilesFree != 0u) {
                    const GuestAddr flashAddr = h->projectilesFree;
                    World_ListMove(flashAddr,
                                   World_HeadAddress(header, &WorldHeader::projectilesFree),
                                   World_HeadAddress(header, &WorldHeader::projectilesActive));
                    WorldObject& flash = *World_Object(flashAddr);
                    for (int i = 0; i < 3; ++i)
                        flash.position[i] = float(t.position[i]);
                    flash.life = 1;
                    flash.type = 1;
                    flash.hitFlag = 0;
                    flash.trailPoints = kBeamFlashTrailPoints;
                    flash.variant = 0;
                    flash.colourPhase = base;
                    flash.colourPhaseStep = k::BeamFlashSize();
                    flash.colourA = kBeamFlashColourA;
                    flash.colourB = kBeamFlashColourB;
                    flash.lifeFrames = k::BeamFlashValue();
                }
            }
            t.health = 0;
            t.hitFlag = 1;
        }
        // A pulse costs one charge whether or not it found a target: a count of 3 gives three
        // pulses, then state -1.
        p.chargeCount = int32_t(p.chargeCount) - 1;
        if (p.chargeCount < 1)
            p.chargeState = -1;
        return;
    }
    if (g.chargeBeamActive != 0) {
        // The target is searched afresh between pulses because it may have moved or gone. The
        // timer, running from 0 to unit, doubles as the fraction of the way travelled.
        const GuestAddr target = World_FindNearPlayer(targets, 1);
        if (target == 0) {
            g.chargeBeamActive = 0;
            return;
        }
        World_SurfacePoint(target, Scratch(g.point), SurfaceVertices(), SurfaceRecord());
        Vec3_Lerp(VecAddr(p.chargeBeamPoint), Scratch(g.chargeBeamPoint), Scratch(g.point),
                  p.chargeTimer);
        World_EmitParticlesOnSurface(VecAddr(p.chargeBeamPoint), 4, 0, 100);
    }
}

void player::SpecialAndGauge(PlayerAvatar& p, FrameValues& f)
{
    vell::GuestBlock state = Game_State();
    const float base = img::RestValue(), unit = img::UnitValue();
    const double threshold = k::ActionThreshold();
    // A finished special stays marked active until the button is released, so holding it down does
    // not trigger the next one.
    if (p.specialActive != 0 && p.specialTimer == 0) {
        if (double(f.action1) < k::SteerScale())
            p.specialActive = 0;
        f.action1 = base;
    }
    const float offset = p.transitionOffset;
    // A special needs a fresh press, the transition offset in the range from base up to but not
    // including unit, one in stock and no knock-back.
    if (double(f.action1) > threshold && p.specialActive == 0 && offset >= base && offset < unit &&
        p.specialCount > 0 && !f.knockAny()) {
        World_Globals().specialUsedThisLevel = 1;
        p.specialCount = int32_t(p.specialCount) - 1;
        Sound_PlayCue(cue::kSpecial);
        if (p.trails[0].points != 0u) {
            // Uses the stock after the decrement: going from 3 to 2 selects trail 6, and passes 4
            // - 2 = 2 to the burst below.
            const uint32_t trail = uint32_t(kFirstSpecialTrail + int32_t(p.specialCount));
            if (trail < kPlayerTrailCount) {
                if (const GuestAddr point = TrailPointAddr(p.trails[trail], kSpecialTrailPoint))
                    World_EmitParticlesOnSurface(point, 3, 0, 50);
            }
        }
        PlayerGlobals& g = Globals();
        g.burst[0] = float(p.displayed.x);
        g.burst[1] = float(p.displayed.y) + k::BurstLift();
        g.burst[2] = float(p.displayed.z);
        World_EmitParticlesOnSurface(Scratch(g.burst), 7, 1, 4 - int32_t(p.specialCount));
        p.specialActive = 1;
        p.specialTimer = kSpecialFrames;
    }
    // Without an active special the raw button is discarded, so pressing it with an empty stock
    // cannot raise the gauge.
    if (p.specialActive == 0) {
        f.action1 = base;
    } else {
        if (p.specialTimer > 0) {
            const GuestAddr level = state[gs::SpawnTemplate];
            const int32_t amount = level != 0 ? Mem().read<int32_t>(level + 0x14) : 0;
            Player_UpdateMotion(float(amount));
        }
        // The starting frame counts too, so a press held throughout drives the gauge for 119
        // frames and is cut off on the 120th. The button value is passed through, so letting go
        // early lets the gauge fall.
        p.specialTimer = int32_t(p.specialTimer) - 1;
        if (p.specialTimer < 1)
            f.action1 = base;
    }
    // Protection counts down once the offset has reached base, and holds the formation without
    // using a special. Truncation makes fractions cost whole frames: 100 at scale 0.5 becomes 99.
    if (p.spawnProtection > 0) {
        if (offset >= base) {
            const PlayerAvatar* active = World_Player();
            const float scale = active ? float(active->timeScale) : float(p.timeScale);
            p.spawnProtection = crt::trunc_sat(float(int32_t(p.spawnProtection)) - scale);
        }
        f.action1 = unit;
    }
    // Raising the gauge also resets the firing delay, which lowers the power drain for that frame.
    if (double(f.action1) > threshold && !f.knockAny()) {
        p.gaugeFallSpeed = base;
        p.firingDelay = base;
        float gauge = std::fma(f.action1, k::RiseFactor(), float(p.formationGauge));
        if (gauge > unit)
            gauge = unit;
        p.formationGauge = gauge;
    } else {
        p.gaugeFallSpeed = float(p.gaugeFallSpeed) + k::FallStep();
        p.formationGauge = float(p.formationGauge) - float(p.gaugeFallSpeed);
        if (p.formationGauge < base) {
            p.formationGauge = base;
            // The countdown can have taken the timer below zero while the gauge was still falling.
            // Zero is the value the release check at the top waits for.
            p.specialTimer = 0;
            p.gaugeFallSpeed = base;
        }
    }
}

void Element13_Run(GuestAddr addr)
{
    Element* element = Element_At(addr);
    if (!element)
        return;
    vell::GuestBlock state = Game_State();
    using namespace player;
    const float base = img::RestValue(), unit = img::UnitValue();
    FrameValues f;
    f.levelGrowth = float(k::LevelFactor() * double(127 - int32_t(state[gs::LevelNumber])));
    f.action1 = Input_IsActionDown(kSpecialAction);

    // Has to come before the set-up test, so that a finished fade rebuilds the player in this same
    // frame.
    if (int32_t(state[gs::FadeDone]) != 0)
        element->SetupState = 1;
    if (Element_SetupRequested(*element))
        Element13_Alloc(addr);
    if (element->Private[0] == 0u)
        return; // no record this frame
    if (state[gs::SurfaceRecordPtr] == 0u || int32_t(state[gs::WorldPaused]) != 0 ||
        Game_Phase(state) == PhaseLevelSelect)
        return;
    // Taken after the set-up call, because that can replace the record and would leave an earlier
    // reference stale.
    PlayerAvatar& p = *Mem().as<PlayerAvatar>(element->Private[0]);

    float scale = unit;
    // The boost works only during a transition: the action value times the slope is added to unit,
    // so a released button gives normal speed.
    if (p.transitionOffset != base)
        scale = std::fma(Input_IsActionDown(kBoostAction), k::ReloadSlope(), unit);
    p.timeScale = scale * GameSpeed();

    // Once lives reach 0 this block is no longer entered, so the game-over delay is set once and
    // not reloaded. Lives are deducted only while the tutorial state is negative.
    if (p.downTimer > k::DownThreshold() && int32_t(state[gs::Lives]) > 0) {
        if (int32_t(state[gs::TutorialState]) < 0)
            state[gs::Lives] = int32_t(state[gs::Lives]) - 1;
        if (int32_t(state[gs::Lives]) < 1)
            p.deathCountdown = kGameOverDelay;
        else
            Element13_InitPlayer(addr);
    }
    if (p.levelEndFlag != 0)
        p.slotPosition[0].y = float(p.transitionOffset);
    // Sampled before PlacementStep decays the knock-back, so the steps of this frame agree on
    // whether a knock is in force.
    f.knock0 = p.knockBack[0] != base ? 1 : 0;
    f.knock1 = p.knockBack[1] != base ? 1 : 0;

    if (state[gs::RegisteredType10Element] != 0u) {
        GunPairInterval(p);
        const int32_t kind = p.slotKind[0];
        // Kinds other than 0 skip steering, shooting and charge start, but a running charge, the
        // power drain and placement go on.
        if (kind != kPlayerSlotNone) {
            if (kind == 0) {
                SteeringStep(p, f);
                GunPairCountdown(p, f);
                CentreShotCountdown(p, f);
                ChargeActivation(p);
            }
            ChargeWeaponStep(p);
            if (p.power <= base) {
                p.power = base;
            } else if (p.spawnProtection == 0) {
                // The drain grows with the firing delay and is suspended during spawn protection.
                p.power =
                    float(p.power) - (k::PowerDecayBase() + float(p.firingDelay)) * GameSpeed();
            }
            // The lane charge dots show the charge as the frame leaves it.
            p.dotsAmount = p.power;
            if (p.multiplierProgress > 0)
                p.multiplierProgress = int32_t(p.multiplierProgress) - 1;
            PlacementStep(p, f);
        }
    }
    // Lanes up to c + 2 and the formation offsets can pass the end of the unit range, so the final
    // x values are folded back once.
    p.displayed.x = WrapUnit(p.displayed.x);
    p.gunPosition[0].x = WrapUnit(p.gunPosition[0].x);
    p.gunPosition[1].x = WrapUnit(p.gunPosition[1].x);
    for (PlayerTrailSlot& trail : p.trails)
        if (trail.points != 0u)
            Trail_Update(AddrOf(&trail));
}

void Player_RegisterElementTypes()
{
    ElementType_Register(element_type::kPlayer,
                         {&element_call::ElementOnly<&Element13_Run>, &Element13_Destroy});
}
