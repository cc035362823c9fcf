// Items of the game image that the display engine's layer sets, dispatch,
// sources, bindings, channels and layer clock read. Addresses the game fixes
// are used as given; open items lie in the first half of the display region
// (the scene code keeps the second half, from display_layout::kScenes).
#pragma once

#include <cstdint>

#include "game/core/image_layout.h"

namespace img {

namespace display_layout {
inline constexpr GuestAddr kGlobals = region::kDisplay + 0x0000; // DisplayGlobals (writable)
inline constexpr uint32_t kGlobalsSize = 0x1000;
inline constexpr GuestAddr kValues = region::kDisplay + 0x1000; // open constants
inline constexpr GuestAddr kTemplates = region::kDisplay + 0x2000; // further element templates
inline constexpr GuestAddr kTemplatesEnd = region::kDisplay + 0x1F000;
inline constexpr GuestAddr kTexts = region::kDisplay + 0x1F000; // texts of the sample data
inline constexpr GuestAddr kScenes = region::kDisplay + 0x20000;  // the scene code's half
} // namespace display_layout

// Shared float constants.
inline constexpr ImageValue<float> ImageZero{0x82000E9C};
inline constexpr ImageValue<float> ImageOne{0x82000ED0};
inline constexpr ImageValue<float> ImageCentreFactor{0x82078CB0}; // also the binding scale c8

// Element templates: a table of guest pointers, entry id at +4 id; ids are the
// signed bytes of a layer-set description, so 0..127. The number of entries the
// image holds is ElementTemplateCount.
inline constexpr uint32_t kElementTemplateIds = 128;
inline constexpr ImageTable<uint32_t, kElementTemplateIds> ElementTemplateTable{0x8238E2C8};
inline constexpr ImageValue<int32_t> ElementTemplateCount{display_layout::kValues + 0x00};
// The description MainLayerSet is built from at start-up.
inline constexpr GuestAddr StartupLayerSetDescription = 0x82013D28;
inline constexpr uint32_t kStartupDescriptionCapacity = 0x10; // up to the eye-height float
inline constexpr ImageValue<float> LayerDefaultSize{0x82015E04};

// Messages of the error slot.
inline constexpr GuestAddr MessageNullDescription = 0x82015E2C;
inline constexpr GuestAddr MessageNullLayerSet = 0x82015E14;
inline constexpr GuestAddr MessageLayerAlloc = 0x82015DCC;
inline constexpr GuestAddr MessageElementAlloc = 0x82015DB4;
inline constexpr GuestAddr MessageNoRenderSurface = 0x82016028; // also the target record's allocation
inline constexpr GuestAddr MessageNoTargetRecord = 0x8201600C;
inline constexpr GuestAddr MessageNoBoundTarget = 0x82015FE8;
inline constexpr GuestAddr MessageClockAlloc = 0x82012B50;

// Projection and view of a layer pass.
inline constexpr ImageValue<float> LayerNear{0x82015FD4};
inline constexpr ImageValue<float> LayerProjectionFar{0x82016034}; // Layer_SetProjection
inline constexpr ImageValue<float> LayerPassFar{0x8201603C};       // the dispatcher's own
inline constexpr ImageValue<float> LayerEyeHeight{0x82013D38};
inline constexpr ImageValue<float> LayerUpZ{0x82078CE8};
inline constexpr ImageValue<float> CameraElementScale{0x82008568};

// Modulation sources.
inline constexpr ImageValue<float> SourceClampLow{0x82000DE8};
inline constexpr ImageValue<double> SourceWrapPeriod{0x820085A0};
inline constexpr ImageValue<float> SourceTriggerThreshold{0x8201F014};
inline constexpr ImageTable<uint8_t, 32> SourceDefaultKinds{0x823690B4};
inline constexpr ImageTable<uint8_t, 32> SourceDefaultCombine{0x823690D4};
inline constexpr ImageTable<uint8_t, 32> SourceDefaultOscillators{0x823690F4};
inline constexpr ImageTable<float, 32> SourceDefaultAmplitudes{0x82369128};
inline constexpr ImageTable<float, 32> SourceDefaultOffsets{0x823691A8};

// Parameter bindings.
inline constexpr ImageValue<float> NormalisedScale{0x82078CA8}; // c1
inline constexpr ImageValue<float> FloatTextureCountOffset{0x82017590};
inline constexpr ImageValue<float> DelayK1{0x82016058};
inline constexpr ImageValue<float> DelayK2{0x82016054};

// The layer clock and its sequencer.
inline constexpr ImageValue<float> ClockRateFactor{0x8201F010};
inline constexpr ImageValue<double> ClockWrapAmount{0x82078CE0};
inline constexpr ImageValue<float> SequencerLevelScale{0x82004AF8}; // also the rate scale k10
inline constexpr ImageValue<float> SequencerTrack0RateScale{0x82001D7C};
inline constexpr ImageValue<float> SequencerRateR0{0x82078CC8};
inline constexpr ImageValue<float> SequencerRateR1{0x82015E4C};
inline constexpr ImageValue<float> SequencerRateR2{0x82015E48};
inline constexpr GuestAddr SequencerInitialRates[5] = {0x82078CC8, 0x82002CA0, 0x82015E4C,
                                                       0x82015E48, 0x82015E44};
inline constexpr ImageValue<float> SequencerCosineScale{0x82002C6C}; // k9
inline constexpr ImageValue<double> SequencerHoldThreshold{0x82015FB8};
inline constexpr ImageValue<double> SequencerFlagScaleD1{0x82002B88};
inline constexpr ImageValue<double> SequencerFlagScaleD2{0x82001058};
inline constexpr ImageValue<float> SequencerInitialRateScale{0x82015E40};
inline constexpr GuestAddr LayerClockTable = 0x82012A50; // 256 bytes
inline constexpr uint32_t kLayerClockTableSize = 256;
// Initial patterns of oscillators 0..3 (16 characters each are read).
inline constexpr GuestAddr OscillatorPatterns[4] = {0x82012CA0, 0x82012C8C, 0x82012C78,
                                                    0x82012C64};
inline constexpr int32_t OscillatorDivisions[4] = {4, 4, 8, 2};
// Pointers to the sequencer's pattern strings, by pattern number.
inline constexpr uint32_t kSequencerPatternCount = 64;
inline constexpr ImageTable<uint32_t, kSequencerPatternCount> SequencerPatterns{0x82367C88};
// Sixteen tables of 512 floats written by the layer clock: table n at +0x800 n.
inline constexpr GuestAddr ValueTables = 0x823B1118;

} // namespace img
