// Image items of the shared game services. The unit value U and the rest value
// Z of the vector routines are UnitValue and RestValue.
#pragma once

#include "game/core/image_layout.h"

namespace img {

// Vector, colour and scalar routines.
inline constexpr ImageValue<float> ColourChannelScale{0x82001D74}; // Kc
inline constexpr ImageValue<float> AngleScaleA{0x820165A0};        // Ka1
inline constexpr ImageValue<float> AngleScaleB{0x82002C6C};        // Ka2

// Modulation value sources: the phase scale of the history taps (Ph); the delay
// term's multiplier for the waveform (Zw), numerator (Dn) and tempo multiplier
// (Dm); the ramp gain and fold point (A), the square's threshold (Q, shared with
// the rendering layer's half scale) and level (L), and the triangle's gain (T).
// The sine and noise lookups' scales and the random scale W are the core's
// (image_layout_core.h).
inline constexpr ImageValue<float> WaveformDelayScale{0x820165F0};
inline constexpr ImageValue<float> HistoryPhaseScale{0x820165F4};
inline constexpr ImageValue<float> DelayNumerator{0x82016054};
inline constexpr ImageValue<float> DelayTempoScale{0x82016058};
inline constexpr ImageValue<float> RampGain{0x82078CA8};
inline constexpr ImageValue<float> SquareThreshold{0x82078CB0};
inline constexpr ImageValue<float> SquareLowLevel{0x82000DE8};
inline constexpr ImageValue<float> TriangleGain{0x82002C94};
// The display engine's 16 value tables of 512 floats, table n at +0x800 n.
inline constexpr GuestAddr SourceValueTables = 0x823B1118;

// Per-frame colour animation: the list of 15 ColourWave addresses, the five
// consecutive upper cycle records and the sixth, and the cycle of the entries
// from 0 (records of the image's initialised data, written at run time).
inline constexpr ImageTable<uint32_t, 15> ColourWaveList{0x82368980};
inline constexpr GuestAddr UpperColourCycles = 0x82368570; // five records, 148 bytes apart
inline constexpr GuestAddr LastUpperColourCycle = 0x823688E8;
inline constexpr GuestAddr RampColourCycle = 0x82368854;

// Sine and noise tables: the noise table's two scales (Ns, Nm) and the sine
// table's angle step (Ss). The start angle is RestValue, the noise offset UnitValue.
inline constexpr ImageValue<float> NoiseScale{0x82016610};      // Ns
inline constexpr ImageValue<float> NoiseMultiplier{0x820161A8}; // Nm
inline constexpr ImageValue<float> SineAngleStep{0x8201660C};   // Ss

namespace services {
inline constexpr GuestAddr kBase = region::kServices;
} // namespace services

// Defaults of the spawn parameter record (Player_ResetView): S1..S9. S1 is also
// the band tracking's change threshold and the held cues' phase step A; S7 also
// the band tracking's range rise.
inline constexpr ImageTable<float, 9> SpawnDefaults{services::kBase + 0x00};

// The four-float vector that Batch_SetFloatConstant hands to the batcher
// (writable words: x, then three zeros).
inline constexpr ImageTable<float, 4> FloatConstantVector{services::kBase + 0x40};

// Controller-to-player input mapping. The play smoothing factor is one stored
// value with the rumble's decay factor and the band tracking's gain step; the
// trigger threshold one with the dart shape's level factor.
inline constexpr ImageValue<float> PlaySmoothingFactor{services::kBase + 0x100};
inline constexpr ImageValue<float> TriggerScale{services::kBase + 0x104};
inline constexpr ImageValue<float> NavigationScale{services::kBase + 0x108};
inline constexpr ImageValue<float> NavigationUpper{services::kBase + 0x10C};
inline constexpr ImageValue<float> NavigationLower{services::kBase + 0x110};
inline constexpr ImageValue<float> ActionPressedValue{services::kBase + 0x114};
inline constexpr ImageValue<double> TriggerThreshold{services::kBase + 0x118};

// Band level tracking.
inline constexpr ImageValue<float> BandHalf{services::kBase + 0x140};
inline constexpr ImageValue<float> BandChangeThreshold{services::kBase + 0x00};
inline constexpr ImageValue<float> BandGainStep{PlaySmoothingFactor.addr};
inline constexpr ImageValue<float> BandFallMultiplier{services::kBase + 0x144};
inline constexpr ImageValue<double> BandFallUpperLimit{services::kBase + 0x148};
inline constexpr ImageValue<double> BandFallLowerLimit{services::kBase + 0x150};
inline constexpr ImageValue<float> BandRiseMultiplier{services::kBase + 0x158};
inline constexpr ImageValue<float> BandIdleVelocity{services::kBase + 0x15C};
inline constexpr ImageValue<float> BandGainDecrement{services::kBase + 0x160};
inline constexpr ImageValue<float> BandRangeDecay{services::kBase + 0x164};
inline constexpr ImageValue<float> BandRangeRise{services::kBase + 0x18};
inline constexpr ImageValue<float> BandRingingStep{services::kBase + 0x168};
inline constexpr ImageValue<float> BandOverallScale{services::kBase + 0x16C};
inline constexpr ImageValue<float> BandOutputScale{services::kBase + 0x170};
inline constexpr ImageValue<float> BandOffsetA{services::kBase + 0x174};
inline constexpr ImageValue<float> BandOffsetB{services::kBase + 0x178};

// Frame sound control and playfield rotation. The modulation amplitude is also
// the band tracking's range floor, the second cue's phase offset its ringing
// frequency and the music volume scale its sum scale; the fade step is also the
// settle step and multiplier of the rotation.
inline constexpr ImageValue<double> SequenceStep{services::kBase + 0x180};
inline constexpr ImageValue<double> SequenceLimit{services::kBase + 0x188};
inline constexpr ImageValue<double> FadeStep{services::kBase + 0x190};
inline constexpr ImageValue<double> ModulationAmplitude{services::kBase + 0x198};
inline constexpr ImageValue<double> ModulationBias{services::kBase + 0x1A0};
inline constexpr ImageValue<double> RotationDamping{services::kBase + 0x1A8};
inline constexpr ImageValue<double> SettleThreshold{services::kBase + 0x1B0};
inline constexpr ImageValue<float> PhasePeriod{services::kBase + 0x1B8};
inline constexpr ImageValue<float> SecondCuePhaseOffset{services::kBase + 0x1BC};
inline constexpr ImageValue<float> PhaseStepA{services::kBase + 0x00};
inline constexpr ImageTable<float, 3> PhaseStepsBCD{services::kBase + 0x1C0};
inline constexpr ImageValue<float> MusicVolumeScale{services::kBase + 0x1CC};
inline constexpr ImageValue<float> LowerAngleBound{services::kBase + 0x1D0};
inline constexpr ImageValue<double> BandRangeFloor{ModulationAmplitude.addr};
inline constexpr ImageValue<float> BandRingingFrequency{SecondCuePhaseOffset.addr};
inline constexpr ImageValue<float> BandSumScale{MusicVolumeScale.addr};

// Rumble: the strength scales and the mixed decay factor; the decay factor is
// the play smoothing factor.
inline constexpr ImageValue<float> RumbleScaleA{services::kBase + 0x1E0};
inline constexpr ImageValue<float> RumbleScaleB{services::kBase + 0x1E4};
inline constexpr ImageValue<float> RumbleMixedDecay{services::kBase + 0x1E8};
inline constexpr ImageValue<float> RumbleDecay{PlaySmoothingFactor.addr};

// Retained dart shape: half-width and depth of the largest dart, the u of the
// left tail corner; the level factor is the trigger threshold.
inline constexpr ImageValue<float> DartHalfWidth{services::kBase + 0x200};
inline constexpr ImageValue<float> DartDepth{services::kBase + 0x204};
inline constexpr ImageValue<float> DartTailU{services::kBase + 0x208};
inline constexpr ImageValue<double> DartLevelFactor{TriggerThreshold.addr};

// Trails: initial rest length, stiffness, mass and drag, and the message of a
// failed point allocation.
inline constexpr ImageValue<float> TrailRestLength{services::kBase + 0x220};
inline constexpr ImageValue<float> TrailStiffness{services::kBase + 0x224};
inline constexpr ImageValue<float> TrailMass{services::kBase + 0x228};
inline constexpr ImageValue<float> TrailDrag{services::kBase + 0x22C};
inline constexpr ImageText<32> TrailAllocFailedText{services::kBase + 0x230};

// Start-up shape tables: seven turn strings (64 turn codes and the closed mark),
// the turns of codes '0'..'6', the start headings, the heading-to-angle scales,
// the step length and the bounding box's start values.
inline constexpr uint32_t kShapeStringCount = 7;
inline constexpr uint32_t kShapeStringCapacity = 68;
inline constexpr GuestAddr ShapeStrings = services::kBase + 0x300; // 68 bytes apart
inline constexpr ImageTable<float, 7> ShapeTurnSteps{services::kBase + 0x4E0};
inline constexpr ImageValue<float> ShapeStartA{services::kBase + 0x500};
inline constexpr ImageValue<float> ShapeStartB{services::kBase + 0x504};
inline constexpr ImageValue<float> ShapeAngleScaleA{services::kBase + 0x508};
inline constexpr ImageValue<float> ShapeAngleScaleB{services::kBase + 0x50C};
inline constexpr ImageValue<float> ShapeStepLength{services::kBase + 0x510};
inline constexpr ImageValue<float> BoxMinStart{services::kBase + 0x514};
inline constexpr ImageValue<float> BoxMaxStart{services::kBase + 0x518};

// Module words of the services (writable, zero in the image unless the
// generator gives a start value): see services_globals.h.
inline constexpr GuestAddr ServicesGlobals = services::kBase + 0x1000;

// The sample ColourWave records the colour-wave list points to.
inline constexpr GuestAddr ColourWaveRecords = services::kBase + 0x600; // 15 x 48 bytes

} // namespace img
