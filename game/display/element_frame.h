// What every element handler has in common: how it is called, how it reads its
// parameters, the set-up request carried by the element's state word, private
// blocks with their failure report and release, and the drawing conventions
// (drawing mode and textures by number, the world transform in matrix slot 0).
//
// A handler runs in this order: the set-up on request (allocate, initialise,
// clear the word), the error gate for the types that test it, then the frame's
// own work: parameters, drawing mode and textures, the transform in slot 0, and
// its batches.
#pragma once

#include <cstdint>

#include "game/display/element_record.h"
#include "game/display/element_types.h"

// --- Calling forms ---------------------------------------------------------------
// Adapters that register a handler with the arguments its type takes; the
// dispatcher has already chosen between the view's copy and its address.
namespace element_call {
// Handler(element).
template <void (*Run)(GuestAddr)> void ElementOnly(const ElementCall& call)
{
    Run(call.element);
}
// Handler(element, view): the layer's view matrix (a copy or LayerViewMatrix
// itself, as the dispatcher hands it to the type).
template <void (*Run)(GuestAddr, GuestAddr)> void WithView(const ElementCall& call)
{
    Run(call.element, call.view);
}
// Handler(element, layer): the dispatched layer.
template <void (*Run)(GuestAddr, GuestAddr)> void WithLayer(const ElementCall& call)
{
    Run(call.element, call.layer);
}
} // namespace element_call

// --- Parameters --------------------------------------------------------------------
// Current values after modulation; a parameter number outside 0..15 reads 0.
int32_t Element_IntParam(const Element& element, int32_t k);
float Element_FloatParam(const Element& element, int32_t k);
// Ranges, for the few types that use them.
int32_t Element_IntMin(const Element& element, int32_t k);
int32_t Element_IntMax(const Element& element, int32_t k);
float Element_FloatMin(const Element& element, int32_t k);
float Element_FloatMax(const Element& element, int32_t k);

// --- Set-up request ------------------------------------------------------------------
// Every non-zero value of the state word asks for the set-up: 1 after a build or
// a start, 2 while the layer counts down a rebuild of its buffers.
inline bool Element_SetupRequested(const Element& element)
{
    return element.SetupState != 0;
}
// Ends a set-up: the word stays 0 until the display engine asks again.
inline void Element_CompleteSetup(Element& element)
{
    element.SetupState = 0;
}
// Types without a set-up of their own only acknowledge the request.
void Element_AcknowledgeSetup(Element& element);

// --- Private blocks ----------------------------------------------------------------
inline constexpr int32_t kElementAllocFailed = 1; // the error code of a failed block

// Private pointer slot (0..3); 0 for any other slot.
GuestAddr Element_Private(const Element& element, int32_t slot);
// Allocates size bytes from the pooled memory into private pointer slot and
// returns the block. A failure leaves the pointer 0 and records error 1 with
// the type's message (a text of the image) and detail; message 0 records
// nothing (the types whose failure is silent).
GuestAddr Element_AllocPrivate(Element& element, int32_t slot, int32_t size, GuestAddr message,
                               int32_t detail);
// The same, but a block the element already has is kept and returned.
GuestAddr Element_EnsurePrivate(Element& element, int32_t slot, int32_t size, GuestAddr message,
                                int32_t detail);
// Returns private pointer slot to the pooled memory when it is set, then sets it
// to 0 (never frees 0, so no free-of-nothing error arises).
void Element_FreePrivate(Element& element, int32_t slot);
// True while an error is recorded; types that allocate large blocks skip their
// frame then, so an element whose set-up failed draws nothing.
bool Element_ErrorRecorded();

// --- Drawing conventions ------------------------------------------------------------
// Binds texture number n to sampler 0, 1 or 2: n <= 0 binds nothing, 1..30 the
// static records, 31..46 texture-source objects, 47 and up image files.
void Element_BindTexture(int32_t sampler, int32_t n);
// The element's world transform goes to matrix slot 0.
void Element_SetWorldTransform(GuestAddr matrix);
