/*
 * Builds the sound content files in memory: settings, wave bank and sound bank, all big-endian,
 * and separately a little-endian WAV file. The three content writers share one pattern: they work
 * out the table offsets and total size from the element counts, allocate a zeroed Out of that
 * size, then fill a 48-byte header and fixed-size records. Table and sample positions are stored
 * as offsets from the start of the file. Cues refer to waves, categories and variables by number,
 * so the order of the vectors passed in is part of the data.
 */
#include "tools/mkgamedata/sound_files.h"

#include <cstring>

#include "runtime/memory/be.h"
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata::sound {
namespace {

constexpr uint32_t kHeaderBytes = 48;
constexpr uint32_t kNameBytes = 32;

// A zero-filled buffer of fixed size. The put method does not grow it or check the offset, so the
// size given to the constructor must cover every later write.
class Out {
  public:
    explicit Out(size_t size) : bytes(size, 0) {}
    template <class T> void put(size_t at, T v) { vell::StoreBE<T>(bytes.data() + at, v); }
    void name(size_t at, const std::string& text)
    {
        // Names sit in 32-byte fields; the limit of 31 characters keeps at least one zero after
        // the text.
        if (text.empty() || text.size() >= kNameBytes)
            ImageBuilder::Fail("sound content name '" + text + "' must have 1 to 31 characters");
        std::memcpy(bytes.data() + at, text.data(), text.size());
    }
    void magic(const char* m)
    {
        // Each content file starts with a four-character tag followed by the 16-bit value 1 at
        // offset 4.
        std::memcpy(bytes.data(), m, 4);
        put<uint16_t>(4, 1);
    }
    std::vector<uint8_t> bytes;
};

} // namespace

// Category records take 40 bytes and variable records 44. With two categories and three variables
// the variable table starts at 48 + 80 = 128 and the file is 128 + 132 = 260 bytes long.
std::vector<uint8_t> WriteSettings(const std::vector<Category>& categories,
                                   const std::vector<Variable>& variables)
{
    const uint32_t categoryTable = kHeaderBytes;
    const uint32_t variableTable = categoryTable + uint32_t(categories.size()) * 40;
    Out out(variableTable + variables.size() * 44);
    out.magic("QSST");
    out.put<uint16_t>(6, uint16_t(categories.size()));
    out.put<uint16_t>(8, uint16_t(variables.size()));
    out.put<uint32_t>(12, categoryTable);
    out.put<uint32_t>(16, variableTable);
    for (size_t i = 0; i < categories.size(); ++i) {
        const size_t at = categoryTable + i * 40;
        out.name(at, categories[i].name);
        // The volume ends at byte 36 of the 40-byte record; the last four bytes stay zero.
        out.put<float>(at + 32, categories[i].volume);
    }
    for (size_t i = 0; i < variables.size(); ++i) {
        const size_t at = variableTable + i * 44;
        out.name(at, variables[i].name);
        out.put<float>(at + 32, variables[i].initial);
        out.put<float>(at + 36, variables[i].minimum);
        out.put<float>(at + 40, variables[i].maximum);
    }
    return out.bytes;
}

// The sample data of all waves follows the wave table without gaps. For two waves of 100 and 50
// samples the table ends at 48 + 64 = 112, the data starts at 112 and 312, and the file has 412
// bytes.
std::vector<uint8_t> WriteWaveBank(const std::string& name, const std::vector<Wave>& waves)
{
    const uint32_t waveTable = kHeaderBytes;
    uint32_t dataAt = waveTable + uint32_t(waves.size()) * 32;
    size_t total = dataAt;
    for (const Wave& w : waves)
        total += w.samples.size() * 2;
    Out out(total);
    out.magic("QSWB");
    out.put<uint16_t>(6, uint16_t(waves.size()));
    out.name(8, name);
    out.put<uint32_t>(40, waveTable);
    for (size_t i = 0; i < waves.size(); ++i) {
        const Wave& w = waves[i];
        const size_t at = waveTable + i * 32;
        // samples holds the values of all channels, so this size needs no factor for the channel
        // count.
        const uint32_t bytes = uint32_t(w.samples.size() * 2);
        out.put<uint32_t>(at, w.sampleRate);
        out.put<uint16_t>(at + 4, uint16_t(w.channels));
        out.put<uint16_t>(at + 6, 16);
        // The loop range is written below even when this flag is 0, so the flag alone tells
        // whether the wave loops.
        out.put<uint32_t>(at + 8, w.hasLoop ? 1u : 0u);
        out.put<uint32_t>(at + 12, dataAt);
        out.put<uint32_t>(at + 16, bytes);
        out.put<uint32_t>(at + 20, w.loopBegin);
        out.put<uint32_t>(at + 24, w.loopLength);
        // Samples go out one at a time because each has to be stored big-endian.
        for (size_t s = 0; s < w.samples.size(); ++s)
            out.put<int16_t>(dataAt + s * 2, w.samples[s]);
        dataAt += bytes;
    }
    return out.bytes;
}

// A cue record is 16 bytes of fixed fields plus room for three bindings of 12 bytes, 52 in all,
// whether or not the bindings are used.
std::vector<uint8_t> WriteSoundBank(const std::string& waveBankName, const std::vector<Cue>& cues)
{
    const uint32_t cueTable = kHeaderBytes;
    Out out(cueTable + cues.size() * 52);
    out.magic("QSSB");
    out.put<uint16_t>(6, uint16_t(cues.size()));
    out.name(8, waveBankName);
    out.put<uint32_t>(40, cueTable);
    for (size_t i = 0; i < cues.size(); ++i) {
        const Cue& c = cues[i];
        const size_t at = cueTable + i * 52;
        // A fourth binding would start at byte 52, which is already the next cue's record.
        if (c.bindings.size() > 3)
            ImageBuilder::Fail("cue " + std::to_string(i) + " has more than three bindings");
        out.put<uint16_t>(at, c.wave);
        out.put<uint16_t>(at + 2, c.category);
        out.put<float>(at + 4, c.volume);
        out.put<float>(at + 8, c.pitch);
        out.put<uint8_t>(at + 12, c.loop ? 1 : 0);
        // Unused binding slots stay zero, so the count is what separates them from real bindings.
        out.put<uint8_t>(at + 13, uint8_t(c.bindings.size()));
        for (size_t k = 0; k < c.bindings.size(); ++k) {
            // For example, the second binding of cue 1 starts at 48 + 52 + 16 + 12 = 128.
            const size_t bat = at + 16 + k * 12;
            out.put<uint16_t>(bat, c.bindings[k].variable);
            out.put<uint8_t>(bat + 2, uint8_t(c.bindings[k].target));
            out.put<float>(bat + 4, c.bindings[k].scale);
            out.put<float>(bat + 8, c.bindings[k].offset);
        }
    }
    return out.bytes;
}

// samples must already be interleaved, since the values are written in the order given. RIFF is
// little-endian, which is why this writer has its own store helpers instead of using Out.
std::vector<uint8_t> WriteWav(uint32_t sampleRate, uint32_t channels,
                              const std::vector<int16_t>& samples)
{
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> out(44 + dataBytes);
    auto le32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = uint8_t(v >> (8 * i));
    };
    auto le16 = [&](size_t at, uint16_t v) {
        out[at] = uint8_t(v);
        out[at + 1] = uint8_t(v >> 8);
    };
    std::memcpy(out.data(), "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file, so it is the 44-byte header less 8,
    // plus the data.
    le32(4, 36 + dataBytes);
    std::memcpy(out.data() + 8, "WAVEfmt ", 8);
    // A format chunk of 16 bytes whose format code 1 means plain PCM.
    le32(16, 16);
    le16(20, 1);
    le16(22, uint16_t(channels));
    le32(24, sampleRate);
    // Bytes per second: 24000 Hz mono at two bytes a sample gives 48000.
    le32(28, sampleRate * channels * 2);
    le16(32, uint16_t(channels * 2));
    le16(34, 16);
    std::memcpy(out.data() + 36, "data", 4);
    le32(40, dataBytes);
    for (size_t i = 0; i < samples.size(); ++i)
        le16(44 + i * 2, uint16_t(samples[i]));
    return out;
}

} // namespace mkgamedata::sound
