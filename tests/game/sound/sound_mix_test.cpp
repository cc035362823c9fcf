// The sample sound content's levels in a busy moment of play, mixed by the real
// mixer at a new profile's volumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "game/core/hresult.h"
#include "game/core/image_layout_main.h"
#include "tests/game/sound/sound_fixture.h"

namespace vell::test::busy_mix {
namespace {

constexpr uint32_t kGameFrame = 800; // 48 kHz frames in a 60th of a second
constexpr uint16_t kGunShot = 52;
constexpr uint16_t kHums[] = {59, 60};
constexpr uint16_t kExplosions[] = {12, 38, 55, 28, 40};
constexpr uint16_t kTargetSounds[] = {5, 7, 13, 27, 31, 36, 41, 30};
constexpr uint16_t kImpacts[] = {4, 11, 14, 33, 42, 58};

// The first song of the sample data as the music voice plays it: mono 16-bit
// samples from its WAV file, at the voice's level with the music option at
// full.
void PlayFirstSong(audio::Mixer& mixer)
{
    const std::vector<uint8_t>* wav = nullptr;
    for (const auto& [path, bytes] : SampleData().files)
        if (path.starts_with("music/") && !wav)
            wav = &bytes;
    ASSERT_TRUE(wav && wav->size() > 44);
    uint32_t rate = 0;
    std::memcpy(&rate, wav->data() + 24, 4);
    std::vector<float> samples((wav->size() - 44) / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        int16_t s = 0;
        std::memcpy(&s, wav->data() + 44 + i * 2, 2);
        samples[i] = float(s) / 32768.0f;
    }
    audio::VoiceBuffer buffer;
    buffer.endFrame = uint32_t(samples.size());
    buffer.samples = std::make_shared<const std::vector<float>>(std::move(samples));
    const auto voice = mixer.createVoice({1, rate, 0});
    mixer.submit(voice, buffer);
    const float level = img::MusicVoiceLevel();
    mixer.setOutputLevels(voice, std::vector<float>{level, level});
    mixer.start(voice);
}

// Three seconds as busy as the end of level 1 gets (forty and more cues at
// once): both guns' shot and a target's sound every frame, an impact every
// fourth, an explosion every sixth, over the two held hums at the top of their
// swell and the music. The summed mix stays below the limiter's knee nearly all the
// time, and never reaches full scale.
struct SoundMix : SoundFixture {};

TEST_F(SoundMix, ABusyMomentOfPlayStaysBelowTheLimiterNearlyAllTheTime)
{
    ASSERT_EQ(InitializeSound(), S_OK);
    audio::Mixer& mixer = system->mixer();
    PlayFirstSong(mixer);
    for (uint16_t hum : kHums) {
        const GuestAddr kept = Word();
        Sound_PlayCueKeepHandle(hum, kept);
        // A = 1 - 0.8: the loudest the game sets the hums once the ambience is in.
        Sound_SetCueVariables(memory.read<uint32_t>(kept), 0.8f, 0.0f);
    }
    constexpr uint32_t kFrames = 180;
    int32_t crowd = 0;
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        Sound_PlayCue(kGunShot);
        Sound_PlayCue(kGunShot);
        Sound_PlayCue(kTargetSounds[frame % std::size(kTargetSounds)]);
        if (frame % 4 == 0)
            Sound_PlayCue(kImpacts[frame / 4 % std::size(kImpacts)]);
        if (frame % 6 == 0)
            Sound_PlayCue(kExplosions[frame / 6 % std::size(kExplosions)]);
        Render(kGameFrame);
        crowd = std::max(crowd, int32_t(sound::State().liveCount));
        Sound_Update();
    }
    EXPECT_GE(crowd, 40) << "a crowd of cues plays at once";
    const audio::LimiterCounts counts = mixer.limiterCounts();
    EXPECT_LT(double(counts.limitedFrames), 0.02 * kFrames * kGameFrame);
    EXPECT_LT(counts.largestPeak, 1.0f);
}

} // namespace
} // namespace vell::test::busy_mix
