// The creation, release and CPU upload of record textures (TextureRecord,
// game/core/texture_records.h).
#pragma once

#include <cstdint>

#include "game/core/texture_records.h"
#include "runtime/memory/be.h"

// The only kind of record texture the driver is asked for: 32-bit ARGB.
inline constexpr int32_t kTextureKindArgb = 7;

// Clears the record's texture, then for kind 7 creates a tiled 32-bit ARGB
// texture of width x height (16-bit values), one level. Success fills the record
// {texture, map(codeA), map(codeB), byteArg, 1, 1, 100} with map 0 -> 2, 1 -> 0,
// 2 -> 1, else 0; failure records error 2 and leaves the other words alone.
void Tex_CreateRecord(vell::GuestAddr record, int32_t ignored, int32_t width, int32_t height,
                      int32_t kind, int32_t codeA, int32_t codeB, uint8_t byteArg);
// The same with the linear (untiled) format, for textures the processor fills.
void Tex_CreateRecordLinear(vell::GuestAddr record, int32_t ignored, int32_t width, int32_t height,
                            int32_t kind, int32_t codeA, int32_t codeB, uint8_t byteArg);
// Releases the record's texture if it has one; texture becomes 0. Null does nothing.
void Tex_ReleaseRecord(vell::GuestAddr record);
// Copies height rows of width texels (rows 256 bytes apart at texels) into mip
// level 0 of the texture, word for word. Rows and columns beyond the 64-texel
// source rows or beyond the texture's level are left out.
void Tex_UploadTexels(uint32_t texture, vell::GuestAddr texels, int32_t width, int32_t height);
