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
inline constexpr GuestAddr kValues = region::kDisplay + 0x1000;    // open constants
inline constexpr GuestAddr kTemplates = region::kDisplay + 0x2000; // further element templates
inline constexpr GuestAddr kTemplatesEnd = region::kDisplay + 0x1F000;
inline constexpr GuestAddr kTexts = region::kDisplay + 0x1F000;  // texts of the sample data
inline constexpr GuestAddr kScenes = region::kDisplay + 0x20000; // the scene code's half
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
inline constexpr GuestAddr MessageNoRenderSurface =
    0x82016028; // also the target record's allocation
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
inline constexpr GuestAddr OscillatorPatterns[4] = {0x82012CA0, 0x82012C8C, 0x82012C78, 0x82012C64};
inline constexpr int32_t OscillatorDivisions[4] = {4, 4, 8, 2};
// Pointers to the sequencer's pattern strings, by pattern number.
// 33 words: the players' clock words of the scene code follow at 0x82367D0C.
inline constexpr uint32_t kSequencerPatternCount = 33;
inline constexpr ImageTable<uint32_t, kSequencerPatternCount> SequencerPatterns{0x82367C88};
// The sequence tables the GameState defaults give the four sequencer tracks
// (one per track, 4 x 32 words: (control word, pattern number) pairs per voice).
inline constexpr uint32_t kSequenceTableWords = 128;
inline constexpr GuestAddr SequencerDefaultTables[4] = {
    display_layout::kValues + 0x100, display_layout::kValues + 0x300,
    display_layout::kValues + 0x500, display_layout::kValues + 0x700};
// Sixteen tables of 512 floats written by the layer clock: table n at +0x800 n.
inline constexpr GuestAddr ValueTables = 0x823B1118;

} // namespace img

namespace img {

// The element templates and name lists whose name numbers are resolved at
// start-up.
inline constexpr GuestAddr BuiltinElementTemplates[27] = {
    0x8236E2B8, 0x8236F368, 0x82370320, 0x823712C8, 0x823722C0, 0x82373318, 0x823742F8,
    0x82375388, 0x82376330, 0x82377338, 0x82378378, 0x82379448, 0x8237A420, 0x8237B418,
    0x8237C410, 0x8237D4F8, 0x8237E4E8, 0x8237F4D8, 0x82380520, 0x823814F8, 0x823824A0,
    0x823834A0, 0x82385400, 0x82386410, 0x823873B8, 0x823893B8, 0x8238A390};
inline constexpr GuestAddr BuiltinNameLists[108] = {
    0x8236E220, 0x8236E244, 0x8236E25C, 0x8236E280, 0x8236E28C, 0x8236E298, 0x8236F23C, 0x8236F250,
    0x8236F278, 0x8236F298, 0x8236F2A4, 0x8236F2B8, 0x8236F308, 0x8236F31C, 0x8236F344, 0x823702EC,
    0x82370300, 0x82370314, 0x823712A4, 0x8237224C, 0x82372264, 0x82372288, 0x82372298, 0x823722B4,
    0x82373244, 0x82373258, 0x82373280, 0x8237328C, 0x823732A0, 0x823732AC, 0x8237429C, 0x823742B8,
    0x823742D4, 0x823742DC, 0x8237527C, 0x823752A0, 0x823752AC, 0x823752C8, 0x823752E0, 0x82375304,
    0x82375324, 0x82375348, 0x82375364, 0x8237536C, 0x8237630C, 0x823772B4, 0x823772D4, 0x823772F0,
    0x82377314, 0x823782BC, 0x823782E0, 0x82378304, 0x82378318, 0x8237832C, 0x82378348, 0x82378354,
    0x823792FC, 0x82379320, 0x82379334, 0x82379348, 0x823793CC, 0x823793E8, 0x8237943C, 0x8237A3CC,
    0x8237A3DC, 0x8237A3EC, 0x8237A404, 0x8237B3A4, 0x8237B3C8, 0x8237B3D8, 0x8237B3E4, 0x8237B3F4,
    0x8237C39C, 0x8237C3C0, 0x8237C3D4, 0x8237C3F4, 0x8237D394, 0x8237D3A4, 0x8237D3B8, 0x8237D3C8,
    0x8237D3E4, 0x8237D400, 0x8237D444, 0x8237D458, 0x8237D4DC, 0x8237E47C, 0x8237E49C, 0x8237E4CC,
    0x8237E4DC, 0x8237F46C, 0x8237F490, 0x8237F4B0, 0x8237F4C8, 0x8238045C, 0x82380480, 0x823804A0,
    0x823804BC, 0x823804D4, 0x823804DC, 0x823804F0, 0x823804FC, 0x823814A4, 0x823814B8, 0x823814EC,
    0x8238247C, 0x8238248C, 0x823853BC, 0x823863A8};

} // namespace img
