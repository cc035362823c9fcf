/*
 * Drives the spectrum analyser through its guest-facing methods and checks what it writes to guest
 * memory. A created instance takes packets of 256 frames, mixes them to mono and analyses them
 * once four packets fill a block of 1,024 samples. The results then wait in an exchange until a
 * collection copies them into the analysis block at its fixed guest address. The fixture's Block()
 * collects before it returns the block, so a test that must see the memory as it was before a
 * collection reads it by address instead. Smoother, average and follower histories carry over from
 * block to block, which is why tests that compare separate signals create a new instance for each.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

#include "game/core/hresult.h"
#include "tests/game/sound/spectrum_fixture.h"
#include "tests/platform/audio/layer_records.h"

namespace vell::test {
namespace {

// Below 1, so the clamp after the mono mix leaves the sine's shape alone; the summed pairs further
// down also add up to 0.8 at most.
constexpr float kAmplitude = 0.8f;

// A sine whose frequency is exactly FFT bin k of a 1,024-sample block.
std::function<float(uint32_t)> BinSine(uint32_t k, float amplitude = kAmplitude)
{
    // Bin k has k whole cycles in 1,024 samples, so restarting the phase with each block leaves no
    // jump: bin 24 is 24 x 46.875 = 1,125 Hz.
    return [k, amplitude](uint32_t n) {
        return amplitude * float(std::sin(2.0 * std::numbers::pi * k * (n % 1024) / 1024.0));
    };
}
std::function<float(uint32_t)> Sum(std::function<float(uint32_t)> a,
                                   std::function<float(uint32_t)> b)
{
    // The two signals are captured by value because the returned function outlives the parameters.
    return [a, b](uint32_t n) { return a(n) + b(n); };
}
std::function<float(uint32_t)> Constant(float v)
{
    return [v](uint32_t) { return v; };
}
// A band's raw power for one bin of the given magnitude.
double RawPower(double magnitude)
{
    // This is the natural logarithm: a magnitude of 0.4 gives 0.25 x ln 1.4, about 0.084, and a
    // magnitude of 0 gives 0.
    return 0.25 * std::log(1.0 + magnitude);
}

float Level(sound::AudioAnalysisBlock& b, int band)
{
    return b.level[band];
}

using SpectrumEffectTest = SpectrumFixture;

TEST_F(SpectrumEffectTest, ANewInstanceIsInitialisedFromTheImage)
{
    const GuestAddr instance = Create();
    ASSERT_NE(instance, 0u);
    sound::SpectrumEffect& e = Effect(instance);
    EXPECT_EQ(e.methodTable, img::SpectrumEffectMethods.addr);
    EXPECT_EQ(e.outputRecord, img::sound_layout::kAnalysisBlock);
    EXPECT_EQ(e.refCount, 1u);
    EXPECT_EQ(e.initialised, 1u);
    EXPECT_EQ(e.log2Size, 10u);
    EXPECT_EQ(e.blockSize[0], 1024u);
    EXPECT_EQ(e.blockSize[1], 1024u);
    // 48,000 / 1,024 is 46.875 blocks a second, so 46 blocks cover just under one second.
    EXPECT_EQ(e.averageLength, 46u);
    // 150, 300, 2,000 and 4,000 Hz at 46.875 Hz a bin; 12,000 Hz is bin 256.
    EXPECT_EQ(e.bandEdges[0], 3);
    EXPECT_EQ(e.bandEdges[1], 6);
    // Edges are cut down to whole bins, not rounded: 2,000 / 46.875 is 42.67 and gives 42.
    EXPECT_EQ(e.bandEdges[2], 42);
    EXPECT_EQ(e.bandEdges[3], 85);
    // 12,000 / 46.875 is exactly 256, where the smallest float error before the cut could give
    // 255, hence the tolerance of one bin.
    EXPECT_NEAR(double(e.bandEdges[4]), 256.0, 1.0);

    // The block, read at the game's byte offsets.
    const GuestAddr block = img::sound_layout::kAnalysisBlock;
    EXPECT_EQ(memory.read<uint32_t>(block + 96), 48000u);
    EXPECT_EQ(memory.read<uint32_t>(block + 100), 2u);
    EXPECT_EQ(memory.read<uint32_t>(block + 104), e.waveform);
    EXPECT_EQ(memory.read<uint32_t>(block + 108), e.real);
    EXPECT_EQ(memory.read<uint32_t>(block + 112), e.imag);
    // The sizes follow from 1,024 samples: two bytes each for the waveform, four bytes each for
    // the real and imaginary arrays.
    EXPECT_NE(memory.span(e.waveform, 2048).data(), nullptr);
    EXPECT_NE(memory.span(e.real, 4096).data(), nullptr);
    EXPECT_NE(memory.span(e.imag, 4096).data(), nullptr);
    EXPECT_NE(e.real, e.imag);

    uint32_t reported = 0;
    const GuestAddr out = Word();
    EXPECT_EQ(SpectrumEffect_GetMemorySize(instance, out), 0);
    reported = memory.read<uint32_t>(out);
    EXPECT_EQ(reported, 9280u);
    EXPECT_EQ(SpectrumEffect_GetOutputRecord(instance, out), 0);
    EXPECT_EQ(memory.read<uint32_t>(out), block);
    EXPECT_EQ(SpectrumEffect_GetInfo(instance, out), 0);
    EXPECT_EQ(memory.read<uint8_t>(out), 1u);
    EXPECT_EQ(memory.read<uint16_t>(out + 2), 1u);
}

TEST_F(SpectrumEffectTest, InitialiseNeedsAnOutputRecordAndRunsOnce)
{
    const GuestAddr instance = Create();
    sound::SpectrumEffect& e = Effect(instance);
    const uint32_t real = e.real;
    EXPECT_EQ(SpectrumEffect_Initialize(instance, 0, allocator), 0);
    // A second run that allocated again would leave a different address here.
    EXPECT_EQ(e.real, real) << "a second initialisation changes nothing";

    // This instance is zeroed by hand instead of made by Create(), so its outputRecord is 0, and
    // that is what Initialize refuses.
    const GuestAddr bare = memory.heap().alloc(sound::kInstanceBytes, 16);
    std::memset(memory.translate(bare), 0, sound::kInstanceBytes);
    EXPECT_EQ(SpectrumEffect_Initialize(bare, 0, allocator), E_FAIL);
    EXPECT_EQ(Effect(bare).initialised, 0u);
}

TEST_F(SpectrumEffectTest, NothingIsCreatedWhenTheAllocatorGivesNothing)
{
    // The flag is static and would outlast this test, but the fixture's constructor clears it for
    // the next one.
    allocatorFails = true;
    // Create() presets the result word to 0xDEADBEEF, so a 0 here was written by the call.
    // Create() also expects a return value of 0, so a failed allocation shows in the result word
    // and not in the return value.
    EXPECT_EQ(Create(), 0u);
    EXPECT_EQ(Block().sampleRate, 0u) << "Initialize was not called";
}

TEST_F(SpectrumEffectTest, ASineLandsInItsBand)
{
    struct Case {
        const char* name;
        std::function<float(uint32_t)> signal;
        // The band follows from the edges 3, 6, 42, 85 and 256: bin 24 lies between 6 and 42, bin
        // 128 between 85 and 256. Bin 2 lies under the first edge and counts for band 1, while the
        // constant, in bin 0, counts for band 0.
        int band;
        // A constant puts its whole value into bin 0. A sine splits evenly between bin k and its
        // mirror 1024 - k, so an amplitude of 0.8 leaves 0.4 in the bin that counts.
        double magnitude; // of its one bin
    } cases[] = {
        {"constant 0.5", Constant(0.5f), 0, 0.5},
        {"93.75 Hz", BinSine(2), 1, kAmplitude / 2},
        {"1,125 Hz", BinSine(24), 2, kAmplitude / 2},
        {"6,000 Hz", BinSine(128), 3, kAmplitude / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh instance starts with an empty smoother; a reused one would still hold levels
        // from the case before.
        const GuestAddr instance = Create();
        FeedBlocks(instance, 1, c.signal);
        // After the first block the smoother holds half the raw power.
        for (int b = 0; b < 4; ++b) {
            // For 1,125 Hz, band 2 must read 0.5 x 0.084 = 0.042, while the other bands may keep a
            // small numerical residue.
            if (b == c.band)
                EXPECT_NEAR(Level(Block(), b), 0.5 * RawPower(c.magnitude), 1e-4);
            else
                EXPECT_LT(std::fabs(Level(Block(), b)), 2e-3) << "band " << b;
        }
    }
}

TEST_F(SpectrumEffectTest, FourPacketsMakeOneBlockAndOneAnalysis)
{
    const GuestAddr instance = Create();
    sound::SpectrumEffect& e = Effect(instance);
    Feed(instance, 3, 2, [](uint32_t, uint32_t) { return 0.5f; });
    // 3 x 256 = 768 samples; the fourth packet reaches 1,024, triggers the analysis and sets the
    // fill back to 0.
    EXPECT_EQ(e.fill, 768u) << "the partly filled block carries over";
    EXPECT_EQ(Block().level[0], 0.0f) << "no analysis yet";
    Feed(instance, 1, 2, [](uint32_t, uint32_t) { return 0.5f; });
    EXPECT_EQ(e.fill, 0u);
    EXPECT_GT(Block().level[0], 0.0f);
    const float first = Block().level[0];
    Feed(instance, 3, 2, [](uint32_t, uint32_t) { return 0.5f; });
    // Exact equality is right here: with no new results to collect, the block is not written.
    EXPECT_EQ(Block().level[0], first) << "the values stay until the next full block";
}

TEST_F(SpectrumEffectTest, PacketsAreMixedToMonoAndClamped)
{
    struct Case {
        std::vector<float> channels;
        // The mean of the channels is taken first and clamped to -1..1 afterwards: 1.5 and 0 give
        // 0.75, where clamping each channel first would give 0.5.
        float mono;
    } cases[] = {
        {{3.0f, 3.0f}, 1.0f},
        {{-2.0f, -2.0f}, -1.0f},
        {{0.5f, -0.25f}, 0.125f},
        {{1.5f, 0.0f}, 0.75f},
        {{0.7f}, 0.7f},
        {{0.2f, 0.4f, 0.6f, 0.8f, 1.0f}, 0.6f}, // four channels, then the rest
    };
    for (const Case& c : cases) {
        const GuestAddr instance = Create();
        // One packet does not complete a block, so no analysis has run and the real array still
        // holds the mixed samples, from index 0 to 255.
        Feed(instance, 1, uint32_t(c.channels.size()),
             [&](uint32_t ch, uint32_t) { return c.channels[ch]; });
        const GuestAddr real = Effect(instance).real;
        EXPECT_FLOAT_EQ(memory.read<float>(real), c.mono) << c.channels.size() << " channels";
        EXPECT_FLOAT_EQ(memory.read<float>(real + 255 * 4), c.mono);
        EXPECT_EQ(memory.read<float>(Effect(instance).imag), 0.0f);
    }
}

TEST_F(SpectrumEffectTest, TheWaveformHoldsTheLastBlockAs16BitSamples)
{
    const GuestAddr instance = Create();
    // A ramp from -1 towards 1, and a tail that the mixing clamps to 1.
    FeedBlocks(instance, 1,
               [](uint32_t n) { return n < 1000 ? (float(n) - 512.0f) / 512.0f : 2.0f; });
    const GuestAddr wave = Block().waveform;
    // Samples are scaled by 32,767 and cut towards zero: index 256 is -0.5, or -16,383.5, and
    // becomes -16,383; index 999 is 487 / 512, or 31,167.05, and becomes 31,167.
    struct Case {
        uint32_t index;
        int16_t value;
    } cases[] = {{0, -32767}, {256, -16383}, {512, 0}, {768, 16383}, {999, 31167}, {1023, 32767}};
    for (const Case& c : cases)
        EXPECT_EQ(memory.read<int16_t>(wave + c.index * 2), c.value) << "sample " << c.index;
}

TEST_F(SpectrumEffectTest, ResultsReachTheBlockOnlyWhenTheGameCollectsThem)
{
    const GuestAddr instance = Create();
    FeedBlocks(instance, 1, Constant(0.5f));
    const GuestAddr block = img::sound_layout::kAnalysisBlock;
    // Read by address, because Block() would collect the results and hide whether they had arrived
    // too early.
    EXPECT_EQ(memory.read<float>(block + 16), 0.0f) << "the audio thread wrote the block";
    EXPECT_EQ(memory.read<int16_t>(Effect(instance).waveform), 0);
    EXPECT_TRUE(sound::AnalysisExchange_Collect(block));
    EXPECT_GT(memory.read<float>(block + 16), 0.0f);
    EXPECT_EQ(memory.read<int16_t>(Effect(instance).waveform), 16383);
    EXPECT_FALSE(sound::AnalysisExchange_Collect(block)) << "nothing new";

    // Results for another block, or left by an analyser that was replaced, are dropped.
    FeedBlocks(instance, 1, Constant(0.25f));
    EXPECT_FALSE(sound::AnalysisExchange_Collect(block + 0x100));
    // The refused collection used up the last results, so another block is fed to give the
    // replacement something to drop.
    FeedBlocks(instance, 1, Constant(0.25f));
    Create();
    EXPECT_FALSE(sound::AnalysisExchange_Collect(block));
    // Still the 0.5 block's sample; a block of 0.25 would have left 8,191.
    EXPECT_EQ(memory.read<int16_t>(Effect(instance).waveform), 16383);
}

// The audio thread analyses block after block while the game's thread collects:
// every collection is one whole block's results (its samples all of one block,
// its rises its own levels minus its own averages).
TEST_F(SpectrumEffectTest, TheGameCollectsWholeBlocksWhileTheAudioThreadAnalyses)
{
    const GuestAddr instance = Create();
    constexpr uint32_t kBlocks = 300;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        // Each block is constant and differs from its neighbours, running from 1/8 to 7/8 and
        // round again, so a mixture of two successive blocks shows up as unequal samples.
        FeedBlocks(instance, kBlocks, [](uint32_t n) { return float(n / 1024 % 7 + 1) / 8.0f; });
        done = true;
    });
    const GuestAddr wave = Block().waveform;
    uint32_t collected = 0, torn = 0;
    // While the audio thread runs, the left side decides and Block() in the body does the
    // collecting. Once done is set, the condition itself collects what is left, and the loop ends
    // when nothing new comes. Passes without new results are counted too.
    while (!done || sound::AnalysisExchange_Collect(img::sound_layout::kAnalysisBlock)) {
        const auto& b = Block();
        const int16_t first = memory.read<int16_t>(wave);
        bool whole = true;
        for (uint32_t i = 1; i < 1024; ++i)
            whole = whole && memory.read<int16_t>(wave + 2 * i) == first;
        // The exact comparison relies on level, average and rise coming from one block; before the
        // first results all are 0 and pass.
        for (int band = 0; band < 4; ++band)
            whole = whole && float(b.rise[band]) == float(b.level[band]) - float(b.average[band]);
        torn += whole ? 0 : 1;
        ++collected;
    }
    // Keep ASSERT macros out of the stretch between the thread's start and this join: their early
    // return would destroy a joinable thread, which terminates the program.
    audio.join();
    EXPECT_EQ(torn, 0u) << "of " << collected << " collections";
    // Without any collected results every check above would pass on zeros, so this makes sure that
    // data arrived.
    EXPECT_NE(memory.read<int16_t>(wave), 0);
}

TEST_F(SpectrumEffectTest, LevelsAveragesRisesAndFollowersTrackASteadyTone)
{
    const GuestAddr instance = Create();
    const double p = RawPower(kAmplitude / 2); // band 2's raw power
    // The level climbs in steps of 0.5, 0.3 and 0.2 of the raw power and is settled at the third
    // block: about 0.042, 0.067 and 0.084.
    const double levels[3] = {0.5 * p, 0.8 * p, p};
    // Followers: 0.1 x (x + 1.6 x[n-1] + 1.5 x[n-2] + ...).
    const double followers[3] = {0.1 * levels[0], 0.1 * (levels[1] + 1.6 * levels[0]),
                                 0.1 * (levels[2] + 1.6 * levels[1] + 1.5 * levels[0])};
    double sum = 0.0;
    for (int block = 0; block < 3; ++block) {
        SCOPED_TRACE(block);
        FeedBlocks(instance, 1, BinSine(24));
        sum += levels[block];
        const auto& b = Block();
        EXPECT_NEAR(b.level[2], levels[block], 1e-5);
        // The sum is divided by 46 from the first block on, so blocks not yet heard count as 0:
        // the first average is 0.042 / 46, about 0.0009.
        EXPECT_NEAR(b.average[2], sum / 46.0, 1e-5);
        EXPECT_NEAR(b.rise[2], levels[block] - sum / 46.0, 1e-5);
        // Follower indices are one below their band's: follower 1 tracks band 2.
        EXPECT_NEAR(b.follower[1], followers[block], 1e-5);
    }
    // Sixty blocks exceed the 46 of the average, so the lower levels of the first blocks have left
    // it.
    FeedBlocks(instance, 60, BinSine(24));
    const auto& b = Block();
    EXPECT_NEAR(b.level[2], p, 1e-5);
    EXPECT_NEAR(b.average[2], p, 1e-5) << "46 blocks of the same level";
    EXPECT_NEAR(b.rise[2], 0.0, 1e-5);
    EXPECT_NEAR(b.follower[1], p, 1e-5) << "the follower has unit gain for a steady level";
    EXPECT_LT(std::fabs(b.follower[0]), 2e-3);

    // Silence brings everything back to 0.
    FeedBlocks(instance, 60, Constant(0.0f));
    const auto& silent = Block();
    for (int band = 0; band < 4; ++band) {
        // Exact zeros are expected, so the histories must empty completely and may keep no
        // rounding residue from the tone.
        EXPECT_EQ(silent.level[band], 0.0f);
        EXPECT_EQ(silent.average[band], 0.0f);
        EXPECT_EQ(silent.rise[band], 0.0f);
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(silent.follower[k], 0.0f);
}

TEST_F(SpectrumEffectTest, DominantEntriesCompareBandOneWithTwoAndThree)
{
    struct Case {
        const char* name;
        std::function<float(uint32_t)> signal;
        bool oneOverTwo, twoOverOne, oneOverThree;
    } cases[] = {
        {"band 1", BinSine(2), true, false, true},
        {"bands 2 and 3", Sum(BinSine(24, 0.4f), BinSine(128, 0.4f)), false, true, false},
        {"band 1 over a weaker band 3", Sum(BinSine(2, 0.6f), BinSine(128, 0.2f)), true, false,
         true},
        {"silence", Constant(0.0f), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GuestAddr instance = Create();
        FeedBlocks(instance, 2, c.signal);
        const auto& b = Block();
        EXPECT_EQ(b.dominant[0], c.oneOverTwo ? float(b.level[1]) : 0.0f);
        EXPECT_EQ(b.dominant[1], c.twoOverOne ? float(b.level[2]) : 0.0f);
        // Unlike the first two entries, this one holds the level of the weaker side: band 3's,
        // when band 1 is above it.
        EXPECT_EQ(b.dominant[2], c.oneOverThree ? float(b.level[3]) : 0.0f);
        EXPECT_EQ(memory.read<float>(img::sound_layout::kAnalysisBlock + 60), 0.0f);
    }
}

TEST_F(SpectrumEffectTest, TheParameterTakesValuesFromZeroToOne)
{
    const GuestAddr instance = Create();
    const GuestAddr value = Word();
    struct Case {
        uint8_t id;
        float value;
        int32_t result;
        // What the instance holds afterwards. The cases share one instance, so a refused value
        // must leave the one from the rows before, and the order of the rows matters.
        float kept;
    } cases[] = {
        {0, 1.0f, S_OK, 1.0f},
        {0, std::nextafter(1.0f, 2.0f), E_FAIL, 1.0f},
        {0, 0.25f, S_OK, 0.25f},
        {0, -0.01f, E_FAIL, 0.25f},
        {0, std::numeric_limits<float>::quiet_NaN(), E_FAIL, 0.25f},
        {1, 0.5f, E_FAIL, 0.25f},
        {0, 0.0f, S_OK, 0.0f},
    };
    // Eight bytes, because GetParameter writes a second word after the value, which must be 0.
    const GuestAddr out = memory.heap().alloc(8, 8);
    for (const Case& c : cases) {
        memory.write<float>(value, c.value);
        EXPECT_EQ(SpectrumEffect_SetParameter(instance, c.id, value), c.result) << c.value;
        EXPECT_EQ(SpectrumEffect_GetParameter(instance, 0, out), S_OK);
        EXPECT_EQ(memory.read<float>(out), c.kept);
        EXPECT_EQ(memory.read<uint32_t>(out + 4), 0u);
    }
    // Filled with ones first, so the 0 read below shows that the failing call still clears the
    // value.
    memory.write<uint32_t>(out, 0xFFFFFFFF);
    EXPECT_EQ(SpectrumEffect_GetParameter(instance, 2, out), E_FAIL);
    EXPECT_EQ(memory.read<float>(out), 0.0f);
}

TEST_F(SpectrumEffectTest, ReleaseAtZeroDropsTheArraysAndLaterPacketsAreIgnored)
{
    const GuestAddr instance = Create();
    EXPECT_EQ(SpectrumEffect_AddRef(instance), 2u);
    EXPECT_EQ(SpectrumEffect_Release(instance), 1u);
    EXPECT_NE(Effect(instance).real, 0u);
    EXPECT_EQ(SpectrumEffect_Release(instance), 0u);
    EXPECT_EQ(Effect(instance).real, 0u);
    EXPECT_EQ(Effect(instance).imag, 0u);
    // Feed() also expects Process to return 0, so a packet that arrives after the last release is
    // no error.
    FeedBlocks(instance, 1, BinSine(24));
    EXPECT_EQ(Effect(instance).fill, 0u);
    EXPECT_EQ(Block().level[2], 0.0f);
}

TEST_F(SpectrumEffectTest, BandEdgesBeyondTheBlockAreKeptInsideIt)
{
    // The edges must be changed before Create(), since the band edges are worked out from them
    // during initialisation.
    memory.write<float>(img::SpectrumEdgeE5.addr, 1e12f);
    memory.write<float>(img::SpectrumEdgeE4.addr, std::numeric_limits<float>::quiet_NaN());
    const GuestAddr instance = Create();
    // 1e12 / 46.875 is about 21 billion, beyond a 32-bit integer, so the edge saturates at the
    // maximum; the NaN edge becomes the minimum.
    EXPECT_EQ(Effect(instance).bandEdges[4], std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Effect(instance).bandEdges[3], std::numeric_limits<int32_t>::min());
    FeedBlocks(instance, 1, BinSine(24));
    // Band 3 now spans every bin: the tone and its mirror image.
    EXPECT_NEAR(Block().level[3], 0.5 * RawPower(kAmplitude), 1e-3);
}

// The effect in the music voice's chain, fed by the audio layer's mixer.
TEST_F(SpectrumEffectTest, TheAudioLayerFeedsTheEffectInAVoiceChain)
{
    using namespace audio::test;
    // The fixture's destructor releases the engine, even when an ASSERT below returns early.
    ASSERT_EQ(AudioLayer_CreateEngine(EngineSettings()), 0u);
    VoiceSpec spec;
    spec.effects = {memory.read<uint32_t>(img::sound_layout::kMusicEffectChain)};
    const GuestAddr voiceOut = Word();
    ASSERT_EQ(AudioLayer_CreateVoice(Description(spec), voiceOut), 0u);
    const uint32_t voice = memory.read<uint32_t>(voiceOut);

    // Half a second of a 1,125 Hz tone, 16-bit stereo.
    const uint32_t frames = 24000;
    const GuestAddr pcm = memory.heap().alloc(frames * 4, 16);
    for (uint32_t n = 0; n < frames; ++n) {
        const auto s = int16_t(std::lround(BinSine(24, 0.5f)(n) * 32767.0f));
        memory.write<int16_t>(pcm + n * 4, s);
        memory.write<int16_t>(pcm + n * 4 + 2, s);
    }
    GuestAddr buffer;
    auto* record = NewRecord<audio::AudioBufferRecord>(buffer);
    record->data = pcm;
    record->bytes = frames * 4;
    ASSERT_EQ(AudioLayer_SubmitVoiceBuffer(voice, buffer), 0u);
    ASSERT_EQ(AudioLayer_StartVoice(voice, 0), 0u);
    // 8,192 frames are 32 packets, or eight blocks, well within the 24,000 frames submitted, so
    // the tone does not run out.
    Render(8192);

    const auto& b = Block();
    EXPECT_EQ(b.sampleRate, 48000u);
    EXPECT_GT(b.level[2], 0.01f);
    EXPECT_GT(b.level[2], 10.0f * std::fabs(b.level[1]));
    EXPECT_GT(b.level[2], 10.0f * std::fabs(b.level[3]));
    // The largest sample of the whole block is taken, so the check does not depend on the tone's
    // phase at the block's start.
    int peak = 0;
    for (uint32_t i = 0; i < 1024; ++i)
        peak = std::max(peak, std::abs(int(memory.read<int16_t>(b.waveform + i * 2))));
    EXPECT_NEAR(peak, 16383, 200) << "the waveform holds the tone";
}

} // namespace
} // namespace vell::test
