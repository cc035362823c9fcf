// The player element's (type 13) items of the image: its constants by role, the
// floating texts of the charge weapon, and its module words (zero in the image).
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/core/image_layout.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace img {
namespace player_layout {
// Item addresses are fixed offsets from this base, so inserting or resizing one would shift what
// the others read. The doubles sit on multiples of 8, which leaves small gaps such as the one
// before 0x110.
inline constexpr GuestAddr kValues = region::kElements + 0x10000;
// Record set-up.
inline constexpr ImageValue<float> SlotOffset{kValues + 0x00}; // B; also the half-lane threshold
inline constexpr ImageValue<float> InitialPower{kValues + 0x04};
inline constexpr ImageValue<float> ShotSpeedFactor{kValues + 0x08};
inline constexpr ImageValue<float> ChargeRate{kValues + 0x0C};
inline constexpr ImageValue<float> TransitionAccel{kValues + 0x10};
inline constexpr ImageValue<float> ArrivalThreshold{kValues + 0x14};
// Steering and placement.
inline constexpr ImageValue<double> SteerScale{kValues + 0x18}; // S: dead zone, idle growth
inline constexpr ImageValue<float> FastSteerThreshold{kValues + 0x20};
inline constexpr ImageValue<float> FastSteerDecrease{kValues + 0x24};
// Multiplied by 127 minus the level number to give the firing-delay growth, so level 27 gets 100
// factors and level 127 gets none.
inline constexpr ImageValue<double> LevelFactor{kValues + 0x28};
inline constexpr ImageValue<float> FiringDelayMax{kValues + 0x30};
// Lower end of the transition offsets at which slot 0 may be steered; the upper end is the unit
// value.
inline constexpr ImageValue<float> SteerWindowStart{kValues + 0x34};
inline constexpr ImageValue<float> NarrowWrapPeriod{kValues + 0x38};
inline constexpr ImageValue<float> StopThreshold{kValues + 0x3C};
inline constexpr ImageValue<float> Friction{kValues + 0x40};
inline constexpr ImageValue<float> SpeedLimitPositive{kValues + 0x44};
// Used as a lower bound on the signed x step, after scaling by game speed, so it has to carry its
// own sign.
inline constexpr ImageValue<float> SpeedLimitNegative{kValues + 0x48};
inline constexpr ImageValue<float> LaneScale{kValues + 0x4C};    // L
// Divisor for the scaled x in LaneFraction. The remainder is the part past LaneIndex only while
// this equals one lane.
inline constexpr ImageValue<double> LaneModulus{kValues + 0x50}; // M
inline constexpr ImageValue<float> LaneWidth{kValues + 0x58};    // W
inline constexpr ImageValue<float> Gun1Stretch{kValues + 0x5C};
inline constexpr ImageValue<float> Gun0Lead{kValues + 0x60};
inline constexpr ImageValue<float> Gun0Stretch{kValues + 0x64};
inline constexpr ImageValue<float> Gun0Scale{kValues + 0x68};
inline constexpr ImageValue<float> BobCentre{kValues + 0x6C};
inline constexpr ImageValue<float> BobCentre2{kValues + 0x70};
inline constexpr ImageValue<float> BobHeight{kValues + 0x74};
// The first pair applies while the lane fraction is below SlotOffset, the second pair from there
// on.
inline constexpr ImageTable<float, 4> GlowThresholds{kValues + 0x78};
// The five Snap values form one curve for the ship's place within a lane: flat at SnapOffset, a
// ramp of SnapSlope, then flat at SnapEndValue. Change them together or the ship jumps at a joint.
inline constexpr ImageValue<float> SnapStart{kValues + 0x88};
inline constexpr ImageValue<float> SnapEnd{kValues + 0x8C};
inline constexpr ImageValue<float> SnapSlope{kValues + 0x90};
inline constexpr ImageValue<float> SnapOffset{kValues + 0x94};
inline constexpr ImageValue<float> SnapEndValue{kValues + 0x98};
inline constexpr ImageValue<float> ShipScale{kValues + 0x9C};
inline constexpr ImageValue<float> FormationBack{kValues + 0xA0};
inline constexpr ImageValue<float> FormationX1{kValues + 0xA4};
inline constexpr ImageValue<float> FormationX2{kValues + 0xA8};
inline constexpr ImageValue<float> KnockDecay{kValues + 0xAC};
inline constexpr ImageValue<float> GlowDecay{kValues + 0xB0};
inline constexpr ImageValue<float> LiftHeight{kValues + 0xB4};
// Shots.
inline constexpr ImageValue<float> ShotValueA{kValues + 0xB8};
inline constexpr ImageValue<float> ShotValueB{kValues + 0xBC};
inline constexpr ImageValue<float> ShotValueC{kValues + 0xC0};
inline constexpr ImageValue<float> ShotValueD{kValues + 0xC4};
inline constexpr ImageValue<float> KeyC{kValues + 0xC8};
inline constexpr ImageValue<float> KeyD{kValues + 0xCC};
inline constexpr ImageValue<float> KeyE{kValues + 0xD0};
inline constexpr ImageValue<float> BoostSpeed{kValues + 0xD4};
inline constexpr ImageValue<double> BendFactor{kValues + 0xD8};
inline constexpr ImageValue<double> DirectionThreshold{kValues + 0xE0};
inline constexpr ImageValue<double> WideShotThreshold{kValues + 0xE8};
inline constexpr ImageValue<float> ReloadSlope{kValues + 0xF0}; // also the action-2 boost factor
inline constexpr ImageValue<float> PowerScale1{kValues + 0xF4};
inline constexpr ImageValue<float> PowerScale2{kValues + 0xF8};
inline constexpr ImageValue<float> MuzzleSize{kValues + 0xFC};
inline constexpr ImageValue<float> MuzzleValue{kValues + 0x100};
// Frame.
inline constexpr ImageValue<float> DownThreshold{kValues + 0x104};
inline constexpr ImageValue<float> PowerDecayBase{kValues + 0x108};
// Charge weapon, special, formation gauge.
inline constexpr ImageValue<double> ActionThreshold{kValues + 0x110};
inline constexpr ImageValue<float> RiseFactor{kValues + 0x118};
// Added to the fall speed, not to the gauge, so the fall accelerates: three frames drop it by 1 +
// 2 + 3 = 6 steps.
inline constexpr ImageValue<float> FallStep{kValues + 0x11C};
inline constexpr ImageValue<float> BurstLift{kValues + 0x120};
inline constexpr ImageValue<float> BeamFlashSize{kValues + 0x124};
inline constexpr ImageValue<float> BeamFlashValue{kValues + 0x128};
inline constexpr uint32_t kChargeTextCount = 8;
// Indexed by the charge count masked with 7, so the length must stay 8 unless that mask changes
// too.
inline constexpr ImageTable<uint32_t, kChargeTextCount> ChargeTextTable{kValues + 0x130};
// The module words (PlayerGlobals), zero in the image.
inline constexpr GuestAddr kGlobals = kValues + 0x200;
// Room reserved for PlayerGlobals, which fills 100 of these 256 bytes.
inline constexpr uint32_t kGlobalsSize = 0x100;
// The generator's texts and floating-text definitions.
inline constexpr GuestAddr kTexts = kValues + 0x400;
inline constexpr GuestAddr kTextsEnd = kValues + 0x1000;
} // namespace player_layout
} // namespace img

namespace player {

using vell::be;
using vell::GuestAddr;

// The player's module words, and scratch vectors handed to the vector services
// by address.
struct PlayerGlobals {
    // Set to 1 when a charge pulse hits while the player is not down, and cleared once no target
    // is found between pulses.
    be<int32_t> chargeBeamActive; // ChargeBeamActive
    // Start of the beam's current stretch. The moving end is kept in the avatar record, so
    // interpolation keeps a fixed origin.
    be<float> chargeBeamPoint[3]; // ChargeBeamPoint, a 3D point
    // Rows 0 and 1 are for the two guns, row 2 for the displayed ship.
    be<float> formation[3][3];    // the three formation targets of this frame
    // Shared by placement and the charge beam within one frame, so a value left here does not
    // outlast the step that wrote it.
    be<float> point[3];           // scratch points
    be<float> normal[3];
    be<float> burst[3];
    be<float> lerpTarget[3];
};
// The words are overlaid on guest memory, so growth past the reserved size would run into whatever
// follows the block.
static_assert(sizeof(PlayerGlobals) <= img::player_layout::kGlobalsSize);

using PlayerBlock = vell::GuestGlobals<PlayerGlobals, img::player_layout::kGlobals>;
inline PlayerGlobals& Globals()
{
    return PlayerBlock::Get();
}

} // namespace player
