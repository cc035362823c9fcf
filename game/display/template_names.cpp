/*
 * Hands the name words of element templates and of the image's name lists to the text resolver,
 * which works on them by guest address; the built-in pass applies the per-template routine to its
 * table.
 */
#include "game/display/template_names.h"

#include <cstddef>

#include "game/display/element_record.h"
#include "game/display/image_layout_display.h"
#include "game/text/numbered_names.h"

void Element_ResolveTemplateNames(vell::GuestAddr templateRecord)
{
    const Element* record = Element_At(templateRecord);
    if (record == nullptr)
        return;
    Text_ResolveNumberedNames(templateRecord + offsetof(Element, NameA), 1);
    Text_ResolveNumberedNames(templateRecord + offsetof(Element, NameB), 1);
    // The capacity bounds the walk too, so a larger SlotCount cannot lead past the slot array.
    for (int32_t k = 0; k < record->SlotCount && k < kElementSlotCapacity; ++k) {
        vell::GuestAddr slot =
            templateRecord + offsetof(Element, Slots) + uint32_t(k) * sizeof(ModulationSlot);
        Text_ResolveNumberedNames(slot + offsetof(ModulationSlot, NameA), 1);
        Text_ResolveNumberedNames(slot + offsetof(ModulationSlot, NameB), 1);
    }
}

void Element_ResolveBuiltinTemplateNames()
{
    for (vell::GuestAddr record : img::BuiltinElementTemplates)
        Element_ResolveTemplateNames(record);
    for (vell::GuestAddr list : img::BuiltinNameLists)
        Text_ResolveNumberedNames(list, 0);
}
