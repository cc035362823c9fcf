// Image items of the shared game services. The unit value U and the rest value
// Z of the vector routines are K1 and K0.
#pragma once

#include "game/core/image_layout.h"

namespace img {

// Vector, colour and scalar routines.
inline constexpr ImageValue<float> ColourChannelScale{0x82001D74}; // Kc
inline constexpr ImageValue<float> AngleScaleA{0x820165A0};        // Ka1
inline constexpr ImageValue<float> AngleScaleB{0x82002C6C};        // Ka2

// The 15-bit scale of the random routines, the noise table and waveform samples.
inline constexpr ImageValue<float> RandomScale{0x820113C8}; // W

// Modulation value sources: the phase scale of the sine and noise lookups (Ps).
inline constexpr ImageValue<float> SinePhaseScale{0x820165E8};

// Sine and noise tables: the noise table's two scales (Ns, Nm) and the sine
// table's angle step (Ss). The start angle is K0, the noise offset K1.
inline constexpr ImageValue<float> NoiseScale{0x82016610};      // Ns
inline constexpr ImageValue<float> NoiseMultiplier{0x820161A8}; // Nm
inline constexpr ImageValue<float> SineAngleStep{0x8201660C};   // Ss

// Pooled game memory: block size and block count of each pool, and the messages
// of errors 1 and 32.
inline constexpr ImageTable<int32_t, 6> PoolBlockSizes{0x82016544};
inline constexpr ImageTable<int32_t, 6> PoolBlockCounts{0x8201655C};
inline constexpr ImageText<16> PoolCreateFailedText{0x820165A4};
inline constexpr ImageText<52> FreeOfNothingText{0x820165B4};

namespace services {
inline constexpr GuestAddr kBase = region::kServices;
} // namespace services

// Defaults of the spawn parameter record (Player_ResetView): S1..S9.
inline constexpr ImageTable<float, 9> SpawnDefaults{services::kBase + 0x00};

// The four-float vector that Batch_SetFloatConstant hands to the batcher
// (writable words: x, then three zeros).
inline constexpr ImageTable<float, 4> FloatConstantVector{services::kBase + 0x40};

} // namespace img
