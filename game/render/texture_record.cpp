/*
 * Creates, fills and releases the driver textures held by texture records. Both creation functions
 * go through one shared routine and differ only in the format they pass. The upload works on a
 * texture handle instead of a record: it reads the level's description, locks the level, copies
 * the rows and unlocks. Description and lock result land in the shared texture globals, so each
 * upload overwrites those of the one before.
 */
#include "game/render/texture_record.h"

#include <algorithm>
#include <cstring>

#include "game/core/error.h"
#include "game/core/game_state.h"
#include "game/render/texture_globals.h"
#include "platform/gfx/gfx.h"
#include "runtime/memory/guest_memory.h"

namespace {

uint32_t MapCreationCode(int32_t code)
{
    switch (code) {
    case 0:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

void CreateRecord(vell::GuestAddr recordAddr, int32_t width, int32_t height, int32_t kind,
                  int32_t codeA, int32_t codeB, uint8_t byteArg, uint32_t format)
{
    auto* record = vell::Memory().as<TextureRecord>(recordAddr);
    if (!record)
        return;
    // Cleared before the kind check, so a rejected kind or a failed creation leaves 0, which
    // Tex_ReleaseRecord skips. The old handle is not released here; a record that still owns a
    // texture must be released first.
    record->texture = 0;
    if (kind != kTextureKindArgb)
        return;
    uint32_t device = Game_State()[gs::GraphicsDevice];
    uint32_t texture =
        Gfx_CreateTexture(device, uint16_t(width), uint16_t(height), 1, 0, format, 0);
    if (!texture) {
        Game_SetError(kErrorTexture, img::TextureFailedText.addr, 0);
        return;
    }
    record->texture = texture;
    record->codeA = MapCreationCode(codeA);
    record->codeB = MapCreationCode(codeB);
    record->byteArg = byteArg;
    record->constA = 1;
    record->constB = 1;
    record->ownerTag = kTextureOwnedTag;
}

// Source rows of the texel buffers: 64 texels, 256 bytes apart.
constexpr uint32_t kSourceRowTexels = 64;
constexpr uint32_t kSourceRowBytes = 256;

} // namespace

void Tex_CreateRecord(vell::GuestAddr record, int32_t, int32_t width, int32_t height, int32_t kind,
                      int32_t codeA, int32_t codeB, uint8_t byteArg)
{
    CreateRecord(record, width, height, kind, codeA, codeB, byteArg, vell::gfx::kFormatArgb8);
}

void Tex_CreateRecordLinear(vell::GuestAddr record, int32_t, int32_t width, int32_t height,
                            int32_t kind, int32_t codeA, int32_t codeB, uint8_t byteArg)
{
    CreateRecord(record, width, height, kind, codeA, codeB, byteArg, vell::gfx::kFormatArgb8Linear);
}

void Tex_ReleaseRecord(vell::GuestAddr recordAddr)
{
    auto* record = recordAddr ? vell::Memory().as<TextureRecord>(recordAddr) : nullptr;
    if (!record)
        return;
    if (record->texture != 0u)
        Gfx_ReleaseResource(record->texture);
    // With the handle at 0, a second release of the same record does nothing.
    record->texture = 0;
}

void Tex_UploadTexels(uint32_t texture, vell::GuestAddr texels, int32_t width, int32_t height)
{
    // A negative result means failure. Both early returns come before a lock is held, so there is
    // nothing to unlock.
    if (Gfx_GetTextureLevelDesc(texture, 0, render::kLevelDescAddr) < 0)
        return;
    if (Gfx_LockTextureRect(texture, 0, render::kLockedRectAddr, 0, 0) < 0)
        return;
    vell::GuestMemory& memory = vell::Memory();
    const render::TextureGlobals& globals = render::Textures();
    const int32_t pitch = globals.locked.pitch;
    const uint32_t bits = globals.locked.bits;
    // Only what both the 64-texel source rows and the locked level hold is copied.
    const uint32_t levelWidth = pitch > 0 ? uint32_t(pitch) / 4 : 0;
    // A texel takes 4 bytes, so width 100 with a pitch of 256 gives min(100, 64, 64) = 64 columns.
    // A negative width or height counts as 0 and copies nothing.
    const uint32_t columns = std::min({uint32_t(std::max(width, 0)), kSourceRowTexels, levelWidth});
    const uint32_t rows = std::min(uint32_t(std::max(height, 0)), uint32_t(globals.level.height));
    for (uint32_t m = 0; m < rows; ++m) {
        const uint8_t* source = memory.span(texels + m * kSourceRowBytes, columns * 4).data();
        uint8_t* dest = memory.span(bits + (uint32_t(pitch) * m) / 4 * 4, columns * 4).data();
        if (source && dest && columns)
            std::memcpy(dest, source, columns * 4); // as the words lie, no byte swap
    }
    // Rows without usable memory are skipped instead of ending the function, so a successful lock
    // always reaches this unlock.
    Gfx_UnlockTextureRect(texture, 0);
}
