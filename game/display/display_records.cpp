#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/display/layer_records.h"

// The GameState places the LayerSet records by this size.
static_assert(sizeof(LayerSet) == gs::kLayerSetSize);
// The registered elements and the player's slot positions are read by other
// subsystems at their GameState offsets in the main set.
static_assert(gs::MainLayerSet + offsetof(LayerSet, RegisteredElements) ==
              gs::RegisteredType10Element.offset);
static_assert(gs::MainLayerSet + offsetof(LayerSet, Points) == gs::PlayerSlotPositions.offset);
static_assert(gs::MainLayerSet + offsetof(LayerSet, Layers) == gs::MainLayerSlots.offset);

namespace {

template <class T> T* RecordAt(GuestAddr addr)
{
    if (addr == 0)
        return nullptr;
    auto bytes = vell::Memory().span(addr, sizeof(T));
    return reinterpret_cast<T*>(bytes.data());
}

} // namespace

Element* Element_At(GuestAddr addr)
{
    return RecordAt<Element>(addr);
}

LayerSet* LayerSet_At(GuestAddr addr)
{
    return RecordAt<LayerSet>(addr);
}

Layer* Layer_At(GuestAddr addr)
{
    return RecordAt<Layer>(addr);
}

BindingGroup* Element_SlotGroup(Element& element, int32_t slot, int32_t group)
{
    if (slot < 0 || slot >= kElementSlotCapacity || group < 0)
        return nullptr;
    uint64_t offset = offsetof(Element, Slots) + uint64_t(slot) * sizeof(ModulationSlot) +
                      offsetof(ModulationSlot, FirstGroup) + uint64_t(group) * sizeof(BindingGroup);
    if (offset + sizeof(BindingGroup) > sizeof(Element))
        return nullptr;
    return reinterpret_cast<BindingGroup*>(reinterpret_cast<uint8_t*>(&element) + offset);
}
