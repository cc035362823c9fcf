// The spectrum-analyser tests' fixture: the sound fixture with an allocator like
// the audio layer's, an instance created from the image's effect object, and
// packets of planar float samples handed to its Process method.
#pragma once

#include <functional>

#include "game/sound/analysis_exchange.h"
#include "game/sound/spectrum_effect.h"
#include "game/sound/spectrum_records.h"
#include "platform/audio/audio_records.h"
#include "tests/game/sound/sound_fixture.h"

namespace vell::test {

struct SpectrumFixture : SoundFixture {
    static constexpr GuestAddr kAllocateMethod = 0x82090900; // a test code address
    static inline bool allocatorFails = false;

    static void Allocate(GuestContext& ctx, uint8_t*)
    {
        const uint32_t size = uint32_t(ctx.r[4]);
        GuestAddr block = allocatorFails ? 0 : Memory().heap().alloc(size, 16);
        if (block)
            std::memset(Memory().translate(block), 0, size);
        ctx.r[3] = block;
    }

    SpectrumFixture()
    {
        allocatorFails = false;
        SetGuestFunction(kAllocateMethod, &Allocate);
        const GuestAddr table = memory.heap().alloc(8 * 4, 16);
        memory.write<uint32_t>(table + audio::kAllocatorAllocateSlot * 4, kAllocateMethod);
        allocator = memory.heap().alloc(16, 16);
        memory.write<uint32_t>(allocator, table);
        packet = memory.heap().alloc(16 + 8 * 1024, 16);
    }

    // A new instance from the image's effect object, as the audio layer makes it.
    GuestAddr Create()
    {
        const GuestAddr out = Word(0xDEADBEEF);
        EXPECT_EQ(
            SpectrumEffect_CreateInstance(img::sound_layout::kSpectrumEffectObject, allocator, out),
            0);
        return memory.read<uint32_t>(out);
    }
    sound::SpectrumEffect& Effect(GuestAddr instance)
    {
        return *memory.as<sound::SpectrumEffect>(instance);
    }
    // The block as the game's frame sees it, with the newest results collected.
    sound::AudioAnalysisBlock& Block()
    {
        sound::AnalysisExchange_Collect(img::sound_layout::kAnalysisBlock);
        return *memory.as<sound::AudioAnalysisBlock>(img::sound_layout::kAnalysisBlock);
    }

    // Hands the instance `packets` packets of 256 frames; sample(channel, n) gives
    // the value of a channel at the n-th frame since the first packet of this call.
    void Feed(GuestAddr instance, uint32_t packets, uint32_t channels,
              const std::function<float(uint32_t, uint32_t)>& sample)
    {
        const GuestAddr samples = packet + 16;
        memory.write<uint32_t>(packet + 4, sound::kPacketFrames);
        memory.write<uint32_t>(packet + 8, samples);
        memory.write<uint32_t>(packet + 12, channels);
        for (uint32_t p = 0; p < packets; ++p) {
            for (uint32_t c = 0; c < channels; ++c)
                for (uint32_t s = 0; s < sound::kPacketFrames; ++s)
                    memory.write<float>(samples + c * 1024 + s * 4,
                                        sample(c, p * sound::kPacketFrames + s));
            EXPECT_EQ(SpectrumEffect_Process(instance, packet), 0);
        }
    }
    // Whole blocks of one signal on two channels.
    void FeedBlocks(GuestAddr instance, uint32_t blocks, const std::function<float(uint32_t)>& mono)
    {
        Feed(instance, blocks * 4, 2, [&](uint32_t, uint32_t n) { return mono(n); });
    }

    GuestAddr allocator = 0;
    GuestAddr packet = 0;
};

} // namespace vell::test
