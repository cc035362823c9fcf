// Every kind of content file of the sample data, cut short at several points
// and with single bytes flipped, through the reader the program uses for that
// kind: each copy is either accepted or refused with a reason, and none reads
// outside its bytes (the sanitizer build checks every access).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "game/display/scene_library.h"
#include "game/text/font_metrics.h"
#include "platform/audio/sound_content.h"
#include "platform/audio/wav_stream.h"
#include "platform/gfx/image_decode.h"
#include "runtime/image/xex2_parser.h"
#include "tests/support/game_fixture.h"
#include "tests/support/test_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Reads a copy as the program does: the reason it was refused, or nothing
// when it was accepted.
using Reader = std::function<std::optional<std::string>(const Bytes&)>;

std::optional<std::string> Refusal(bool accepted, const std::string& reason)
{
    return accepted ? std::nullopt : std::optional<std::string>(reason);
}

// Songs are read from disk, a block at a time: a second of each copy is played.
std::optional<std::string> ReadSong(const Bytes& bytes)
{
    const vell::test::TestFolder folder("vell-corrupt-song");
    const fs::path path = folder.Write("song.wav", bytes);
    vell::audio::WavStream stream;
    std::string error;
    const bool opened = stream.open(path, error);
    std::vector<float> out(2 * 4800);
    for (int block = 0; opened && block < 10 && !stream.finished(); ++block)
        stream.read(out.data(), 4800);
    return Refusal(opened, error);
}

const vell::audio::SoundSettings& SampleSettings()
{
    static const vell::audio::SoundSettings settings = [] {
        vell::audio::SoundSettings s;
        std::string error;
        vell::audio::ParseSoundSettings(vell::test::SampleData().files.at("sound/main.qas"), s,
                                        error);
        return s;
    }();
    return settings;
}

struct Kind {
    const char* file; // a sample file of the kind
    Reader read;
};

const std::vector<Kind>& Kinds()
{
    static const std::vector<Kind> kinds = {
        {"scenes.lib",
         [](const Bytes& b) {
             scenes::LibraryLayout layout;
             std::string reason;
             const bool ok =
                 scenes::CheckSceneLibrary(
                     b, [](uint8_t) { return true; }, layout, reason) == scenes::LibraryCheck::Ok;
             return Refusal(ok, reason);
         }},
        {"sound/main.qas",
         [](const Bytes& b) {
             vell::audio::SoundSettings settings;
             std::string error;
             return Refusal(vell::audio::ParseSoundSettings(b, settings, error), error);
         }},
        {"sound/waves.qwb",
         [](const Bytes& b) {
             vell::audio::WaveBank bank;
             std::string error;
             return Refusal(vell::audio::ParseWaveBank(b, bank, error), error);
         }},
        {"sound/cues.qsb",
         [](const Bytes& b) {
             vell::audio::SoundBank bank;
             std::string error;
             return Refusal(vell::audio::ParseSoundBank(b, SampleSettings(), bank, error), error);
         }},
        {"Media/Fonts/font2.fnt",
         [](const Bytes& b) {
             text::FontMetricsLayout layout;
             std::string reason;
             return Refusal(text::CheckFontMetrics(b, layout, reason) == text::FontMetricsCheck::Ok,
                            reason);
         }},
        {"Media/Fonts/font0.png",
         [](const Bytes& b) {
             std::string error;
             return Refusal(vell::gfx::DecodeImage(b, error).has_value(), error);
         }},
        {"startup/image_a.png",
         [](const Bytes& b) {
             std::string error;
             return Refusal(vell::gfx::DecodeImage(b, error).has_value(), error);
         }},
        {"music/vector_bloom.wav", ReadSong},
        {"default.xex",
         [](const Bytes& b) {
             const vell::Xex2ParseResult result = vell::ParseXex2(b);
             return Refusal(result.error.empty(), result.error);
         }},
    };
    return kinds;
}

// The damaged copies of a file: cut at the start, inside the first words
// (where the headers are), in the middle and before the last byte; one byte
// flipped at the same places.
std::vector<std::pair<std::string, Bytes>> DamagedCopies(const Bytes& file)
{
    std::set<size_t> points = {0, 2, 4, 8, 16, 24, 44, 64};
    points.insert(file.size() / 2);
    points.insert(file.size() - 1);
    std::vector<std::pair<std::string, Bytes>> copies;
    for (size_t at : points) {
        if (at >= file.size())
            continue;
        copies.emplace_back("cut at " + std::to_string(at),
                            Bytes(file.begin(), file.begin() + ptrdiff_t(at)));
        Bytes flipped = file;
        flipped[at] ^= 0xFF;
        copies.emplace_back("byte " + std::to_string(at) + " flipped", std::move(flipped));
    }
    return copies;
}

TEST(CorruptContent, EveryKindOfFileIsAcceptedOrRefusedWithAReasonWhateverItsDamage)
{
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.file);
        const std::string name = kind.file;
        const Bytes& file = name == "default.xex" ? vell::test::SampleXex()
                                                  : vell::test::SampleData().files.at(name);
        EXPECT_EQ(kind.read(file), std::nullopt) << "the sample file itself is read";
        int refused = 0;
        for (const auto& [damage, copy] : DamagedCopies(file)) {
            const std::optional<std::string> reason = kind.read(copy);
            if (reason) {
                ++refused;
                EXPECT_FALSE(reason->empty()) << damage;
            }
        }
        // Cut short at its start, every file is refused.
        EXPECT_GT(refused, 0);
    }
}

} // namespace
