// The texture code's module globals, in a zero block of the image like the
// batcher's (render_globals.h): the program-wide bind cache and the records
// handed to driver calls by address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/render/image_layout_render.h"
#include "game/render/startup_textures.h"
#include "platform/gfx/gfx.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace render {

// Sampler slots with a bit of their own in the driver's fetch-constant dirty mask.
inline constexpr uint32_t kFetchSlots = 32;

struct TextureGlobals {
    // TextureBindCache: the texture last handed to the driver per sampler slot.
    vell::be<uint32_t> bindCache[kFetchSlots];
    vell::gfx::GfxLockedRect locked; // filled by the texel upload's lock
    vell::gfx::GfxSurfaceDesc level; // the uploaded level's description
    PatternParams patternParams;     // the block of the start-up textures
};
static_assert(sizeof(TextureGlobals) <= img::texture_layout::kGlobalsSize);

using TextureBlock = vell::GuestGlobals<TextureGlobals, img::texture_layout::kGlobals>;
inline TextureGlobals& Textures()
{
    return TextureBlock::Get();
}
inline constexpr vell::GuestAddr kLockedRectAddr = VELL_GLOBAL_ADDR(TextureBlock, locked);
inline constexpr vell::GuestAddr kLevelDescAddr = VELL_GLOBAL_ADDR(TextureBlock, level);
inline constexpr vell::GuestAddr kPatternParamsAddr = VELL_GLOBAL_ADDR(TextureBlock, patternParams);

} // namespace render
