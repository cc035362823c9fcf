// The textures the game computes at start-up: greyscale patterns, tinted stamps
// of them scattered and trailed with random numbers from a fixed seed, then the
// particle traces (particle_textures.h). All are 64 x 64 ARGB textures in the
// static texture records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/be.h"

// The parameter block shared by every pattern and stamp call of a build; a call
// changes only the fields it names, later ones rely on what earlier ones left.
struct PatternParams {
    vell::be<int32_t> width;  // pattern width and stamp columns
    vell::be<int32_t> height; // pattern height and stamp rows
    vell::be<float> gain;     // fall-off gain
    vell::be<float> scale;    // scale of kinds 1, 2, 3
    uint8_t unused0[8];
    vell::be<int32_t> xOffset; // column offset (kinds 1 and 3, stamps)
    vell::be<int32_t> yOffset;
    uint8_t unused1[8];
    vell::be<int32_t> xMask; // column wrap mask
    vell::be<int32_t> yMask;
    uint8_t unused2[8];
    vell::be<int32_t> intensity; // stamp intensity
};
static_assert(sizeof(PatternParams) == 60);
static_assert(offsetof(PatternParams, xOffset) == 24);
static_assert(offsetof(PatternParams, xMask) == 40);
static_assert(offsetof(PatternParams, intensity) == 56);

// Texel buffers: 64 x 64 words 0xAARRGGBB in guest order, rows 256 bytes apart.
inline constexpr uint32_t kTexelBufferSide = 64;
inline constexpr uint32_t kTexelBufferBytes = kTexelBufferSide * kTexelBufferSide * 4;

// Stamp colour tables A, B and C (0x00RRGGBB), one after another.
inline constexpr uint32_t kStampColours[24] = {
    0x0006FB08, 0x00F8A001, 0x00FD4B01, 0x00FF2502, 0x00FD0260, 0x00980363, 0x00453CF9, 0x00D8C0F2,
    0x008000FF, 0x007000FF, 0x006000EF, 0x005000DF, 0x004000CF, 0x003000BF, 0x002000AF, 0x0010009F,
    0x00FFFFFF, 0x00FFFF80, 0x00FFFF00, 0x00FFC000, 0x00FF8000, 0x00DD4400, 0x00AA2200, 0x00660000,
};

// Pattern kinds.
inline constexpr uint32_t kPatternGlow = 0;
inline constexpr uint32_t kPatternCross = 1;
inline constexpr uint32_t kPatternRing = 2;
inline constexpr uint32_t kPatternSquare = 3;

// Writes a greyscale pattern of the kind (0 glow, 1 cross, 2 ring, 3 square)
// into the texel buffer; kind above 3 does nothing. Texels outside the 64 x 64
// buffer are left out.
void Tex_GeneratePattern(vell::GuestAddr texels, vell::GuestAddr params, uint32_t kind);
// Adds the stamp buffer's alpha bytes, scaled by the intensity and tinted with
// colour (0x00RRGGBB), into the colour buffer at the block's offsets: mode 0
// adds with a cap at 255 per byte, mode 1 keeps the larger byte, any other mode
// does nothing.
void Tex_AddStamp(vell::GuestAddr stamp, vell::GuestAddr colourBuffer, vell::GuestAddr params,
                  int32_t mode, uint32_t colour);
// Fills the static texture records with the start-up textures.
void Tex_BuildStartupTextures();

namespace render {

// Byte-wise sum of two texels, each byte capped at 255.
inline uint32_t AddTexelCapped(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
        out |= (sum > 255 ? 255u : sum) << shift;
    }
    return out;
}

// The static records the generated textures take after the six fixed ones:
// rising from 2, skipping the reserved 6, 8, 9, 10, 17 and 20.
class StaticRecordSequence {
  public:
    // The next record's index, or -1 once the 40 records are used up.
    int32_t Next();

  private:
    int32_t next_ = 2;
};

// Uploads the colour buffer into the scratch texture (when it was created) and
// copies the scratch record into static record staticIndex (none when -1).
void FinishStartupTexture(vell::GuestAddr colourBuffer, int32_t staticIndex);

} // namespace render
