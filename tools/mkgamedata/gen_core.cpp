// The game core's items: the constants of the GameState defaults, the scrambled
// text, the random scale and the periodic sources' phase scales, the memory
// pools' tables and messages, and the core's globals (reserved as zeros, so
// that no other item is placed over them).
#include <cstring>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "game/core/front_end_context.h"
#include "game/core/game_online.h"
#include "game/core/image_layout_core.h"
#include "game/display/image_layout_display.h"
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

namespace {

// Sine table entries per radian of phase (16,384 entries per 2 pi).
constexpr float kTableEntriesPerRadian = float(16384.0 / (2.0 * std::numbers::pi));

// The text that the reset unscrambles into GameState.
constexpr std::string_view kScrambledPlainText = "Built for players who like it loud and bright.";

uint8_t ScrambleKey(uint32_t i)
{
    // Keys with the top bit set never equal an ASCII byte, so no scrambled byte is 0.
    return uint8_t(0x80 | ((i * 37 + 11) & 0x7F));
}

void PutScrambledText(ImageBuilder& image)
{
    std::vector<uint8_t> key(img::ScrambledTextKey.size());
    for (uint32_t i = 0; i < key.size(); ++i)
        key[i] = ScrambleKey(i);
    std::string scrambled;
    for (size_t i = 0; i < kScrambledPlainText.size(); ++i)
        scrambled.push_back(char(uint8_t(kScrambledPlainText[i]) ^ key[i]));
    image.put(img::ScrambledTextData, scrambled);
    image.put(img::ScrambledTextKey, std::span<const uint8_t>(key));
}

} // namespace

void GenCore(GameData& data)
{
    ImageBuilder& image = data.image;
    image.put(img::NoChangeValue, -1.0f);

    // The game camera, through which the front end, the texts and the scene
    // transition are drawn: at depth 0 it sees 1280 x 720 units (a pixel of
    // the window each) centred on the origin with y growing downwards (the
    // negative half height), the way the front end lays out its screens and the
    // fonts their glyph rows. Layer passes that keep the view draw the scenes
    // through its eye, 40 units before depth 0.
    image.put(img::CameraEyeZ, -40.0f);
    image.put(img::CameraTargetZ, 0.0f);
    image.put(img::CameraNear, 1.0f);
    image.put(img::CameraFar, 1000.0f);
    image.put(img::CameraHalfWidth, 16.0f);
    image.put(img::CameraHalfHeight, -9.0f);

    image.put(img::PlayerValueDefault, 0.5f);
    image.put(img::PlayerWordDefault, 1.0f);
    // The first word of each clock record is its track's sequence table.
    const uint32_t clockWords[] = {img::SequencerDefaultTables[0], img::SequencerDefaultTables[1],
                                   img::SequencerDefaultTables[2], img::SequencerDefaultTables[3]};
    image.put(img::ClockRecordWords, std::span<const uint32_t>(clockWords));
    image.put(img::RenderConstantWordDefault, 0u);
    const float particles[] = {0.5f, 2.0f};
    image.put(img::ParticleSettingDefaults, std::span<const float>(particles));
    const uint32_t startupWords[] = {1, 2, 3};
    image.put(img::StartupConstantWords, std::span<const uint32_t>(startupWords));
    image.put(img::StartupConstantByte, uint8_t(1));
    const std::string_view startupBytes = "default-startup-data"; // with its NUL: 21 bytes
    image.putText(img::StartupConstantBytes.addr, startupBytes, img::StartupConstantBytes.size());
    image.put(img::TextConstant, "Quorvandelle");
    PutScrambledText(image);

    // The random routines draw x * W with W = 2^-15, in [0, 1). A phase in
    // radians for the periodic sources: one period of the 16,384-entry sine
    // table per 2 pi, for the sine and noise as for the cosine.
    image.put(img::RandomScale, 1.0f / 32768.0f);
    image.put(img::SinePhaseScale, kTableEntriesPerRadian);
    image.put(img::CosinePhaseScale, kTableEntriesPerRadian);

    // Six pools from small records to large buffers; the counts match the pools'
    // free bitmaps.
    const int32_t blockSizes[] = {128, 1024, 4096, 16384, 65536, 262144};
    const int32_t blockCounts[] = {14, 32, 32, 10, 12, 4};
    image.put(img::PoolBlockSizes, std::span<const int32_t>(blockSizes));
    image.put(img::PoolBlockCounts, std::span<const int32_t>(blockCounts));
    image.put(img::PoolCreateFailedText, "Pool alloc fail");
    image.put(img::FreeOfNothingText, "Free of a block that is not allocated");

    // Writable globals: zero at load.
    image.put(img::g_LowRes, 0);
    image.put<uint32_t>(img::g_GameState, 0);

    // The front-end context is zero but for its award queue, whose twelve
    // entries start empty (their first word holds the empty marker); the
    // context's reset leaves them as the image gives them.
    FrontEndContext context;
    std::memset(&context, 0, sizeof context);
    for (AwardEntry& entry : context.awardQueue)
        entry.controller = kAwardEmpty;
    image.putBytes(img::FrontEndContextAddr,
                   std::span(reinterpret_cast<const uint8_t*>(&context), sizeof context));
}

} // namespace mkgamedata
