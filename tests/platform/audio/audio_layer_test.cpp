/*
 * Drives the audio layer through records in guest memory and checks its result codes, voice states
 * and mixed output. Tests of a running engine start from LayerFixture, build a voice with
 * CreateVoice, submit buffers, start the voice and then call Render, which hands back interleaved
 * stereo floats at 48 kHz. Queued buffers are played by the Render calls, so a queue count read
 * before the first one is exact. Guest address 0x20 serves throughout as one that cannot be read.
 * The fixture must exist before any record is built, because the record helpers allocate from the
 * current guest memory.
 */
#include <gtest/gtest.h>

#include "tests/platform/audio/audio_fixture.h"
#include "tests/platform/audio/layer_records.h"
#include "tests/platform/audio/test_effect.h"

namespace vell::audio::test {
namespace {

// The base constructor runs first, so guest memory is ready when the settings record is allocated.
// EXPECT_EQ in a constructor marks the test as failed but does not end it.
struct LayerFixture : AudioFixture {
    LayerFixture() { EXPECT_EQ(AudioLayer_CreateEngine(EngineSettings()), hr::kOk); }
};

// A stereo buffer: left ramps up from 0, right is constant.
std::vector<int16_t> StereoRamp(uint32_t frames, int16_t right)
{
    std::vector<int16_t> s;
    for (uint32_t i = 0; i < frames; ++i) {
        // Frame 100 gets 800 on the left. The value fits 16 bits up to frame 4095 (32760); a
        // longer ramp would wrap to negative samples.
        s.push_back(int16_t(i * 8));
        s.push_back(right);
    }
    return s;
}

TEST(AudioLayer, TheEngineRunsAt48kHzAndOnlyOnce)
{
    // The plain fixture, not LayerFixture: the refusals below have to be seen before an engine
    // exists.
    AudioFixture f;
    EXPECT_EQ(AudioLayer_CreateEngine(EngineSettings(44)), hr::kInvalidArg);
    EXPECT_TRUE(f.Logged("asked for 44 kHz"));
    EXPECT_EQ(AudioLayer_CreateEngine(0x10), hr::kInvalidArg) << "unreadable settings";
    EXPECT_EQ(CreateVoice({}), 0u) << "no voices before the engine runs";
    EXPECT_EQ(AudioLayer_CreateEngine(EngineSettings()), hr::kOk);
    // A second engine is answered with kFail, not kInvalidArg, because the settings themselves are
    // good.
    EXPECT_EQ(AudioLayer_CreateEngine(EngineSettings()), hr::kFail);
    const uint32_t voice = CreateVoice({});
    EXPECT_NE(voice, 0u);
    EXPECT_EQ(AudioLayer_ReleaseEngine(), hr::kOk);
    // The handle was valid a line earlier, so the refusal shows that releasing the engine took its
    // voices along.
    EXPECT_EQ(AudioLayer_StartVoice(voice, 0), hr::kInvalidArg) << "released with the engine";
    EXPECT_EQ(AudioLayer_CreateEngine(EngineSettings()), hr::kOk) << "and it can start again";
}

TEST(AudioLayer, AVoicePlaysItsBuffersThroughItsLevelsAndReportsItsState)
{
    LayerFixture f;
    VoiceSpec spec;
    spec.level = 0.5f;
    const uint32_t voice = CreateVoice(spec);
    ASSERT_NE(voice, 0u);
    EXPECT_EQ(VoiceState(voice).flags, 0) << "a new voice is stopped";

    // As floats the right side is -16384 / 32768 = -0.5 in the first buffer and 8192 / 32768 =
    // 0.25 in the second, so the output tells which buffer is playing.
    ASSERT_EQ(AudioLayer_SubmitVoiceBuffer(voice, BufferRecord(StereoRamp(512, -16384))), hr::kOk);
    ASSERT_EQ(AudioLayer_SubmitVoiceBuffer(voice, BufferRecord(StereoRamp(512, 8192))), hr::kOk);
    EXPECT_EQ(VoiceState(voice).buffersQueued, 2u);
    EXPECT_EQ(AudioLayer_SetVoiceVolume(voice, 0.5f), hr::kOk);
    EXPECT_EQ(AudioLayer_StartVoice(voice, 0), hr::kOk);
    EXPECT_EQ(VoiceState(voice).flags, kVoiceRunning);

    // The buffers hold 512 + 512 = 1024 frames; the 256 extra frames let the queue run dry while
    // the voice is still started.
    auto out = f.Render(1024 + 256);
    // Level 0.5 times volume 0.5.
    EXPECT_FLOAT_EQ(out[100 * 2], 100 * 8 / 32768.0f * 0.25f);
    // Frame f has its left sample at f * 2 and its right at f * 2 + 1.
    EXPECT_FLOAT_EQ(out[100 * 2 + 1], -0.5f * 0.25f);
    // Frame 600 is frame 88 of the second buffer, which shows that the buffers follow each other
    // without a gap.
    EXPECT_FLOAT_EQ(out[600 * 2 + 1], 0.25f * 0.25f);
    EXPECT_EQ(SoundingFrames(out), 1024u);
    const AudioVoiceState state = VoiceState(voice);
    EXPECT_EQ(state.flags, kVoiceRunning) << "a voice keeps running when its queue is empty";
    EXPECT_EQ(state.buffersQueued, 0u);
    EXPECT_EQ(state.samplesPlayed, 1024u);

    EXPECT_EQ(AudioLayer_StopVoice(voice, 0), hr::kOk);
    EXPECT_EQ(VoiceState(voice).flags, 0);
    EXPECT_EQ(AudioLayer_DestroyVoice(voice), hr::kOk);
    // The first call ended the handle, so a second destroy and a state query are both refused as
    // bad arguments.
    EXPECT_EQ(AudioLayer_DestroyVoice(voice), hr::kInvalidArg);
    EXPECT_EQ(AudioLayer_GetVoiceState(voice, f.Word()), hr::kInvalidArg);
}

TEST(AudioLayer, FloatAndMonoVoicesAtOtherRatesAreConverted)
{
    LayerFixture f;
    VoiceSpec spec;
    spec.channels = 1;
    spec.rate = 24000;
    spec.bytesPerSample = 4;
    // Description then leaves the output address at 0, and the layer has to pick the levels
    // itself.
    spec.output = false; // the default levels: mono on both sides
    const uint32_t voice = CreateVoice(spec);
    ASSERT_NE(voice, 0u);
    const GuestAddr data = f.memory.heap().alloc(400 * 4, 16);
    for (uint32_t i = 0; i < 400; ++i)
        f.memory.write<float>(data + i * 4, 0.25f);
    GuestAddr record;
    // The record is filled by hand because BufferRecord only takes 16-bit samples; here a frame is
    // one 4-byte float, 1600 bytes in all.
    auto* b = NewRecord<AudioBufferRecord>(record);
    b->data = data;
    b->bytes = 400 * 4;
    ASSERT_EQ(AudioLayer_SubmitVoiceBuffer(voice, record), hr::kOk);
    AudioLayer_StartVoice(voice, 0);
    auto out = f.Render(1024);
    EXPECT_EQ(SoundingFrames(out), 800u) << "400 frames at 24 kHz last 800 at 48 kHz";
    // The one channel reaches both sides at full level, not halved between them.
    EXPECT_FLOAT_EQ(out[10 * 2], 0.25f);
    EXPECT_FLOAT_EQ(out[10 * 2 + 1], 0.25f);
}

TEST(AudioLayer, DescriptionsItCannotPlayAreRefused)
{
    // A case spoils the voice in one of two ways: through the spec, before the records are built,
    // or through change, which patches the finished records with values that VoiceSpec cannot
    // express. A null change leaves the records alone.
    struct Case {
        const char* what;
        VoiceSpec spec;
        std::function<void(AudioVoiceDescription&)> change;
    };
    // Returns a default spec with one edit applied, so that the rest of the description stays
    // playable and only the edit can cause the refusal.
    auto with = [](std::function<void(VoiceSpec&)> f) {
        VoiceSpec s;
        f(s);
        return s;
    };
    const Case cases[] = {
        {"no channels", with([](VoiceSpec& s) {
             // Without an output record there is no level matrix, which would otherwise be sized
             // by the bad channel count and could be refused in its place.
             s.channels = 0;
             s.output = false;
         }),
         nullptr},
        {"nine channels", with([](VoiceSpec& s) {
             s.channels = 9;
             s.output = false;
         }),
         nullptr},
        {"500 Hz", with([](VoiceSpec& s) { s.rate = 500; }), nullptr},
        {"3-byte samples", with([](VoiceSpec& s) { s.bytesPerSample = 3; }), nullptr},
        {"a submix destination", with([](VoiceSpec& s) { s.destinationVoice = 0x1234; }), nullptr},
        {"a level for a third channel", VoiceSpec{},
         [](AudioVoiceDescription& d) {
             auto* o = Memory().as<AudioVoiceOutput>(d.output);
             // The default spec has sources 0 and 1, so 2 is the first number out of range.
             Memory().as<AudioLevelEntry>(o->matrix.entries)->source = 2;
         }},
        {"a level for a third side", VoiceSpec{},
         [](AudioVoiceDescription& d) {
             auto* o = Memory().as<AudioVoiceOutput>(d.output);
             // Sides are numbered 0 and 1; Description itself never goes past them, since it takes
             // the channel modulo 2.
             Memory().as<AudioLevelEntry>(o->matrix.entries)->destination = 2;
         }},
        {"no destination", VoiceSpec{},
         [](AudioVoiceDescription& d) {
             Memory().as<AudioVoiceOutput>(d.output)->destinationCount = 0;
         }},
        {"an unreadable effect chain", VoiceSpec{},
         [](AudioVoiceDescription& d) {
             d.effectCount = 1;
             d.effectChain = 0x20;
         }},
    };
    for (const Case& c : cases) {
        // Each case gets its own engine and memory, so nothing left by one case can affect the
        // next. It has to come before Description, which allocates from that memory.
        LayerFixture f;
        const GuestAddr desc = Description(c.spec);
        if (c.change)
            c.change(*f.memory.as<AudioVoiceDescription>(desc));
        // Counted after the records are built and just before the call, so a difference can only
        // come from a voice that was refused but left a handle behind.
        const size_t handles = f.memory.handles().count();
        EXPECT_EQ(AudioLayer_CreateVoice(desc, f.Word()), hr::kInvalidArg) << c.what;
        EXPECT_EQ(f.memory.handles().count(), handles) << c.what << ": nothing was created";
    }
    LayerFixture f;
    EXPECT_EQ(AudioLayer_CreateVoice(0x20, f.Word()), hr::kInvalidArg) << "unreadable description";
    EXPECT_EQ(AudioLayer_CreateVoice(Description({}), 0x20), hr::kInvalidArg) << "unreadable out";
}

TEST(AudioLayer, BuffersThatDoNotFitTheVoiceAreRefused)
{
    LayerFixture f;
    VoiceSpec spec;
    spec.maxQueued = 2;
    const uint32_t voice = CreateVoice(spec);
    // The case's size always replaces the one in a good record; its address does so only when it
    // is not 0.
    struct Case {
        const char* what;
        uint32_t bytes;
        GuestAddr data; // 0: a readable block
    };
    // A stereo 16-bit frame is 4 bytes, so 6 bytes are one and a half frames. The other two sizes,
    // 8 and 0x10000000, are whole frames, which leaves the memory range as the only reason to
    // refuse them.
    const Case cases[] = {
        {"empty", 0, 0},
        {"half a frame", 6, 0},
        {"unreadable samples", 8, 0x20},
        {"samples past committed memory", 0x10000000, 0},
    };
    for (const Case& c : cases) {
        GuestAddr record = BufferRecord(StereoRamp(16, 0));
        auto* b = f.memory.as<AudioBufferRecord>(record);
        b->bytes = c.bytes;
        if (c.data)
            b->data = c.data;
        EXPECT_EQ(AudioLayer_SubmitVoiceBuffer(voice, record), hr::kInvalidArg) << c.what;
    }
    // A refused buffer must not take up one of the two places, or the submissions that follow
    // would fail too early.
    EXPECT_EQ(VoiceState(voice).buffersQueued, 0u);
    EXPECT_EQ(AudioLayer_SubmitVoiceBuffer(voice, BufferRecord(StereoRamp(16, 0))), hr::kOk);
    EXPECT_EQ(AudioLayer_SubmitVoiceBuffer(voice, BufferRecord(StereoRamp(16, 0))), hr::kOk);
    // The voice was never started, so nothing drains the queue. A full queue gives kFail, since
    // the record itself is fine.
    EXPECT_EQ(AudioLayer_SubmitVoiceBuffer(voice, BufferRecord(StereoRamp(16, 0))), hr::kFail)
        << "the queue holds two";
    EXPECT_EQ(AudioLayer_SubmitVoiceBuffer(0x7777, BufferRecord(StereoRamp(16, 0))),
              hr::kInvalidArg);
    // The queue is still full here, yet the expected answer is kInvalidArg: the record has to be
    // checked before the room in the queue.
    EXPECT_EQ(AudioLayer_SubmitVoiceBuffer(voice, 0x20), hr::kInvalidArg);
}

TEST(AudioLayer, AGameEffectIsCreatedWithTheAllocatorAndFedPlanarPackets)
{
    LayerFixture f;
    VoiceSpec spec;
    spec.effects = {InstallTestEffect()};
    const uint32_t voice = CreateVoice(spec);
    ASSERT_NE(voice, 0u);
    // A reference, so the counts and packets read further down are the current ones and not a copy
    // from this point.
    TestEffectLog& log = EffectLog();
    EXPECT_EQ(log.creates, 1);
    ASSERT_NE(log.instance, 0u);
    EXPECT_TRUE(log.instanceMemoryWasZero) << "allocator blocks come zero-filled";
    EXPECT_TRUE(f.memory.heap().owns(log.instance));

    AudioLayer_SubmitVoiceBuffer(voice, BufferRecord(StereoRamp(1024, 16384)));
    AudioLayer_StartVoice(voice, 0);
    auto out = f.Render(1024);
    // 1024 frames / 256 = 4. The loop below indexes by packet, so a wrong count is best reported
    // here first.
    ASSERT_EQ(log.packets.size(), 4u) << "one packet per 256 frames";
    for (size_t p = 0; p < log.packets.size(); ++p) {
        const TestEffectPacket& seen = log.packets[p];
        SCOPED_TRACE(p);
        EXPECT_EQ(seen.detailsResult, hr::kOk);
        // The format word packs three values: the sample kind in the top byte, the channel count
        // in the next and the frame count in the low 16 bits. Two channels of 256 frames make the
        // lower three bytes 0x020100.
        EXPECT_EQ(seen.format >> 24, kPlanarFloat);
        EXPECT_EQ((seen.format >> 16) & 0xFF, 2u) << "channel count in byte 1";
        EXPECT_EQ(seen.format & 0xFFFF, 256u);
        EXPECT_EQ(seen.sampleRate, 48000u);
        // The samples lie directly behind the packet header in guest memory.
        EXPECT_EQ(seen.samples, seen.packet + sizeof(AudioEffectPacket));
        ASSERT_EQ(seen.firstOfChannel.size(), 2u);
        // Packet p starts at frame p * 256 of the ramp: for p = 1 that is 2048 / 32768 = 0.0625. A
        // repeated or dropped packet would show here.
        EXPECT_FLOAT_EQ(seen.firstOfChannel[0], float(p * 256 * 8) / 32768.0f) << "left";
        // Planar data keeps a channel's samples together: 256 floats of 4 bytes put the right
        // channel 1024 bytes after the left.
        EXPECT_FLOAT_EQ(seen.firstOfChannel[1], 0.5f) << "right, 1,024 bytes further";
    }
    EXPECT_FLOAT_EQ(out[300 * 2], 300 * 8 / 32768.0f);
    EXPECT_FLOAT_EQ(out[300 * 2 + 1], 0.0f) << "the effect silenced the right side in place";

    // Kept aside so that the heap can be asked about this very address once the voice, and the
    // effect with it, is gone.
    const GuestAddr instance = log.instance;
    EXPECT_EQ(AudioLayer_DestroyVoice(voice), hr::kOk);
    EXPECT_EQ(log.releases, 1);
    EXPECT_EQ(f.memory.heap().blockSize(instance), 0u) << "the allocator's blocks are freed";
    // 512 frames are two more packets, which the effect would have seen had it still been
    // attached.
    f.Render(512);
    EXPECT_EQ(log.packets.size(), 4u) << "no packets after the voice is gone";
}

TEST(AudioLayer, AnEffectWithoutCodeIsLeftOutAndTheVoicePlays)
{
    LayerFixture f;
    const GuestAddr table = f.memory.heap().alloc(40, 16); // ten empty slots
    // The slots hold addresses, not zeros, but the test installs no function at them; that is what
    // makes them empty.
    for (uint32_t i = 0; i < 10; ++i)
        f.memory.write<uint32_t>(table + i * 4, 0x82091000 + i * 4);
    // The object is a single word that points to the table, so the layer can read both and fails
    // only on looking for the method.
    const GuestAddr object = f.Word(table);
    VoiceSpec spec;
    // The second effect is an unreadable object. Either one is dropped from the chain without
    // costing the voice, whereas an unreadable chain makes CreateVoice fail.
    spec.effects = {object, 0x20};
    uint32_t result = 0;
    const uint32_t voice = CreateVoice(spec, &result);
    EXPECT_EQ(result, hr::kOk);
    EXPECT_TRUE(f.Logged("has no CreateInstance method"));
    AudioLayer_SubmitVoiceBuffer(voice, BufferRecord(StereoRamp(256, 1000)));
    AudioLayer_StartVoice(voice, 0);
    EXPECT_GT(Energy(f.Render(256)), 0.0);
}

TEST(AudioLayer, VoiceDetailsNeedAReadablePacket)
{
    LayerFixture f;
    EXPECT_EQ(AudioLayer_GetVoiceDetails(0x20, f.Word()), hr::kInvalidArg);
    GuestAddr packet;
    NewRecord<AudioEffectPacket>(packet);
    // The packet can be read this time, so the refusal is about the address for the result.
    EXPECT_EQ(AudioLayer_GetVoiceDetails(packet, 0x20), hr::kInvalidArg);
}

} // namespace
} // namespace vell::audio::test
