// The texture and maths library: image files made into textures, and the matrix
// helpers. Matrices are 16 big-endian floats in guest memory, row-major (element
// (r, c) at float 4r + c), points are row vectors multiplied on the left, and
// view matrices are left-handed (the viewer looks along +z).
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

namespace vell::gfx {

// Sizes of GfxTex_LoadTextureFromFile.
inline constexpr uint32_t kSizeDefault = 0xFFFFFFFF; // -1: the image's size raised to powers of two
inline constexpr uint32_t kSizeDefaultNonPow2 = 0xFFFFFFFE; // -2: the image's own size
inline constexpr uint32_t kFormatFromFile = 0xFFFFFFFF;     // -1: 32-bit ARGB

// What GfxTex_LoadTextureFromFile reports about the file (7 words).
struct GfxImageInfo {
    be<uint32_t> width;
    be<uint32_t> height;
    be<uint32_t> depth;
    be<uint32_t> mipLevels;
    be<uint32_t> format;
    be<uint32_t> resourceType; // 3: texture
    be<uint32_t> fileFormat;   // 1 JPEG, 3 PNG
};
static_assert(sizeof(GfxImageInfo) == 28);

inline constexpr uint32_t kFileFormatJpeg = 1;
inline constexpr uint32_t kFileFormatPng = 3;

} // namespace vell::gfx

// Loads a PNG or JPEG file (a guest path such as "game:\\images\\a.png") into a
// new 32-bit ARGB texture of the device and writes its handle to *outTexture.
// width and height are sizes, or -1 (the image's size raised to the next powers
// of two, the image stretched to fill it) or -2 (the image's own size). levels
// must be 1 (or 0, taken as 1); format kFormatArgb8, kFormatArgb8Linear or -1.
// A non-zero colourKey (0xAARRGGBB) turns matching texels into transparent
// black. srcInfo (may be 0) receives a GfxImageInfo of the file. usage, pool,
// the filters and palette are accepted and not used. Returns 0, E_INVALIDARG,
// or E_FAIL for a missing, unreadable or corrupt file.
int32_t GfxTex_LoadTextureFromFile(vell::GuestAddr device, vell::GuestAddr path, uint32_t width,
                                   uint32_t height, uint32_t levels, uint32_t usage,
                                   uint32_t format, uint32_t pool, uint32_t filter,
                                   uint32_t mipFilter, uint32_t colourKey, vell::GuestAddr srcInfo,
                                   vell::GuestAddr palette, vell::GuestAddr outTexture);

// Rotations about the x, y and z axes by angle radians; each returns out.
vell::GuestAddr GfxTex_MatrixRotationX(vell::GuestAddr out, float angle);
vell::GuestAddr GfxTex_MatrixRotationY(vell::GuestAddr out, float angle);
vell::GuestAddr GfxTex_MatrixRotationZ(vell::GuestAddr out, float angle);
// Left-handed look-at view from eye towards at with up (three floats each).
vell::GuestAddr GfxTex_MatrixView(vell::GuestAddr out, vell::GuestAddr eye, vell::GuestAddr at,
                                  vell::GuestAddr up);
// The general 4x4 inverse of m into out, and its determinant into
// *outDeterminant (may be 0). A singular matrix leaves out unchanged and
// returns 0; otherwise returns out. out may be m.
vell::GuestAddr GfxTex_MatrixInverse(vell::GuestAddr out, vell::GuestAddr outDeterminant,
                                     vell::GuestAddr m);
// Sine and cosine of angle radians.
void GfxTex_SinCos(float angle, vell::GuestAddr outSin, vell::GuestAddr outCos);
