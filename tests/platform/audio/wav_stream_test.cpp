/*
 * Checks WavStream, which opens a WAV file and delivers it as 48 kHz stereo floats. The tests
 * write files into a temporary folder, open them and read them to the end. They cover rate and
 * channel conversion, refusal of files that aren't 16-bit PCM in one or two channels, and a data
 * chunk cut short. Songs hold a constant value per channel, so the expected output is the same
 * wherever a resampler reads between samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "platform/audio/wav_stream.h"
#include "tests/support/test_folder.h"
#include "tools/mkgamedata/sound_files.h"

namespace vell::audio {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// For mono the right value is ignored.
Bytes Wav(uint32_t rate, uint32_t channels, uint32_t frames, int16_t left, int16_t right)
{
    std::vector<int16_t> s;
    for (uint32_t i = 0; i < frames; ++i) {
        s.push_back(left);
        if (channels == 2)
            s.push_back(right);
    }
    return mkgamedata::sound::WriteWav(rate, channels, s);
}

std::vector<float> ReadAll(WavStream& stream)
{
    std::vector<float> out;
    // Room for 1000 frames of two floats. read takes and returns frames, not floats, which is why
    // n is doubled when copying, and 0 marks the end.
    float block[2 * 1000];
    while (uint32_t n = stream.read(block, 1000))
        out.insert(out.end(), block, block + n * 2);
    return out;
}

TEST(WavStream, SongsOfAnyRateComeOutAt48kHzStereo)
{
    const vell::test::TestFolder folder("vell-wav");
    struct Case {
        uint32_t rate, channels, frames;
        size_t expectedFrames;
        float left, right;
    };
    const Case cases[] = {
        {48000, 2, 4800, 4800, 0.5f, -0.25f},
        {48000, 1, 4800, 4800, 0.5f, 0.5f},   // mono on both sides
        {24000, 2, 2400, 4800, 0.5f, -0.25f}, // doubled
        {22050, 1, 22050, 48000, 0.5f, 0.5f},
        {96000, 2, 9600, 4800, 0.5f, -0.25f}, // halved
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        const fs::path path =
            folder.Write("song.wav", Wav(c.rate, c.channels, c.frames, 16384, -8192));
        WavStream stream;
        std::string error;
        ASSERT_TRUE(stream.open(path, error)) << error;
        EXPECT_EQ(stream.sampleRate(), c.rate);
        EXPECT_EQ(stream.frames(), c.frames);
        auto out = ReadAll(stream);
        // Output length is frames * 48000 / rate, so 22050 frames at 22050 Hz become 48000. Two
        // frames of slack allow for rounding at the ends.
        EXPECT_NEAR(double(out.size() / 2), double(c.expectedFrames), 2.0);
        // Index 200 is the left side of frame 100, well away from the start. The inputs 16384 and
        // -8192 divided by 32768 give 0.5 and -0.25.
        EXPECT_FLOAT_EQ(out[200], c.left);
        EXPECT_FLOAT_EQ(out[201], c.right);
        EXPECT_TRUE(stream.finished());
        fs::remove(path);
    }
}

TEST(WavStream, FilesThatAreNotPlayableSongsAreRefused)
{
    const vell::test::TestFolder folder("vell-wav");
    const Bytes good = Wav(22050, 1, 100, 1000, 0);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        const char* reason;
    };
    // WAV fields are little-endian, so the low byte goes first, unlike in the big-endian content
    // files.
    auto le16 = [](Bytes& b, size_t at, uint16_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    // In this file the format chunk starts at 12 and its body at 20, with the format tag at 20,
    // channels at 22 and bits at 34; the data chunk starts at 36. Cutting at 30 therefore ends
    // inside the format, and cutting at 36 leaves it whole with no data. Renaming the format chunk
    // to junk makes the parser skip it and meet the data first.
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }, "not a RIFF WAVE"},
        {"not RIFF", [](Bytes& b) { b[0] = 'X'; }, "not a RIFF WAVE"},
        {"not WAVE", [](Bytes& b) { b[8] = 'A'; }, "not a RIFF WAVE"},
        {"compressed", [&](Bytes& b) { le16(b, 20, 2); }, "not 16-bit PCM"},
        {"8-bit", [&](Bytes& b) { le16(b, 34, 8); }, "not 16-bit PCM"},
        {"three channels", [&](Bytes& b) { le16(b, 22, 3); }, "not 16-bit PCM"},
        {"format chunk cut", [](Bytes& b) { b.resize(30); }, "truncated format"},
        {"no data chunk", [](Bytes& b) { b.resize(36); }, "no data chunk"},
        {"data before format", [](Bytes& b) { std::copy_n("junk", 4, b.begin() + 12); },
         "data before its format"},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        c.change(bytes);
        const fs::path path = folder.Write("song.wav", bytes);
        WavStream stream;
        std::string error;
        EXPECT_FALSE(stream.open(path, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        fs::remove(path);
    }
    WavStream stream;
    std::string error;
    // A path that doesn't exist must fail too; its error text isn't checked.
    EXPECT_FALSE(stream.open("/nonexistent/song.wav", error));
}

TEST(WavStream, ADataChunkLongerThanTheFilePlaysWhatIsThere)
{
    const vell::test::TestFolder folder("vell-wav");
    Bytes bytes = Wav(48000, 1, 1000, 2000, 0);
    bytes.resize(bytes.size() - 1000); // 500 frames left, the header still says 1,000
    const fs::path path = folder.Write("song.wav", bytes);
    WavStream stream;
    std::string error;
    ASSERT_TRUE(stream.open(path, error)) << error;
    EXPECT_EQ(stream.frames(), 500u);
    // At 48 kHz nothing is resampled, so the count is exact: 500 mono frames become 500 stereo
    // frames, or 1000 floats.
    EXPECT_EQ(ReadAll(stream).size(), 1000u);
    fs::remove(path);
}

} // namespace
} // namespace vell::audio
