// Stored scenes: the SceneBlock from which a layer set is rebuilt, the binding
// record it keeps per modulation slot, and the LayerSummary taken of one layer
// at shutdown. All are guest records (big-endian, no padding).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/guest_memory.h"

struct Element;

namespace scenes {

using vell::be;

inline constexpr uint32_t kSceneLayers = 16;        // layer slots of a block
inline constexpr uint32_t kSceneLayerElements = 8;  // elements per layer
inline constexpr uint32_t kSceneElementSlots = 128; // 8 x layer + element
inline constexpr uint32_t kSceneSlotRecords = 16;   // binding records per element
inline constexpr uint32_t kSourceLanes = 32;
inline constexpr uint32_t kSceneParameters = 16;
inline constexpr uint32_t kSceneDescriptionBytes = 128;
inline constexpr uint32_t kBankBlocks = 16;
inline constexpr uint32_t kSceneBanks = 16;

// Description bytes.
inline constexpr uint8_t kDescCloseLayer = 0xFF;
inline constexpr uint8_t kDescEnd = 0xFE;
inline constexpr uint8_t kDescInitEnd = 0xFD; // ends a description handed to SceneBlock_Init
inline constexpr uint8_t kDescFirstNonTemplate = 0x80;

// The element template a description byte below kDescFirstNonTemplate names
// (ElementTemplateTable), or null.
Element* TemplateElement(uint8_t id);

// The first binding group of one modulation slot, its u16 entries widened to words.
struct SlotBindingRecord {
    be<uint32_t> entries[16];      // channel entries 0..15
    be<uint32_t> parameterRefs[8]; // parameter references 0..7
};
static_assert(sizeof(SlotBindingRecord) == 96);

// One stored scene.
struct SceneBlock {
    be<uint32_t> inUse;
    be<int32_t> keptLayer;
    be<uint32_t> setIndex;
    uint8_t description[kSceneDescriptionBytes];
    be<float> floatValues[kSceneLayers][kSceneLayerElements][kSceneParameters];
    be<int32_t> intValues[kSceneLayers][kSceneLayerElements][kSceneParameters];
    uint8_t extraBytes[16];
    be<int32_t> players[kSceneLayers][kSceneLayerElements];
    be<int32_t> inputDelays[kSceneLayers][kSceneLayerElements];
    SlotBindingRecord bindings[kSceneLayers][kSceneLayerElements][kSceneSlotRecords];
    be<float> sourcePhase[kSceneElementSlots][kSourceLanes];
    be<float> sourceOffset[kSceneElementSlots][kSourceLanes];
    be<float> sourceAmplitude[kSceneElementSlots][kSourceLanes];
    uint8_t sourceFlags[kSceneElementSlots][kSourceLanes];
    uint8_t sourceOscillator[kSceneElementSlots][kSourceLanes];
    uint8_t sourceKind[kSceneElementSlots][kSourceLanes];
};
static_assert(sizeof(SceneBlock) == 275612);
static_assert(offsetof(SceneBlock, description) == 12);
static_assert(offsetof(SceneBlock, floatValues) == 140);
static_assert(offsetof(SceneBlock, extraBytes) == 16524);
static_assert(offsetof(SceneBlock, bindings) == 17564);
static_assert(offsetof(SceneBlock, sourcePhase) == 214172);

// Sixteen blocks in one allocation.
struct SceneBank {
    SceneBlock blocks[kBankBlocks];
};
static_assert(sizeof(SceneBank) == 16 * 275612);

// One layer's share of a SceneBlock, with element types in place of template
// ids, taken at shutdown.
struct LayerSummary {
    uint8_t types[64];
    be<int32_t> elementCount;
    be<float> floatValues[kSceneLayerElements][kSceneParameters];
    be<int32_t> intValues[kSceneLayerElements][kSceneParameters];
    uint8_t enabledMask;
    uint8_t pad[3];
    be<int32_t> players[kSceneLayerElements];
    be<int32_t> inputDelays[kSceneLayerElements];
    SlotBindingRecord bindings[kSceneLayerElements][kSceneSlotRecords];
    be<float> sourcePhase[kSceneLayerElements][kSourceLanes];
    be<float> sourceOffset[kSceneLayerElements][kSourceLanes];
    be<float> sourceAmplitude[kSceneLayerElements][kSourceLanes];
    uint8_t sourceFlags[kSceneLayerElements][kSourceLanes];
    uint8_t sourceOscillator[kSceneLayerElements][kSourceLanes];
    uint8_t sourceKind[kSceneLayerElements][kSourceLanes];
    be<int32_t> markedWord;
    be<float> markedOutput0;
    be<float> markedOutput3;
    be<int32_t> markedIndex;
};
static_assert(sizeof(LayerSummary) == 17304);

} // namespace scenes
