// Items of the game image that the playfield surface (types 10 and 18), the
// particle sprite field (type 1), the textured faces (type 11) and the
// procedural solids (type 16) read: their shared constants, the surface's
// profile table, failure messages, their module globals and the sample
// templates. Each constant name stands for one stored value wherever it is
// used; names that share a stored value alias one address.
#pragma once

#include <cstdint>

#include "game/core/image_layout.h"

namespace img {

namespace elements_b_layout {
inline constexpr GuestAddr kBase = region::kElements + 0x30000;
inline constexpr GuestAddr kConstants = kBase;
inline constexpr GuestAddr kProfileTable = kBase + 0x400;
inline constexpr uint32_t kProfileCount = 8;
inline constexpr uint32_t kProfilePoints = 65;
inline constexpr GuestAddr kMessages = kBase + 0xE00; // failure texts, 64 bytes each
inline constexpr uint32_t kMessageCapacity = 64;
inline constexpr GuestAddr kGlobals = kBase + 0x1000; // zero in the image
inline constexpr GuestAddr kGlobalsEnd = kBase + 0x2000;
// Sample element templates, 4 KiB apart at the start of the elements' region,
// ids kFirstTemplate and up.
inline constexpr GuestAddr kTemplates = region::kElements;
inline constexpr uint32_t kTemplateStride = 0x1000;
inline constexpr uint32_t kTemplateSlots = 16;
inline constexpr uint8_t kFirstTemplate = 80;
} // namespace elements_b_layout

namespace eb {
inline constexpr GuestAddr c = elements_b_layout::kConstants;

// Neutral values: the game's rest and unit values.
inline constexpr ImageValue<float> kBase{RestValue.addr};
inline constexpr ImageValue<float> kUnit{UnitValue.addr};

// Playfield surface grid and mesh.
inline constexpr ImageValue<float> kParamScale{c + 0x00};
inline constexpr ImageValue<double> kBias{c + 0x08}; // also kGrowthBase
inline constexpr ImageValue<float> kJitterOffset{c + 0x10};
inline constexpr ImageValue<float> kStepScale{c + 0x14};
inline constexpr ImageValue<float> kGrowthScale{c + 0x18};
inline constexpr ImageValue<float> kAngleUnit{c + 0x1C};
inline constexpr ImageValue<float> kTurnWeight{c + 0x20};
inline constexpr ImageValue<float> kAngleOffset{c + 0x24};
inline constexpr ImageValue<float> kMinStart{c + 0x28};
inline constexpr ImageValue<float> kMaxStart{c + 0x2C};
inline constexpr ImageValue<float> kMid{c + 0x30};
inline constexpr ImageValue<float> kGridScale{c + 0x34};
inline constexpr ImageValue<float> kVertexInit{c + 0x38};
inline constexpr ImageValue<float> kRowStep{c + 0x3C};
inline constexpr ImageValue<float> kBandStep{c + 0x40};
inline constexpr ImageValue<float> kTexStep{c + 0x44};
inline constexpr ImageValue<float> kDepthScale{c + 0x48}; // also kFaceStart, kPivotX
inline constexpr ImageValue<float> kLiftScale{c + 0x4C};
inline constexpr ImageValue<float> kLiftScale2{c + 0x50}; // also kConeInnerRadius
inline constexpr ImageValue<float> kQuarter{c + 0x54};    // also kGrowthStep
inline constexpr ImageValue<float> kJitterRange{c + 0x58};
inline constexpr ImageValue<float> kSampleStart{c + 0x5C};
inline constexpr ImageValue<double> kMirror{c + 0x60}; // also kTargetScale, kGrowthOffset
inline constexpr ImageValue<float> kSampleStep{c + 0x68};
inline constexpr ImageValue<double> kSampleDistance{c + 0x70}; // also kEyeBack
inline constexpr ImageTable<double, 3> kColumnWeights{c + 0x78};
inline constexpr ImageValue<double> kGrowthScale2{
    c + 0x90}; // also kShadeReach, kSpinStep, kSpinThreshold

// Surface camera and drawing passes.
inline constexpr ImageValue<double> kDegenerate{c + 0x98};
inline constexpr ImageValue<double> kTargetAhead{c + 0xA0};
inline constexpr ImageValue<double> kHeightScale{c + 0xA8}; // also kConeScale
inline constexpr ImageValue<float> kLiftScale3{c + 0xB0};
inline constexpr ImageValue<float> kOffsetScale{c + 0xB4};
inline constexpr ImageValue<float> kEase1{c + 0xB8}; // also kSpanScale
inline constexpr ImageValue<float> kEase2{c + 0xBC};
inline constexpr ImageValue<float> kEaseRadiusA{c + 0xC0}; // also kConeOuterRadius
inline constexpr ImageValue<float> kEaseRadiusB{c + 0xC4};
inline constexpr ImageValue<double> kEaseLiftBase{c + 0xC8};
inline constexpr ImageValue<float> kEaseLiftScale{c + 0xD0};
inline constexpr ImageValue<float> kAngleScale{c + 0xD4};
inline constexpr ImageValue<double> kEaseLiftRef{c + 0xD8};
inline constexpr ImageValue<double> kSwayStep{c + 0xE0};
inline constexpr ImageValue<float> kSwayRadius{c + 0xE8};  // also kSizeBias
inline constexpr ImageValue<float> kNear{c + 0xEC};        // also kTexScale
inline constexpr ImageValue<float> kSwayTargetZ{c + 0xF0}; // also kSizeScale
inline constexpr ImageValue<float> kSpinDistance{c + 0xF4};
inline constexpr ImageValue<float> kFar{c + 0xF8};
inline constexpr ImageValue<float> kFrustumB{c + 0xFC};
inline constexpr ImageValue<float> kWidescreenScaleX{c + 0x100};
inline constexpr ImageValue<double> kScrollRate{c + 0x108}; // also kAngleStepScale

// Particle sprite field and its drawing.
inline constexpr ImageValue<float> kRollScale{c + 0x110};
inline constexpr ImageValue<float> kFadeSpan{c + 0x114};
inline constexpr ImageValue<float> kUnitToByteNeg{c + 0x118};
inline constexpr ImageValue<float> kUnitToByte{c + 0x11C};
inline constexpr ImageValue<float> kSpriteScale{c + 0x120};
inline constexpr ImageValue<float> kDetailScale{c + 0x124};
inline constexpr ImageValue<double> kParticleScale{c + 0x128};
inline constexpr ImageValue<float> kConeHeight{c + 0x130};
inline constexpr ImageValue<float> kConeTwistRadius{c + 0x134};

// Textured faces.
inline constexpr ImageValue<float> kBulgeScale{c + 0x138};

// Procedural solids.
inline constexpr ImageValue<float> kShapeAngle{c + 0x13C};
inline constexpr ImageValue<float> kViewDepth{c + 0x140};
inline constexpr ImageValue<float> kCentreScale{c + 0x144};
inline constexpr ImageValue<float> kLowEnd{c + 0x148};
inline constexpr ImageValue<float> kByteToUnit{c + 0x14C};
inline constexpr ImageValue<float> kTexSpanScale{c + 0x150};

// The names that share one of the values above.
inline constexpr ImageValue<float> kFaceStart = kDepthScale;
inline constexpr ImageValue<float> kPivotX = kDepthScale;
inline constexpr ImageValue<float> kConeInnerRadius = kLiftScale2;
inline constexpr ImageValue<float> kGrowthStep = kQuarter;
inline constexpr ImageValue<double> kTargetScale = kMirror;
inline constexpr ImageValue<double> kGrowthOffset = kMirror;
inline constexpr ImageValue<double> kEyeBack = kSampleDistance;
inline constexpr ImageValue<double> kShadeReach = kGrowthScale2;
inline constexpr ImageValue<double> kSpinStep = kGrowthScale2;
inline constexpr ImageValue<double> kSpinThreshold = kGrowthScale2;
inline constexpr ImageValue<double> kConeScale = kHeightScale;
inline constexpr ImageValue<float> kSpanScale = kEase1;
inline constexpr ImageValue<float> kConeOuterRadius = kEaseRadiusA;
inline constexpr ImageValue<float> kSizeBias = kSwayRadius;
inline constexpr ImageValue<float> kTexScale = kNear;
inline constexpr ImageValue<float> kSizeScale = kSwayTargetZ;
inline constexpr ImageValue<double> kGrowthBase = kBias;
inline constexpr ImageValue<double> kAngleStepScale = kScrollRate;

// Profile n of the surface: 65 turn values, one per curve point.
inline float Profile(uint32_t n, uint32_t point)
{
    if (n >= elements_b_layout::kProfileCount || point >= elements_b_layout::kProfilePoints)
        return 0.0f;
    return vell::LoadBE<float>(vell::Memory().translate(
        elements_b_layout::kProfileTable + 4 * (n * elements_b_layout::kProfilePoints + point)));
}

// Failure texts of the particle field's two allocations.
inline constexpr ImageText<elements_b_layout::kMessageCapacity> kParticleTableText{
    elements_b_layout::kMessages};
inline constexpr ImageText<elements_b_layout::kMessageCapacity> kParticleCountdownText{
    elements_b_layout::kMessages + elements_b_layout::kMessageCapacity};
} // namespace eb

} // namespace img
