// Scene banks and blocks: a new bank's blocks hold the preset scene; a block is
// filled from a description and the element templates it names.
#include <algorithm>

#include "game/core/error.h"
#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/scene.h"
#include "game/display/scene_binding.h"
#include "game/display/scene_records.h"

namespace scenes {

// A record entry that gets no value here keeps its old contents, and a count of 0 or less writes
// nothing. With n = 10, entries 0 to 15 are filled: the second half stops at j = 5, and references
// stop after 7. The uint16_t step zero-extends, so -1 is stored as 65535.
void StoreSlotBinding(SlotBindingRecord& record, const BindingGroup& group)
{
    const int32_t n = group.TargetCount;
    for (int32_t j = 0; j < n && j < 16; ++j) {
        record.entries[j] = uint32_t(uint16_t(group.ChannelEntries[j]));
        if (n + j < 16)
            record.entries[n + j] = uint32_t(uint16_t(group.ChannelEntries[n + j]));
        if (j < 8)
            record.parameterRefs[j] = uint32_t(uint16_t(group.ParameterRefs[j]));
    }
}

Element* TemplateElement(uint8_t id)
{
    return Element_At(img::ElementTemplateTable[id]);
}

namespace {

void FillFromTemplate(SceneBlock& block, GuestAddr blockAddr, uint32_t layer, uint32_t e,
                      const Element& t)
{
    for (uint32_t k = 0; k < kSceneParameters; ++k) {
        block.floatValues[layer][e][k] = float(t.FloatValue[k]);
        block.intValues[layer][e][k] = int32_t(t.IntValue[k]);
    }
    for (int32_t m = 0; m < SlotsInUse(t); ++m)
        if (SlotKeepsBindings(t.Slots[m]))
            StoreSlotBinding(block.bindings[layer][e][m], t.Slots[m].FirstGroup);
    // Layer and element are flattened into one slot number: element 3 of layer 2 is slot 8 * 2 + 3
    // = 19.
    SceneBlock_InitElementSources(blockAddr, int32_t(kSceneLayerElements * layer + e));
    block.inputDelays[layer][e] = 0;
    block.players[layer][e] = int32_t(t.Player);
}

} // namespace
} // namespace scenes

using namespace scenes;

void SceneBank_Alloc(GuestAddr out)
{
    GuestAddr bank = GameMem_Alloc(int32_t(sizeof(SceneBank)));
    // Stored before the null test, so the caller's word reads 0 after a failed allocation instead
    // of keeping an old address.
    vell::Memory().write<uint32_t>(out, bank);
    if (bank == 0) {
        Game_SetError(kErrorOutOfMemory, img::scenes::SceneTextBankAlloc.addr, 0);
        return;
    }
    for (uint32_t b = 0; b < kBankBlocks; ++b)
        SceneBlock_Init(bank + b * uint32_t(sizeof(SceneBlock)), 0,
                        img::scenes::ScenePresetDescription.addr);
}

// Both addresses are tested before anything is written, so a refused call leaves the block as it
// was. Only element places named by the description get values and sources; the others keep what
// the block held.
void SceneBlock_Init(GuestAddr blockAddr, uint32_t inUse, GuestAddr description)
{
    vell::GuestMemory& memory = vell::Memory();
    SceneBlock* block = memory.as<SceneBlock>(blockAddr);
    if (blockAddr == 0 || block == nullptr) {
        Game_SetError(kErrorStartup, img::scenes::SceneTextNoBlock.addr, 0);
        return;
    }
    if (description == 0) {
        Game_SetError(kErrorStartup, img::scenes::SceneTextNoDescription.addr, 0);
        return;
    }
    // The description up to its 0xFD, at most the block's 128 bytes; a byte that
    // cannot be read ends it like 0xFD.
    uint8_t desc[kSceneDescriptionBytes];
    uint32_t length = 0;
    while (length < kSceneDescriptionBytes) {
        uint8_t b = kDescInitEnd;
        memory.read(description + length, b);
        if (b == kDescInitEnd)
            break;
        desc[length++] = b;
    }
    // The end byte is not copied, and stored description bytes past length stay unchanged.
    std::copy_n(desc, length, block->description);
    std::fill_n(block->extraBytes, 8, uint8_t(0xFF));
    block->inUse = inUse;

    // Layers past the 16th, elements past the 8th of a layer and a run not
    // closed by 0xFF do not fit the block: the walk stops there.
    uint32_t p = 0;
    uint32_t layer = 0;
    // A close byte ends a run, and each further one skips an empty layer. For 05 07 FF FF 09 FF,
    // templates 5 and 7 go to layer 0, layer 1 stays empty and template 9 goes to layer 2.
    while (p < length) {
        while (p < length && desc[p] == kDescCloseLayer) {
            ++layer;
            ++p;
        }
        if (p >= length || desc[p] >= kDescFirstNonTemplate || layer >= kSceneLayers)
            break;
        uint32_t e = 0;
        // The element index advances even when an id yields no template, so later ids keep their
        // places in the layer.
        for (; p < length && desc[p] < kDescFirstNonTemplate && e < kSceneLayerElements; ++p, ++e)
            if (const Element* t = TemplateElement(desc[p]))
                FillFromTemplate(*block, blockAddr, layer, e, *t);
        if (p >= length || desc[p] != kDescCloseLayer)
            break;
        ++p;
        ++layer;
    }
    block->keptLayer = 0;
    block->setIndex = 0;
}

void SceneBlock_InitElementSources(GuestAddr blockAddr, int32_t slot)
{
    SceneBlock* block = vell::Memory().as<SceneBlock>(blockAddr);
    if (block == nullptr || slot < 0 || slot >= int32_t(kSceneElementSlots))
        return;
    const float zero = img::RestValue();
    for (uint32_t k = 0; k < kSourceLanes; ++k) {
        block->sourcePhase[slot][k] = zero;
        block->sourceOffset[slot][k] = img::SourceDefaultOffsets[k];
        block->sourceAmplitude[slot][k] = img::SourceDefaultAmplitudes[k];
        // The combine number goes into the bits from 5 up, leaving the low five bits zero: 3
        // becomes 96. The byte has room for 0 to 7.
        block->sourceFlags[slot][k] = uint8_t(img::SourceDefaultCombine[k] * 32);
        block->sourceOscillator[slot][k] = img::SourceDefaultOscillators[k];
        block->sourceKind[slot][k] = img::SourceDefaultKinds[k];
    }
}
