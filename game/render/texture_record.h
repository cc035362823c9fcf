// TextureRecord: a texture as the game keeps it in guest memory (28 bytes), and
// the creation, release and CPU upload of record textures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/be.h"

struct TextureRecord {
    vell::be<uint32_t> texture;  // driver texture; 0 when the record holds none
    vell::be<uint32_t> codeA;    // creation code A after mapping; 0 for existing textures
    vell::be<uint32_t> codeB;    // creation code B after mapping; 0 likewise
    vell::be<uint32_t> byteArg;  // the creation's last argument, 0..255
    vell::be<uint32_t> constA;   // always 1
    vell::be<uint32_t> constB;   // always 1
    vell::be<uint32_t> ownerTag; // 100: the record owns its texture; else a render-target pool slot
};
static_assert(sizeof(TextureRecord) == 28);
static_assert(offsetof(TextureRecord, ownerTag) == 24);

inline constexpr uint32_t kTextureOwnedTag = 100;

// Fills count consecutive records from count consecutive texture handles: each
// record becomes {texture, 0, 0, 0, 1, 1, 100}. count <= 0 does nothing.
void Tex_InitRecords(vell::GuestAddr records, int32_t count, vell::GuestAddr textures);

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
