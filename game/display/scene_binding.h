// Copying between a slot's first binding group and a stored SlotBindingRecord.
#pragma once

#include "game/display/element_record.h"
#include "game/display/scene_records.h"

namespace scenes {

// The record takes entries j and n + j and reference j of the group for
// j < n (n the group's target count). A group with more references than the
// record holds is cut: entries past 15 and references past 7 have no place.
void StoreSlotBinding(SlotBindingRecord& record, const BindingGroup& group);

// Whether slot m of the element is one whose bindings a scene keeps: its group
// count and its first group's target count are both above 0.
inline bool SlotKeepsBindings(const ModulationSlot& slot)
{
    return slot.GroupCount > 0 && slot.FirstGroup.TargetCount > 0;
}

// The slots of an element that exist: its slot count, at most 12.
inline int32_t SlotsInUse(const Element& element)
{
    int32_t n = element.SlotCount;
    return n < 0 ? 0 : (n > kElementSlotCapacity ? kElementSlotCapacity : n);
}

} // namespace scenes
