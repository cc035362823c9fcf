/*
 * Checks that the sample game data and the game image agree on sound and music. Paths and names
 * are read from the image through a GameFixture, looked up among the sample files and parsed with
 * the same functions the platform layer offers. The tests then look at the content itself: cue
 * waves must be audible, short and distinct, names must match the settings, and songs must have a
 * measurable beat. A GameFixture has to exist before the image is read, so each test creates one
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game/sound/image_layout_sound.h"
#include "platform/audio/audio_engine.h"
#include "platform/audio/audio_results.h"
#include "platform/audio/sound_content.h"
#include "runtime/memory/be.h"
#include "tests/support/game_fixture.h"

namespace vell::audio {
namespace {

using vell::test::GameFixture;
using vell::test::SampleData;

// The content file a guest path of the game data root names.
const std::vector<uint8_t>* FileOf(const std::string& guestPath)
{
    const std::string prefix = "game:\\";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. A path such as game:\a\b.x is then looked up as a/b.x; a path without the prefix gives
    // null, as does a file that isn't in the sample data.
    if (guestPath.rfind(prefix, 0) != 0)
        return nullptr;
    std::string relative = guestPath.substr(prefix.size());
    std::replace(relative.begin(), relative.end(), '\\', '/');
    auto it = SampleData().files.find(relative);
    return it == SampleData().files.end() ? nullptr : &it->second;
}

struct Content {
    SoundSettings settings;
    WaveBank waves;
    SoundBank bank;
};

// The sample's three content files, as the image names them (needs a GameFixture).
Content ParseSample()
{
    Content c;
    std::string error;
    const auto* settings = FileOf(img::SoundSettingsFile());
    const auto* waves = FileOf(img::SoundWaveBankFile());
    const auto* sounds = FileOf(img::SoundSoundBankFile());
    EXPECT_TRUE(settings && waves && sounds) << "the image names files of the sample data";
    // With a file missing, the content goes back empty instead of dereferencing null. The callers
    // assert on sizes before they index into it.
    if (!settings || !waves || !sounds)
        return c;
    EXPECT_TRUE(ParseSoundSettings(*settings, c.settings, error)) << error;
    EXPECT_TRUE(ParseWaveBank(*waves, c.waves, error)) << error;
    // The bank comes after the settings, because its cues are checked against the categories and
    // variables parsed above.
    EXPECT_TRUE(ParseSoundBank(*sounds, c.settings, c.bank, error)) << error;
    return c;
}

TEST(SoundData, EveryCueTheGamePlaysHasAnAudibleWaveOfItsOwn)
{
    GameFixture game;
    const Content c = ParseSample();
    // The loop below indexes cues 0 to 60, so fewer than 61 must end the test here.
    ASSERT_GE(c.bank.cues.size(), 61u);
    EXPECT_EQ(c.bank.waveBankName, c.waves.name);
    std::set<uint16_t> waves;
    for (uint16_t i = 0; i <= 60; ++i) {
        SCOPED_TRACE(testing::Message() << "cue " << i);
        const CueDefinition& cue = c.bank.cues[i];
        EXPECT_EQ(cue.loop, i == 59 || i == 60) << "only the two hums loop";
        ASSERT_LT(cue.wave, c.waves.waves.size());
        // insert reports false when the index is already in the set, so two cues sharing a wave
        // fail at the second one.
        EXPECT_TRUE(waves.insert(cue.wave).second) << "a wave of its own";
        const Wave& wave = c.waves.waves[cue.wave];
        float peak = 0.0f;
        for (float s : *wave.samples)
            peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.5f);
        EXPECT_GT(cue.volume, 0.0f);
        // The cast keeps the division out of integers: 24000 frames at 48000 Hz are 0.5 seconds,
        // not 0.
        const double seconds = double(wave.frames) / wave.sampleRate;
        EXPECT_GT(seconds, 0.02);
        EXPECT_LT(seconds, 5.0);
        if (cue.loop) {
            EXPECT_TRUE(wave.hasLoop);
            // The loop joins smoothly: its last sample leads into its first.
            const float first = (*wave.samples)[wave.loopBegin * wave.channels];
            // loopEnd is exclusive, hence the -1, and multiplying by the channel count turns a
            // frame into an index of its first channel. For a stereo loop from 1 to 3 the two
            // indices are 2 and 4. A large step between these samples would click on each pass.
            const float last = (*wave.samples)[(wave.loopEnd - 1) * wave.channels];
            EXPECT_NEAR(first, last, 0.05f);
        }
    }
}

TEST(SoundData, TheImageNamesTheCategoriesAndVariablesTheSettingsDefine)
{
    GameFixture game;
    const Content c = ParseSample();
    std::set<std::string> categories;
    // The set drops repeated names, so the size check below counts distinct ones.
    for (GuestAddr addr : img::SoundCategoryNameOrder)
        categories.insert(game.memory.readString(addr, 15));
    EXPECT_EQ(categories.size(), 11u) << "eleven distinct names";
    for (const SoundCategory& category : c.settings.categories)
        EXPECT_EQ(categories.count(category.name), 1u) << category.name;
    // Together with the lookups above, this makes the two lists equal: the parser refuses a name
    // that appears twice, so eleven categories found among eleven names leave none over.
    EXPECT_EQ(c.settings.categories.size(), 11u);

    ASSERT_EQ(c.settings.variables.size(), 3u);
    EXPECT_EQ(img::CueVariableAName(), c.settings.variables[0].name);
    EXPECT_EQ(img::CueVariableBName(), c.settings.variables[1].name);
    EXPECT_EQ(img::CueVariableCName(), c.settings.variables[2].name);
    // Values the game sets (its clamped argument times the scale) lie inside the
    // variables' ranges.
    EXPECT_LE(img::CueVariableAScale() * img::CueVariableAScale(), c.settings.variables[0].maximum);
    // B is checked at plus and minus its scale, so its range must reach both ways. For A the
    // squared scale is compared with the maximum alone.
    EXPECT_LE(img::CueVariableBScale(), c.settings.variables[1].maximum);
    EXPECT_GE(-img::CueVariableBScale(), c.settings.variables[1].minimum);

    // Method entries are 4 bytes apart, so slot 3 must equal the table's address plus 12.
    for (uint32_t slot = 0; slot < img::SpectrumEffectMethods.size(); ++slot)
        EXPECT_EQ(img::SpectrumEffectMethods[slot],
                  img::guest_fn::kSpectrumEffectMethods + slot * 4);
}

// The envelope of a song's low frequencies in 10 ms steps.
std::vector<double> BassEnvelope(const std::vector<uint8_t>& wav, uint32_t& rate)
{
    auto le32 = [&](size_t at) {
        return uint32_t(wav[at]) | uint32_t(wav[at + 1]) << 8 | uint32_t(wav[at + 2]) << 16 |
               uint32_t(wav[at + 3]) << 24;
    };
    rate = le32(24);
    const size_t samples = le32(40) / 2;
    const size_t step = rate / 100;
    std::vector<double> envelope;
    double low = 0.0, sum = 0.0;
    // Coefficient of a one-pole low-pass at 150 Hz. At 22050 Hz it is about 0.042, so low moves
    // some 4 percent of the way to each new sample.
    const double a = 1.0 - std::exp(-2.0 * M_PI * 150.0 / rate);
    for (size_t i = 0; i < samples; ++i) {
        // Joins the low and high byte, then the cast restores the sign: bytes 00 C0 give 0xC000,
        // which is -16384, or -0.5 after scaling.
        const int16_t s = int16_t(wav[44 + i * 2] | wav[45 + i * 2] << 8);
        low += (s / 32768.0 - low) * a;
        sum += std::fabs(low);
        if ((i + 1) % step == 0) {
            envelope.push_back(sum / double(step));
            sum = 0.0;
        }
    }
    return envelope;
}

TEST(SoundData, TheSongsAreMinutesOfMusicWithAClearBeat)
{
    GameFixture game;
    double totalSeconds = 0.0;
    for (uint32_t song = 0; song < img::kSongCount; ++song) {
        const std::u16string file =
            game.memory.readWideString(img::SongTextAddr(song, img::SongText::File));
        SCOPED_TRACE(std::string(file.begin(), file.end()));
        EXPECT_FALSE(
            game.memory.readWideString(img::SongTextAddr(song, img::SongText::Title)).empty());
        // The name is narrowed one character at a time, which keeps it intact only for ASCII.
        const auto* wav = FileOf(std::string(file.begin(), file.end()));
        ASSERT_TRUE(wav) << "the song's file is in the sample data";
        uint32_t rate = 0;
        const std::vector<double> env = BassEnvelope(*wav, rate);
        const double seconds = env.size() / 100.0;
        EXPECT_GT(seconds, 45.0);
        totalSeconds += seconds;

        // The bass envelope repeats at a beat between 100 and 150 per minute.
        double mean = 0.0;
        for (double e : env)
            mean += e;
        mean /= double(env.size());
        // Compares the envelope with itself shifted by lag steps. Removing the mean stops a
        // constant level from counting as similarity, and the division makes the result
        // independent of loudness, with values near 1 for a close repeat. An empty envelope gives
        // NaN, which never beats best, so the beat check fails.
        auto correlation = [&](size_t lag) {
            double num = 0.0, den = 0.0;
            for (size_t i = 0; i + lag < env.size(); ++i) {
                num += (env[i] - mean) * (env[i + lag] - mean);
                den += (env[i] - mean) * (env[i] - mean);
            }
            return num / den;
        };
        double best = 0.0;
        size_t bestLag = 0;
        // A lag of 10 ms steps means 6000 / lag beats per minute, so 50 is 120. The search runs
        // from 300 down to 75, wider than the accepted 40 to 60, so a song with a stronger repeat
        // outside that range fails.
        for (size_t lag = 20; lag <= 80; ++lag) {
            const double r = correlation(lag);
            if (r > best) {
                best = r;
                bestLag = lag;
            }
        }
        EXPECT_GT(best, 0.5) << "a strong, regular beat";
        EXPECT_GE(bestLag, 40u);
        EXPECT_LE(bestLag, 60u);
    }
    EXPECT_GT(totalSeconds, 180.0) << "a few minutes of music";
    EXPECT_FALSE(game.memory.readWideString(img::PlaylistANameText).empty());
    EXPECT_FALSE(game.memory.readWideString(img::PlaylistBNameText).empty());
    EXPECT_FALSE(game.memory.readWideString(img::MusicAlbumText).empty());
}

} // namespace
} // namespace vell::audio
