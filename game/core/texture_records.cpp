/*
 * Builds texture records in guest memory from a parallel array of 4-byte texture handles.
 */
#include "game/core/texture_records.h"

#include "runtime/memory/guest_memory.h"

void Tex_InitRecords(vell::GuestAddr records, int32_t count, vell::GuestAddr textures)
{
    vell::GuestMemory& memory = vell::Memory();
    for (int32_t i = 0; i < count; ++i) {
        auto* record = memory.as<TextureRecord>(records + uint32_t(i) * sizeof(TextureRecord));
        uint32_t texture = 0;
        // An unreachable address ends the whole run: records before it stay filled, it and the
        // later ones are left untouched.
        if (!record || !memory.read(textures + uint32_t(i) * 4, texture))
            return;
        record->texture = texture;
        record->codeA = 0;
        record->codeB = 0;
        record->byteArg = 0;
        record->constA = 1;
        record->constB = 1;
        record->ownerTag = kTextureOwnedTag;
    }
}
