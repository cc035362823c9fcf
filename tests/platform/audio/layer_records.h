// Building the audio layer's guest records in tests, the way the game fills them.
#pragma once

#include <vector>

#include "platform/audio/audio_layer.h"
#include "platform/audio/audio_records.h"
#include "platform/audio/audio_results.h"
#include "runtime/memory/guest_memory.h"

namespace vell::audio::test {

// The defaults describe a stereo 16-bit voice at 48 kHz with full levels, so CreateVoice({}) is a
// voice that plays. Tests change only the fields they are about.
struct VoiceSpec {
    uint8_t channels = 2;
    uint32_t rate = 48000;
    uint8_t bytesPerSample = 2;
    uint8_t maxQueued = 8;
    std::vector<GuestAddr> effects;
    bool output = true; // an output record with one level per channel
    float level = 1.0f;
    uint32_t destinationVoice = 0;
};

// Returns the host pointer and, through addr, the guest address of the same record. The block
// stays with the guest heap; callers need not free it.
template <class T> T* NewRecord(GuestAddr& addr, uint32_t count = 1)
{
    addr = Memory().heap().alloc(uint32_t(sizeof(T)) * count, 16);
    auto* p = Memory().as<T>(addr);
    // Fields a test does not set must read as 0, since Description leaves out an output record or
    // an effect chain by not writing its address.
    std::fill_n(reinterpret_cast<uint8_t*>(p), sizeof(T) * count, uint8_t(0));
    return p;
}

// The engine settings the game passes: 48 kHz, a device record, three zero words.
inline GuestAddr EngineSettings(uint8_t rateKHz = 48)
{
    GuestAddr addr, device, zeros;
    auto* s = NewRecord<AudioLayerSettings>(addr);
    NewRecord<AudioLayerDeviceRecord>(device)->bufferPackets = 4;
    NewRecord<AudioLayerSettings>(zeros);
    s->outputRateKHz = rateKHz;
    s->deviceRecord = device;
    s->reservedRecord = zeros;
    return addr;
}

// A voice description with its output record, level matrix and effect chain.
inline GuestAddr Description(const VoiceSpec& spec)
{
    GuestAddr addr;
    auto* d = NewRecord<AudioVoiceDescription>(addr);
    d->channels = spec.channels;
    d->sampleRate = spec.rate;
    d->bytesPerSample = spec.bytesPerSample;
    d->maxQueuedBuffers = spec.maxQueued;
    if (!spec.effects.empty()) {
        // The chain is an array of 4-byte guest addresses; three effects take 12 bytes.
        GuestAddr chain = Memory().heap().alloc(uint32_t(spec.effects.size()) * 4, 16);
        for (size_t i = 0; i < spec.effects.size(); ++i)
            Memory().write<uint32_t>(chain + uint32_t(i) * 4, spec.effects[i]);
        d->effectCount = uint8_t(spec.effects.size());
        d->effectChain = chain;
    }
    if (spec.output) {
        GuestAddr output, destination, entries;
        auto* o = NewRecord<AudioVoiceOutput>(output);
        auto* dest = NewRecord<AudioVoiceDestination>(destination);
        auto* e = NewRecord<AudioLevelEntry>(entries, spec.channels);
        for (uint8_t c = 0; c < spec.channels; ++c) {
            e[c].source = c;
            // Even channels go to side 0 and odd ones to side 1: three channels give 0, 1, 0.
            e[c].destination = c % 2;
            e[c].level = spec.level;
        }
        o->destinationCount = 1;
        o->destinations = destination;
        o->matrix.entryCount = spec.channels;
        o->matrix.entries = entries;
        dest->voice = spec.destinationVoice;
        // The destination shares the matrix inside the output record instead of having its own.
        // The 8 must stay equal to the offset of matrix in AudioVoiceOutput, or the layer would
        // read its levels from the wrong words.
        dest->matrix = output + 8;
        d->output = output;
    }
    return addr;
}

// Creates a voice; 0 when the layer refuses.
inline uint32_t CreateVoice(const VoiceSpec& spec, uint32_t* result = nullptr)
{
    GuestAddr out;
    NewRecord<be<uint32_t>>(out);
    const uint32_t r = AudioLayer_CreateVoice(Description(spec), out);
    if (result)
        *result = r;
    // The out word is read only on success; 0 therefore means refused, and result tells why.
    return r == hr::kOk ? uint32_t(*Memory().as<be<uint32_t>>(out)) : 0;
}

// An 88-byte buffer record over 16-bit samples (copied into guest memory).
inline GuestAddr BufferRecord(const std::vector<int16_t>& samples)
{
    // The two spare bytes keep the allocation from being empty when there are no samples.
    GuestAddr data = Memory().heap().alloc(uint32_t(samples.size() * 2) + 2, 16);
    for (size_t i = 0; i < samples.size(); ++i)
        Memory().write<int16_t>(data + uint32_t(i) * 2, samples[i]);
    GuestAddr addr;
    auto* b = NewRecord<AudioBufferRecord>(addr);
    b->data = data;
    b->bytes = uint32_t(samples.size() * 2);
    return addr;
}

inline AudioVoiceState VoiceState(uint32_t voice)
{
    // A function that returns a value cannot use ASSERT, so after a refused call the test is
    // marked failed and goes on with the record as it is.
    GuestAddr addr;
    auto* s = NewRecord<AudioVoiceState>(addr);
    EXPECT_EQ(AudioLayer_GetVoiceState(voice, addr), hr::kOk);
    return *s;
}

} // namespace vell::audio::test
