#include "game/sound/analysis_exchange.h"

#include <atomic>
#include <mutex>

namespace sound {
namespace {

// Three slots: the writer fills its back slot and swaps it with the middle one
// (marked new); the reader swaps its front slot with a new middle one. Each
// slot belongs to one side at a time, so no slot is read while written.
constexpr uint32_t kNew = 4;
constexpr uint32_t kSlotMask = 3;

struct Exchange {
    AnalysisResult slots[3];
    std::mutex writers; // only writers take it: one block is filled at a time
    uint32_t back = 0;  // the writer's slot (under `writers`)
    std::atomic<uint32_t> middle{1};
    uint32_t front = 2; // the reader's slot (the game's thread only)
};

Exchange& TheExchange()
{
    static Exchange exchange;
    return exchange;
}

} // namespace

namespace detail {

AnalysisResult& BeginPublish()
{
    Exchange& x = TheExchange();
    x.writers.lock();
    return x.slots[x.back];
}

void EndPublish()
{
    Exchange& x = TheExchange();
    x.back = x.middle.exchange(x.back | kNew, std::memory_order_acq_rel) & kSlotMask;
    x.writers.unlock();
}

} // namespace detail

bool AnalysisExchange_Collect(vell::GuestAddr block)
{
    Exchange& x = TheExchange();
    if ((x.middle.load(std::memory_order_acquire) & kNew) == 0)
        return false;
    x.front = x.middle.exchange(x.front, std::memory_order_acq_rel) & kSlotMask;
    const AnalysisResult& r = x.slots[x.front];
    vell::GuestMemory& memory = vell::Memory();
    if (block == 0 || r.memory != &memory || r.block != block)
        return false;
    auto span = memory.span(block, sizeof(AudioAnalysisBlock));
    if (!span.data())
        return false;
    auto& out = *reinterpret_cast<AudioAnalysisBlock*>(span.data());
    for (uint32_t b = 0; b < kBands; ++b) {
        out.average[b] = r.average[b];
        out.level[b] = r.level[b];
        out.rise[b] = r.rise[b];
    }
    for (uint32_t i = 0; i < 3; ++i)
        out.dominant[i] = r.dominant[i];
    for (uint32_t i = 0; i < kFollowedBands; ++i)
        out.follower[i] = r.follower[i];
    if (auto wave = memory.span(r.waveform, kBlockSamples * 2); r.waveform != 0 && wave.data()) {
        auto* samples = reinterpret_cast<vell::be<int16_t>*>(wave.data());
        for (uint32_t i = 0; i < kBlockSamples; ++i)
            samples[i] = r.samples[i];
    }
    return true;
}

void AnalysisExchange_Reset()
{
    TheExchange().middle.fetch_and(kSlotMask, std::memory_order_acq_rel);
}

} // namespace sound
