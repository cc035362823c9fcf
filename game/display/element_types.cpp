/*
 * Holds a pair of run and free routines per type code, plus one world-draw routine, in file-level
 * state. Lookups return a copy of the pair, so a caller holding one does not see a later
 * registration.
 */
#include "game/display/element_types.h"

#include <array>

#include "game/display/element_frame.h"
#include "game/display/element_record.h"

namespace {

std::array<ElementTypeHandlers, kElementTypeCount> g_types{};
WorldDrawFn g_worldDraw = nullptr;

bool IsTypeCode(int32_t code)
{
    return code >= 0 && code < kElementTypeCount;
}

} // namespace

void ElementType_Register(element_type::ElementType code, ElementTypeHandlers handlers)
{
    // The whole pair is replaced, so registering only a run routine drops an earlier free routine.
    if (IsTypeCode(code))
        g_types[size_t(code)] = handlers;
}

ElementTypeHandlers ElementType_Handlers(int32_t code)
{
    return IsTypeCode(code) ? g_types[size_t(code)] : ElementTypeHandlers{};
}

void ElementType_ClearAll()
{
    g_types.fill(ElementTypeHandlers{});
    g_worldDraw = nullptr;
}

void ElementType_RegisterWorldDraw(WorldDrawFn draw)
{
    g_worldDraw = draw;
}

WorldDrawFn ElementType_WorldDraw()
{
    return g_worldDraw;
}

void Element_DestroyNone(GuestAddr /*element*/) {}

void Element_FreePrivateBuffer(GuestAddr addr)
{
    if (Element* element = Element_At(addr))
        Element_FreePrivate(*element, 0);
}
