// Band level tracking: four bands of the audio spectrum followed by smoothed,
// self-ranging level followers, with a normalised level, a peak-triggered
// ringing value, an overall level and a 512-row history of them
// (PlayerValueHistory) that the modulation value sources read.
#pragma once

#include <cstdint>

// Once per frame while the world is not paused. Without an audio analysis the
// band levels are first filled with a synthetic spectrum from the sine table.
void BandLevels_Update();

// Bytes of one PlayerValueHistory row (28 floats) and the number of rows.
inline constexpr uint32_t kValueHistoryRowSize = 112;
inline constexpr uint32_t kValueHistoryRows = 512;
