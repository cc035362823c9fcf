/*
 * Gives element handlers checked access to an element's parameters and private block slots, plus
 * thin wrappers for binding textures and setting the world transform. Out-of-range numbers stop
 * here: the parameter readers return 0 and the block functions leave the element alone. A private
 * slot's value is its whole state: 0 means empty, otherwise it is the address of a pooled block
 * the element holds until Element_FreePrivate. Errors go to the shared game state, where
 * Element_ErrorRecorded looks for them.
 */
#include "game/display/element_frame.h"

#include "game/core/error.h"
#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/render/matrix.h"
#include "game/render/texture_bind.h"

namespace {

bool IsParameter(int32_t k)
{
    return k >= 0 && k < kElementParameterCount;
}

bool IsPrivateSlot(int32_t slot)
{
    return slot >= 0 && slot < kElementPrivateCount;
}

} // namespace

int32_t Element_IntParam(const Element& element, int32_t k)
{
    return IsParameter(k) ? int32_t(element.IntValue[k]) : 0;
}

float Element_FloatParam(const Element& element, int32_t k)
{
    return IsParameter(k) ? float(element.FloatValue[k]) : 0.0f;
}

int32_t Element_IntMin(const Element& element, int32_t k)
{
    return IsParameter(k) ? int32_t(element.IntMin[k]) : 0;
}

int32_t Element_IntMax(const Element& element, int32_t k)
{
    return IsParameter(k) ? int32_t(element.IntMax[k]) : 0;
}

float Element_FloatMin(const Element& element, int32_t k)
{
    return IsParameter(k) ? float(element.FloatMin[k]) : 0.0f;
}

float Element_FloatMax(const Element& element, int32_t k)
{
    return IsParameter(k) ? float(element.FloatMax[k]) : 0.0f;
}

void Element_AcknowledgeSetup(Element& element)
{
    if (Element_SetupRequested(element))
        Element_CompleteSetup(element);
}

GuestAddr Element_Private(const Element& element, int32_t slot)
{
    return IsPrivateSlot(slot) ? GuestAddr(element.Private[slot]) : 0u;
}

GuestAddr Element_AllocPrivate(Element& element, int32_t slot, int32_t size, GuestAddr message,
                               int32_t detail)
{
    if (!IsPrivateSlot(slot))
        return 0;
    const GuestAddr block = GameMem_Alloc(size);
    // The old pointer is overwritten, not freed, so a slot that may hold a block has to go through
    // Element_FreePrivate first, or be filled with Element_EnsurePrivate.
    element.Private[slot] = block;
    if (block == 0 && message != 0)
        Game_SetError(kElementAllocFailed, message, detail);
    return block;
}

GuestAddr Element_EnsurePrivate(Element& element, int32_t slot, int32_t size, GuestAddr message,
                                int32_t detail)
{
    if (!IsPrivateSlot(slot))
        return 0;
    // A kept block is returned whatever its size; size counts only while the slot is empty.
    if (element.Private[slot] != 0u)
        return element.Private[slot];
    return Element_AllocPrivate(element, slot, size, message, detail);
}

void Element_FreePrivate(Element& element, int32_t slot)
{
    if (!IsPrivateSlot(slot))
        return;
    if (element.Private[slot] != 0u)
        GameMem_Free(element.Private[slot]);
    // Clearing the slot makes a second call do nothing and lets Element_EnsurePrivate allocate
    // again.
    element.Private[slot] = 0u;
}

bool Element_ErrorRecorded()
{
    // Without a state block the answer is false, the same as no error.
    vell::GuestBlock state = Game_State();
    return state && int32_t(state[gs::ErrorCode]) != 0;
}

void Element_BindTexture(int32_t sampler, int32_t n)
{
    switch (sampler) {
    case 0:
        Tex_BindSlot0(n);
        break;
    case 1:
        Tex_BindSlot1(n);
        break;
    case 2:
        Tex_BindSlot2(n);
        break;
    default:
        break;
    }
}

void Element_SetWorldTransform(GuestAddr matrix)
{
    Mat_SetSlot(matrix, 0);
}
