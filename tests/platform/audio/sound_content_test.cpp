/*
 * Checks the parsers of the settings, wave bank and sound bank files against small files that the
 * mkgamedata writers build in memory. One test parses the intact files and compares values. Three
 * tables then damage copies at fixed byte offsets and expect a refusal that names the cause, and a
 * last test cuts the files at each shorter length. The offsets depend on what the Small fixtures
 * contain, so a change to a fixture or to the format moves them. Settings are parsed before a
 * sound bank, whose categories and variables are checked against them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/audio/sound_content.h"
#include "runtime/memory/be.h"
#include "tools/mkgamedata/sound_files.h"

namespace vell::audio {
namespace {

namespace gen = mkgamedata::sound;
using Bytes = std::vector<uint8_t>;

// Overwrites a big-endian field in place without a bounds check, so the offset must lie inside the
// file. Callers name T because it sets the width: Patch<uint16_t>(b, 4, 2) writes the bytes 00 02,
// where a plain int would write four bytes and spill into the next field.
template <class T> void Patch(Bytes& b, size_t at, T v)
{
    StoreBE<T>(b.data() + at, v);
}

// Two categories, three variables.
Bytes SmallSettings()
{
    // C has its initial value, minimum and maximum all at 2, so the intact file also shows that a
    // range of zero width is accepted.
    return gen::WriteSettings(
        {{"Effects", 1.0f}, {"Music", 0.5f}},
        {{"A", 0.0f, 0.0f, 1.0f}, {"B", 0.5f, -1.0f, 1.0f}, {"C", 2.0f, 2.0f, 2.0f}});
}

// A mono wave and a stereo wave with a loop region.
Bytes SmallWaveBank()
{
    gen::Wave mono;
    mono.sampleRate = 22050;
    mono.samples = {0, 16384, -16384, 32767};
    gen::Wave stereo;
    stereo.sampleRate = 48000;
    stereo.channels = 2;
    // Samples are interleaved left and right, so six values make three frames. The loop covers
    // frames 1 and 2 and thus ends exactly where the samples end, the furthest a region may reach.
    stereo.samples = {100, -100, 200, -200, 300, -300};
    stereo.hasLoop = true;
    stereo.loopBegin = 1;
    stereo.loopLength = 2;
    return gen::WriteWaveBank("Bank", {mono, stereo});
}

// Cue 0 keeps the writer's defaults and has no bindings. Cue 1 uses category 1 and variable 2, the
// highest indices SmallSettings allows, so the next number up in either field is already out of
// range.
Bytes SmallSoundBank()
{
    gen::Cue plain;
    gen::Cue bound;
    bound.wave = 1;
    bound.category = 1;
    bound.volume = 0.5f;
    bound.pitch = -2.0f;
    bound.loop = true;
    bound.bindings = {{0, gen::Target::Pitch, 12.0f, -6.0f}, {2, gen::Target::Volume, -1.0f, 1.0f}};
    return gen::WriteSoundBank("Bank", {plain, bound});
}

SoundSettings Settings()
{
    SoundSettings s;
    std::string error;
    // EXPECT_TRUE is needed here because gtest's ASSERT macros return without a value and can't be
    // used in a function that returns one.
    EXPECT_TRUE(ParseSoundSettings(SmallSettings(), s, error)) << error;
    return s;
}

TEST(SoundContent, WellFormedFilesParseToTheirValues)
{
    const SoundSettings settings = Settings();
    ASSERT_EQ(settings.categories.size(), 2u);
    EXPECT_EQ(settings.categories[1].name, "Music");
    EXPECT_FLOAT_EQ(settings.categories[1].volume, 0.5f);
    ASSERT_EQ(settings.variables.size(), 3u);
    EXPECT_EQ(settings.variables[1].name, "B");
    EXPECT_FLOAT_EQ(settings.variables[1].initial, 0.5f);
    EXPECT_FLOAT_EQ(settings.variables[1].minimum, -1.0f);

    WaveBank waves;
    std::string error;
    ASSERT_TRUE(ParseWaveBank(SmallWaveBank(), waves, error)) << error;
    EXPECT_EQ(waves.name, "Bank");
    ASSERT_EQ(waves.waves.size(), 2u);
    EXPECT_EQ(waves.waves[0].sampleRate, 22050u);
    EXPECT_EQ(waves.waves[0].frames, 4u);
    // The 16-bit samples come out as floats scaled by 1/32768, so 16384 becomes 0.5 and -16384
    // becomes -0.5.
    EXPECT_FLOAT_EQ((*waves.waves[0].samples)[1], 0.5f);
    EXPECT_FLOAT_EQ((*waves.waves[0].samples)[2], -0.5f);
    EXPECT_FALSE(waves.waves[0].hasLoop);
    EXPECT_EQ(waves.waves[1].channels, 2u);
    EXPECT_EQ(waves.waves[1].frames, 3u);
    EXPECT_TRUE(waves.waves[1].hasLoop);
    EXPECT_EQ(waves.waves[1].loopBegin, 1u);
    // loopEnd is exclusive: begin 1 plus length 2 gives 3, which here equals the frame count.
    EXPECT_EQ(waves.waves[1].loopEnd, 3u);

    SoundBank bank;
    // The parser gets the settings but no wave bank, so it can't compare cue.wave with the number
    // of waves. The test on the sample data makes that comparison.
    ASSERT_TRUE(ParseSoundBank(SmallSoundBank(), settings, bank, error)) << error;
    EXPECT_EQ(bank.waveBankName, "Bank");
    ASSERT_EQ(bank.cues.size(), 2u);
    const CueDefinition& cue = bank.cues[1];
    EXPECT_EQ(cue.wave, 1u);
    EXPECT_EQ(cue.category, 1u);
    EXPECT_FLOAT_EQ(cue.volume, 0.5f);
    EXPECT_FLOAT_EQ(cue.pitch, -2.0f);
    EXPECT_TRUE(cue.loop);
    ASSERT_EQ(cue.bindingCount, 2u);
    EXPECT_EQ(cue.bindings[0].target, CueTarget::Pitch);
    EXPECT_FLOAT_EQ(cue.bindings[0].scale, 12.0f);
    EXPECT_EQ(cue.bindings[1].variable, 2u);
    EXPECT_EQ(cue.bindings[1].target, CueTarget::Volume);
    EXPECT_EQ(bank.cues[0].bindingCount, 0u);
}

// One way to damage a good file. The reason must be a substring of the parser's error text, so
// rewording a message in a parser breaks the cases that quote it.
struct Corruption {
    const char* what;
    std::function<void(Bytes&)> change;
    const char* reason; // a part of the refusal's text
};

// NaN compares false with every number, so a check such as volume < 0 alone would let it through.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each case damages a fresh copy, so changes don't add up. The reason is matched as well as the
// refusal, since a case could otherwise pass because a different check tripped first. EXPECT
// instead of ASSERT lets the remaining cases run after a failure.
void ExpectRefused(const Bytes& good, const std::vector<Corruption>& cases,
                   const std::function<bool(const Bytes&, std::string&)>& parse)
{
    for (const Corruption& c : cases) {
        Bytes bytes = good;
        c.change(bytes);
        std::string error;
        EXPECT_FALSE(parse(bytes, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos)
            << c.what << ": reason was '" << error << "'";
    }
}

// The min keeps resize from growing a short file, which would pad it with zeros.
auto Truncate(size_t n)
{
    return [n](Bytes& b) { b.resize(std::min(n, b.size())); };
}
// n must not exceed the file's size, or the unsigned subtraction wraps.
auto DropLast(size_t n)
{
    return [n](Bytes& b) { b.resize(b.size() - n); };
}

// An entry starts with a 32-byte name; a category's volume follows at 32, a variable's initial
// value and minimum at 32 and 36. The wrapping case needs a bounds check wider than 32 bits:
// 0xFFFFFFF0 plus a table of 80 or 132 bytes would wrap to 64 or 116, inside the 260-byte file.
TEST(SoundContent, CorruptSettingsAreRefusedWithAReason)
{
    // Header 48 bytes, two 40-byte categories at 48, three 44-byte variables at 128.
    const std::vector<Corruption> cases = {
        {"empty", Truncate(0), "truncated"},
        {"half a header", Truncate(20), "truncated"},
        {"header only", Truncate(48), "runs past the end"},
        {"category table cut", Truncate(48 + 60), "runs past the end"},
        {"last variable cut", DropLast(1), "runs past the end"},
        {"wrong magic", [](Bytes& b) { b[0] = 'X'; }, "wrong magic"},
        {"version 2", [](Bytes& b) { Patch<uint16_t>(b, 4, 2); }, "version"},
        {"more categories than stored", [](Bytes& b) { Patch<uint16_t>(b, 6, 40); }, "runs past"},
        {"more variables than stored", [](Bytes& b) { Patch<uint16_t>(b, 8, 4); }, "runs past"},
        {"reserved count", [](Bytes& b) { Patch<uint16_t>(b, 8, 0xFFFF); }, "reserved"},
        {"table offset wraps", [](Bytes& b) { Patch<uint32_t>(b, 12, 0xFFFFFFF0u); }, "runs past"},
        {"unterminated name", [](Bytes& b) { std::fill_n(b.begin() + 48, 32, 'x'); }, "bad name"},
        {"empty name", [](Bytes& b) { b[48] = 0; }, "bad name"},
        {"control character", [](Bytes& b) { b[49] = 7; }, "bad name"},
        {"same name twice", [](Bytes& b) { std::copy_n(b.begin() + 48, 32, b.begin() + 88); },
         "appears twice"},
        {"negative volume", [](Bytes& b) { Patch<float>(b, 48 + 32, -1.0f); }, "bad volume"},
        {"NaN volume", [](Bytes& b) { Patch<float>(b, 48 + 32, kNaN); }, "bad volume"},
        {"minimum above maximum", [](Bytes& b) { Patch<float>(b, 128 + 36, 2.0f); }, "bad range"},
        {"initial outside", [](Bytes& b) { Patch<float>(b, 128 + 32, 5.0f); }, "bad range"},
    };
    ExpectRefused(SmallSettings(), cases, [](const Bytes& b, std::string& e) {
        SoundSettings s;
        return ParseSoundSettings(b, s, e);
    });
}

// An entry holds the rate at 0, channels at 4, bits at 6, sample offset at 12, byte count at 16
// and loop length at 24. Ten bytes are two and a half stereo frames of 4 bytes. Loop length 3 from
// frame 1 would end at 4, past the three frames, and a third entry would end at 144 in a file of
// 132 bytes.
TEST(SoundContent, CorruptWaveBanksAreRefusedWithAReason)
{
    // Header 48, two 32-byte wave entries at 48, samples from 112 (8 + 12 bytes).
    const std::vector<Corruption> cases = {
        {"empty", Truncate(0), "truncated"},
        {"header cut", Truncate(47), "truncated"},
        {"wave table cut", Truncate(48 + 40), "runs past the end"},
        {"samples cut", DropLast(1), "past the end"},
        {"wrong magic", [](Bytes& b) { b[3] = 'X'; }, "wrong magic"},
        {"bad bank name", [](Bytes& b) { b[8] = 0; }, "bad name"},
        {"more waves than stored", [](Bytes& b) { Patch<uint16_t>(b, 6, 3); }, "runs past"},
        {"rate 0", [](Bytes& b) { Patch<uint32_t>(b, 48, 0); }, "sample rate"},
        {"rate too high", [](Bytes& b) { Patch<uint32_t>(b, 48, 500000); }, "sample rate"},
        {"three channels", [](Bytes& b) { Patch<uint16_t>(b, 52, 3); }, "channels"},
        {"8-bit samples", [](Bytes& b) { Patch<uint16_t>(b, 54, 8); }, "-bit"},
        {"no samples", [](Bytes& b) { Patch<uint32_t>(b, 64, 0); }, "whole frames"},
        {"half a stereo frame", [](Bytes& b) { Patch<uint32_t>(b, 80 + 16, 10); }, "whole frames"},
        {"samples past the end", [](Bytes& b) { Patch<uint32_t>(b, 60, 0xFFFFFFFEu); },
         "past the end"},
        {"loop past the samples", [](Bytes& b) { Patch<uint32_t>(b, 80 + 24, 3); }, "loop region"},
        {"empty loop", [](Bytes& b) { Patch<uint32_t>(b, 80 + 24, 0); }, "loop region"},
    };
    ExpectRefused(SmallWaveBank(), cases, [](const Bytes& b, std::string& e) {
        WaveBank w;
        return ParseWaveBank(b, w, e);
    });
}

// Cue 1 starts at 100, with its category at 2, volume at 4, pitch at 8 and binding count at 13.
// Its 12-byte bindings start at 16, so a 52-byte cue has room for three and a count of four must
// be refused. Category 2 and variable 3 are each one past the last valid index.
TEST(SoundContent, CorruptSoundBanksAreRefusedWithAReason)
{
    // Header 48, two 52-byte cues at 48; cue 1's bindings from 100 + 16.
    const std::vector<Corruption> cases = {
        {"empty", Truncate(0), "truncated"},
        {"cue table cut", DropLast(1), "runs past the end"},
        {"more cues than stored", [](Bytes& b) { Patch<uint16_t>(b, 6, 3); }, "runs past"},
        {"wrong magic", [](Bytes& b) { b[2] = 'Q'; }, "wrong magic"},
        {"bad wave bank name", [](Bytes& b) { std::fill_n(b.begin() + 8, 32, 'w'); },
         "wave bank name"},
        {"unknown category", [](Bytes& b) { Patch<uint16_t>(b, 100 + 2, 2); }, "category 2 of 2"},
        {"NaN volume", [](Bytes& b) { Patch<float>(b, 100 + 4, kNaN); }, "bad volume"},
        {"negative volume", [](Bytes& b) { Patch<float>(b, 48 + 4, -0.5f); }, "bad volume"},
        {"infinite pitch", [](Bytes& b) { Patch<float>(b, 100 + 8, INFINITY); }, "pitch"},
        {"four bindings", [](Bytes& b) { b[100 + 13] = 4; }, "4 variable bindings"},
        {"unknown variable", [](Bytes& b) { Patch<uint16_t>(b, 116, 3); }, "variable 3 of 3"},
        {"unknown target", [](Bytes& b) { b[116 + 2] = 3; }, "unknown target"},
        {"NaN scale", [](Bytes& b) { Patch<float>(b, 116 + 4, kNaN); }, "bad variable binding"},
    };
    const SoundSettings settings = Settings();
    ExpectRefused(SmallSoundBank(), cases, [&](const Bytes& b, std::string& e) {
        SoundBank bank;
        return ParseSoundBank(b, settings, bank, e);
    });
}

TEST(SoundContent, EveryTruncationOfEveryFileIsRefused)
{
    const SoundSettings settings = Settings();
    const Bytes files[] = {SmallSettings(), SmallWaveBank(), SmallSoundBank()};
    for (int f = 0; f < 3; ++f) {
        // The loop stops short of the full size, because the complete file is valid. Length 0 is
        // included, and each cut gets new result objects, so nothing carries over from an earlier
        // parse.
        for (size_t n = 0; n < files[f].size(); ++n) {
            const Bytes cut(files[f].begin(), files[f].begin() + n);
            std::string error;
            SoundSettings s;
            WaveBank w;
            SoundBank b;
            const bool ok = f == 0   ? ParseSoundSettings(cut, s, error)
                            : f == 1 ? ParseWaveBank(cut, w, error)
                                     : ParseSoundBank(cut, settings, b, error);
            EXPECT_FALSE(ok) << "file " << f << " cut to " << n << " bytes";
            EXPECT_FALSE(error.empty());
        }
    }
}

} // namespace
} // namespace vell::audio
