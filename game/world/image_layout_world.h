// Image items of the game world: constants by role, the level tables, texts, and
// the block of the world's module globals. Z and U, the zero and unit constants
// shared by the whole world, are RestValue and UnitValue.
#pragma once

#include "game/core/image_layout.h"

namespace img {

namespace world_layout {
inline constexpr GuestAddr kBase = region::kWorld;
inline constexpr GuestAddr kValues = kBase + 0x0000;  // scalar constants
inline constexpr GuestAddr kTables = kBase + 0x0800;  // level tables
inline constexpr GuestAddr kTexts = kBase + 0x1000;   // formats and fixed texts
inline constexpr GuestAddr kScripts = kBase + 0x2000; // level scripts (TextArea up to kGlobals)
inline constexpr GuestAddr kScriptsEnd = kBase + 0x8000;
inline constexpr GuestAddr kGlobals = kBase + 0x8000;     // WorldGlobals (world_globals.h), zero
inline constexpr GuestAddr kNameTables = kBase + 0x10000; // title and name tables
inline constexpr GuestAddr kWords = kBase + 0x12000;      // their texts (TextArea up to kWordsEnd)
inline constexpr GuestAddr kWordsEnd = kBase + 0x18000;
} // namespace world_layout

// World frame.
inline constexpr ImageValue<float> MultiplierTimerStep{world_layout::kValues + 0x00};
inline constexpr ImageValue<float> LaneScale{world_layout::kValues + 0x04}; // lanes per unit of x
inline constexpr ImageValue<double> HitToleranceX{world_layout::kValues + 0x08};
inline constexpr ImageValue<double> HitToleranceY{world_layout::kValues + 0x10};
inline constexpr ImageValue<double> ProjectileHitTolerance{world_layout::kValues + 0x18};
inline constexpr ImageValue<float> TrailResetZ{world_layout::kValues + 0x20};
inline constexpr ImageValue<float> HitGameValue3{world_layout::kValues + 0x24};
inline constexpr ImageValue<float> ChargeMaximum{world_layout::kValues + 0x28};
inline constexpr ImageValue<float> IdleParticleSize{world_layout::kValues + 0x2C};

// Surface mapping: the period of the cell fractions and the front extension factor.
inline constexpr ImageValue<double> SurfacePeriod{world_layout::kValues + 0x30};
inline constexpr ImageValue<float> SurfaceFrontExtension{world_layout::kValues + 0x38};
// The one y beyond which surface mode 2 closes the playfield in x. Every reader
// of the surface mode compares with it: the surface mapping and the player's
// edges wrap above it (>), the objects' horizontal step, the lane offsets, the
// side of the player, the distance to the player, the shots' row wrap and the
// surface-mode query wrap at it and above (>=).
inline constexpr ImageValue<double> Mode2Threshold{world_layout::kValues + 0x40};

// Level script scales S1..S6.
inline constexpr ImageTable<float, 6> ScriptScales{world_layout::kValues + 0x48};

// Effect spawners: life constants of members 1..6 and their three phase steps.
inline constexpr ImageTable<float, 6> EffectLife{world_layout::kValues + 0x60};
inline constexpr ImageTable<float, 3> EffectPhaseStep{world_layout::kValues + 0x78};
// Player contact tests: the extents around the player and around its two points.
inline constexpr ImageValue<double> ContactExtentX{world_layout::kValues + 0x88};
inline constexpr ImageValue<double> ContactExtentYZ{world_layout::kValues + 0x90};
inline constexpr ImageValue<double> PointExtentX{world_layout::kValues + 0x98};
inline constexpr ImageValue<double> PointExtentY{world_layout::kValues + 0xA0};
// Horizontal step of an object: the right bounce edge.
inline constexpr ImageValue<float> RightEdge{world_layout::kValues + 0xB0};

// Incoming objects: y offset of a release (DY), circling speed range and offset
// (KV, DV), launch speed (KL), the lane scale of lane marking (KLANE), and the
// lane offset and width of landing lanes (DO, DW).
inline constexpr ImageValue<double> IncomingYOffset{world_layout::kValues + 0xB8};
inline constexpr ImageValue<float> IncomingSpeedRange{world_layout::kValues + 0xC0};
inline constexpr ImageValue<double> IncomingSpeedOffset{world_layout::kValues + 0xC8};
inline constexpr ImageValue<double> IncomingLaunchSpeed{world_layout::kValues + 0xD0};
inline constexpr ImageValue<float> IncomingLaneScale{world_layout::kValues + 0xD8};
inline constexpr ImageValue<double> LaneOffset{world_layout::kValues + 0xE0};
inline constexpr ImageValue<double> LaneWidth{world_layout::kValues + 0xE8};

// Level tables by level number: script pointers of the timed and untimed
// variants (an entry of 0 ends a table) and the timed levels' times.
inline constexpr uint32_t kLevelTableSize = 128;
inline constexpr ImageTable<uint32_t, kLevelTableSize> LevelTableTimed{world_layout::kTables +
                                                                       0x000};
inline constexpr ImageTable<uint32_t, kLevelTableSize> LevelTableUntimed{world_layout::kTables +
                                                                         0x200};
inline constexpr ImageTable<int32_t, kLevelTableSize> LevelTimeTable{world_layout::kTables + 0x400};

// Texts: the two idle lines and the level-number format.
inline constexpr ImageText<64> IdleTextA{world_layout::kTexts + 0x000};
inline constexpr ImageText<64> IdleTextB{world_layout::kTexts + 0x040};
inline constexpr ImageText<32> LevelNumberFormat{world_layout::kTexts + 0x080};

} // namespace img

namespace img {

// Target initialisation (by role): facing KH, the lane width W as a float, the
// lane-snap band DA..DB of a lane DM wide with its constants KP, KQ, KT, KS, the
// far edge DF and half width KHALF of the player direction, and the per-letter
// constants KX, KE, KF2, KF, KA, KR, KB, KW2, DJ, DK.
inline constexpr ImageValue<float> TargetFacing{world_layout::kValues + 0x100};
inline constexpr ImageValue<float> LaneWidthF{world_layout::kValues + 0x104};
inline constexpr ImageValue<double> SnapBandStart{world_layout::kValues + 0x108};
inline constexpr ImageValue<double> SnapBandEnd{world_layout::kValues + 0x110};
inline constexpr ImageValue<double> SnapLanePeriod{world_layout::kValues + 0x118};
inline constexpr ImageValue<float> SnapLowOffset{world_layout::kValues + 0x120};
inline constexpr ImageValue<float> SnapHighOffset{world_layout::kValues + 0x124};
inline constexpr ImageValue<float> SnapBandScale{world_layout::kValues + 0x128};
inline constexpr ImageValue<float> SnapTiltScale{world_layout::kValues + 0x12C};
inline constexpr ImageValue<float> HalfWidth{world_layout::kValues + 0x138};
inline constexpr ImageValue<float> LetterDSpeed{world_layout::kValues + 0x13C};      // KX
inline constexpr ImageValue<float> LetterEFrames{world_layout::kValues + 0x140};     // KE
inline constexpr ImageValue<float> LetterFFireFrames{world_layout::kValues + 0x144}; // KF2
inline constexpr ImageValue<float> TargetFlash{world_layout::kValues + 0x148};       // KF
inline constexpr ImageValue<float> TargetFloatA{world_layout::kValues + 0x14C};      // KA
inline constexpr ImageValue<float> TargetSpinRange{world_layout::kValues + 0x150};   // KR
inline constexpr ImageValue<float> TargetDriftBase{world_layout::kValues + 0x154};   // KB
inline constexpr ImageValue<float> TargetDriftScale{world_layout::kValues + 0x158};  // KW2
inline constexpr ImageValue<double> LetterJSpeed{world_layout::kValues + 0x160};     // DJ
inline constexpr ImageValue<double> LetterKSpeed{world_layout::kValues + 0x168};     // DK

} // namespace img

namespace img {
// Message of the error recorded when a block of the world cannot be allocated.
inline constexpr ImageText<48> WorldAllocFailedText{world_layout::kTexts + 0x0A0};
} // namespace img

namespace img {
// Player shots: the x limit of motion mode 0, XC (the x that replaces an x
// beyond it), XB (right bounce edge), and the homing steering: the largest
// distance SD0, the acceleration SA and the damping SM. (Their mode-2 row wrap
// is Mode2Threshold's.)
inline constexpr ImageValue<double> ShotLimitX{world_layout::kValues + 0x170};
inline constexpr ImageValue<float> ShotReplaceX{world_layout::kValues + 0x178};
inline constexpr ImageValue<float> ShotBounceEdge{world_layout::kValues + 0x17C};
inline constexpr ImageValue<float> SteerDistance{world_layout::kValues + 0x180};
inline constexpr ImageValue<float> SteerAcceleration{world_layout::kValues + 0x184};
inline constexpr ImageValue<float> SteerDamping{world_layout::kValues + 0x188};
} // namespace img

namespace img {
// Projectiles: the struck lift, which is also the y beyond which a type-2
// projectile bursts.
inline constexpr ImageValue<double> ProjectileStruckLift{world_layout::kValues + 0x190};
} // namespace img

namespace img {
// The floating title of the idle world: a floating-text definition (292 bytes)
// whose line list is WorldGlobals::titleLines.
inline constexpr GuestAddr TitleText = world_layout::kTexts + 0x100;
} // namespace img

namespace img {
// Particles: the direction offset of mode-2 bursts (DS), the ring speeds R1, R3,
// R4 and spreads R5, R6, the flicker range FL and the colour scale CS.
inline constexpr ImageValue<double> BurstDirectionStep{world_layout::kValues + 0x200};
inline constexpr ImageValue<float> BurstR1{world_layout::kValues + 0x208};
inline constexpr ImageValue<float> BurstR3{world_layout::kValues + 0x20C};
inline constexpr ImageValue<float> BurstR4{world_layout::kValues + 0x210};
inline constexpr ImageValue<float> BurstR5{world_layout::kValues + 0x214};
inline constexpr ImageValue<float> BurstR6{world_layout::kValues + 0x218};
inline constexpr ImageValue<float> FlickerRange{world_layout::kValues + 0x21C};
inline constexpr ImageValue<float> ParticleColourScale{world_layout::kValues + 0x220};
// Kinds 0, 4, 8, 10 and 12: speed scale DM x (DB + KC x count), velocity
// constants KV, KH, KL, spread KD, kind-4 speeds KSN and KSB, kind-12 DD and KE,
// damping DG and DN (DF for flagged bursts), colour components C1..C4, the
// kind-8 lifetime LM, reference y KB and speed KM.
inline constexpr ImageValue<double> BurstSpeedDM{world_layout::kValues + 0x228};
inline constexpr ImageValue<double> BurstSpeedDB{world_layout::kValues + 0x230};
inline constexpr ImageValue<float> BurstSpeedKC{world_layout::kValues + 0x238};
inline constexpr ImageValue<float> BurstKV{world_layout::kValues + 0x23C};
inline constexpr ImageValue<float> BurstKH{world_layout::kValues + 0x240};
inline constexpr ImageValue<float> BurstKL{world_layout::kValues + 0x244};
inline constexpr ImageValue<float> BurstKD{world_layout::kValues + 0x248};
inline constexpr ImageValue<float> SparkSpeedKSN{world_layout::kValues + 0x24C};
inline constexpr ImageValue<float> SparkSpeedKSB{world_layout::kValues + 0x250};
inline constexpr ImageValue<double> ThrowSpeedDD{world_layout::kValues + 0x258};
inline constexpr ImageValue<float> ThrowSpreadKE{world_layout::kValues + 0x260};
inline constexpr ImageValue<double> DampingDG{world_layout::kValues + 0x268};
inline constexpr ImageValue<double> DampingDN{world_layout::kValues + 0x270};
inline constexpr ImageValue<double> DampingDF{world_layout::kValues + 0x278};
inline constexpr ImageTable<float, 4> BurstColourC{world_layout::kValues + 0x280};  // C1..C4
inline constexpr ImageValue<float> SignalLife{world_layout::kValues + 0x290};       // LM
inline constexpr ImageValue<float> SignalReferenceY{world_layout::kValues + 0x294}; // KB
inline constexpr ImageValue<float> SignalSpeed{world_layout::kValues + 0x298};      // KM
inline constexpr ImageText<48> ParticleMessage{world_layout::kTexts + 0x300};
} // namespace img

namespace img {
// Level progress marks (intro below zero, outro above): the outro spark mark, the
// level-complete mark, the spark span and height, the finish mark, the hit
// damping of the outro speed, the intro rewind mark and the title mark.
inline constexpr ImageValue<float> ProgressOutroSparkMark{world_layout::kValues + 0x2A0};
inline constexpr ImageValue<float> ProgressCompleteMark{world_layout::kValues + 0x2A4};
inline constexpr ImageValue<float> ProgressSparkStart{world_layout::kValues + 0x2A8};
inline constexpr ImageValue<float> ProgressSparkEnd{world_layout::kValues + 0x2AC};
inline constexpr ImageValue<float> ProgressSparkHeight{world_layout::kValues + 0x2B0};
inline constexpr ImageValue<float> ProgressFinishMark{world_layout::kValues + 0x2B4};
inline constexpr ImageValue<float> ProgressHitDamping{world_layout::kValues + 0x2B8};
inline constexpr ImageValue<float> ProgressRewindMark{world_layout::kValues + 0x2BC};
inline constexpr ImageValue<float> ProgressTitleMark{world_layout::kValues + 0x2C0};

// Level titles and the level-complete text: formats, the floating-text
// definition of the level clear (292 bytes) and one title per scene.
inline constexpr ImageText<32> LevelCompleteFormat{world_layout::kTexts + 0x340};
inline constexpr ImageText<32> TitleFormatNewA{world_layout::kTexts + 0x360};
inline constexpr ImageText<32> TitleFormatNewB{world_layout::kTexts + 0x380};
inline constexpr ImageText<32> TitleFormatVariant{world_layout::kTexts + 0x3A0};
inline constexpr ImageText<32> TitleFormatScene{world_layout::kTexts + 0x3C0};
inline constexpr GuestAddr LevelClearText = world_layout::kTexts + 0x400;
inline constexpr ImageTable<uint32_t, 2> LevelClearLines{world_layout::kTexts + 0x530};
inline constexpr ImageTable<uint32_t, 256> TitleTextTable{world_layout::kNameTables + 0x000};

// Seeded level names: one seed per level number (rewritten by the phase
// machine's shuffled order), the three word lists and the name format.
inline constexpr ImageTable<uint32_t, 100> LevelSeedTable{world_layout::kNameTables + 0x400};
inline constexpr ImageTable<uint32_t, 123> NameWordsA{world_layout::kNameTables + 0x600};
inline constexpr ImageTable<uint32_t, 133> NameWordsB{world_layout::kNameTables + 0x800};
inline constexpr ImageTable<uint32_t, 129> NameWordsC{world_layout::kNameTables + 0xC00};
inline constexpr ImageText<16> NameFormat{world_layout::kTexts + 0x540};
} // namespace img

namespace img {
// Target death: the debris line (targets nearer than it fly off as debris), the
// launch factor along the surface normal, the two gravity components, the fade
// step and the spin step of debris.
inline constexpr ImageValue<float> DebrisLine{world_layout::kValues + 0x2D0};
inline constexpr ImageValue<float> DebrisLaunch{world_layout::kValues + 0x2D4};
inline constexpr ImageValue<float> DebrisGravityY{world_layout::kValues + 0x2D8};
inline constexpr ImageValue<float> DebrisGravityZ{world_layout::kValues + 0x2DC};
inline constexpr ImageValue<float> DeathFadeStep{world_layout::kValues + 0x2E0};
inline constexpr ImageValue<float> DebrisSpinStep{world_layout::kValues + 0x2E4};
} // namespace img

namespace img {
// Target update: the speed ramp step, the lane-level scale of the lane words,
// the reach of a point-taking target (RX, RY) and the wrap of the distance to
// the player (WT: threshold, WC: half period; the mode-2 line is Mode2Threshold).
inline constexpr ImageValue<float> TargetRampStep{world_layout::kValues + 0x2F0};
inline constexpr ImageValue<float> TargetLevelScale{world_layout::kValues + 0x2F4};
inline constexpr ImageValue<double> PointReachX{world_layout::kValues + 0x2F8};
inline constexpr ImageValue<double> PointReachY{world_layout::kValues + 0x300};
inline constexpr ImageValue<float> NearWrapThreshold{world_layout::kValues + 0x30C};
inline constexpr ImageValue<float> NearWrapHalf{world_layout::kValues + 0x310};
} // namespace img

namespace img {
// Approaching targets: below the move limit a type 0 also moves sideways, above
// the fire limit it fires; the push-back factor of a type 1; the turn factor of
// an aiming type 0; the spin step of a type 4.
inline constexpr ImageValue<float> DescentMoveLimit{world_layout::kValues + 0x320};
inline constexpr ImageValue<float> DescentFireLimit{world_layout::kValues + 0x324};
inline constexpr ImageValue<float> TargetPushFactor{world_layout::kValues + 0x328};
inline constexpr ImageValue<float> TargetTurn{world_layout::kValues + 0x32C};
inline constexpr ImageValue<float> TargetSpinStep{world_layout::kValues + 0x330};
} // namespace img

namespace img {
// Point-taking targets: the carry speed of a type 3, the rumble and spin of a
// lost player.
inline constexpr ImageValue<float> CarrySpeed{world_layout::kValues + 0x340};
inline constexpr ImageValue<float> LostRumble{world_layout::kValues + 0x344};
inline constexpr ImageValue<float> LostSpin{world_layout::kValues + 0x348};

// Spiking targets (types 2, 5, 6): the variant's extra push-back, the heat a
// push-back takes off the player, the quick-kill time, the y the reach grows
// toward and its step, and the height below which a type 5 is removed.
inline constexpr ImageValue<float> SpikePushVariant{world_layout::kValues + 0x350};
inline constexpr ImageValue<float> SpikeHeatStep{world_layout::kValues + 0x354};
inline constexpr ImageValue<float> SpikeQuickKillTime{world_layout::kValues + 0x358};
inline constexpr ImageValue<float> SpikeReachEnd{world_layout::kValues + 0x35C};
inline constexpr ImageValue<float> SpikeReachStep{world_layout::kValues + 0x360};
inline constexpr ImageValue<float> FireballRemove{world_layout::kValues + 0x364};

// Splitting and hunting targets (types 7, 8).
inline constexpr ImageValue<float> HunterPushDecay{world_layout::kValues + 0x370};
inline constexpr ImageValue<float> HunterBrake{world_layout::kValues + 0x374};
inline constexpr ImageValue<float> HunterVyMax{world_layout::kValues + 0x378};
inline constexpr ImageValue<float> HunterVyMin{world_layout::kValues + 0x37C};
inline constexpr ImageValue<float> HunterTopRumble{world_layout::kValues + 0x380};
inline constexpr ImageValue<float> KillRumble{world_layout::kValues + 0x384};
inline constexpr ImageValue<float> HunterFireLimit{world_layout::kValues + 0x388};
inline constexpr ImageValue<float> HuntAimRange{world_layout::kValues + 0x38C};
inline constexpr ImageValue<float> DriftAimRange{world_layout::kValues + 0x390};
inline constexpr ImageValue<float> HunterNear{world_layout::kValues + 0x394};
inline constexpr ImageValue<float> HunterFar{world_layout::kValues + 0x398};
inline constexpr ImageValue<float> LaneAlignOffset{world_layout::kValues + 0x39C};
inline constexpr ImageValue<float> LaneAlignModulus{world_layout::kValues + 0x3A0};
inline constexpr ImageValue<float> LaneAlignTolerance{world_layout::kValues + 0x3A4};
inline constexpr ImageValue<float> DiveLimit{world_layout::kValues + 0x3A8};

// Firing, bouncing and gate targets (types 9, 10, 11).
inline constexpr ImageValue<float> LeaveLimit{world_layout::kValues + 0x3B0};
inline constexpr ImageValue<float> LeaveShotCue{world_layout::kValues + 0x3B4};
inline constexpr ImageValue<float> TwistGrowth{world_layout::kValues + 0x3B8};
inline constexpr ImageValue<float> BounceShotFacing{world_layout::kValues + 0x3BC};
inline constexpr ImageValue<float> GateEndA{world_layout::kValues + 0x3C0};
inline constexpr ImageValue<float> GateEndB{world_layout::kValues + 0x3C4};
inline constexpr ImageValue<float> GateArmTime{world_layout::kValues + 0x3C8};
inline constexpr ImageValue<float> GateFireTime{world_layout::kValues + 0x3CC};
inline constexpr ImageValue<float> GateSparkBase{world_layout::kValues + 0x3D0};
inline constexpr ImageValue<float> GateSparkScale{world_layout::kValues + 0x3D4};
inline constexpr ImageValue<float> GateCycleRate{world_layout::kValues + 0x3D8};
inline constexpr ImageValue<float> GateCycleWrap{world_layout::kValues + 0x3DC};

// Objects spawned by targets: the throw's step length (KTHROW) and frame factor
// (DTHROW), the charge-to-height factor of a throw (KCH) and the lowest y from
// which a target fires by chance (DMIN). The aimed launch factor is LetterDSpeed.
inline constexpr ImageValue<float> ThrowStep{world_layout::kValues + 0x3E0};
inline constexpr ImageValue<double> ThrowFrames{world_layout::kValues + 0x3E8};
inline constexpr ImageValue<float> ThrowChargeHeight{world_layout::kValues + 0x3F0};
inline constexpr ImageValue<double> FireChanceMinY{world_layout::kValues + 0x3F8};

// Scoring: size step and limit of the score texts, the multiplier chain's rumble
// step and base, the two announcement sizes, the depth of screen bursts, and the
// hit on the player: rumble strength, recovery spin, tumble spread, offset and depth.
inline constexpr ImageValue<float> ScoreTextSizeStep{world_layout::kValues + 0x400};
inline constexpr ImageValue<float> ScoreTextSizeLimit{world_layout::kValues + 0x404};
inline constexpr ImageValue<float> ChainRumbleStep{world_layout::kValues + 0x408};
inline constexpr ImageValue<float> ChainRumbleBase{world_layout::kValues + 0x40C};
inline constexpr ImageTable<float, 2> AnnounceSizes{world_layout::kValues + 0x410};
inline constexpr ImageValue<float> ScreenBurstDepth{world_layout::kValues + 0x418};
inline constexpr ImageValue<float> HitRumble{world_layout::kValues + 0x41C};
inline constexpr ImageValue<float> HitRecovery{world_layout::kValues + 0x420};
inline constexpr ImageValue<float> HitSpread{world_layout::kValues + 0x424};
inline constexpr ImageValue<float> HitOffset{world_layout::kValues + 0x428};
inline constexpr ImageValue<float> HitDepth{world_layout::kValues + 0x42C};

// Pulled projectiles (type 0): pull gain, catch band, charge threshold of the
// lift zone, lift step and cap, scatter limit and range, ceiling, push factor
// and the placement of the lift-zone line. The pull-line factor is the third
// effect phase step; the struck lift is ProjectileStruckLift.
inline constexpr ImageValue<float> PullGain{world_layout::kValues + 0x430};
inline constexpr ImageValue<double> CatchBand{world_layout::kValues + 0x438};
inline constexpr ImageValue<float> LiftChargeThreshold{world_layout::kValues + 0x440};
inline constexpr ImageValue<double> LiftStep{world_layout::kValues + 0x448};
inline constexpr ImageValue<double> LiftCap{world_layout::kValues + 0x450};
inline constexpr ImageValue<float> LiftCapValue{world_layout::kValues + 0x458};
inline constexpr ImageValue<float> ScatterLimit{world_layout::kValues + 0x45C};
inline constexpr ImageValue<float> ScatterRange{world_layout::kValues + 0x460};
inline constexpr ImageValue<float> PullCeiling{world_layout::kValues + 0x464};
inline constexpr ImageValue<float> PullPushFactor{world_layout::kValues + 0x468};
inline constexpr ImageValue<float> LiftLineY{world_layout::kValues + 0x46C};
inline constexpr ImageValue<float> LiftLineLength{world_layout::kValues + 0x470};

// Bonuses and pickups: the x limits (doubles) and the values that replace x
// beyond them, start y, speed factor, facing, fade step, line half-length, flash
// depth, glow step and the floor of a pickup; markers' row offset, rise speed,
// rise acceleration and start age.
inline constexpr ImageValue<double> BonusLowLimit{world_layout::kValues + 0x478};
inline constexpr ImageValue<double> BonusHighLimit{world_layout::kValues + 0x480};
inline constexpr ImageValue<float> BonusLowValue{world_layout::kValues + 0x488};
inline constexpr ImageValue<float> BonusHighValue{world_layout::kValues + 0x48C};
inline constexpr ImageValue<float> BonusStartY{world_layout::kValues + 0x490};
inline constexpr ImageValue<float> BonusSpeed{world_layout::kValues + 0x494};
inline constexpr ImageValue<float> BonusFacing{world_layout::kValues + 0x498};
inline constexpr ImageValue<float> PickupFadeStep{world_layout::kValues + 0x49C};
inline constexpr ImageValue<float> PickupLineHalf{world_layout::kValues + 0x4A0};
inline constexpr ImageValue<float> PickupFlashDepth{world_layout::kValues + 0x4A4};
inline constexpr ImageValue<float> PickupGlowStep{world_layout::kValues + 0x4A8};
inline constexpr ImageValue<float> BonusFloor{world_layout::kValues + 0x4AC};
inline constexpr ImageValue<float> MarkerRowOffset{world_layout::kValues + 0x4B0};
inline constexpr ImageValue<float> MarkerRiseSpeed{world_layout::kValues + 0x4B4};
inline constexpr ImageValue<float> MarkerRiseAccel{world_layout::kValues + 0x4B8};
inline constexpr ImageValue<float> MarkerStartAge{world_layout::kValues + 0x4BC};
// Points per target type; 0: the type pays nothing, counts nothing, leaves no marker.
inline constexpr ImageTable<int32_t, 12> TargetScoreTable{world_layout::kValues + 0x4C0};

// Rings, sparks, pictures and words of the particle emitters (letters as the
// emitters name them): ring spread DJ, angle KA, damping KR, life LR, spark
// spread DX, colour-phase constant C5; pictures: steps KX, KY, first row KY0,
// speeds DP, DZ, damping KP, drift KF, level-8 z speed KZ8 and acceleration KG,
// life LT; words: size spread DB, column steps DC, DE, row bases KL, KN, y bias
// DU, DV, scatter DT, z speed KW and acceleration KG2, kind-14 life LN.
inline constexpr ImageValue<double> RingSpreadDJ{world_layout::kValues + 0x500};
inline constexpr ImageValue<float> RingAngleKA{world_layout::kValues + 0x508};
inline constexpr ImageValue<float> RingDampingKR{world_layout::kValues + 0x50C};
inline constexpr ImageValue<float> RingLifeLR{world_layout::kValues + 0x510};
inline constexpr ImageValue<double> SparkSpreadDX{world_layout::kValues + 0x518};
inline constexpr ImageValue<float> SparkPhaseC5{world_layout::kValues + 0x520};
inline constexpr ImageValue<float> PictureStepKX{world_layout::kValues + 0x524};
inline constexpr ImageValue<float> PictureStepKY{world_layout::kValues + 0x528};
inline constexpr ImageValue<float> PictureFirstRowKY0{world_layout::kValues + 0x52C};
inline constexpr ImageValue<double> PictureSpeedDP{world_layout::kValues + 0x530};
inline constexpr ImageValue<double> PictureSpeedDZ{world_layout::kValues + 0x538};
inline constexpr ImageValue<float> PictureDampingKP{world_layout::kValues + 0x540};
inline constexpr ImageValue<float> PictureDriftKF{world_layout::kValues + 0x544};
inline constexpr ImageValue<float> PictureZSpeedKZ8{world_layout::kValues + 0x548};
inline constexpr ImageValue<float> PictureZAccelKG{world_layout::kValues + 0x54C};
inline constexpr ImageValue<float> WordLifeLT{world_layout::kValues + 0x550};
inline constexpr ImageValue<double> WordSizeDB{world_layout::kValues + 0x558};
inline constexpr ImageValue<double> WordColumnDC{world_layout::kValues + 0x560};
inline constexpr ImageValue<double> WordColumnDE{world_layout::kValues + 0x568};
inline constexpr ImageValue<float> WordRowKL{world_layout::kValues + 0x570};
inline constexpr ImageValue<float> WordRowKN{world_layout::kValues + 0x574};
inline constexpr ImageValue<double> WordBiasDU{world_layout::kValues + 0x578};
inline constexpr ImageValue<double> WordBiasDV{world_layout::kValues + 0x580};
inline constexpr ImageValue<double> WordScatterDT{world_layout::kValues + 0x588};
inline constexpr ImageValue<float> WordZSpeedKW{world_layout::kValues + 0x590};
inline constexpr ImageValue<float> WordZAccelKG2{world_layout::kValues + 0x594};
inline constexpr ImageValue<float> NumberLifeLN{world_layout::kValues + 0x598};

// Burst words and pictures: pointers to texts of the image (BurstWords8 ends
// with an empty entry), the pictures of kind 6 (each a null-ended list of row
// texts) and the number format of kind 14.
inline constexpr ImageTable<uint32_t, 64> BurstWords64{world_layout::kTables + 0x600};
inline constexpr ImageTable<uint32_t, 16> BurstWords16{world_layout::kTables + 0x700};
inline constexpr ImageTable<uint32_t, 6> BurstWords8{world_layout::kTables + 0x740};
inline constexpr ImageTable<uint32_t, 9> BurstTextLists{world_layout::kTables + 0x760};
// Marker pictures by target type: guest pointers to a width byte, a height byte
// and width x height palette indices (0: empty); 0 for a type without one.
inline constexpr ImageTable<uint32_t, 12> MarkerPictures{world_layout::kTables + 0x7C0};
inline constexpr ImageText<16> BurstNumberFormat{world_layout::kTexts + 0x560};

// Texts of scoring and pickups: the score-text template (a floating-text
// definition of 292 bytes), the announcement record with its two line lists
// (first line, event text, end) and event texts, the maximum-multiplier,
// quick-kill, pickup-level and homing-shots records, the event-number and
// reach formats.
inline constexpr ImageText<16> EventNumberFormat{world_layout::kTexts + 0x570};
inline constexpr ImageText<16> ReachFormat{world_layout::kTexts + 0x580};
inline constexpr ImageTable<uint32_t, 6> AnnounceLines{world_layout::kTexts + 0x590};
inline constexpr ImageTable<uint32_t, 13> EventTexts{world_layout::kTexts + 0x5B0};
inline constexpr GuestAddr ScoreTextTemplate = world_layout::kTexts + 0x600;
inline constexpr GuestAddr AnnounceTextRecord = world_layout::kTexts + 0x740;
inline constexpr GuestAddr MaxMultiplierTextRecord = world_layout::kTexts + 0x880;
inline constexpr GuestAddr QuickKillTextRecord = world_layout::kTexts + 0x9C0;
inline constexpr GuestAddr PickupLevelTextRecord = world_layout::kTexts + 0xB00;
inline constexpr GuestAddr HomingShotsTextRecord = world_layout::kTexts + 0xC40;
// The line lists of the records above without one of their own (two words each).
inline constexpr ImageTable<uint32_t, 8> RecordLines{world_layout::kTexts + 0xD80};
// The row lists of the burst pictures, one after the other.
inline constexpr GuestAddr BurstPictureRows = world_layout::kTexts + 0xDA0;
inline constexpr GuestAddr BurstPictureRowsEnd = world_layout::kTexts + 0x1000;
} // namespace img
