// The spectrum-analyser effect's instance record and the AudioAnalysisBlock it
// writes, as the game lays them out in guest memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/guest_memory.h"

namespace sound {

using vell::be;

inline constexpr uint32_t kBlockSamples = 1024; // samples per analysed block
inline constexpr uint32_t kLog2BlockSamples = 10;
inline constexpr uint32_t kPacketFrames = 256;   // frames of one packet
inline constexpr uint32_t kChannelStride = 1024; // bytes between two channels of a packet
inline constexpr uint32_t kSampleRate = 48000;
inline constexpr uint32_t kAverageRows = 46; // rows of the moving average
inline constexpr uint32_t kBands = 4;
inline constexpr uint32_t kFollowedBands = 3; // bands 1 to 3
inline constexpr uint32_t kInstanceBytes = 1088;
inline constexpr uint32_t kReportedMemory = kInstanceBytes + 2 * kBlockSamples * 4; // 9,280

struct SpectrumEffect {
    be<uint32_t> methodTable;
    be<uint32_t> outputRecord; // AudioAnalysisBlock
    be<uint32_t> refCount;
    be<float> parameter; // 0..1, kept and reported only
    be<uint32_t> fill;   // mono samples collected for the current block
    be<uint32_t> log2Size;
    be<int32_t> bandEdges[5]; // E1..E5: band 1 is bins 1..E1, band 2 E2..E3, band 3 E4..E5
    be<uint32_t> averageLength;
    be<float> levelHistory[kAverageRows][kBands];
    be<uint32_t> real;     // kBlockSamples floats
    be<uint32_t> imag;     // kBlockSamples floats
    be<uint32_t> waveform; // kBlockSamples signed 16-bit samples
    be<uint32_t> blockSize[2];
    be<uint32_t> initialised;
    be<float> smoothers[kBands][8];         // words 0..2: x[n-2], x[n-1], x[n]
    be<float> followers[kFollowedBands][8]; // words 0..6: x[n-7]..x[n-1], word 7: x[n]
    be<uint32_t> details[3];                // what the audio layer says of the packet in hand
    uint8_t reserved[44];
};
static_assert(sizeof(SpectrumEffect) == kInstanceBytes);
static_assert(offsetof(SpectrumEffect, outputRecord) == 4);
static_assert(offsetof(SpectrumEffect, bandEdges) == 24);
static_assert(offsetof(SpectrumEffect, levelHistory) == 48);
static_assert(offsetof(SpectrumEffect, real) == 784);
static_assert(offsetof(SpectrumEffect, initialised) == 804);
static_assert(offsetof(SpectrumEffect, smoothers) == 808);
static_assert(offsetof(SpectrumEffect, followers) == 936);

struct AudioAnalysisBlock {
    be<float> average[kBands]; // moving average of each band's level
    be<float> level[kBands];   // smoothed level of each band
    be<float> rise[kBands];    // level minus average
    be<float> dominant[3];     // level 1 over 2, level 2 over 1, level 1 over 3
    be<float> unused60;
    be<float> follower[kFollowedBands]; // bands 1 to 3
    be<float> unused76[5];
    be<uint32_t> sampleRate;
    be<uint32_t> sampleBytes;
    be<uint32_t> waveform;
    be<uint32_t> real;
    be<uint32_t> imag;
};
static_assert(sizeof(AudioAnalysisBlock) == 116);
static_assert(offsetof(AudioAnalysisBlock, level) == 16);
static_assert(offsetof(AudioAnalysisBlock, rise) == 32);
static_assert(offsetof(AudioAnalysisBlock, dominant) == 48);
static_assert(offsetof(AudioAnalysisBlock, follower) == 64);
static_assert(offsetof(AudioAnalysisBlock, sampleRate) == 96);
static_assert(offsetof(AudioAnalysisBlock, waveform) == 104);
static_assert(offsetof(AudioAnalysisBlock, imag) == 112);
// The band values the frame driver copies each frame: the 24 floats at 0..92.
inline constexpr uint32_t kBandValueFloats = 24;

} // namespace sound
