/*
 * Turns big-endian settings, wave bank and sound bank bytes into the structures the cue engine
 * works with. The three parsers follow one path: check the 48-byte header, check that the whole
 * entry table lies inside the data, then read and validate entry by entry. Each builds its result
 * in a local object and moves it to out only after the last entry has passed, so a refused file
 * leaves out as it was and puts the reason in error. Settings have to be parsed before a sound
 * bank, whose cues are checked against the number of categories and variables.
 */
#include "platform/audio/sound_content.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

#include "runtime/memory/be.h"

namespace vell::audio {
namespace {

constexpr uint16_t kVersion = 1;
// The terminator counts, so the longest accepted name has 31 characters.
constexpr uint32_t kNameBytes = 32;
constexpr uint32_t kHeaderBytes = 48;

// These sizes are the strides of the tables, and the field offsets used in the parsers have to
// stay below them. A variable, for example, is a 32-byte name and three 4-byte floats, 44 bytes.
constexpr uint32_t kCategoryBytes = 40;
constexpr uint32_t kVariableBytes = 44;
constexpr uint32_t kWaveBytes = 32;
// 16 fixed bytes and room for three 12-byte bindings: 16 + 3 * 12 = 52. The size is the same
// however many bindings a cue uses, and it is tied to kMaxCueBindings.
constexpr uint32_t kCueBytes = 52;
constexpr uint32_t kBindingBytes = 12;

constexpr uint32_t kWaveHasLoop = 0x1;
constexpr uint8_t kCueLoops = 0x1;

// Bounds-checked big-endian reads over one file's bytes. Every read is preceded by
// a has() check of the whole record it belongs to.
class Bytes {
  public:
    explicit Bytes(std::span<const uint8_t> data) : data_(data) {}

    bool has(uint64_t offset, uint64_t size) const
    {
        // Subtracting instead of adding keeps huge values from wrapping, and the first test keeps
        // the subtraction from going below zero. With 100 bytes of data, offset 96 and size 8 fail
        // because 8 > 4.
        return offset <= data_.size() && size <= data_.size() - offset;
    }
    uint8_t u8(uint64_t at) const { return data_[at]; }
    uint16_t u16(uint64_t at) const { return LoadBE<uint16_t>(data_.data() + at); }
    uint32_t u32(uint64_t at) const { return LoadBE<uint32_t>(data_.data() + at); }
    float f32(uint64_t at) const { return LoadBE<float>(data_.data() + at); }
    const uint8_t* at(uint64_t at) const { return data_.data() + at; }

    // A 32-byte name field: printable ASCII, not empty, NUL-terminated inside it.
    bool name(uint64_t at, std::string& out) const
    {
        const auto* p = reinterpret_cast<const char*>(data_.data() + at);
        // strnlen stops at the end of the field, so a result of 32 means that no terminator was
        // found.
        const size_t length = strnlen(p, kNameBytes);
        if (length == 0 || length == kNameBytes)
            return false;
        for (size_t i = 0; i < length; ++i) {
            // Bytes from 0x80 up are refused whether char is signed or not: they are either
            // negative and below 0x20, or above 0x7E.
            if (p[i] < 0x20 || p[i] > 0x7E)
                return false;
        }
        out.assign(p, length);
        return true;
    }

  private:
    std::span<const uint8_t> data_;
};

// Returns false so that a parser can record the reason and leave in one statement.
bool Fail(std::string& error, std::string why)
{
    error = std::move(why);
    return false;
}

// The 8-byte start of every file: magic and version; then the counts the caller
// reads from the rest of the 48-byte header.
bool CheckHeader(const Bytes& b, const char* magic, const char* what, std::string& error)
{
    // This one check covers the fixed header reads of the parsers too, the furthest being the
    // table offset at bytes 40 to 43.
    if (!b.has(0, kHeaderBytes))
        return Fail(error, std::string(what) + " is truncated: no complete header");
    if (std::memcmp(b.at(0), magic, 4) != 0)
        return Fail(error, std::string(what) + " has the wrong magic (not a " + what + ")");
    if (b.u16(4) != kVersion)
        return Fail(error,
                    std::string(what) + " has unsupported version " + std::to_string(b.u16(4)));
    return true;
}

bool CheckTable(const Bytes& b, uint32_t offset, uint32_t count, uint32_t entryBytes,
                const std::string& what, std::string& error)
{
    // The product is taken in 64 bits so that it cannot wrap and let a large table pass. An empty
    // table passes as long as its offset is not beyond the end of the data.
    if (!b.has(offset, uint64_t(count) * entryBytes))
        return Fail(error, what + " table (" + std::to_string(count) + " entries at offset " +
                               std::to_string(offset) + ") runs past the end of the file");
    return true;
}

bool Finite(float v)
{
    return std::isfinite(v);
}

} // namespace

bool ParseSoundSettings(std::span<const uint8_t> data, SoundSettings& out, std::string& error)
{
    const Bytes b(data);
    if (!CheckHeader(b, "QSST", "settings file", error))
        return false;
    const uint32_t categoryCount = b.u16(6);
    const uint32_t variableCount = b.u16(8);
    const uint32_t categoryTable = b.u32(12);
    const uint32_t variableTable = b.u32(16);
    if (categoryCount == 0xFFFF || variableCount == 0xFFFF)
        return Fail(error, "settings file: count 0xFFFF is reserved for 'not found'");
    if (!CheckTable(b, categoryTable, categoryCount, kCategoryBytes, "settings file: category",
                    error) ||
        !CheckTable(b, variableTable, variableCount, kVariableBytes, "settings file: variable",
                    error))
        return false;

    SoundSettings settings;
    // One set finds duplicates in both tables. It is emptied between them, so a category and a
    // variable may share a name.
    std::unordered_set<std::string> names;
    for (uint32_t i = 0; i < categoryCount; ++i) {
        const uint64_t at = categoryTable + uint64_t(i) * kCategoryBytes;
        SoundCategory category;
        if (!b.name(at, category.name))
            return Fail(error, "settings file: category " + std::to_string(i) + " has a bad name");
        if (!names.insert(category.name).second)
            return Fail(error, "settings file: category '" + category.name + "' appears twice");
        category.volume = b.f32(at + 32);
        // The finite test is needed because NaN < 0 is false and would pass the second test. There
        // is no upper limit, so a gain above 1 is accepted.
        if (!Finite(category.volume) || category.volume < 0.0f)
            return Fail(error, "settings file: category '" + category.name + "' has a bad volume");
        settings.categories.push_back(std::move(category));
    }
    names.clear();
    for (uint32_t i = 0; i < variableCount; ++i) {
        const uint64_t at = variableTable + uint64_t(i) * kVariableBytes;
        SoundVariable variable;
        if (!b.name(at, variable.name))
            return Fail(error, "settings file: variable " + std::to_string(i) + " has a bad name");
        if (!names.insert(variable.name).second)
            return Fail(error, "settings file: variable '" + variable.name + "' appears twice");
        variable.initial = b.f32(at + 32);
        variable.minimum = b.f32(at + 36);
        variable.maximum = b.f32(at + 40);
        // Ensures minimum <= initial <= maximum for each stored variable. Equal limits are
        // accepted and leave the variable a single value.
        if (!Finite(variable.initial) || !Finite(variable.minimum) || !Finite(variable.maximum) ||
            variable.minimum > variable.maximum || variable.initial < variable.minimum ||
            variable.initial > variable.maximum)
            return Fail(error, "settings file: variable '" + variable.name + "' has a bad range");
        settings.variables.push_back(std::move(variable));
    }
    out = std::move(settings);
    return true;
}

// Parses the wave table and converts each wave's samples to floats of its own, so the bank does
// not refer to data once this returns. A bank without waves is accepted.
bool ParseWaveBank(std::span<const uint8_t> data, WaveBank& out, std::string& error)
{
    const Bytes b(data);
    if (!CheckHeader(b, "QSWB", "wave bank", error))
        return false;
    const uint32_t waveCount = b.u16(6);
    WaveBank bank;
    if (!b.name(8, bank.name))
        return Fail(error, "wave bank has a bad name");
    // The bank's name fills bytes 8 to 39, which puts the table offset at 40.
    const uint32_t waveTable = b.u32(40);
    if (!CheckTable(b, waveTable, waveCount, kWaveBytes, "wave bank: wave", error))
        return false;

    for (uint32_t i = 0; i < waveCount; ++i) {
        const uint64_t at = waveTable + uint64_t(i) * kWaveBytes;
        const std::string which = "wave bank: wave " + std::to_string(i);
        Wave wave;
        wave.sampleRate = b.u32(at);
        wave.channels = b.u16(at + 4);
        const uint32_t bits = b.u16(at + 6);
        const uint32_t flags = b.u32(at + 8);
        const uint32_t dataOffset = b.u32(at + 12);
        const uint32_t dataBytes = b.u32(at + 16);
        const uint32_t loopBegin = b.u32(at + 20);
        const uint32_t loopLength = b.u32(at + 24);
        if (wave.sampleRate < 1000 || wave.sampleRate > 192000)
            return Fail(error, which + " has a bad sample rate " + std::to_string(wave.sampleRate));
        if (wave.channels != 1 && wave.channels != 2)
            return Fail(error, which + " has " + std::to_string(wave.channels) + " channels");
        if (bits != 16)
            return Fail(error, which + " has " + std::to_string(bits) + "-bit samples");
        // A frame is one 16-bit sample per channel: 2 bytes for mono, 4 for stereo. Six bytes of
        // stereo data are refused, since 6 % 4 leaves half a frame.
        const uint32_t frameBytes = wave.channels * 2;
        if (dataBytes == 0 || dataBytes % frameBytes != 0)
            return Fail(error, which + " has a sample size that is not whole frames");
        // The sample offset counts from the start of the file, not from the wave table.
        if (!b.has(dataOffset, dataBytes))
            return Fail(error, which + "'s samples run past the end of the file");
        wave.frames = dataBytes / frameBytes;
        if (flags & kWaveHasLoop) {
            // The sum needs 64 bits: begin 0xFFFFFFFF with length 2 would wrap to 1 and look
            // valid. A loop may end exactly at the last frame, as loopEnd is exclusive. Without
            // the flag the loop fields are not checked and the wave keeps its defaults.
            if (loopLength == 0 || uint64_t(loopBegin) + loopLength > wave.frames)
                return Fail(error, which + " has a loop region outside its samples");
            wave.hasLoop = true;
            wave.loopBegin = loopBegin;
            wave.loopEnd = loopBegin + loopLength;
        }
        // One float for each sample of each channel: 400 bytes of stereo make 100 frames and 200
        // floats.
        auto samples = std::make_shared<std::vector<float>>(dataBytes / 2);
        const uint8_t* pcm = b.at(dataOffset);
        // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1.
        for (size_t s = 0; s < samples->size(); ++s)
            (*samples)[s] = float(LoadBE<int16_t>(pcm + s * 2)) * (1.0f / 32768.0f);
        // From here the samples are read-only, and copies of the Wave share them through the
        // pointer.
        wave.samples = std::move(samples);
        bank.waves.push_back(std::move(wave));
    }
    out = std::move(bank);
    return true;
}

bool ParseSoundBank(std::span<const uint8_t> data, const SoundSettings& settings, SoundBank& out,
                    std::string& error)
{
    const Bytes b(data);
    if (!CheckHeader(b, "QSSB", "sound bank", error))
        return false;
    const uint32_t cueCount = b.u16(6);
    SoundBank bank;
    if (!b.name(8, bank.waveBankName))
        return Fail(error, "sound bank has a bad wave bank name");
    const uint32_t cueTable = b.u32(40);
    if (!CheckTable(b, cueTable, cueCount, kCueBytes, "sound bank: cue", error))
        return false;

    for (uint32_t i = 0; i < cueCount; ++i) {
        const uint64_t at = cueTable + uint64_t(i) * kCueBytes;
        const std::string which = "sound bank: cue " + std::to_string(i);
        CueDefinition cue;
        cue.wave = b.u16(at);
        cue.category = b.u16(at + 2);
        cue.volume = b.f32(at + 4);
        cue.pitch = b.f32(at + 8);
        cue.loop = (b.u8(at + 12) & kCueLoops) != 0;
        cue.bindingCount = b.u8(at + 13);
        // An index equal to the count is already out of range. With no categories in the settings,
        // any cue is refused.
        if (cue.category >= settings.categories.size())
            return Fail(error, which + " names category " + std::to_string(cue.category) + " of " +
                                   std::to_string(settings.categories.size()));
        // Pitch is in semitones and may be negative; volume is a gain and may not.
        if (!Finite(cue.volume) || cue.volume < 0.0f || !Finite(cue.pitch))
            return Fail(error, which + " has a bad volume or pitch");
        // Has to come before the loop, which writes to the fixed array of three bindings. It also
        // keeps the reads inside the 52-byte entry: the third binding covers bytes 40 to 51.
        if (cue.bindingCount > kMaxCueBindings)
            return Fail(error,
                        which + " has " + std::to_string(cue.bindingCount) + " variable bindings");
        for (uint32_t k = 0; k < cue.bindingCount; ++k) {
            const uint64_t bat = at + 16 + uint64_t(k) * kBindingBytes;
            CueBinding& binding = cue.bindings[k];
            binding.variable = b.u16(bat);
            const uint8_t target = b.u8(bat + 2);
            binding.scale = b.f32(bat + 4);
            binding.offset = b.f32(bat + 8);
            if (binding.variable >= settings.variables.size())
                return Fail(error, which + " binds variable " + std::to_string(binding.variable) +
                                       " of " + std::to_string(settings.variables.size()));
            // Tested while still a plain byte, so that the enum assigned below only receives one
            // of its two named values.
            if (target != uint8_t(CueTarget::Volume) && target != uint8_t(CueTarget::Pitch))
                return Fail(error, which + " binds a variable to unknown target " +
                                       std::to_string(target));
            if (!Finite(binding.scale) || !Finite(binding.offset))
                return Fail(error, which + " has a bad variable binding");
            binding.target = CueTarget(target);
        }
        bank.cues.push_back(cue);
    }
    out = std::move(bank);
    return true;
}

} // namespace vell::audio
