/*
 * Plays cues through the sound services and judges them by cue state, slot contents and the energy
 * of the rendered audio. A played cue takes a slot in SoundState, Render advances the audio until
 * the cue ends, and Sound_Update then frees the slot, so a test must render and update in that
 * order before it expects a release. Volume is measured as a ratio of energies, which goes with
 * the square of the volume. The second fixture covers loading the content files and how far
 * start-up gets when one is missing or cut short.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/core/hresult.h"
#include "platform/audio/audio_engine.h"
#include "tests/game/sound/sound_fixture.h"

namespace vell::test {
namespace {

constexpr uint16_t kShotCue = 52;     // 0.13 s, player weapons
constexpr uint16_t kHumCue = 59;      // loops, variable A sets its volume
constexpr uint16_t kAmbienceCue = 16; // 1.5 s, variable A sets its volume
constexpr uint16_t kDistanceCue = 6;  // 0.05 s, variable C lowers its volume
constexpr uint16_t kEffectsCue = 35;  // 0.35 s, the first category of the list
constexpr uint16_t kNoSuchCue = 999;
constexpr uint32_t kSecond = 48000;
// Prefilled into output words, so that a word still holding it was not written.
constexpr uint32_t kSentinel = 0xDEADBEEF;

using sound::State;

struct SoundCues : SoundFixture {
    // A constructor cannot use the ASSERT_ macros, so a failed start-up is recorded here and the
    // test body still runs.
    SoundCues() { EXPECT_EQ(InitializeSound(), S_OK); }

    uint32_t Slot(uint32_t i) { return State().cues[i]; }
    int32_t Live() { return State().liveCount; }
    uint32_t CueState(uint32_t cue)
    {
        const GuestAddr out = Word(kSentinel);
        AudioEngine_CueGetState(cue, out);
        return memory.read<uint32_t>(out);
    }
    // Energy of what a freshly started cue plays over the given time, after which
    // it is released.
    template <class Play> double EnergyOf(Play play, uint32_t frames)
    {
        EXPECT_EQ(play(), S_OK);
        // The time must outlast the cue and no other cue may be live, or the count checked after
        // the update is not 0.
        const double e = Energy(Render(frames));
        Sound_Update();
        EXPECT_EQ(Live(), 0) << "the cue has ended and was released";
        return e;
    }
};

TEST_F(SoundCues, InitialisationKeepsTheContentAndTheEngine)
{
    const sound::SoundState& s = State();
    EXPECT_NE(s.engine, 0u);
    EXPECT_NE(s.waveBank, 0u);
    EXPECT_NE(s.soundBank, 0u);
    EXPECT_GE(uint32_t(s.waveBankData), guest_map::kPhysicalBegin)
        << "wave bank in physical memory";
    // The block is compared after start-up has finished, so the settings must be neither freed nor
    // altered once the engine has them.
    const auto& settings = SampleData().files.at("sound/main.qas");
    auto held = memory.span(s.settingsData, settings.size());
    ASSERT_NE(held.data(), nullptr);
    EXPECT_TRUE(std::equal(settings.begin(), settings.end(), held.begin()));
    EXPECT_EQ(s.liveCount, 0);
    for (uint32_t i = 0; i < sound::kCueSlots; ++i)
        EXPECT_EQ(s.cues[i], 0u);
    EXPECT_EQ(Sound_Update(), S_OK) << "with no live cue the engine still does its work";
}

TEST_F(SoundCues, PlaysTakeTheLowestFreeSlotAndRefusedCuesTakeNone)
{
    EXPECT_EQ(Sound_PlayCue(kShotCue), S_OK);
    EXPECT_EQ(Sound_PlayCue(kHumCue), S_OK);
    EXPECT_NE(Slot(0), 0u);
    EXPECT_NE(Slot(1), 0u);
    EXPECT_EQ(CueState(Slot(0)), audio::kCuePlaying);
    EXPECT_EQ(Live(), 2);

    EXPECT_EQ(Sound_PlayCue(kNoSuchCue), S_OK) << "a cue the engine refuses still answers 0";
    EXPECT_EQ(Live(), 2);
    EXPECT_EQ(Slot(2), 0u);
    // Unlike the plain play, these two report a refused cue as E_FAIL; the handle variant shows it
    // by leaving the caller's word alone.
    EXPECT_EQ(Sound_PlayCueWithVariable(kNoSuchCue, 0.5f), E_FAIL);
    EXPECT_EQ(Sound_PlayCueWithVariables(kNoSuchCue, 0.5f, 0.5f), E_FAIL);
    const GuestAddr kept = Word(kSentinel);
    Sound_PlayCueKeepHandle(kNoSuchCue, kept);
    EXPECT_EQ(memory.read<uint32_t>(kept), kSentinel);
    EXPECT_EQ(Live(), 2);
    EXPECT_EQ(Slot(2), 0u);
}

TEST_F(SoundCues, UpdateReleasesStoppedCuesAndLeavesPlayingOnes)
{
    ASSERT_EQ(Sound_PlayCue(kShotCue), S_OK);
    ASSERT_EQ(Sound_PlayCue(kHumCue), S_OK);
    // Copied now because the update will zero the slot, and the old handle is needed at the end to
    // show that the cue was destroyed.
    const uint32_t shot = Slot(0);
    Sound_Update();
    EXPECT_EQ(Live(), 2) << "nothing has stopped yet";

    // A quarter second outlasts the 0.13 s shot. Once stopped, the cue stays in its slot until the
    // next update.
    Render(kSecond / 4);
    EXPECT_EQ(CueState(shot), audio::kCueStopped);
    EXPECT_EQ(Sound_Update(), S_OK);
    EXPECT_EQ(Slot(0), 0u);
    EXPECT_NE(Slot(1), 0u) << "a looping cue keeps its slot";
    EXPECT_EQ(Live(), 1);
    EXPECT_EQ(AudioEngine_CueGetState(shot, Word()), uint32_t(E_INVALIDARG)) << "destroyed";
}

TEST_F(SoundCues, FortyNineLiveCuesRefuseEveryPlayUntilOneIsReleased)
{
    // 49 cues, the short one in slot 20, the others looping.
    for (uint32_t i = 0; i < 49; ++i)
        ASSERT_EQ(Sound_PlayCue(i == 20 ? kShotCue : uint16_t(kHumCue + i % 2)), S_OK);
    ASSERT_EQ(Live(), 49);
    ASSERT_EQ(Slot(49), 0u);

    const GuestAddr kept = Word(kSentinel);
    // The limit is 49 live cues even though slot 49 is free. Here the plain play answers E_FAIL
    // too, while for a cue the engine refuses it answers S_OK.
    EXPECT_EQ(Sound_PlayCue(kShotCue), E_FAIL);
    EXPECT_EQ(Sound_PlayCueWithVariable(kShotCue, 0.5f), E_FAIL);
    EXPECT_EQ(Sound_PlayCueWithVariables(kShotCue, 0.5f, 0.5f), E_FAIL);
    Sound_PlayCueKeepHandle(kShotCue, kept);
    EXPECT_EQ(memory.read<uint32_t>(kept), kSentinel);
    EXPECT_EQ(Live(), 49);
    EXPECT_EQ(Slot(49), 0u) << "the fiftieth slot stays free";

    Render(kSecond / 4);
    Sound_Update();
    EXPECT_EQ(Live(), 48);
    EXPECT_EQ(Slot(20), 0u);
    EXPECT_EQ(Sound_PlayCue(kShotCue), S_OK);
    EXPECT_NE(Slot(20), 0u) << "the freed slot is the lowest free one";
    EXPECT_EQ(Slot(49), 0u);
}

TEST_F(SoundCues, AKeptHandleIsClearedWhenItsCueIsReleased)
{
    const GuestAddr kept = Word(kSentinel);
    const GuestAddr reused = Word(kSentinel);
    // The word stays tied to the cue until its release, when it is cleared if it still holds that
    // cue's handle. Its storage must therefore outlive the cue, but the keeper may put another
    // value there in the meantime.
    Sound_PlayCueKeepHandle(kShotCue, kept);
    Sound_PlayCueKeepHandle(kShotCue, reused);
    EXPECT_EQ(memory.read<uint32_t>(kept), Slot(0)) << "the same cue is in a slot and kept";
    EXPECT_EQ(memory.read<uint32_t>(reused), Slot(1));
    EXPECT_EQ(Live(), 2);
    memory.write<uint32_t>(reused, 0x1234); // the keeper has moved on to something else

    Render(kSecond / 4);
    Sound_Update();
    EXPECT_EQ(Live(), 0);
    EXPECT_EQ(memory.read<uint32_t>(kept), 0u) << "the keeper never holds a destroyed cue";
    EXPECT_EQ(memory.read<uint32_t>(reused), 0x1234u) << "a word that changed is left alone";
    Sound_SetCueVariables(memory.read<uint32_t>(kept), 0.5f, 0.5f); // a null handle: nothing
}

TEST_F(SoundCues, VariableAIsClampedToItsBoundsAndScaled)
{
    // 2.5 s, so that the 1.5 s cue has ended when EnergyOf expects it released.
    const uint32_t length = kSecond * 5 / 2;
    auto withA = [&](float v) {
        return EnergyOf([&] { return Sound_PlayCueWithVariable(kAmbienceCue, v); }, length);
    };
    const double full = withA(1.0f);
    ASSERT_GT(full, 1e-6);
    // A = 0.5 halves the volume and so quarters the energy; 2 is clamped to 1, and -1 to 0.
    struct Case {
        float v;
        double ratio; // energy against v = 1
    } cases[] = {{0.5f, 0.25}, {2.0f, 1.0}, {-1.0f, 0.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(withA(c.v) / full, c.ratio, 0.01) << "v = " << c.v;

    // A smaller scale A lowers the upper bound and scales the value: 1 becomes
    // 0.5 x 0.5.
    memory.write<float>(img::CueVariableAScale.addr, 0.5f);
    EXPECT_NEAR(withA(1.0f) / full, 0.25 * 0.25, 0.01);

    const double viaTwo =
        EnergyOf([&] { return Sound_PlayCueWithVariables(kAmbienceCue, 2.0f, 0.0f); }, length);
    EXPECT_NEAR(viaTwo / full, 0.25 * 0.25, 0.01) << "a is clamped and scaled the same way";
}

TEST_F(SoundCues, VariableCIsSetFromTheClampedSecondArgument)
{
    const uint32_t length = kSecond / 5;
    auto withB = [&](float b) {
        return EnergyOf([&] { return Sound_PlayCueWithVariables(kDistanceCue, 0.5f, b); }, length);
    };
    const double near = withB(0.0f);
    ASSERT_GT(near, 1e-6);
    // C = 1 leaves a volume of 0.4, squared 0.16, and C = 0.5 leaves 0.7, squared 0.49. An
    // argument of 5 is clamped to 1, and -3 to 0.
    struct Case {
        float b;
        double ratio; // the cue's volume is 1 - 0.6 C
    } cases[] = {{1.0f, 0.16}, {5.0f, 0.16}, {-3.0f, 1.0}, {0.5f, 0.49}};
    for (const Case& c : cases)
        EXPECT_NEAR(withB(c.b) / near, c.ratio, 0.01) << "b = " << c.b;
}

TEST_F(SoundCues, SetCueVariablesSetsAFromItsBaseWithoutClamping)
{
    // A low sound volume keeps the hum at A = 2 below the mixer's limiter, so
    // that its energy follows A squared.
    Sound_SetCategoryVolumes(2);
    const GuestAddr kept = Word();
    // EnergyOf does not suit a looping cue, since it waits for a release. The handle is kept
    // instead and the same hum is measured again after each change.
    Sound_PlayCueKeepHandle(kHumCue, kept);
    const uint32_t hum = memory.read<uint32_t>(kept);
    ASSERT_NE(hum, 0u);
    auto energyWith = [&](float a) {
        Sound_SetCueVariables(hum, a, 0.0f);
        Render(kSecond / 10); // let the change settle
        return Energy(Render(kSecond));
    };
    const double full = energyWith(0.0f); // A = 1 - 0
    ASSERT_GT(full, 1e-6);
    // A = 1 - 0.5 = 0.5 gives a quarter of the energy; an argument of -1 gives A = 2 and four
    // times the energy.
    EXPECT_NEAR(energyWith(0.5f) / full, 0.25, 0.02);
    EXPECT_NEAR(energyWith(-1.0f) / full, 4.0, 0.08) << "A = 2 is beyond the play variants' bound";
    // A is still 2 from the call before, so the ratio must stay at 4.
    Sound_SetCueVariables(0, 0.5f, 0.5f);
    EXPECT_NEAR(Energy(Render(kSecond)) / full, 4.0, 0.08) << "a null handle changes nothing";
}

TEST_F(SoundCues, CategoryVolumesFollowTheOptionAndSkipUnknownNames)
{
    const uint32_t length = kSecond / 2;
    auto shot = [&] { return EnergyOf([] { return Sound_PlayCue(kShotCue); }, length); };
    // A new profile's option (5) is not applied until the player changes it:
    // the settings start every category where that option puts it.
    const double start = shot();
    Sound_SetCategoryVolumes(10);
    const double full = shot();
    ASSERT_GT(full, 1e-6);
    EXPECT_NEAR(start / full, 0.25, 0.01) << "the starting volume";
    // Option 5 of 10 halves the volume, which quarters the energy; a negative option is as silent
    // as 0.
    struct Case {
        int32_t option;
        double ratio;
    } cases[] = {{10, 1.0}, {5, 0.25}, {0, 0.0}, {-4, 0.0}};
    for (const Case& c : cases) {
        Sound_SetCategoryVolumes(c.option);
        EXPECT_NEAR(shot() / full, c.ratio, 0.01) << "option " << c.option;
    }

    // The first category's name is unknown to the engine: it keeps its volume,
    // and the others are still set.
    Sound_SetCategoryVolumes(10);
    // Measured while the name is still known and the option is 10: the level this category must
    // keep when the option drops to 0.
    const double effects = EnergyOf([] { return Sound_PlayCue(kEffectsCue); }, length);
    ASSERT_GT(effects, 1e-6);
    // Five bytes, to include the terminating zero of the new name.
    memory.writeBytes(img::SoundCategoryEffects.addr,
                      {reinterpret_cast<const uint8_t*>("Nada"), 5});
    Sound_SetCategoryVolumes(0);
    EXPECT_NEAR(EnergyOf([] { return Sound_PlayCue(kEffectsCue); }, length) / effects, 1.0, 0.01);
    // Silence here shows that the remaining categories were set after the unknown first name.
    EXPECT_EQ(shot(), 0.0);
}

// Loading content files and starting up over missing or damaged ones.
struct SoundFiles : SoundFixture {
    // This fixture leaves InitializeSound to the tests, so that files can be loaded singly or
    // altered before start-up.
    GuestAddr Path(const std::string& file) { return Text(("game:\\sound\\" + file).c_str()); }
};

TEST_F(SoundFiles, LoadFileReadsTheWholeFile)
{
    const auto& bytes = SampleData().files.at("sound/cues.qsb");
    // The size address may be 0 when the caller does not want the size. The physical loader also
    // takes an alignment, and 0x10000 must show in the block's address.
    struct Case {
        bool physical;
        bool withSize;
        uint32_t alignment;
    } cases[] = {{false, true, 0}, {false, false, 0}, {true, true, 0}, {true, false, 0x10000}};
    for (const Case& c : cases) {
        const GuestAddr data = Word(kSentinel);
        const GuestAddr size = c.withSize ? Word(kSentinel) : 0;
        const int32_t r = c.physical
                              ? Sound_LoadFilePhysical(Path("cues.qsb"), data, size, c.alignment)
                              : Sound_LoadFile(Path("cues.qsb"), data, size);
        ASSERT_EQ(r, S_OK);
        const GuestAddr block = memory.read<uint32_t>(data);
        if (c.withSize) {
            EXPECT_EQ(memory.read<uint32_t>(size), bytes.size());
        }
        EXPECT_EQ(block >= guest_map::kPhysicalBegin, c.physical);
        if (c.alignment) {
            EXPECT_EQ(block % c.alignment, 0u);
        }
        auto held = memory.span(block, bytes.size());
        ASSERT_NE(held.data(), nullptr);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), held.begin()));
    }
}

TEST_F(SoundFiles, AMissingFileIsReportedAndNothingIsWritten)
{
    const GuestAddr data = Word(kSentinel);
    const GuestAddr size = Word(kSentinel);
    // 0x80070006 is Win32 error 6, invalid handle, as an HRESULT, and not the file-not-found code
    // 0x80070002. The size is zeroed while the data word keeps its old content, so a caller must
    // go by the result before using the block.
    EXPECT_EQ(Sound_LoadFile(Path("none.qsb"), data, size), int32_t(0x80070006));
    EXPECT_EQ(memory.read<uint32_t>(data), kSentinel);
    EXPECT_EQ(memory.read<uint32_t>(size), 0u) << "the size is cleared first";
    // A size address of 0 has to be accepted on the failure path too.
    EXPECT_EQ(Sound_LoadFilePhysical(Path("none.qwb"), data, 0, 0), int32_t(0x80070006));
    EXPECT_EQ(memory.read<uint32_t>(data), kSentinel);
}

TEST_F(SoundFiles, StartUpFailsAtTheFirstBadFileAndKeepsWhatItMade)
{
    // The bits follow the order of start-up. A damaged file still loads, so its data is kept while
    // the object built from it is missing: a cut waves.qwb leaves kWaveData without kWaveBank. The
    // engine differs, being present even when its settings are rejected.
    enum Made { kSettings = 1, kEngine = 2, kWaveData = 4, kWaveBank = 8, kSoundData = 16 };
    struct Case {
        const char* name;
        const char* file; // removed or cut short
        bool truncate;
        int made; // what SoundState holds afterwards
    } cases[] = {
        {"no settings", "main.qas", false, 0},
        {"damaged settings", "main.qas", true, kSettings | kEngine},
        {"no wave bank", "waves.qwb", false, kSettings | kEngine},
        {"damaged wave bank", "waves.qwb", true, kSettings | kEngine | kWaveData},
        {"no sound bank", "cues.qsb", false, kSettings | kEngine | kWaveData | kWaveBank},
        {"damaged sound bank", "cues.qsb", true,
         kSettings | kEngine | kWaveData | kWaveBank | kSoundData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case leaves its addresses in the state; once cleared, a non-zero field has to
        // come from this run.
        std::memset(&State(), 0, sizeof(sound::SoundState));
        // Puts back the file that the last case removed or cut.
        for (const auto& [path, bytes] : SampleData().files)
            if (path.starts_with("sound/"))
                WriteGameFile(path, bytes);
        const auto file = roots.gameData / "sound" / c.file;
        if (c.truncate)
            std::filesystem::resize_file(file, 7);
        else
            std::filesystem::remove(file);

        EXPECT_EQ(InitializeSound(), E_FAIL);
        const sound::SoundState& s = State();
        EXPECT_EQ(s.settingsData != 0u, bool(c.made & kSettings));
        EXPECT_EQ(s.engine != 0u, bool(c.made & kEngine));
        EXPECT_EQ(s.waveBankData != 0u, bool(c.made & kWaveData));
        EXPECT_EQ(s.waveBank != 0u, bool(c.made & kWaveBank));
        EXPECT_EQ(s.soundBankData != 0u, bool(c.made & kSoundData));
        // The sound bank is made last, so it is missing in each of these cases.
        EXPECT_EQ(s.soundBank, 0u);
    }
}

} // namespace
} // namespace vell::test
