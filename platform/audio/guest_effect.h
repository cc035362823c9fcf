// A game effect in a voice's effect chain. The layer creates an instance through
// the effect object's CreateInstance method, handing it an allocator of its own;
// the mixer thread feeds the instance one packet of the voice's samples at a time
// through its Process method; when the voice goes, the instance is released and
// every block the allocator gave it is freed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "runtime/audio/mixer.h"
#include "runtime/memory/guest_memory.h"

namespace vell::audio {

class GuestEffect : public VoiceEffect {
  public:
    // Null, with the reason logged, when the object has no usable methods or its
    // CreateInstance fails.
    static std::shared_ptr<GuestEffect> Create(GuestAddr effectObject, uint32_t voiceHandle,
                                               uint32_t channels);
    ~GuestEffect() override;

    void process(float* planar, uint32_t channels) override;
    GuestAddr instance() const { return instance_; }

  private:
    GuestEffect() = default;

    GuestMemory* memory_ = nullptr;
    GuestAddr allocator_ = 0; // the allocator record (and its method table)
    GuestAddr instance_ = 0;
    GuestAddr packet_ = 0; // AudioEffectPacket, followed by the samples
    uint32_t voice_ = 0;
    uint32_t channels_ = 0;
    GuestAddr processFn_ = 0;
    GuestAddr releaseFn_ = 0;
    std::atomic<bool> reportedMissing_{false};
};

} // namespace vell::audio
