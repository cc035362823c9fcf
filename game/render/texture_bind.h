// Binding textures to the samplers 0..2: the record each sampler slot holds,
// the program-wide cache of what the driver was last told, and binding by
// table index or by texture number.
//
// Texture numbers: n <= 0 none (the sampler keeps what it had); 1..30 static
// record n - 1; 31..46 the render target of layer slot n - 31 of the main layer
// set; 47 and up image-file record n - 47, limited to FileTextureCount.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// SlotRecords[slot] = record; a slot above 7 writes slot 0's entry.
void Tex_SetSlotRecord(vell::GuestAddr record, uint32_t slot);
// Hands texture (or 0) to the driver for the slot unless the cache says it has
// it already; the cache holds texture afterwards.
void Tex_SetFetchConstant(uint32_t slot, uint32_t texture);
// Hands the slot's current record's texture to the driver again (through the cache).
void Tex_ReapplySlot(uint32_t slot);
// Makes the record current for sampler 1 when useSlot1 is non-zero, else sampler 0.
void Tex_BindRecord(vell::GuestAddr record, int32_t useSlot1);

// By index into StaticTextures.
void Tex_BindStatic0(int32_t index); // index < 0: nothing
void Tex_BindStatic1(int32_t index); // index -1: nothing
void Tex_BindStatic2(int32_t index); // index < 0 counts as 0
// By index into FileTextures; index 0 also sets FileImage0Bound of the sampler.
void Tex_BindFile0(int32_t index);
void Tex_BindFile1(int32_t index);
void Tex_BindFile2(int32_t index);
// The render target of layer slot `layer` of the main layer set; no layer binds
// static record 17, a layer without render target static record 1.
void Tex_BindObject0(int32_t ignored, int32_t layer);
void Tex_BindObject1(int32_t ignored, int32_t layer);
void Tex_BindObject2(int32_t ignored, int32_t layer);
// As Tex_BindObject0, but a layer without render target binds static record 5.
void Tex_BindObjectAlt0(int32_t layer);

// By texture number.
void Tex_BindSlot0(int32_t n);
void Tex_BindSlot1(int32_t n);
void Tex_BindSlot2(int32_t n);
