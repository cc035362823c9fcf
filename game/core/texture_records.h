// TextureRecord: a texture as the game keeps it in guest memory (28 bytes), and
// the filling of records from textures that already exist. The GameState's
// static records, the file textures and the rendering layer's record textures
// are TextureRecords; the rendering layer creates and releases their textures
// (game/render/texture_record.h).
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

// Static texture records 17 and 20 hold the two start-up images (texture
// numbers 18 and 21), which the main function releases itself.
inline constexpr uint32_t kStartupImageRecordA = 17;
inline constexpr uint32_t kStartupImageRecordB = 20;
