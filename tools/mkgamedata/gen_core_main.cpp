// The items of the game's main function and frame driver: the title's start-up
// words, the start-up paths, texts and images, the frame and mode constants, the
// settings file's texts and the initial values of the frame driver's globals.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/core_globals.h"
#include "game/core/image_layout_main.h"
#include "game/display/image_layout_scenes.h"
#include "tools/mkgamedata/gamedata.h"
#include "tools/mkgamedata/png_write.h"

namespace mkgamedata {

namespace {

constexpr uint32_t kStartupImageSize = 64;

void PutStartupData(ImageBuilder& image)
{
    // 1280 x 720, a 1.0 start-up float, InitWord 1, frame flags 0, settings
    // word 0x34 of 100 and word 0x3C set.
    const uint32_t words[16] = {1280, 720, 2, 0x3F800000, 0, 3, 0, 0, 1, 0, 4, 5, 6, 100, 0, 1};
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(w >> shift));
    image.putBytes(img::TitleStartupData, bytes);
    const uint32_t extra[3] = {7, 8, 9};
    image.put(img::TitleStartupExtraWords, std::span<const uint32_t>(extra));
}

void PutConstants(ImageBuilder& image)
{
    image.put(img::AspectRatioStandard, 4.0f / 3.0f);
    image.put(img::AspectRatioWide, 16.0f / 9.0f);
    image.put(img::InitialMusicVolume, 0.7f);
    // The music's level in the mix (its voice's output levels, which the
    // spectrum analyser in the voice's chain does not see): under the effects,
    // with room for them.
    image.put(img::MusicVoiceLevel, 0.35f);
    image.put(img::FrameTime, 1.0f / 60.0f);
    image.put(img::StickScale, 1.0f / 24903.0f);
    image.put(img::OverlayX0, -0.8f);
    image.put(img::OverlayX1, 0.8f);
    image.put(img::OverlayY0, 0.45f);
    image.put(img::OverlayY1, -0.45f);
    image.put(img::OverlayZ, 1.0f);
    image.put(img::GameValueStep0, 0.02f);
    image.put(img::GameValueStep1, 0.01f);
    image.put(img::GameValueStep3, 0.05f);
    image.put(img::GameValueLowerLimit, 0.0);
    image.put(img::AvatarValueThreshold, 0.5f);
    image.put(img::CountdownTextA, 0.3f);
    image.put(img::CountdownTextB, 0.2f);
    image.put(img::CountdownTextC, 0.1f);
    image.put(img::CountdownStep, 1.0 / 60.0);
    image.put(img::StartAmbienceFadeRate, 0.01f);
    image.put(img::RoundMusicFadeRate, 0.02f);
    image.put(img::RoundAmbienceFadeRate, 0.01f);
    image.put(img::SettingsFloatFactor, 100.0f);
    const char* countdown[img::kCountdownTextCount] = {"3", "2", "1", "GO"};
    for (uint32_t i = 0; i < img::kCountdownTextCount; ++i)
        image.putText(img::CountdownTexts + 8 * i, countdown[i], 8);
}

// A fixed text of exactly size bytes: the label, padded with dots, ending in a
// line break where there is room for one.
std::string FixedText(const std::string& label, uint32_t size)
{
    std::string text = label.substr(0, size);
    const uint32_t body = size >= 2 ? size - 2 : size;
    if (text.size() > body)
        text.resize(body);
    while (text.size() < body)
        text.push_back('.');
    if (size >= 2)
        text += "\r\n";
    return text;
}

void PutSettingsTexts(ImageBuilder& image, TextArea& texts)
{
    struct Fixed {
        const char* label;
        uint32_t size;
    };
    const Fixed fixed[img::kSettingsFixedTexts] = {
        {"# Start-up settings of this run", 47},
        {"extra word 2 ", 17},
        {"frame size, mode words and extra word 1 ", 46},
        {"reserved word ", 31},
        {"settings flag ", 33},
        {"start-up float times the factor ", 40},
        {"start-up word 0x08 ", 30},
        {"word 0x14 ", 18},
        {"words 0x28 and 0x34 (50..200, else 100) ", 55},
        {"word 0x38 ", 22},
        {"word 0x2C ", 60},
        {"init word ", 31},
        {"constant ", 26},
        {"word 0x30 follows ", 38},
        {"word 0x30 ", 17},
        {"end", 3},
        {"# done", 8},
    };
    std::vector<uint32_t> fixedAddrs;
    for (const Fixed& f : fixed) {
        const std::string text = FixedText(f.label, f.size);
        if (text.size() != f.size)
            ImageBuilder::Fail("a settings text has the wrong length");
        fixedAddrs.push_back(texts.place(text));
    }
    image.put(img::SettingsFixedTexts, std::span<const uint32_t>(fixedAddrs));
    std::vector<uint32_t> formats;
    for (uint32_t i = 0; i < img::kSettingsValues; ++i)
        formats.push_back(texts.place(i % 3 == 2 ? "%d\r\n" : "%d "));
    image.put(img::SettingsFormats, std::span<const uint32_t>(formats));
}

void PutTexts(ImageBuilder& image, TextArea& texts)
{
    // The start-up data is the scene library the display engine restores from.
    image.put(img::StartupDataPath,
              texts.place(std::string("game:\\") + img::scenes::kSceneLibraryFileName));
    image.put(img::StartupImagePathA, texts.place("game:\\startup\\image_a.png"));
    image.put(img::StartupImagePathB, texts.place("game:\\startup\\image_b.png"));
    image.put(img::SettingsFilePath, texts.place("cache:\\settings.txt"));
    image.put(img::LaunchPath, texts.place("game:\\default.xex"));
    image.put(img::DefaultMusicTitle, texts.place("Quorvandelle"));
    image.put(img::InitStatusText, texts.place("Game initialising"));
    image.put(img::BatchFailureText, texts.place("Batch resources could not be created"));
    image.put(img::AudioDeviceName, texts.place(""));
}

// The two start-up images: soft gradients in two colours.
std::vector<uint8_t> StartupImage(uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < kStartupImageSize; ++y)
        for (uint32_t x = 0; x < kStartupImageSize; ++x) {
            const float t = float(x + y) / float(2 * kStartupImageSize);
            rgba.push_back(uint8_t(float(r) * t));
            rgba.push_back(uint8_t(float(g) * t));
            rgba.push_back(uint8_t(float(b) * t));
            rgba.push_back(255);
        }
    return EncodePng(kStartupImageSize, kStartupImageSize, rgba);
}

// The frame driver's globals: zero but for the initial music volume reported
// and the countdown timer, which starts at rest (no countdown text).
void PutGlobals(ImageBuilder& image)
{
    std::vector<uint8_t> block(img::core_main::kGlobalsSize, 0);
    auto putFloat = [&](size_t offset, float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        for (int i = 0; i < 4; ++i)
            block[offset + size_t(i)] = uint8_t(bits >> (24 - 8 * i));
    };
    putFloat(offsetof(core::CoreGlobals, lastMusicVolume), 0.7f);
    putFloat(offsetof(core::CoreGlobals, countdownTimer), 2.0f);
    image.putBytes(img::core_main::kGlobals, block);
}

} // namespace

void GenCoreMain(GameData& data)
{
    ImageBuilder& image = data.image;
    TextArea texts(image, img::core_main::kTexts, img::core_main::kTextsEnd,
                   "the core's text area");
    PutStartupData(image);
    PutConstants(image);
    PutTexts(image, texts);
    PutSettingsTexts(image, texts);
    PutGlobals(image);
    data.files["startup/image_a.png"] = StartupImage(255, 120, 40);
    data.files["startup/image_b.png"] = StartupImage(40, 160, 255);
}

} // namespace mkgamedata
