// The guest records of the lower audio layer: what the game fills in to create
// the layer and its voices, the buffer it submits, the voice state it reads, and
// the packet an effect receives. Fields not named here are reserved: the game
// clears them and the layer does not read them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/guest_memory.h"

namespace vell::audio {

// AudioLayer_CreateEngine's settings (12 bytes).
struct AudioLayerSettings {
    uint8_t reserved0[2];
    uint8_t outputRateKHz; // 48: the only rate the mixer runs at
    uint8_t reserved3;
    be<uint32_t> deviceRecord;   // AudioLayerDeviceRecord, or 0
    be<uint32_t> reservedRecord; // a record of three reserved words (not read)
};
static_assert(sizeof(AudioLayerSettings) == 12);
static_assert(offsetof(AudioLayerSettings, outputRateKHz) == 2);
static_assert(offsetof(AudioLayerSettings, deviceRecord) == 4);

// How the output device is opened when the layer opens it itself (8 bytes).
struct AudioLayerDeviceRecord {
    uint8_t bufferPackets; // device buffer in 256-frame packets; 0 = 4
    uint8_t reserved1[3];
    be<uint32_t> deviceName; // 8-bit text naming the output; empty or 0 = default
};
static_assert(sizeof(AudioLayerDeviceRecord) == 8);

// One entry of a level matrix (8 bytes): gain of a source channel on an output side.
struct AudioLevelEntry {
    uint8_t source;      // source channel
    uint8_t destination; // 0 left, 1 right
    uint8_t reserved2[2];
    be<float> level;
};
static_assert(sizeof(AudioLevelEntry) == 8);

// A level matrix (8 bytes): entryCount AudioLevelEntry records.
struct AudioLevelMatrix {
    uint8_t entryCount;
    uint8_t reserved1[3];
    be<uint32_t> entries;
};
static_assert(sizeof(AudioLevelMatrix) == 8);

// Where a voice sends its output (8 bytes).
struct AudioVoiceDestination {
    be<uint32_t> voice;  // 0: the output device (the only destination there is)
    be<uint32_t> matrix; // AudioLevelMatrix, or 0 for the default levels
};
static_assert(sizeof(AudioVoiceDestination) == 8);

// A voice's output record (16 bytes); it holds one matrix of its own that its
// destination usually points at.
struct AudioVoiceOutput {
    uint8_t destinationCount;
    uint8_t reserved1[3];
    be<uint32_t> destinations; // destinationCount AudioVoiceDestination records
    AudioLevelMatrix matrix;
};
static_assert(sizeof(AudioVoiceOutput) == 16);
static_assert(offsetof(AudioVoiceOutput, matrix) == 8);

// AudioLayer_CreateVoice's description (92 bytes).
struct AudioVoiceDescription {
    uint8_t reserved0[4];
    uint8_t channels; // 1..8
    uint8_t reserved5[3];
    be<uint32_t> sampleRate; // of the submitted samples, 1,000..192,000
    uint8_t reserved12[46];
    uint8_t bytesPerSample;   // 2: 16-bit signed PCM, 4: 32-bit float (big-endian)
    uint8_t maxQueuedBuffers; // buffers queued at once; 0 = 8
    uint8_t reserved60[4];
    uint8_t effectCount; // entries of the effect chain
    uint8_t reserved65[3];
    be<uint32_t> effectChain; // effectCount words, each the address of an effect object
    be<uint32_t> output;      // AudioVoiceOutput, or 0 for the default levels
    uint8_t reserved76[16];
};
static_assert(sizeof(AudioVoiceDescription) == 92);
static_assert(offsetof(AudioVoiceDescription, channels) == 4);
static_assert(offsetof(AudioVoiceDescription, sampleRate) == 8);
static_assert(offsetof(AudioVoiceDescription, bytesPerSample) == 58);
static_assert(offsetof(AudioVoiceDescription, maxQueuedBuffers) == 59);
static_assert(offsetof(AudioVoiceDescription, effectCount) == 64);
static_assert(offsetof(AudioVoiceDescription, effectChain) == 68);
static_assert(offsetof(AudioVoiceDescription, output) == 72);

// A buffer handed to AudioLayer_SubmitVoiceBuffer (88 bytes). The samples are
// copied when the buffer is submitted, so the game may reuse its memory at once.
struct AudioBufferRecord {
    be<uint32_t> data; // interleaved samples in the voice's format
    be<uint32_t> bytes;
    uint8_t reserved8[80];
};
static_assert(sizeof(AudioBufferRecord) == 88);

// The state AudioLayer_GetVoiceState writes (12 bytes).
struct AudioVoiceState {
    uint8_t flags; // kVoiceRunning
    uint8_t reserved1[3];
    be<uint32_t> buffersQueued; // buffers not yet played to their end
    be<uint32_t> samplesPlayed; // source frames played since creation (wraps)
};
static_assert(sizeof(AudioVoiceState) == 12);
inline constexpr uint8_t kVoiceRunning = 0x20; // started and not stopped

// The packet an effect's Process method receives (16 bytes): kPacketFrames
// frames of 48 kHz planar big-endian floats, channel k's at samples + 1,024 * k.
struct AudioEffectPacket {
    be<uint32_t> voice;
    be<uint32_t> frames;
    be<uint32_t> samples;
    be<uint32_t> channels;
};
static_assert(sizeof(AudioEffectPacket) == 16);

// What AudioLayer_GetVoiceDetails writes for a packet (three words): word 0 holds
// the sample format (1: planar float) in byte 0, the channel count in byte 1 and
// the frame count in its low half; word 1 the sample rate; word 2 the samples.
inline constexpr uint8_t kPlanarFloat = 1;

// Method slots of an effect object (its first word points at its method table,
// one guest function address per slot). The layer calls CreateInstance on the
// object named in a voice's effect chain, Process for every packet on the
// instance, and Release on the instance when the voice goes.
namespace effect_slot {
inline constexpr uint32_t kAddRef = 0;
inline constexpr uint32_t kRelease = 1; // (effect) -> new count
inline constexpr uint32_t kGetInfo = 2;
inline constexpr uint32_t kGetParameter = 3;
inline constexpr uint32_t kSetParameter = 4;
inline constexpr uint32_t kGetOutputRecord = 5;
inline constexpr uint32_t kGetMemorySize = 6;
inline constexpr uint32_t kInitialize = 7;
inline constexpr uint32_t kProcess = 8;        // (effect, packet) -> 0
inline constexpr uint32_t kCreateInstance = 9; // (effect, allocator, out instance) -> HRESULT
inline constexpr uint32_t kCount = 10;
} // namespace effect_slot

// The allocator handed to CreateInstance: its first word points at a method table
// whose slot 5 is allocate(allocator, size) -> zero-filled guest block, or 0.
// Blocks live until the voice that owns the effect is destroyed.
inline constexpr uint32_t kAllocatorAllocateSlot = 5;

} // namespace vell::audio
