// What the audio platform tests share: fresh guest memory with an offline audio
// system made current, the audio log captured, and helpers to place content in
// guest memory and to measure what the mixer renders.
#pragma once

#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "platform/audio/audio_host.h"
#include "platform/audio/audio_layer.h"
#include "runtime/audio/audio_system.h"
#include "tests/support/game_fixture.h"

namespace vell::audio::test {

struct AudioFixture : vell::test::MemoryFixture {
    AudioFixture() : log(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64))
    {
        system->MakeCurrent();
        AudioLog().sinks().push_back(log);
    }
    ~AudioFixture()
    {
        AudioLayer_ReleaseEngine();
        auto& sinks = AudioLog().sinks();
        std::erase(sinks, log);
    }

    // A copy of bytes in the guest heap (or in physical memory).
    GuestAddr Put(std::span<const uint8_t> bytes, bool physical = false)
    {
        GuestHeap& heap = physical ? memory.physical() : memory.heap();
        GuestAddr addr = heap.alloc(uint32_t(std::max<size_t>(bytes.size(), 1)), 16);
        memory.writeBytes(addr, bytes);
        return addr;
    }
    GuestAddr Word(uint32_t value = 0)
    {
        GuestAddr addr = memory.heap().alloc(4, 4);
        memory.write<uint32_t>(addr, value);
        return addr;
    }
    GuestAddr Text(const std::string& text)
    {
        return Put(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.c_str()),
                                            text.size() + 1));
    }

    // Renders at least frames of the mix (interleaved stereo), in whole packets,
    // so that a change made between two calls is heard from the next call on.
    std::vector<float> Render(uint32_t frames)
    {
        frames = (frames + kPacketFrames - 1) / kPacketFrames * kPacketFrames;
        std::vector<float> out(size_t(frames) * 2);
        system->renderOffline(out.data(), frames);
        return out;
    }

    bool Logged(const std::string& part) const
    {
        for (const std::string& line : log->last_formatted())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::unique_ptr<AudioSystem> system = AudioSystem::CreateOffline();
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log;
};

// Mean square of the samples.
inline double Energy(const std::vector<float>& out)
{
    double sum = 0.0;
    for (float s : out)
        sum += double(s) * s;
    return out.empty() ? 0.0 : sum / double(out.size());
}

// Frames up to and including the last one that is not silent.
inline size_t SoundingFrames(const std::vector<float>& out)
{
    for (size_t f = out.size() / 2; f > 0; --f)
        if (out[f * 2 - 2] != 0.0f || out[f * 2 - 1] != 0.0f)
            return f;
    return 0;
}

} // namespace vell::audio::test
