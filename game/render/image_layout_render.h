// Items of the game image that the rendering layer reads: constants of the
// batcher and the drawing modes, the shader source texts and their tables,
// failure texts, and the rendering layer's own globals block.
#pragma once

#include <cstdint>

#include "game/core/image_layout.h"

namespace img {

// The high texture-coordinate edge of the batcher: the unit value (1.0). It is
// also the w of a translation and of a projection's row 2.
inline constexpr ImageValue<float> EdgeHigh{0x82000ED0};

// Constants of the matrix transforms, at the end of the rendering layer's region.
namespace matrix {
inline constexpr GuestAddr kBase = region::kRender + 0x3FF00;
} // namespace matrix

// Scale of the projection's focal terms (2.0 gives the textbook matrix).
inline constexpr ImageValue<float> ProjectionScale{matrix::kBase + 0x00};
// Smallest extent of a projection; narrower extents are widened by it.
inline constexpr ImageValue<float> MinProjectionExtent{matrix::kBase + 0x04};
// Two writable words into which Mat_RotationFromVector has the platform's maths
// library put the sine and cosine of its angle.
inline constexpr ImageTable<float, 2> MatrixSinCos{matrix::kBase + 0x08};

// The low texture-coordinate edge (the rest value, 0.0) and the factor from an
// extent to its half (the image's centre factor, 0.5).
inline constexpr ImageValue<float> EdgeLow{0x82000E9C};
inline constexpr ImageValue<float> HalfScale{0x82078CB0};

// File names of the 24 front-end images, through 24 pointers.
inline constexpr uint32_t kFrontEndImageCount = 24;
inline constexpr ImageTable<uint32_t, kFrontEndImageCount> FrontEndImageNames{0x823689D0};

namespace render_layout {
// The batcher's and shaders' part of the rendering layer's region:
inline constexpr GuestAddr kGlobals = region::kRender + 0x1000; // RenderGlobals (render_globals.h)
inline constexpr GuestAddr kTextState = region::kRender + 0x3000;    // TextState record
inline constexpr GuestAddr kValues = region::kRender + 0x3800;       // scalar constants
inline constexpr GuestAddr kTables = region::kRender + 0x3900;       // pointer and word tables
inline constexpr GuestAddr kTexts = region::kRender + 0x3C00;        // names and failure texts
inline constexpr GuestAddr kMode27Blocks = region::kRender + 0x4000; // 64-byte blocks of mode 27
inline constexpr GuestAddr kSources =
    region::kRender + 0x5000; // shader source texts and file names
inline constexpr GuestAddr kSourcesEnd = region::kRender + 0x3F000;
inline constexpr uint32_t kGlobalsSize = 0x2000;
inline constexpr uint32_t kTextStateSize = 0x800;
} // namespace render_layout

// Batcher constants.
inline constexpr ImageValue<float> ProjectedWidthScale{render_layout::kValues + 0x00};
inline constexpr ImageValue<float> TexelScale{render_layout::kValues + 0x04};
// Usage codes of the first two elements of the 76-byte vertex layout.
inline constexpr ImageValue<uint8_t> BatchPositionUsage{render_layout::kValues + 0x08};
inline constexpr ImageValue<uint8_t> BatchNormalUsage{render_layout::kValues + 0x09};

// Drawing-mode constants: plain register values (Ka, Kc, Kg, Kl), the scale of
// the player colour value (Ke, Kh), the scale and offset of the colour waves
// (Kk, Km) and the rates of the four sine waves (Ki, Kj, Kn, Ko).
inline constexpr ImageValue<float> ModeKa{render_layout::kValues + 0x10};
inline constexpr ImageValue<float> ModeKc{render_layout::kValues + 0x14};
inline constexpr ImageValue<float> ModeKe{render_layout::kValues + 0x18};
inline constexpr ImageValue<float> ModeKg{render_layout::kValues + 0x1C};
inline constexpr ImageValue<float> ModeKh{render_layout::kValues + 0x20};
inline constexpr ImageValue<float> ModeKi{render_layout::kValues + 0x24};
inline constexpr ImageValue<float> ModeKj{render_layout::kValues + 0x28};
inline constexpr ImageValue<float> ModeKk{render_layout::kValues + 0x2C};
inline constexpr ImageValue<float> ModeKl{render_layout::kValues + 0x30};
inline constexpr ImageValue<float> ModeKm{render_layout::kValues + 0x34};
inline constexpr ImageValue<float> ModeKn{render_layout::kValues + 0x38};
inline constexpr ImageValue<float> ModeKo{render_layout::kValues + 0x3C};

// Shader source texts. A text starting with "*" is high-level text whose entry
// name stands in brackets behind the star; any other text is assembly.
inline constexpr uint32_t kVertexShaderSourceCount = 8;
inline constexpr uint32_t kPixelShaderSourceCount = 38;
inline constexpr ImageTable<uint32_t, kVertexShaderSourceCount> VertexShaderSources{
    render_layout::kTables + 0x00};
inline constexpr ImageTable<uint32_t, kPixelShaderSourceCount> PixelShaderSources{
    render_layout::kTables + 0x20};
inline constexpr ImageValue<uint32_t> Mode38ShaderSource{render_layout::kTables + 0xB8};
inline constexpr ImageValue<uint32_t> PointShaderSource{render_layout::kTables + 0xBC};
inline constexpr ImageValue<uint32_t> DefaultVertexShaderText{render_layout::kTables + 0xC0};
inline constexpr ImageValue<uint32_t> DefaultPixelShaderText{render_layout::kTables + 0xC4};

// Words read by Shader_SelectVertexShaderFromTable: non-zero selects the
// vertex shader of the same number, zero selects vertex shader 0.
inline constexpr uint32_t kVertexShaderWordCount = 10;
inline constexpr ImageTable<uint32_t, kVertexShaderWordCount> VertexShaderWords{
    render_layout::kTables + 0xD0};

// Pointers to the 64-byte extra blocks that drawing mode 27 uses when the
// layer has no last element.
inline constexpr uint32_t kMode27BlockCount = 8;
inline constexpr ImageTable<uint32_t, kMode27BlockCount> Mode27Blocks{render_layout::kTables +
                                                                      0x100};

// Names handed to the high-level shader compiler.
inline constexpr ImageText<32> Mode38EntryName{render_layout::kTexts + 0x000};
inline constexpr ImageText<16> PixelShaderProfile{render_layout::kTexts + 0x020};
inline constexpr ImageText<16> PointShaderProfile{render_layout::kTexts + 0x030};
inline constexpr ImageText<16> VertexShaderProfile{render_layout::kTexts + 0x040};

// Failure texts recorded with Game_SetError.
inline constexpr ImageText<64> PixelShaderFailedText{render_layout::kTexts + 0x080};
inline constexpr ImageText<64> Mode38ShaderFailedText{render_layout::kTexts + 0x0C0};
inline constexpr ImageText<64> PointShaderFailedText{render_layout::kTexts + 0x100};
inline constexpr ImageText<64> VertexShaderFailedText{render_layout::kTexts + 0x140};
inline constexpr ImageText<64> HeapRecordingFailedText{render_layout::kTexts + 0x180};
inline constexpr ImageText<64> BatchNotDrawnText{render_layout::kTexts + 0x1C0};
inline constexpr ImageText<64> StagingFailedText{render_layout::kTexts + 0x200};
inline constexpr ImageText<64> BackBufferFailedText{render_layout::kTexts + 0x240};

// Texture records, binding by number and the start-up textures.
namespace texture_layout {
inline constexpr GuestAddr kGlobals =
    region::kRender + 0x4800; // TextureGlobals (texture_globals.h)
inline constexpr uint32_t kGlobalsSize = 0x200;
inline constexpr GuestAddr kValues = region::kRender + 0x4A00;     // constants of the generators
inline constexpr GuestAddr kTexts = region::kRender + 0x4B00;      // failure texts
inline constexpr GuestAddr kParticles = region::kRender + 0x3F000; // particle texture list
inline constexpr GuestAddr kParticlesEnd = matrix::kBase;
} // namespace texture_layout

// Constants of the start-up textures and the particle traces.
inline constexpr ImageValue<float> TexUnitConstant{texture_layout::kValues + 0x00};
inline constexpr ImageValue<float> TexFullIntensity{texture_layout::kValues + 0x04};
inline constexpr ImageValue<float> TexRingCeiling{texture_layout::kValues + 0x08};
inline constexpr ImageValue<float> TexCrossScale{texture_layout::kValues + 0x0C};
inline constexpr ImageValue<float> TexGlowGain{texture_layout::kValues + 0x10};
inline constexpr ImageValue<float> TexRingGain{texture_layout::kValues + 0x14};
inline constexpr ImageValue<float> TexRingScale{texture_layout::kValues + 0x18};
inline constexpr ImageValue<float> TexSquareScale{texture_layout::kValues + 0x1C};
inline constexpr ImageValue<float> TexFirstGroupGain{texture_layout::kValues + 0x20};
inline constexpr ImageValue<float> TexStampCountB{texture_layout::kValues + 0x24};
inline constexpr ImageValue<float> TexOriginConstant{texture_layout::kValues + 0x28};
inline constexpr ImageValue<float> TexRandomGainRange{texture_layout::kValues + 0x2C};
inline constexpr ImageValue<float> TexTrailStepOffset{texture_layout::kValues + 0x30};
inline constexpr ImageValue<float> TexTrailStepRange{texture_layout::kValues + 0x34};
inline constexpr ImageValue<float> TexTrailIntensity{texture_layout::kValues + 0x38};
inline constexpr ImageValue<float> ParticleCentringFactor{texture_layout::kValues + 0x3C};
inline constexpr ImageValue<float> ParticleDiagonal{texture_layout::kValues + 0x40};
// ParticleTextureList: 8-byte entries {count, first ParticleDescriptor}, ended
// by a count of 0 or less; the descriptors follow it.
inline constexpr GuestAddr ParticleTextureList = texture_layout::kParticles;

// Failure texts of the texture records and the start-up textures.
inline constexpr ImageText<64> TextureFailedText{texture_layout::kTexts + 0x00};
inline constexpr ImageText<64> TextureBuffersFailedText{texture_layout::kTexts + 0x40};

} // namespace img
