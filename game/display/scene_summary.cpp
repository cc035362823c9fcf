// The summary of one layer's elements taken at shutdown, laid out like a layer's
// share of a SceneBlock with element types in place of template ids.
#include <algorithm>

#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/display/layer_records.h"
#include "game/display/scene.h"
#include "game/display/scene_binding.h"
#include "game/display/scene_records.h"

using namespace scenes;

// Copies the live state of a layer's elements into a single summary record held by the game state.
// The record is allocated on the first call and reused afterwards, so rows that a call does not
// fill keep their earlier contents. Each element gives its type, parameters, bindings, source
// lanes, player and delay, and the layer gives the count and an enabled mask.
void Layer_BuildElementSummary(GuestAddr layerAddr)
{
    vell::GuestMemory& memory = vell::Memory();
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    if (state[gs::LayerSummaryRecord] == 0u)
        state[gs::LayerSummaryRecord] = GameMem_Alloc(int32_t(sizeof(LayerSummary)));
    LayerSummary* summary = memory.as<LayerSummary>(state[gs::LayerSummaryRecord]);
    if (summary == nullptr)
        return;
    // Reset before the layer is looked at, so even a null layer leaves no marked element behind.
    summary->markedIndex = 0;
    const Layer* layer = layerAddr ? memory.as<Layer>(layerAddr) : nullptr;
    if (layer == nullptr)
        return;
    uint8_t mask = 0;
    const int32_t count = std::clamp<int32_t>(layer->ElementCount, 0, kLayerElementCapacity);
    for (int32_t e = 0; e < count; ++e) {
        const Element* element = Element_At(layer->Elements[e]);
        if (element == nullptr)
            continue;
        // One bit per element: with elements 0 and 2 enabled the mask is 0x05.
        if (element->Enabled != 0)
            mask |= uint8_t(1u << e);
        // The index is one-based because 0 means none, and the other marked fields count only when
        // it is non-zero. If several elements qualify, the last one wins.
        if (float(element->Outputs[3]) != 0.0f) {
            summary->markedIndex = e + 1;
            summary->markedWord = int32_t(element->Visible);
            summary->markedOutput0 = float(element->Outputs[0]);
            summary->markedOutput3 = float(element->Outputs[3]);
        }
        summary->types[e] = uint8_t(int32_t(element->Type));
        for (uint32_t k = 0; k < kSceneParameters; ++k) {
            summary->floatValues[e][k] = float(element->FloatValue[k]);
            summary->intValues[e][k] = int32_t(element->IntValue[k]);
        }
        // Slots that keep no bindings are skipped, and their records in the summary stay
        // untouched.
        for (int32_t m = 0; m < SlotsInUse(*element); ++m)
            if (SlotKeepsBindings(element->Slots[m]))
                StoreSlotBinding(summary->bindings[e][m], element->Slots[m].FirstGroup);
        for (uint32_t k = 0; k < kSourceLanes; ++k) {
            summary->sourcePhase[e][k] = float(element->SourcePhase[k]);
            summary->sourceOffset[e][k] = float(element->SourceOffset[k]);
            summary->sourceAmplitude[e][k] = float(element->SourceAmplitude[k]);
            summary->sourceFlags[e][k] = element->SourceFlags[k];
            summary->sourceOscillator[e][k] = element->SourceOscillator[k];
            summary->sourceKind[e][k] = element->SourceKind[k];
        }
        summary->players[e] = int32_t(element->Player);
        summary->inputDelays[e] = int32_t(element->InputDelay);
    }
    // This is the layer's own count, not the clamped one that limited the loop, and it includes
    // null elements that were skipped.
    summary->elementCount = int32_t(layer->ElementCount);
    summary->enabledMask = mask;
}
