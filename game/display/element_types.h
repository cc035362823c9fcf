// The element-type table: for each of the 35 ElementType codes the handler the
// layer dispatcher runs and the free routine Element_Destroy runs. Each
// subsystem that owns element types registers them once at start-up, before the
// first layer set is built; codes without a registration run and free nothing.
//
// A handler gets one ElementCall and takes from it the arguments its type
// needs. Set-up is not a separate routine: the build and LayerSet_Start set
// Element.SetupState to 1 (the dispatcher gives 2 while a layer's shape hold
// runs), and the handler does its set-up when it finds the request.
#pragma once

#include <cstdint>

#include "game/display/element_type_codes.h"
#include "runtime/memory/be.h"

using vell::GuestAddr;

struct ElementCall {
    GuestAddr element; // the element; 0 for type 34, whose handler works without one
    GuestAddr layer;   // the layer being dispatched (CurrentLayer)
    // The layer pass's 64-byte view matrix: for the types that get the view by
    // address (10, 12, 16, 18, 20, 21) LayerViewMatrix itself, for the others a
    // copy that the handler may change freely.
    GuestAddr view;
    int32_t ordinal; // running number of the layer in this layer-set run
};

using ElementRunFn = void (*)(const ElementCall& call);
using ElementFreeFn = void (*)(GuestAddr element);

struct ElementTypeHandlers {
    ElementRunFn run = nullptr;      // null: the type draws nothing
    ElementFreeFn destroy = nullptr; // null: the type frees nothing
};

// Registers (or replaces) the routines of a type code 0..34; other codes are
// ignored.
void ElementType_Register(element_type::ElementType code, ElementTypeHandlers handlers);
// The routines of a code; empty ones for unregistered codes and codes outside 0..34.
ElementTypeHandlers ElementType_Handlers(int32_t code);
// Forgets every registration (a test starts from an empty table with it).
void ElementType_ClearAll();

// The world draw pass that runs after every layer's elements, with the pass's
// world-draw flags. Registered by the game world; none registered: nothing runs.
using WorldDrawFn = void (*)(int32_t flags);
void ElementType_RegisterWorldDraw(WorldDrawFn draw);
WorldDrawFn ElementType_WorldDraw();

// Registers the display engine's own types: 0, 4, 6, 7, 8, 9, 12, 19, 30, 31 and 32.
void Display_RegisterElementTypes();

// Free routines shared by several types: the empty one (types 3, 16, 17, 21,
// 27, 33) and the one that frees Element.Private entry 0 (types 15, 20, 22, 23).
void Element_DestroyNone(GuestAddr element);
void Element_FreePrivateBuffer(GuestAddr element);
