/*
 * Runs the cue engine through the calls a game makes and judges it by result codes, cue states and
 * the sound the offline mixer renders. EngineFixture puts settings, wave bank and sound bank into
 * guest memory in that order and keeps the handles; its Play gives a cue handle that the tests
 * query, change and destroy. Time passes for a cue only as Render mixes frames, so a test makes a
 * change first and then measures the next stretch with Energy or SoundingFrames. Expected lengths
 * come from a second, separate parse of the same sample files.
 */
#include <gtest/gtest.h>

#include "platform/audio/audio_engine.h"
#include "platform/audio/audio_results.h"
#include "platform/audio/sound_content.h"
#include "tests/platform/audio/audio_fixture.h"

namespace vell::audio::test {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& SampleFile(const char* path)
{
    return vell::test::SampleData().files.at(path);
}

// The sample data's content loaded into a cue engine, as the game loads it.
struct EngineFixture : AudioFixture {
    // The results of Initialize, CreateWaveBankFromMemory and CreateSoundBank.
    std::array<uint32_t, 3> Load(const Bytes& settings, const Bytes& waves, const Bytes& sounds,
                                 uint32_t cueLimit = 0)
    {
        // One guest word takes the handle from all three creating calls, so each handle is read
        // out before the next call can overwrite it.
        GuestAddr out = Word();
        EXPECT_EQ(AudioEngine_Create(0, out), hr::kOk);
        engine = memory.read<uint32_t>(out);
        const GuestAddr settingsData = Put(settings);
        // Eight words, 32 bytes: the cue limit, then the address and size of the settings, then
        // five zeros.
        const uint32_t record[8] = {cueLimit, settingsData, uint32_t(settings.size()), 0, 0, 0, 0,
                                    0};
        const GuestAddr recordAddr = memory.heap().alloc(32, 16);
        for (int i = 0; i < 8; ++i)
            memory.write<uint32_t>(recordAddr + i * 4, record[i]);
        std::array<uint32_t, 3> results{};
        results[0] = AudioEngine_Initialize(engine, recordAddr);
        // The waves go into physical memory, while the settings and the sound bank go into the
        // guest heap.
        results[1] = AudioEngine_CreateWaveBankFromMemory(engine, Put(waves, true),
                                                          uint32_t(waves.size()), 0, 0, out);
        waveBank = memory.read<uint32_t>(out);
        // Clears the wave bank's handle, so that a refused sound bank that writes nothing leaves
        // soundBank at 0 and not at a handle of another kind.
        memory.write<uint32_t>(out, 0);
        results[2] =
            AudioEngine_CreateSoundBank(engine, Put(sounds), uint32_t(sounds.size()), 0, 0, out);
        soundBank = memory.read<uint32_t>(out);
        return results;
    }
    void LoadSample()
    {
        auto r = Load(SampleFile("sound/main.qas"), SampleFile("sound/waves.qwb"),
                      SampleFile("sound/cues.qsb"));
        // A failed ASSERT_EQ returns from LoadSample only; the calling test still runs on.
        ASSERT_EQ(r, (std::array<uint32_t, 3>{0, 0, 0}));
    }

    uint32_t Play(uint16_t cue, bool start = true)
    {
        // The word starts at 0, so that is what comes back if a failing call writes nothing. Tests
        // that expect a refusal call AudioEngine_PlayCue directly, because the check below would
        // record it as a failure.
        GuestAddr out = Word();
        uint32_t r = start ? AudioEngine_PlayCue(soundBank, cue, 0, 0, out)
                           : AudioEngine_PrepareCue(soundBank, cue, 0, 0, out);
        EXPECT_EQ(r, hr::kOk) << "cue " << cue;
        return memory.read<uint32_t>(out);
    }
    uint32_t State(uint32_t cue)
    {
        // The filler makes a call that reports success without writing a state show up in the
        // caller's comparison.
        GuestAddr out = Word(0xDEADBEEF);
        EXPECT_EQ(AudioEngine_CueGetState(cue, out), hr::kOk);
        return memory.read<uint32_t>(out);
    }
    uint16_t Variable(uint32_t cue, const char* name)
    {
        return AudioEngine_CueFindVariable(cue, Text(name));
    }

    // The sample wave bank, parsed, to know how long each cue's wave is.
    const Wave& WaveOf(uint16_t cue)
    {
        std::string error;
        // Parsed on the first call only and kept in the fixture, so the returned reference stays
        // valid as long as the fixture does. The settings come first because ParseSoundBank takes
        // them. Parse errors are not checked here, so use this only with sample files that load.
        if (sample.waves.empty()) {
            SoundSettings s;
            ParseSoundSettings(SampleFile("sound/main.qas"), s, error);
            ParseWaveBank(SampleFile("sound/waves.qwb"), sample, error);
            ParseSoundBank(SampleFile("sound/cues.qsb"), s, bank, error);
        }
        return sample.waves[bank.cues[cue].wave];
    }
    uint32_t OutputFrames(uint16_t cue)
    {
        const Wave& w = WaveOf(cue);
        // Scales the length to the output rate, rounding down: 12000 frames at 24000 Hz become
        // 24000 frames at 48 kHz. The product needs 64 bits, since 100000 frames times 48000 is
        // already 4.8 billion, above the 32-bit limit.
        return uint32_t(uint64_t(w.frames) * kOutputRate / w.sampleRate);
    }

    uint32_t engine = 0, waveBank = 0, soundBank = 0;
    WaveBank sample;
    SoundBank bank;
};

// Cue numbers are positions in the sample sound bank, so they must follow any change to that
// content.
constexpr uint16_t kShotCue = 52;
constexpr uint16_t kHumCue = 59;
constexpr uint16_t kAmbienceCue = 16;

TEST(CueEngine, APlayedCueSoundsForItsWaveThenReportsStopped)
{
    EngineFixture f;
    f.LoadSample();
    const uint32_t cue = f.Play(kShotCue);
    EXPECT_EQ(f.State(cue), kCuePlaying);

    const uint32_t expected = f.OutputFrames(kShotCue);
    // The extra 4800 frames, a tenth of a second, let the wave end inside the buffer; otherwise
    // the measured length would just be the buffer's.
    auto out = f.Render(expected + 4800);
    EXPECT_NEAR(double(SoundingFrames(out)), expected, 3.0) << "length of the shot at 48 kHz";
    EXPECT_GT(Energy(out), 1e-5)
        << "the shot sounds (the sample data plays it quietly: the guns fire every frame)";
    // Rendering past the end is enough to stop the cue; no Update has run yet.
    EXPECT_EQ(f.State(cue), kCueStopped);
    EXPECT_EQ(AudioEngine_Update(f.engine), hr::kOk);
    EXPECT_EQ(f.State(cue), kCueStopped) << "stopped stays stopped";

    EXPECT_EQ(AudioEngine_CueDestroy(cue), hr::kOk);
    EXPECT_EQ(AudioEngine_CueGetState(cue, f.Word()), hr::kInvalidArg) << "the handle is gone";
    EXPECT_EQ(AudioEngine_CueDestroy(cue), hr::kInvalidArg);
}

TEST(CueEngine, APreparedCueWaitsForItsStart)
{
    EngineFixture f;
    f.LoadSample();
    const uint32_t cue = f.Play(kShotCue, false);
    EXPECT_EQ(f.State(cue), kCuePrepared);
    // Exactly 0.0 means that every sample is zero, and the state check after it shows that
    // rendering does not start a prepared cue.
    EXPECT_EQ(Energy(f.Render(9600)), 0.0) << "prepared cues make no sound";
    EXPECT_EQ(f.State(cue), kCuePrepared);

    EXPECT_EQ(AudioEngine_CueStart(cue), hr::kOk);
    EXPECT_EQ(f.State(cue), kCuePlaying);
    EXPECT_EQ(AudioEngine_CueStart(cue), hr::kFail) << "a playing cue cannot start again";
    auto out = f.Render(f.OutputFrames(kShotCue) + 4800);
    EXPECT_GT(Energy(out), 1e-5);
    EXPECT_EQ(f.State(cue), kCueStopped);
    EXPECT_EQ(AudioEngine_CueStart(cue), hr::kFail) << "nor can a stopped one";
}

TEST(CueEngine, LoopingCuesPlayUntilDestroyed)
{
    EngineFixture f;
    f.LoadSample();
    for (uint16_t index : {uint16_t(59), uint16_t(60)}) {
        const uint32_t cue = f.Play(index);
        const uint32_t length = f.OutputFrames(index);
        auto out = f.Render(length * 3);
        // The exact match needs a loop that still sounds in the last frame, and a length * 3 that
        // is a whole number of packets, because Render rounds up.
        EXPECT_EQ(SoundingFrames(out), size_t(length) * 3) << "cue " << index << " still sounds";
        AudioEngine_Update(f.engine);
        EXPECT_EQ(f.State(cue), kCuePlaying);
        AudioEngine_CueDestroy(cue);
        // Destroying a playing cue silences it from the next packet, without an Update in between.
        EXPECT_EQ(Energy(f.Render(4800)), 0.0);
    }
}

TEST(CueEngine, VariablesAreFoundByNameAndUnknownOnesAreHarmless)
{
    EngineFixture f;
    f.LoadSample();
    const uint32_t cue = f.Play(kAmbienceCue);
    EXPECT_EQ(f.Variable(cue, "Intensity"), 0u);
    EXPECT_EQ(f.Variable(cue, "Modulation"), 1u);
    EXPECT_EQ(f.Variable(cue, "Distance"), 2u);
    EXPECT_EQ(f.Variable(cue, "intensity"), kNotFound) << "names match exactly";
    EXPECT_EQ(f.Variable(cue, "Loudness"), kNotFound);
    EXPECT_EQ(AudioEngine_CueFindVariable(0x1234, f.Text("Intensity")), kNotFound) << "no such cue";

    // The ambience cue's level follows variable A; an unknown index changes nothing.
    EXPECT_EQ(AudioEngine_CueSetVariable(cue, 0, 0.0f), hr::kOk);
    EXPECT_EQ(AudioEngine_CueSetVariable(cue, kNotFound, 1.0f), hr::kInvalidArg);
    EXPECT_EQ(AudioEngine_CueSetVariable(cue, 3, 1.0f), hr::kInvalidArg);
    // Still silent, so neither refused call touched the level set to 0 before them.
    EXPECT_EQ(Energy(f.Render(9600)), 0.0);
    AudioEngine_CueSetVariable(cue, 0, 1.0f);
    const double normal = Energy(f.Render(4800));
    EXPECT_GT(normal, 0.0);
    AudioEngine_CueSetVariable(cue, 0, 100.0f); // kept at the variable's maximum, 4
    const double loud = Energy(f.Render(4800));
    // Energy is a mean square, so bounds of 4 and 64 mean between 2 and 8 times the amplitude.
    EXPECT_GT(loud, normal * 4.0);
    EXPECT_LT(loud, normal * 64.0);
}

TEST(CueEngine, APitchVariableChangesHowLongACuePlays)
{
    EngineFixture f;
    f.LoadSample();
    // Cue 12 bends its pitch by variable A from -6 (A = 0) to +6 semitones (A = 1).
    size_t lengths[2];
    for (int i = 0; i < 2; ++i) {
        const uint32_t cue = f.Play(12, false);
        // Set between prepare and start, so the whole wave plays at the bent pitch.
        AudioEngine_CueSetVariable(cue, f.Variable(cue, "Intensity"), float(i));
        AudioEngine_CueStart(cue);
        // The slower cue lasts about 1.41 times its normal length, so twice that length holds its
        // end.
        lengths[i] = SoundingFrames(f.Render(f.OutputFrames(12) * 2 + 4800));
        AudioEngine_CueDestroy(cue);
    }
    const double base = f.OutputFrames(12);
    // Six semitones down plays at 2^(-6/12), about 0.707 of the speed, so the cue lasts 1 / 0.707
    // = 1.414 times as long, which is 2^0.5. Six up gives the inverse, 0.707.
    EXPECT_NEAR(lengths[0] / base, std::exp2(0.5), 0.01) << "half an octave down";
    EXPECT_NEAR(lengths[1] / base, std::exp2(-0.5), 0.01) << "half an octave up";
}

TEST(CueEngine, CategoriesAreFoundByNameAndTheirVolumeReachesPlayingCues)
{
    EngineFixture f;
    f.LoadSample();
    // Listed in index order, because the loop expects each name to be found at its own position, 0
    // to 10. That makes 11 the first index refused below.
    const char* names[] = {"Effects", "PlayerWeapons", "TargetSounds", "Explosions",
                           "Pickups", "Announcements", "Interface",    "Ambience",
                           "Hum",     "Impacts",       "Bonus"};
    for (uint16_t i = 0; i < 11; ++i)
        EXPECT_EQ(AudioEngine_FindCategory(f.engine, f.Text(names[i])), i) << names[i];
    EXPECT_EQ(AudioEngine_FindCategory(f.engine, f.Text("Music")), kNotFound);
    EXPECT_EQ(AudioEngine_FindCategory(0x4321, f.Text("Hum")), kNotFound) << "no such engine";

    const uint16_t hum = AudioEngine_FindCategory(f.engine, f.Text("Hum"));
    const uint32_t cue = f.Play(kHumCue);
    // Set after the cue has started, so the change has to reach a cue that is already playing.
    AudioEngine_SetCategoryVolume(f.engine, hum, 0.8f);
    const double before = Energy(f.Render(4800));
    EXPECT_GT(before, 0.0);
    EXPECT_EQ(AudioEngine_SetCategoryVolume(f.engine, hum, 0.0f), hr::kOk);
    EXPECT_EQ(Energy(f.Render(4800)), 0.0);
    EXPECT_EQ(AudioEngine_SetCategoryVolume(f.engine, kNotFound, 1.0f), hr::kInvalidArg);
    EXPECT_EQ(AudioEngine_SetCategoryVolume(f.engine, 11, 1.0f), hr::kInvalidArg);
    EXPECT_EQ(Energy(f.Render(4800)), 0.0) << "a failed set leaves the volume alone";
    AudioEngine_SetCategoryVolume(f.engine, hum, -3.0f);
    EXPECT_EQ(Energy(f.Render(4800)), 0.0) << "negative volumes count as 0";
    AudioEngine_SetCategoryVolume(f.engine, hum, 0.8f); // back to the volume measured first
    // Each Render hears a later stretch of the hum, so the energy is compared within 20 percent
    // and not exactly.
    EXPECT_NEAR(Energy(f.Render(4800)), before, before * 0.2);
    // A new cue of the category starts at the category's current volume.
    AudioEngine_CueDestroy(cue);
    AudioEngine_SetCategoryVolume(f.engine, hum, 0.0f);
    f.Play(kHumCue);
    EXPECT_EQ(Energy(f.Render(4800)), 0.0);
}

TEST(CueEngine, BadRequestsFailWithoutPlaying)
{
    EngineFixture f;
    auto r = f.Load(SampleFile("sound/main.qas"), SampleFile("sound/waves.qwb"),
                    SampleFile("sound/cues.qsb"), 2);
    ASSERT_EQ(r, (std::array<uint32_t, 3>{0, 0, 0}));
    GuestAddr out = f.Word();
    // Cue 60 plays in the looping test, so 61 is the first number past the end. None of these
    // three refused calls uses up a place under the limit of 2, as the two plays below still
    // succeed.
    EXPECT_EQ(AudioEngine_PlayCue(f.soundBank, 61, 0, 0, out), hr::kInvalidArg) << "cue 61";
    EXPECT_EQ(AudioEngine_PlayCue(f.engine, 1, 0, 0, out), hr::kInvalidArg) << "not a sound bank";
    EXPECT_EQ(AudioEngine_PlayCue(f.soundBank, 1, 0, 0, 0x10), hr::kInvalidArg) << "bad out";

    // The record's first word limits the cues alive at once (here 2).
    const uint32_t a = f.Play(1);
    f.Play(2);
    // Reaching the limit gives kFail, unlike the kInvalidArg of a bad argument. Destroying a cue
    // frees its place at once.
    EXPECT_EQ(AudioEngine_PlayCue(f.soundBank, 3, 0, 0, out), hr::kFail);
    AudioEngine_CueDestroy(a);
    EXPECT_EQ(AudioEngine_PlayCue(f.soundBank, 3, 0, 0, out), hr::kOk);
    EXPECT_EQ(AudioEngine_Update(0x9999), hr::kInvalidArg);
}

TEST(CueEngine, ASoundBankWhoseWaveBankIsMissingCannotPlay)
{
    EngineFixture f;
    // auto makes a copy here, so the shared sample data stays unchanged for other tests.
    auto waves = SampleFile("sound/waves.qwb");
    // The whole 32-byte name is cleared first, so no tail of the old name is left behind the
    // shorter one.
    std::fill_n(waves.begin() + 8, 32, 0);
    std::copy_n("Other", 5, waves.begin() + 8); // a bank of another name
    // Loading succeeds even though the banks do not match; the missing wave bank is only reported
    // when a cue is played.
    ASSERT_EQ(f.Load(SampleFile("sound/main.qas"), waves, SampleFile("sound/cues.qsb")),
              (std::array<uint32_t, 3>{0, 0, 0}));
    EXPECT_EQ(AudioEngine_PlayCue(f.soundBank, 1, 0, 0, f.Word()), hr::kFail);
    EXPECT_TRUE(f.Logged("which is not loaded"));
}

TEST(CueEngine, CorruptContentFilesAreRefusedAndLogged)
{
    struct Case {
        const char* what;
        int file;    // 0 settings, 1 wave bank, 2 sound bank
        size_t keep; // bytes kept (truncation), or 0 for the count change below
        size_t countAt;
        uint16_t count;
        const char* logged;
    };
    const Case cases[] = {
        {"settings cut in the header", 0, 30, 0, 0, "settings refused: settings file is truncated"},
        {"settings cut in a table", 0, 100, 0, 0, "settings refused"},
        {"wave bank cut in its samples", 1, 5000, 0, 0, "Wave bank refused"},
        {"wave bank with too many waves", 1, 0, 6, 500, "Wave bank refused"},
        {"sound bank cut", 2, 1000, 0, 0, "Sound bank refused"},
        {"sound bank with too many cues", 2, 0, 6, 90, "Sound bank refused"},
    };
    // A new fixture per case gives a new log, so a line logged by an earlier case cannot satisfy
    // this one's check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineFixture f;
        Bytes files[3] = {SampleFile("sound/main.qas"), SampleFile("sound/waves.qwb"),
                          SampleFile("sound/cues.qsb")};
        // A case either shortens the file or overwrites a 16-bit big-endian count: 500 at offset 6
        // puts 0x01 in byte 6 and 0xF4 in byte 7.
        if (c.keep)
            files[c.file].resize(c.keep);
        else
            StoreBE<uint16_t>(files[c.file].data() + c.countAt, c.count);
        auto r = f.Load(files[0], files[1], files[2]);
        // Load returns its results in the same order as the file numbers, so c.file picks the call
        // that must fail.
        EXPECT_EQ(r[c.file], hr::kFail);
        EXPECT_TRUE(f.Logged(c.logged));
        if (c.file == 1) {
            EXPECT_EQ(r[2], hr::kOk) << "the sound bank itself is fine";
        }
    }
}

} // namespace
} // namespace vell::audio::test
