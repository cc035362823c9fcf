// Hands the spectrum analyser's results from the audio thread to the game's.
//
// The analyser runs on the audio layer's thread, the game reads the
// AudioAnalysisBlock and the waveform it points at on its own thread. Written
// straight into guest memory, a frame could read a level or a sample while the
// analyser writes it. So the analyser publishes each block's results here (a
// triple buffer: the analyser never waits, the game always gets one whole
// block's results), and the game's thread copies the newest into the guest block
// and waveform array once a frame (AnalysisExchange_Collect), before reading them.
#pragma once

#include <cstdint>

#include "game/sound/spectrum_records.h"
#include "runtime/memory/guest_memory.h"

namespace sound {

// One analysed block: the values of the AudioAnalysisBlock the effect writes
// and the block's samples for its waveform array.
struct AnalysisResult {
    vell::GuestMemory* memory = nullptr; // the memory the block lives in
    vell::GuestAddr block = 0;           // the AudioAnalysisBlock
    vell::GuestAddr waveform = 0;        // its waveform array, 0 when there is none
    float average[kBands] = {};
    float level[kBands] = {};
    float rise[kBands] = {};
    float dominant[3] = {};
    float follower[kFollowedBands] = {};
    int16_t samples[kBlockSamples] = {};
};

// Audio thread: fill(result) fills the results of a block, which then become
// the newest. Writers from several threads take turns; the reader never blocks one.
template <typename Fill> void AnalysisExchange_Publish(Fill&& fill);

// Game thread: copies the newest results published for `block` of the current
// memory into it and into its waveform array. False when nothing new was
// published for it since the last collection.
bool AnalysisExchange_Collect(vell::GuestAddr block);

// Drops results not collected yet (a new analyser starts).
void AnalysisExchange_Reset();

namespace detail {
AnalysisResult& BeginPublish();
void EndPublish();
} // namespace detail

template <typename Fill> void AnalysisExchange_Publish(Fill&& fill)
{
    AnalysisResult& result = detail::BeginPublish();
    fill(result);
    detail::EndPublish();
}

} // namespace sound
