// Textures: creation, locking in guest memory, upload on unlock (converting
// 0xAARRGGBB words to the back end's r, g, b, a bytes), level descriptions and
// binding to samplers.
#include <algorithm>
#include <cstring>

#include "platform/gfx/textures.h"
#include "runtime/gpu/texel_format.h"

using vell::GuestAddr;
using vell::Memory;
using vell::gpu::LogErrorOnce;
using namespace vell::gfx;
namespace gpu = vell::gpu;

namespace vell::gfx {

// Checks the size, format and level count first, then describes the levels, creates the back end's
// texture and registers the resource last, so a refused request leaves nothing registered. A
// levels value of 0 asks for the full mip chain.
std::shared_ptr<Texture> MakeTexture(Device& dev, uint32_t width, uint32_t height, uint32_t levels,
                                     uint32_t usage, uint32_t format, uint32_t pool,
                                     std::string& error)
{
    if (width < 1 || height < 1 || width > kMaxTextureSize || height > kMaxTextureSize) {
        error = fmt::format("size {}x{} outside 1..{}", width, height, kMaxTextureSize);
        return nullptr;
    }
    if (format != kFormatArgb8 && format != kFormatArgb8Linear) {
        error = fmt::format("unsupported format {:#x}", format);
        return nullptr;
    }
    // Counts the levels down to 1x1 by the longer side. For 8x2 the shifts give 4x1, 2x0 and 1x0
    // before both sides reach 0, so chain ends at 4.
    uint32_t chain = 1;
    while ((width >> chain) > 0 || (height >> chain) > 0)
        ++chain;
    if (levels == 0)
        levels = chain;
    if (levels > chain) {
        error = fmt::format("{} levels for a {}x{} texture", levels, width, height);
        return nullptr;
    }
    auto texture = std::make_shared<Texture>(ResourceKind::Texture, dev.backend);
    texture->width = width;
    texture->height = height;
    texture->format = format;
    texture->usage = usage;
    texture->pool = pool;
    for (uint32_t l = 0; l < levels; ++l) {
        Texture::Level level;
        // The shorter side of an oblong texture shifts to 0 before the longer one does, so each
        // side is held at 1: level 2 of 8x2 is 2x1.
        level.width = std::max(1u, width >> l);
        level.height = std::max(1u, height >> l);
        // Both accepted formats take 4 bytes a texel, and rows follow each other without padding.
        level.pitch = level.width * 4;
        texture->levels.push_back(level);
    }
    texture->backendId = dev.backend->CreateTexture(width, height, levels);
    if (!texture->backendId) {
        error = "the back end refused the texture";
        return nullptr;
    }
    AddResource(texture);
    return texture;
}

} // namespace vell::gfx

// Returns the new texture's handle, or 0. A refused texture is still traced with result 0, while
// an unknown device returns early, as there is no device to trace on.
uint32_t Gfx_CreateTexture(GuestAddr device, uint32_t width, uint32_t height, uint32_t levels,
                           uint32_t usage, uint32_t format, uint32_t pool)
{
    Device* dev = FindDevice(device, "Gfx_CreateTexture");
    if (!dev)
        return 0;
    std::string error;
    auto texture = MakeTexture(*dev, width, height, levels, usage, format, pool, error);
    if (!texture)
        LogErrorOnce("Gfx_CreateTexture: {}", error);
    uint32_t result = texture ? texture->handle : 0;
    dev->Trace("Gfx_CreateTexture",
               {double(device), double(width), double(height), double(levels), double(usage),
                double(format), double(pool)},
               result);
    return result;
}

// Gives the guest a pointer into the level's own guest storage and remembers the area; the back
// end sees nothing until Gfx_UnlockTextureRect uploads it. The checks come before the level is
// marked locked, so a refused call leaves its lock state as it was.
int32_t Gfx_LockTextureRect(uint32_t texture, uint32_t level, GuestAddr outLocked, GuestAddr rect,
                            uint32_t flags)
{
    const char* name = "Gfx_LockTextureRect";
    auto t = FindResource<Texture>(texture, ResourceKind::Texture, name);
    if (!t)
        return kInvalidArg;
    // Returns after the texture is found go through here, so that refused locks are traced too.
    auto finish = [&](int32_t result) {
        TraceResource(
            *t, name,
            {double(texture), double(level), double(outLocked), double(rect), double(flags)},
            result);
        return result;
    };
    if (level >= t->levels.size()) {
        LogErrorOnce("{}: level {} of a {}-level texture", name, level, t->levels.size());
        return finish(kInvalidArg);
    }
    Texture::Level& l = t->levels[level];
    // Without a rectangle the whole level is locked.
    gpu::Rect area{0, 0, int32_t(l.width), int32_t(l.height)};
    if (rect) {
        const GfxRect* r = Memory().as<GfxRect>(rect);
        if (!r) {
            LogErrorOnce("{}: unreadable rectangle", name);
            return finish(kInvalidArg);
        }
        area = {r->left, r->top, r->right, r->bottom};
        // Right and bottom are exclusive: on a 4x4 level 0,0,4,4 is the largest area, and 2,2,2,4
        // is refused as empty. The unlock relies on this for a width and height of at least 1 and
        // for offsets that are not negative.
        if (area.left < 0 || area.top < 0 || area.right > int32_t(l.width) ||
            area.bottom > int32_t(l.height) || area.left >= area.right || area.top >= area.bottom) {
            LogErrorOnce("{}: rectangle outside the {}x{} level", name, l.width, l.height);
            return finish(kInvalidArg);
        }
    }
    GfxLockedRect* out = Memory().as<GfxLockedRect>(outLocked);
    if (!out) {
        LogErrorOnce("{}: unwritable result record", name);
        return finish(kInvalidArg);
    }
    // A level has room for one locked area, so a second lock before the unlock would overwrite the
    // area still to be uploaded.
    if (l.locked) {
        LogErrorOnce("{}: level {} is already locked", name, level);
        return finish(kFail);
    }
    // Storage is made at the level's first lock and kept by the unlock, so a later lock finds the
    // texels written before. The largest level, 8192x8192, takes 256 MiB, which still fits the
    // 32-bit size.
    if (!l.storage) {
        l.storage = Memory().platformRecords().alloc(l.pitch * l.height, 16);
        if (!l.storage) {
            LogErrorOnce("{}: no guest memory for a {}x{} level", name, l.width, l.height);
            return finish(kOutOfMemory);
        }
        std::memset(Memory().translate(l.storage), 0, size_t(l.pitch) * l.height);
    }
    l.locked = true;
    l.lockedArea = area;
    // The pitch is the whole level's even for a partial lock, as the guest steps through rows of
    // the full storage. On a 64-texel-wide level the pitch is 256, and an area starting at left 8,
    // top 2 begins 2 * 256 + 8 * 4 = 544 bytes in.
    out->pitch = int32_t(l.pitch);
    out->bits = l.storage + uint32_t(area.top) * l.pitch + uint32_t(area.left) * 4;
    return finish(kOk);
}

// Ends the lock and sends only the area recorded by Gfx_LockTextureRect to the back end, converted
// in a host buffer; the guest storage keeps its own word order.
int32_t Gfx_UnlockTextureRect(uint32_t texture, uint32_t level)
{
    const char* name = "Gfx_UnlockTextureRect";
    auto t = FindResource<Texture>(texture, ResourceKind::Texture, name);
    if (!t)
        return kInvalidArg;
    int32_t result = kOk;
    // The range test must come first, as it guards the index into levels.
    if (level >= t->levels.size() || !t->levels[level].locked) {
        LogErrorOnce("{}: level {} is not locked", name, level);
        result = kFail;
    } else {
        Texture::Level& l = t->levels[level];
        l.locked = false;
        const gpu::Rect& a = l.lockedArea;
        uint32_t w = uint32_t(a.right - a.left), h = uint32_t(a.bottom - a.top);
        // The converted rows are packed tightly, unlike the source rows. For a 16x4 area of a
        // 64-texel-wide level, source rows lie 256 bytes apart and converted rows 64, for 256
        // bytes in all.
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            gpu::ConvertArgbToRgba(
                Memory().translate(l.storage + (a.top + y) * l.pitch + a.left * 4),
                rgba.data() + size_t(y) * w * 4, w);
        t->backend->UpdateTexture(t->backendId, level, a, rgba.data());
    }
    TraceResource(*t, name, {double(texture), double(level)}, result);
    return result;
}

// Fills the record only when both the level and the record's address are good. Format, usage and
// pool belong to the whole texture; just the width and height come from the level.
int32_t Gfx_GetTextureLevelDesc(uint32_t texture, uint32_t level, GuestAddr outDesc)
{
    const char* name = "Gfx_GetTextureLevelDesc";
    auto t = FindResource<Texture>(texture, ResourceKind::Texture, name);
    if (!t)
        return kInvalidArg;
    int32_t result = kOk;
    GfxSurfaceDesc* desc = Memory().as<GfxSurfaceDesc>(outDesc);
    if (level >= t->levels.size() || !desc) {
        LogErrorOnce("{}: no level {} or an unwritable description", name, level);
        result = kInvalidArg;
    } else {
        desc->format = t->format;
        desc->type = 3u;
        desc->usage = t->usage;
        desc->pool = t->pool;
        desc->multiSampleType = 0u;
        desc->multiSampleQuality = 0u;
        desc->width = t->levels[level].width;
        desc->height = t->levels[level].height;
    }
    TraceResource(*t, name, {double(texture), double(level), double(outDesc)}, result);
    return result;
}

// Binds a texture to a sampler, or unbinds it when the handle is 0. A bad sampler or handle leaves
// the earlier binding and the dirty bits untouched.
int32_t Gfx_SetTexture(GuestAddr device, uint32_t sampler, uint32_t texture, uint32_t dirtyMask)
{
    const char* name = "Gfx_SetTexture";
    Device* dev = FindDevice(device, name);
    if (!dev)
        return kInvalidArg;
    int32_t result = kOk;
    if (sampler >= kGfxSamplers) {
        LogErrorOnce("{}: sampler {} outside 0..15", name, sampler);
        result = kInvalidArg;
    } else if (texture == 0) {
        dev->textures[sampler] = nullptr;
    } else if (auto t = FindResource<Texture>(texture, ResourceKind::Texture, name)) {
        dev->textures[sampler] = t;
    } else {
        result = kInvalidArg;
    }
    // The sampler's own bit is added to the caller's mask, so the change is marked even when
    // dirtyMask is 0, and bits already pending are kept.
    if (result == kOk)
        dev->Record()->fetchDirty |= dirtyMask | SamplerBit(sampler);
    dev->Trace(name, {double(device), double(sampler), double(texture), double(dirtyMask)}, result);
    return result;
}
