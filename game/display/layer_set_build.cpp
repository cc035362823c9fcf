// Building layer sets from descriptions, preparing them, and tearing them down.
#include <cstring>

#include "game/core/error.h"
#include "game/core/game_log.h"
#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/display/bindings.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/display/image_layout_display.h"
#include "game/display/layer_records.h"
#include "game/display/layer_set.h"
#include "game/display/render_targets.h"
#include "game/display/sources.h"
#include "platform/crt/crt.h"
#include "runtime/log/logging.h"

namespace {

// The description byte at addr; a byte that cannot be read ends the
// description as 0xFE would.
uint8_t DescriptionByte(GuestAddr addr)
{
    uint8_t byte = kDescriptionEnd;
    if (!vell::Memory().read<uint8_t>(addr, byte))
        return kDescriptionEnd;
    return byte;
}

// Copies template id into the element. A id the image has no template for
// leaves an element of no type (35), which runs and frees nothing.
void CopyTemplate(int32_t id, Element& element)
{
    GuestAddr source = 0;
    if (id >= 0 && id < img::ElementTemplateCount())
        source = img::ElementTemplateTable[uint32_t(id)];
    auto bytes = source != 0 ? vell::Memory().span(source, kElementSize) : std::span<uint8_t>();
    if (bytes.data() == nullptr) {
        vell::Log(game_log::Display(), spdlog::level::err,
                  "Element template {} is missing from the image; the element stays empty", id);
        std::memset(&element, 0, sizeof element);
        element.Type = kElementTypeCount;
        return;
    }
    std::memcpy(&element, bytes.data(), sizeof element);
}

// Builds the layer whose ids start at position into slot. Returns the number of
// description bytes it used (its ids and the closing 0xFF), or 0 after an
// allocation failure (recorded).
uint32_t BuildLayer(GuestAddr position, LayerSet& set, int32_t slot, vell::GuestBlock& state)
{
    GuestAddr layerAddr = GameMem_Alloc(int32_t(kLayerSize));
    set.Layers[slot] = layerAddr;
    Layer* layer = Layer_At(layerAddr);
    if (layer == nullptr) {
        Game_SetError(kErrorOutOfMemory, img::MessageLayerAlloc, slot);
        return 0;
    }
    layer->Shape = 0u;
    layer->ShapeHold = 0;
    // The record is not cleared on allocation: the fields that teardown reads
    // are kept valid while the elements are made, so that a build stopped by an
    // exhausted pool still leaves a layer that can be destroyed.
    layer->AuxBuffer = 0u;
    layer->RenderTarget = 0u;
    layer->ElementCount = 0;

    // The ids run to the closing 0xFF. An end byte among them (or the end of
    // readable memory) is outside the format: the layer and the description
    // end there.
    uint32_t j = 0;
    int32_t built = 0;
    for (uint8_t id;
         (id = DescriptionByte(position + j)) != kDescriptionCloseLayer && id != kDescriptionEnd;
         ++j) {
        // Ids beyond the eighth are outside the format and ignored.
        if (built >= kLayerElementCapacity)
            continue;
        GuestAddr elementAddr = GameMem_Alloc(int32_t(kElementSize));
        layer->Elements[built] = elementAddr;
        Element* element = Element_At(elementAddr);
        if (element == nullptr) {
            Game_SetError(kErrorOutOfMemory, img::MessageElementAlloc, built);
            return 0;
        }
        CopyTemplate(int8_t(id), *element);
        element->Enabled = 1;
        element->InputDelay = 0;
        element->SetupState = 1;
        Element_InitSources(elementAddr);
        Element_PrepareParameters(elementAddr);
        for (auto& p : element->Private)
            p = 0u;
        layer->ElementCount = ++built;
    }

    layer->Height = img::LayerDefaultSize();
    layer->Width = img::LayerDefaultSize();
    layer->ElementCount = built;
    state[gs::LayerTargetWidth] = 512;
    state[gs::LayerTargetHeight] = crt::trunc_sat(float(layer->Height));
    return DescriptionByte(position + j) == kDescriptionCloseLayer ? j + 1 : j;
}

} // namespace

void LayerSet_Build(GuestAddr description, GuestAddr setAddr)
{
    if (description == 0) {
        Game_SetError(kErrorStartup, img::MessageNullDescription, 0);
        return;
    }
    LayerSet* set = LayerSet_At(setAddr);
    if (set == nullptr) {
        Game_SetError(kErrorStartup, img::MessageNullLayerSet, 0);
        return;
    }
    vell::GuestBlock state = Game_State();
    int32_t slot = 0;
    GuestAddr position = description;
    // Slots past the sixteenth are outside the format: the build ends there.
    while (slot < kLayerSlotCount) {
        while (DescriptionByte(position) == kDescriptionCloseLayer && slot < kLayerSlotCount) {
            set->Layers[slot] = 0u;
            ++slot;
            ++position;
        }
        if (slot >= kLayerSlotCount || DescriptionByte(position) == kDescriptionEnd)
            break;
        uint32_t used = BuildLayer(position, *set, slot, state);
        if (used == 0)
            return;
        ++slot;
        position += used;
        if (DescriptionByte(position) == kDescriptionEnd)
            break;
    }
    set->LayerCount = slot;
    for (int32_t s = slot; s < kLayerSlotCount; ++s)
        set->Layers[s] = 0u;
}

void LayerSet_Start(GuestAddr setAddr)
{
    LayerSet* set = LayerSet_At(setAddr);
    if (set == nullptr)
        return;
    vell::GuestBlock state = Game_State();
    int32_t savedSnap = state[gs::InputSnap];
    state[gs::InputSnap] = 0;
    for (int32_t slot = 0; slot < kLayerSlotCount; ++slot) {
        Layer* layer = Layer_At(set->Layers[slot]);
        if (layer == nullptr)
            continue;
        for (int32_t j = 0; j < layer->ElementCount && j < kLayerElementCapacity; ++j) {
            GuestAddr elementAddr = layer->Elements[j];
            Element* element = Element_At(elementAddr);
            if (element == nullptr)
                continue;
            Element_PrepareParameters(elementAddr);
            element->SetupState = 1;
            for (int32_t i = 0; i < kElementParameterCount; ++i)
                element->IntSnapshot[i] = int32_t(element->IntValue[i]);
        }
    }
    state[gs::InputSnap] = savedSnap;
}
