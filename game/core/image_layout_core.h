// Image items of the game core: the constants of the GameState defaults, of the
// random routines and of the periodic value sources, and the core's globals.
// Addresses the game fixes are used as they are; the others lie in the core's
// region of the code range.
#pragma once

#include "game/core/image_layout.h"

namespace img {

namespace core {
inline constexpr GuestAddr kBase = region::kCore;
} // namespace core

// Pooled game memory: block size and block count of each pool, and the messages
// of errors 1 and 32.
inline constexpr ImageTable<int32_t, 6> PoolBlockSizes{0x82016544};
inline constexpr ImageTable<int32_t, 6> PoolBlockCounts{0x8201655C};
inline constexpr ImageText<16> PoolCreateFailedText{0x820165A4};
inline constexpr ImageText<52> FreeOfNothingText{0x820165B4};

// The no-change value of the music-volume poll (K2); also the default of the
// display engine's render-target values.
inline constexpr ImageValue<float> NoChangeValue{core::kBase + 0x00};

// CameraSetup defaults: eye z, target z, near, far, half width, half height.
inline constexpr ImageValue<float> CameraEyeZ{core::kBase + 0x04};
inline constexpr ImageValue<float> CameraTargetZ{core::kBase + 0x08};
inline constexpr ImageValue<float> CameraNear{core::kBase + 0x0C};
inline constexpr ImageValue<float> CameraFar{core::kBase + 0x10};
inline constexpr ImageValue<float> CameraHalfWidth{core::kBase + 0x14};
inline constexpr ImageValue<float> CameraHalfHeight{core::kBase + 0x18};

// Defaults of the band-tracking player values (three times) and of the last of
// the eleven player words.
inline constexpr ImageValue<float> PlayerValueDefault{core::kBase + 0x1C};
inline constexpr ImageValue<float> PlayerWordDefault{core::kBase + 0x20};

// First word of each of the four clock records of element type 0.
inline constexpr ImageTable<uint32_t, 4> ClockRecordWords{core::kBase + 0x24};
// Default of the render word GameState +0x155BCC.
inline constexpr ImageValue<uint32_t> RenderConstantWordDefault{core::kBase + 0x34};
// Particle settings of element type 1.
inline constexpr ImageTable<float, 2> ParticleSettingDefaults{core::kBase + 0x38};
// Constant words and bytes copied into GameState by the reset.
inline constexpr ImageTable<uint32_t, 3> StartupConstantWords{core::kBase + 0x40};
inline constexpr ImageValue<uint8_t> StartupConstantByte{core::kBase + 0x4C};
inline constexpr ImageTable<uint8_t, 21> StartupConstantBytes{core::kBase + 0x50};

// The constant text that GameState +0x155AFC points to.
inline constexpr ImageText<32> TextConstant{core::kBase + 0x70};

// The stored scrambled text and its byte table: output byte i is text byte i
// XOR table byte i, up to the text's terminating zero.
inline constexpr ImageText<256> ScrambledTextData{core::kBase + 0x100};
inline constexpr ImageTable<uint8_t, 256> ScrambledTextKey{core::kBase + 0x200};

// The 15-bit scale of the random routines, the noise table and waveform samples.
inline constexpr ImageValue<float> RandomScale{0x820113C8}; // W

// The periodic value sources: the phase scale of the sine and noise lookups (Ps)
// and of the cosine lookups (Pc).
inline constexpr ImageValue<float> SinePhaseScale{0x820165E8};
inline constexpr ImageValue<float> CosinePhaseScale{0x820165EC};

// Globals of the game core (writable words of the image).
inline constexpr ImageValue<int32_t> g_LowRes{core::kBase + 0x300};

} // namespace img
