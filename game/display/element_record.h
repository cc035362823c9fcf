// The Element record: a typed block of parameters, modulation source lanes and
// binding slots, copied byte for byte from an element template of the game
// image. Its byte layout is the template format, so every offset is fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/display/element_type_codes.h"
#include "runtime/memory/be.h"
#include "runtime/memory/guest_memory.h"

using vell::be;
using vell::GuestAddr;

inline constexpr uint32_t kElementSize = 3972;
inline constexpr int32_t kElementTypeCount = 35; // codes 0..34; 35 and up run nothing
inline constexpr int32_t kElementParameterCount = 16;
inline constexpr int32_t kElementSlotCapacity = 12;
inline constexpr int32_t kSourceLaneCount = 32;
inline constexpr int32_t kElementPrivateCount = 4;
inline constexpr int32_t kNoPlayer = 4; // Element.Player 4 and up: bound to no player

// One binding group of a ModulationSlot (140 bytes). Entries name a value (an
// input channel, or a row of element values) and the parameters it drives.
struct BindingGroup {
    uint8_t Unused00[8];
    be<int32_t> Kind; // 2, 9: two parameters per reference; 11, 14: texture-number maxima
    uint8_t Unused0C[68];
    be<int32_t> TargetCount;
    be<uint16_t> ChannelEntries[16]; // bits 0-7 code (0, 255: none), bits 8-9 lane
    be<uint16_t> ParameterRefs[12];  // bits 0-5 parameter in the normalised numbering
};
static_assert(sizeof(BindingGroup) == 140);
static_assert(offsetof(BindingGroup, Kind) == 8);
static_assert(offsetof(BindingGroup, TargetCount) == 80);
static_assert(offsetof(BindingGroup, ChannelEntries) == 84);
static_assert(offsetof(BindingGroup, ParameterRefs) == 116);

// A binding slot (160 bytes). Only the first group lies inside the slot; a
// slot with more groups continues into the bytes that follow it (see
// Element_SlotGroup, which keeps every group inside the element).
struct ModulationSlot {
    be<int32_t> GroupCount;
    be<uint32_t> NameA; // name number, or a name pointer once resolved
    be<uint32_t> NameB;
    uint8_t Unused0C[8];
    BindingGroup FirstGroup;
};
static_assert(sizeof(ModulationSlot) == 160);
static_assert(offsetof(ModulationSlot, FirstGroup) == 20);

struct Element {
    be<int32_t> Type;   // ElementType code
    be<int32_t> Player; // 0..3, 4 and up: no player
    uint8_t TemplateHeader[136];
    be<int32_t> SlotCount; // at most 12
    ModulationSlot Slots[kElementSlotCapacity];
    be<uint32_t> NameA;
    be<uint32_t> NameB;
    uint8_t Unused81C[4];
    be<int32_t> SetupState; // 1 after build and start; 2 while the layer's shape hold runs
    be<int32_t> IntValue[16];
    be<int32_t> IntMin[16];
    be<int32_t> IntMax[16];
    be<float> FloatValue[16];
    be<float> FloatMin[16];
    be<float> FloatMax[16];
    be<int32_t> InputDelay;
    be<uint32_t> Private[kElementPrivateCount]; // guest pointers owned by the type handler
    be<int32_t> Enabled;
    be<int32_t>
        Visible; // set by the template, never written by code; type 16 draws only while non-zero
    be<float> Normalised[32]; // 0..15 integer parameters, 16..31 float parameters
    be<float> Outputs[8];
    be<float> SourceOutput[kSourceLaneCount];
    be<float> SourceRaw[kSourceLaneCount];
    be<float> SourcePhase[kSourceLaneCount];
    be<float> SourceOffset[kSourceLaneCount];
    be<float> SourceAmplitude[kSourceLaneCount];
    uint8_t SourceFlags[kSourceLaneCount];
    uint8_t SourceOscillator[kSourceLaneCount];
    uint8_t SourceKind[kSourceLaneCount];
    be<float> BindBase[32];
    be<float> BindBaseOffset[32];
    be<float> BindHoldOffset[32];
    be<float> BindHold[32];
    be<int32_t> IntSnapshot[16];
    be<int32_t> Built; // built flag of type 16
};
static_assert(sizeof(Element) == kElementSize);
static_assert(offsetof(Element, SlotCount) == 0x090);
static_assert(offsetof(Element, Slots) == 0x094);
static_assert(offsetof(Element, NameA) == 0x814);
static_assert(offsetof(Element, NameB) == 0x818);
static_assert(offsetof(Element, SetupState) == 0x820);
static_assert(offsetof(Element, IntValue) == 0x824);
static_assert(offsetof(Element, IntMin) == 0x864);
static_assert(offsetof(Element, IntMax) == 0x8A4);
static_assert(offsetof(Element, FloatValue) == 0x8E4);
static_assert(offsetof(Element, FloatMin) == 0x924);
static_assert(offsetof(Element, FloatMax) == 0x964);
static_assert(offsetof(Element, InputDelay) == 0x9A4);
static_assert(offsetof(Element, Private) == 0x9A8);
static_assert(offsetof(Element, Enabled) == 0x9B8);
static_assert(offsetof(Element, Visible) == 0x9BC);
static_assert(offsetof(Element, Normalised) == 0x9C0);
static_assert(offsetof(Element, Outputs) == 0xA40);
static_assert(offsetof(Element, SourceOutput) == 0xA60);
static_assert(offsetof(Element, SourceRaw) == 0xAE0);
static_assert(offsetof(Element, SourcePhase) == 0xB60);
static_assert(offsetof(Element, SourceOffset) == 0xBE0);
static_assert(offsetof(Element, SourceAmplitude) == 0xC60);
static_assert(offsetof(Element, SourceFlags) == 0xCE0);
static_assert(offsetof(Element, SourceOscillator) == 0xD00);
static_assert(offsetof(Element, SourceKind) == 0xD20);
static_assert(offsetof(Element, BindBase) == 0xD40);
static_assert(offsetof(Element, BindBaseOffset) == 0xDC0);
static_assert(offsetof(Element, BindHoldOffset) == 0xE40);
static_assert(offsetof(Element, BindHold) == 0xEC0);
static_assert(offsetof(Element, IntSnapshot) == 0xF40);
static_assert(offsetof(Element, Built) == 0xF80);

// The element at a guest address, or null when addr is 0 or the record is not
// wholly in committed memory.
Element* Element_At(GuestAddr addr);

// Group g of slot k, or null when the group would reach past the element
// (stored scenes and templates may hold any group count).
BindingGroup* Element_SlotGroup(Element& element, int32_t slot, int32_t group);
