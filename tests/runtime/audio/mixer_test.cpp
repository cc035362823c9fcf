/*
 * Drives the mixer by hand: each test hands a voice short runs of known samples, starts it, pulls
 * interleaved stereo out with render() and compares the frames with numbers worked out beforehand.
 * No device takes part, so the output follows from the test's own calls, and rendering moves
 * started voices on, which makes the order of those calls part of what is tested. The last test
 * renders from a second thread, to see that removing a voice or hook waits for a packet in
 * progress.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>

#include "runtime/audio/mixer.h"
#include "tests/support/hold_once.h"

namespace vell::audio {
namespace {

std::shared_ptr<const std::vector<float>> Samples(std::vector<float> v)
{
    return std::make_shared<const std::vector<float>>(std::move(v));
}

// The end counts frames, not floats: 1024 floats of stereo give an end of 512.
VoiceBuffer Once(std::shared_ptr<const std::vector<float>> samples, uint32_t channels = 1)
{
    VoiceBuffer b;
    // Read before the next line moves the pointer away; afterwards samples is null.
    b.endFrame = uint32_t(samples->size() / channels);
    b.samples = std::move(samples);
    return b;
}

std::vector<float> Render(Mixer& mixer, uint32_t frames)
{
    std::vector<float> out(size_t(frames) * 2);
    mixer.render(out.data(), frames);
    return out;
}

// Index one past the last frame whose left or right sample is not silent.
size_t SoundingFrames(const std::vector<float>& out)
{
    // Looks at frame f - 1 and returns f, so the unsigned counter can stop at 0 without wrapping,
    // and pure silence gives 0.
    for (size_t f = out.size() / 2; f > 0; --f) {
        if (out[f * 2 - 2] != 0.0f || out[f * 2 - 1] != 0.0f)
            return f;
    }
    return 0;
}

TEST(Mixer, MonoVoiceAtTheOutputRatePlaysItsSamplesOnBothSidesThenSilence)
{
    Mixer mixer;
    // Below the master limiter's knee, so that it passes untouched.
    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i + 1) / 2000.0f;
    auto voice = mixer.createVoice({1, kOutputRate, 0});
    ASSERT_NE(voice, 0u);
    ASSERT_TRUE(mixer.submit(voice, Once(Samples(ramp))));
    ASSERT_TRUE(mixer.start(voice));

    // Rendered in odd-sized pieces: packets must join seamlessly.
    std::vector<float> out;
    // 1563 frames in all, six packets of 256 and 27 frames of a seventh. The pieces end inside
    // packets, so the rest of a packet must be kept for the next call, neither dropped nor mixed
    // again.
    for (uint32_t n : {7u, 300u, 256u, 1000u}) {
        auto part = Render(mixer, n);
        out.insert(out.end(), part.begin(), part.end());
    }
    for (size_t i = 0; i < ramp.size(); ++i) {
        ASSERT_FLOAT_EQ(out[i * 2], ramp[i]) << "frame " << i;
        ASSERT_FLOAT_EQ(out[i * 2 + 1], ramp[i]) << "frame " << i;
    }
    EXPECT_EQ(SoundingFrames(out), ramp.size());
    auto status = mixer.status(voice);
    ASSERT_TRUE(status);
    // Running out of samples does not stop a voice: it stays started with an empty queue, and
    // framesPlayed stands at 1000 while framesRendered goes on through the silence.
    EXPECT_TRUE(status->running);
    EXPECT_EQ(status->queued, 0u);
    EXPECT_EQ(status->framesPlayed, ramp.size());
    EXPECT_EQ(mixer.framesRendered(), 1563u);
}

TEST(Mixer, OtherRatesAndPitchesAreResampledToTheOutputRate)
{
    struct Case {
        uint32_t rate;
        float pitch;
        double toneHz;
    };
    const Case cases[] = {
        {24000, 1.0f, 500.0},  // upsampled twice
        {22050, 1.0f, 441.0},  // an uneven ratio
        {96000, 1.0f, 1000.0}, // downsampled
        {48000, 2.0f, 300.0},  // an octave up
        {48000, 0.5f, 800.0},  // an octave down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, pitch " << c.pitch);
        const uint32_t sourceFrames = c.rate; // one second of source
        std::vector<float> tone(sourceFrames);
        for (uint32_t i = 0; i < sourceFrames; ++i)
            tone[i] = float(std::sin(2.0 * M_PI * c.toneHz * i / c.rate));
        Mixer mixer;
        auto voice = mixer.createVoice({1, c.rate, 0});
        mixer.submit(voice, Once(Samples(tone)));
        mixer.setPitchRatio(voice, c.pitch);
        mixer.start(voice);
        // Three seconds leave room for the slowest case, which at pitch 0.5 plays its one second
        // of source for two.
        auto out = Render(mixer, kOutputRate * 3);

        const double expectedSeconds = 1.0 / c.pitch;
        const size_t sounding = SoundingFrames(out);
        EXPECT_NEAR(double(sounding), expectedSeconds * kOutputRate, 2.0);
        // Upward zero crossings of the left side count the tone's cycles.
        int crossings = 0;
        for (size_t f = 1; f < sounding; ++f)
            crossings += out[(f - 1) * 2] < 0.0f && out[f * 2] >= 0.0f;
        // The source holds toneHz cycles whatever the speed: 300 Hz at pitch 2 sounds at 600 Hz
        // for half a second, again 300 cycles. The tolerance takes up the start, where the tone
        // rises from 0 with no earlier frame to cross from.
        EXPECT_NEAR(crossings, c.toneHz, 2.0);
    }
}

TEST(Mixer, QueuedBuffersPlayBackToBackAndLoopingOnesNeverEnd)
{
    Mixer mixer;
    auto voice = mixer.createVoice({1, kOutputRate, 0});
    mixer.submit(voice, Once(Samples(std::vector<float>(300, 0.25f))));
    mixer.submit(voice, Once(Samples(std::vector<float>(200, 0.5f))));
    // Looping over frames 2 and 3 plays frames 0 and 1 once as a lead-in, then repeats the other
    // two without end.
    VoiceBuffer loop = Once(Samples({0.1f, 0.2f, 0.3f, 0.4f}));
    loop.loop = true;
    loop.loopBegin = 2;
    loop.loopEnd = 4;
    mixer.submit(voice, loop);
    EXPECT_EQ(mixer.status(voice)->queued, 3u);
    mixer.start(voice);

    auto out = Render(mixer, 300 + 200 + 4 + 4000);
    EXPECT_FLOAT_EQ(out[299 * 2], 0.25f);
    EXPECT_FLOAT_EQ(out[300 * 2], 0.5f);
    EXPECT_FLOAT_EQ(out[499 * 2], 0.5f);
    const float expectedLoop[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.3f, 0.4f, 0.3f};
    for (size_t i = 0; i < std::size(expectedLoop); ++i)
        EXPECT_FLOAT_EQ(out[(500 + i) * 2], expectedLoop[i]) << i;
    EXPECT_EQ(SoundingFrames(out), out.size() / 2) << "the loop still plays at the end";
    // Finished buffers leave the queue; the looping one never finishes and still counts.
    EXPECT_EQ(mixer.status(voice)->queued, 1u);
}

TEST(Mixer, StoppedVoicesHoldTheirPlaceAndDestroyedOnesGoQuiet)
{
    Mixer mixer;
    auto voice = mixer.createVoice({1, kOutputRate, 0});
    mixer.submit(voice, Once(Samples(std::vector<float>(1000, 0.5f))));
    EXPECT_EQ(SoundingFrames(Render(mixer, 512)), 0u) << "not started yet";
    mixer.start(voice);
    Render(mixer, 256);
    mixer.stop(voice);
    EXPECT_EQ(SoundingFrames(Render(mixer, 512)), 0u);
    // One packet while running gives 256; the 512 frames rendered while stopped add nothing, and
    // the restart goes on from frame 256.
    EXPECT_EQ(mixer.status(voice)->framesPlayed, 256u);
    mixer.start(voice);
    Render(mixer, 256);
    EXPECT_EQ(mixer.status(voice)->framesPlayed, 512u);
    mixer.destroyVoice(voice);
    EXPECT_FALSE(mixer.status(voice));
    EXPECT_FALSE(mixer.start(voice));
    // 488 of the 1000 frames are still unplayed, so the silence comes from destroying the voice
    // and not from running out.
    EXPECT_EQ(SoundingFrames(Render(mixer, 512)), 0u);
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

TEST(Mixer, VolumeAndOutputLevelsScaleEachSide)
{
    struct Case {
        uint32_t channels;
        float volume;
        std::vector<float> levels; // empty: the defaults
        float left, right;         // output for a source of 0.5 on every channel
    };
    // Each side is the source's 0.5 times volume times level, summed over the voice's channels. In
    // the fifth row left gets 0.5 * 2.0 * 0.5 = 0.5 and right 0.5 * 2.0 * 0.25 = 0.25.
    const Case cases[] = {
        {1, 1.0f, {}, 0.5f, 0.5f},
        {1, 0.5f, {}, 0.25f, 0.25f},
        {1, 1.0f, {1.0f, 0.0f}, 0.5f, 0.0f},
        {2, 1.0f, {}, 0.5f, 0.5f},
        {2, 2.0f, {0.5f, 0.0f, 0.0f, 0.25f}, 0.5f, 0.25f},
        {2, 1.0f, {0.0f, 1.0f, 1.0f, 0.0f}, 0.5f, 0.5f}, // swapped sides
        {2, 0.0f, {}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Mixer mixer;
        auto voice = mixer.createVoice({c.channels, kOutputRate, 0});
        mixer.submit(voice, Once(Samples(std::vector<float>(512 * c.channels, 0.5f)), c.channels));
        mixer.setVolume(voice, c.volume);
        if (!c.levels.empty()) {
            ASSERT_TRUE(mixer.setOutputLevels(voice, c.levels));
        }
        mixer.start(voice);
        auto out = Render(mixer, 8);
        EXPECT_FLOAT_EQ(out[0], c.left) << c.channels << " channels, volume " << c.volume;
        EXPECT_FLOAT_EQ(out[1], c.right) << c.channels << " channels, volume " << c.volume;
    }
    Mixer mixer;
    auto voice = mixer.createVoice({2, kOutputRate, 0});
    // A stereo voice needs a level for each pair of source channel and output side, four in all.
    EXPECT_FALSE(mixer.setOutputLevels(voice, std::vector<float>(2, 1.0f))) << "wrong size";
}

// Records the packets it sees and silences channel 1.
class RecordingEffect : public VoiceEffect {
  public:
    // Channel 0 fills the first kPacketFrames floats and channel 1 follows. The second plane is
    // written whatever channels says, so this effect belongs only on voices of two channels or
    // more.
    void process(float* planar, uint32_t channels) override
    {
        ++packets;
        lastChannels = channels;
        first.push_back(planar[0]);
        // Taken before the loop below clears the plane, or it would record 0 instead of the
        // source's value.
        secondChannelFirst.push_back(planar[kPacketFrames]);
        for (uint32_t i = 0; i < kPacketFrames; ++i)
            planar[kPacketFrames + i] = 0.0f;
    }
    int packets = 0;
    uint32_t lastChannels = 0;
    std::vector<float> first, secondChannelFirst;
};

TEST(Mixer, EffectsSeePlanarPacketsAndChangeThemInPlace)
{
    Mixer mixer;
    auto voice = mixer.createVoice({2, kOutputRate, 0});
    std::vector<float> frames;
    for (int i = 0; i < 1024; ++i) {
        frames.push_back(float(i) / 1024.0f); // left: a ramp
        frames.push_back(-0.5f);              // right: constant
    }
    mixer.submit(voice, Once(Samples(frames), 2));
    auto effect = std::make_shared<RecordingEffect>();
    mixer.setEffects(voice, {effect});
    mixer.start(voice);
    // Six packets: four filled by the 1024 source frames, two past the end of the queue.
    auto out = Render(mixer, 1024 + 512);

    EXPECT_EQ(effect->packets, 6) << "one call per 256-frame packet, also once the queue is empty";
    EXPECT_EQ(effect->lastChannels, 2u);
    for (int p = 0; p < 4; ++p) {
        EXPECT_FLOAT_EQ(effect->first[p], float(p * 256) / 1024.0f);
        EXPECT_FLOAT_EQ(effect->secondChannelFirst[p], -0.5f);
    }
    EXPECT_FLOAT_EQ(effect->first[4], 0.0f) << "silence after the queue ran out";
    // Frame 300 is in the second packet, where the ramp is still under 0.5 and the limiter leaves
    // it alone.
    EXPECT_FLOAT_EQ(out[300 * 2], 300.0f / 1024.0f);
    EXPECT_FLOAT_EQ(out[300 * 2 + 1], 0.0f) << "the effect's change reaches the output";
}

TEST(Mixer, SubmissionsThatDoNotFitAreRefused)
{
    struct Case {
        const char* what;
        uint32_t channels;
        uint32_t maxQueued;
        VoiceBuffer buffer;
    };
    auto samples = Samples(std::vector<float>(10, 0.1f));
    auto loopAt = [&](uint32_t begin, uint32_t lb, uint32_t le) {
        VoiceBuffer b;
        b.samples = samples;
        b.beginFrame = begin;
        b.loop = true;
        b.loopBegin = lb;
        b.loopEnd = le;
        return b;
    };
    auto range = [&](uint32_t begin, uint32_t end) {
        VoiceBuffer b;
        b.samples = samples;
        b.beginFrame = begin;
        b.endFrame = end;
        return b;
    };
    // All the buffers with samples share ten floats. For three channels that is three frames and
    // one float over, so the second row is refused although its range covers whole frames only.
    // The loops fail by ending at 11 of 10 frames, by being empty, and by starting playback at 8,
    // past a loop that ends at 6.
    const Case cases[] = {
        {"no samples", 1, 0, VoiceBuffer{}},
        {"half a stereo frame", 3, 0, range(0, 3)},
        {"end past the samples", 1, 0, range(0, 11)},
        {"empty range", 1, 0, range(5, 5)},
        {"loop past the samples", 1, 0, loopAt(0, 5, 11)},
        {"empty loop", 1, 0, loopAt(0, 4, 4)},
        {"start after the loop", 1, 0, loopAt(8, 2, 6)},
    };
    for (const Case& c : cases) {
        Mixer mixer;
        auto voice = mixer.createVoice({c.channels, kOutputRate, c.maxQueued});
        EXPECT_FALSE(mixer.submit(voice, c.buffer)) << c.what;
        EXPECT_EQ(mixer.status(voice)->queued, 0u) << c.what;
    }
    Mixer mixer;
    // The third field caps the queue; the 0 used elsewhere does not, as three buffers queued on
    // one voice above show. This voice is never started, so nothing drains before the third
    // submission.
    auto voice = mixer.createVoice({1, kOutputRate, 2});
    EXPECT_TRUE(mixer.submit(voice, range(0, 10)));
    EXPECT_TRUE(mixer.submit(voice, range(0, 10)));
    EXPECT_FALSE(mixer.submit(voice, range(0, 10))) << "queue of two is full";
    EXPECT_FALSE(mixer.submit(12345, range(0, 10))) << "no such voice";
    // createVoice answers 0, the id of no voice, for channel counts or rates it cannot take.
    EXPECT_EQ(mixer.createVoice({0, kOutputRate, 0}), 0u);
    EXPECT_EQ(mixer.createVoice({kMaxVoiceChannels + 1, kOutputRate, 0}), 0u);
    EXPECT_EQ(mixer.createVoice({1, 0, 0}), 0u);
}

TEST(Mixer, PacketHooksRunBeforeEveryPacketAndMayFeedVoices)
{
    Mixer mixer;
    auto voice = mixer.createVoice({1, kOutputRate, 0});
    mixer.start(voice);
    int calls = 0;
    // The address is a key, given again to removePacketHook to find the hook. The hook calls back
    // into the mixer from inside render(), so status() and submit() must work in the middle of a
    // render.
    mixer.setPacketHook(&calls, [&] {
        ++calls;
        // Keep one packet's worth queued, as a streaming source would.
        if (mixer.status(voice)->queued == 0)
            mixer.submit(voice, Once(Samples(std::vector<float>(kPacketFrames, 0.5f))));
    });
    auto out = Render(mixer, kPacketFrames * 4);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(SoundingFrames(out), kPacketFrames * 4) << "fed before each packet, no gaps";
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    mixer.removePacketHook(&calls);
    Render(mixer, kPacketFrames * 2);
    EXPECT_EQ(calls, 4);
}

using PacketBlocker = test::HoldOnce;

class BlockingEffect : public VoiceEffect {
  public:
    explicit BlockingEffect(PacketBlocker& b) : blocker(b) {}
    void process(float*, uint32_t) override { blocker.hold(); }
    PacketBlocker& blocker;
};

// Effects and hooks call out of the mixer (into a title's memory): once a voice
// is destroyed or a hook removed, nothing of it runs any more, so the caller may
// release what they use. From the mixer's own thread the same calls return
// without waiting for the packet they are part of.
TEST(Mixer, DestroyedVoicesAndRemovedHooksAreNotRunningOnceTheCallReturns)
{
    struct Case {
        const char* what;
        bool viaHook;
    };
    for (const Case& c : {Case{"voice with an effect", false}, Case{"packet hook", true}}) {
        SCOPED_TRACE(c.what);
        Mixer mixer;
        PacketBlocker blocker;
        auto voice = mixer.createVoice({1, kOutputRate, 0});
        auto effect = std::make_shared<BlockingEffect>(blocker);
        std::weak_ptr<VoiceEffect> watched = effect;
        if (c.viaHook) {
            mixer.setPacketHook(&blocker, [&blocker] { blocker.hold(); });
        } else {
            mixer.setEffects(voice, {std::move(effect)});
            mixer.start(voice);
        }
        // In the effect case the pointer was already moved into the voice, leaving the mixer as
        // sole owner, so its expiry later shows that destroyVoice released it. In the hook case
        // this drops the last reference itself.
        effect.reset();
        std::atomic<bool> stop{false};
        // Renders without pause until told to stop, so the mixer is busy both when the removal
        // below comes in and after it returns.
        std::thread render([&] {
            std::vector<float> out(kPacketFrames * 2);
            while (!stop.load())
                mixer.render(out.data(), kPacketFrames);
        });
        ASSERT_TRUE(blocker.waitEntered()) << "the mixer's thread reached the effect or hook";

        if (c.viaHook)
            mixer.removePacketHook(&blocker);
        else
            mixer.destroyVoice(voice);
        EXPECT_FALSE(blocker.inside()) << "still running after the call returned";
        EXPECT_TRUE(watched.expired()) << "the voice's effects went with it";
        blocker.looked();
        stop = true;
        // Joined before the mixer and blocker leave scope, as the thread uses both; a std::thread
        // destroyed while still joinable would also end the program.
        render.join();
    }

    Mixer mixer;
    PacketBlocker unused;
    auto voice = mixer.createVoice({1, kOutputRate, 0});
    mixer.setEffects(voice, {std::make_shared<BlockingEffect>(unused)});
    int calls = 0;
    // The hook removes the voice and itself from inside its own packet. Waiting for that packet to
    // end would be waiting for itself, and Render would never return. One call over two packets
    // shows that the second ran without it.
    mixer.setPacketHook(&calls, [&] {
        ++calls;
        mixer.destroyVoice(voice);
        mixer.removePacketHook(&calls);
    });
    Render(mixer, kPacketFrames * 2);
    EXPECT_EQ(calls, 1) << "a hook that removes itself on the mixer's thread";
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

} // namespace
} // namespace vell::audio
