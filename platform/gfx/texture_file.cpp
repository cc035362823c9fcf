// GfxTex_LoadTextureFromFile: an image file read through the system library's
// file calls, decoded, sized and uploaded into a new texture.
#include <bit>

#include "platform/gfx/gfx_tex.h"
#include "platform/gfx/image_decode.h"
#include "platform/gfx/texture_file.h"
#include "platform/gfx/textures.h"
#include "runtime/gpu/texel_format.h"

using vell::GuestAddr;
using vell::Memory;
using vell::gpu::LogErrorOnce;
using namespace vell::gfx;

namespace vell::gfx {

// Checks the options before decoding, and makes the texture before resizing, so that a refused
// request costs little. texture stays 0 until the very end; on failure the reason is in error.
int32_t LoadTextureFromBytes(Device& dev, std::span<const uint8_t> file, const LoadOptions& options,
                             uint32_t& texture, std::string& error)
{
    texture = 0;
    // Levels 0 and 1 both pass, and one level is made in either case.
    if (options.levels > 1) {
        error = "only one level can be loaded";
        return kInvalidArg;
    }
    uint32_t format = options.format == kFormatFromFile ? kFormatArgb8 : options.format;
    if (format != kFormatArgb8 && format != kFormatArgb8Linear) {
        error = fmt::format("unsupported format {:#x}", options.format);
        return kInvalidArg;
    }
    auto image = DecodeImage(file, error);
    if (!image)
        return kFail;
    // Picks one dimension: the default rounds the image's own size up to a power of two (300
    // becomes 512, 256 stays 256), the non-power-of-two default keeps it, and any other request is
    // used as given.
    auto size = [](uint32_t requested, uint32_t own) {
        if (requested == kSizeDefault)
            return std::bit_ceil(own);
        if (requested == kSizeDefaultNonPow2)
            return own;
        return requested;
    };
    uint32_t width = size(options.width, image->width);
    uint32_t height = size(options.height, image->height);
    auto made = MakeTexture(dev, width, height, 1, options.usage, format, options.pool, error);
    if (!made)
        return kInvalidArg;
    // Pixels are moved, not copied, when no resize is needed. Only image->rgba is emptied by this;
    // the width, height and format of image are still read below.
    std::vector<uint8_t> rgba =
        width == image->width && height == image->height
            ? std::move(image->rgba)
            : ResizeRgba(image->rgba, image->width, image->height, width, height);
    if (options.colourKey != 0) {
        // The key is 0xAARRGGBB; matching texels become transparent black.
        uint8_t key[4] = {uint8_t(options.colourKey >> 16), uint8_t(options.colourKey >> 8),
                          uint8_t(options.colourKey), uint8_t(options.colourKey >> 24)};
        // One step is one texel of four bytes. The key is compared after the resize and must match
        // in all four bytes, alpha included, so a texel blended with its neighbours by scaling may
        // no longer match.
        for (size_t i = 0; i < rgba.size(); i += 4)
            if (std::equal(key, key + 4, rgba.begin() + i))
                std::fill_n(rgba.begin() + i, 4, 0);
    }
    dev.backend->UpdateTexture(made->backendId, 0, {0, 0, int32_t(width), int32_t(height)},
                               rgba.data());
    if (options.srcInfo) {
        GfxImageInfo* info = Memory().as<GfxImageInfo>(options.srcInfo);
        // The information is optional: an address that can't be written is passed over and the
        // load still succeeds.
        if (info) {
            // These are the dimensions in the file, which can differ from the texture's: a 300
            // texel wide image loaded at default size reports 300, not 512.
            info->width = image->width;
            info->height = image->height;
            info->depth = 1u;
            info->mipLevels = 1u;
            info->format = kFormatArgb8;
            info->resourceType = 3u;
            info->fileFormat =
                image->format == ImageFileFormat::Png ? kFileFormatPng : kFileFormatJpeg;
        }
    }
    texture = made->handle;
    return kOk;
}

} // namespace vell::gfx

// The outer layer of the load: reads the path and file, passes the request on, stores the handle,
// and logs and traces the outcome. filter, mipFilter and palette reach only the trace and don't
// affect the pixels.
int32_t GfxTex_LoadTextureFromFile(GuestAddr device, GuestAddr path, uint32_t width,
                                   uint32_t height, uint32_t levels, uint32_t usage,
                                   uint32_t format, uint32_t pool, uint32_t filter,
                                   uint32_t mipFilter, uint32_t colourKey, GuestAddr srcInfo,
                                   GuestAddr palette, GuestAddr outTexture)
{
    const char* name = "GfxTex_LoadTextureFromFile";
    Device* dev = FindDevice(device, name);
    if (!dev)
        return kInvalidArg;
    std::string guestPath = Memory().readString(path, 1024);
    int32_t result = kOk;
    uint32_t texture = 0;
    std::string error;
    // Tested before the file is read, so that no texture is made whose handle couldn't be given to
    // the game.
    if (!Memory().as<vell::be<uint32_t>>(outTexture)) {
        error = "unwritable result word";
        result = kInvalidArg;
    } else if (auto file = ReadTextureFile(guestPath, error)) {
        // A level count of 0 is turned into 1 here; counts above 1 are refused by
        // LoadTextureFromBytes.
        LoadOptions options{width,     height, levels == 0 ? 1 : levels, usage, format, pool,
                            colourKey, srcInfo};
        result = LoadTextureFromBytes(*dev, *file, options, texture, error);
        // Written on failure as well, where texture is still 0, so the game never finds a stale
        // handle in the word.
        Memory().write<uint32_t>(outTexture, texture);
    } else {
        result = kFail;
        Memory().write<uint32_t>(outTexture, 0);
    }
    if (result != kOk)
        vell::Log(vell::gpu::GpuLog(), spdlog::level::err, "{}: \"{}\": {}", name, guestPath,
                  error);
    dev->Trace(name,
               {double(device), double(path), double(width), double(height), double(levels),
                double(usage), double(format), double(pool), double(filter), double(mipFilter),
                double(colourKey), double(srcInfo), double(palette), double(outTexture)},
               result);
    return result;
}
