// A small game effect for the tests, standing in for the game's own effects: a
// method table in guest memory whose CreateInstance, Process and Release are
// host functions placed at guest code addresses. It records what the layer
// hands it and silences channel 1 of every packet in place.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/memory/guest_memory.h"

namespace vell::audio::test {

struct TestEffectPacket {
    uint32_t detailsResult;
    uint32_t format;     // details word 0
    uint32_t sampleRate; // details word 1
    uint32_t samples;    // details word 2
    uint32_t packet;
    std::vector<float> firstOfChannel; // the first sample of each channel
};

struct TestEffectLog {
    int creates = 0;
    int releases = 0;
    uint32_t allocator = 0;
    uint32_t instance = 0;
    bool instanceMemoryWasZero = false;
    std::vector<TestEffectPacket> packets;
};

// The log of the effect since the last InstallTestEffect.
TestEffectLog& EffectLog();

// Registers the effect's methods (in the current memory) and builds an effect
// object for a voice's chain; returns the object's address.
GuestAddr InstallTestEffect();

} // namespace vell::audio::test
