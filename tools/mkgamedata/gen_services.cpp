// The shared services' items: the constants of the vector, colour and random
// routines, the pool tables and messages, and the spawn record's defaults.
#include <numbers>

#include "game/services/image_layout_services.h"
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

void GenServices(GameData& data)
{
    ImageBuilder& image = data.image;
    image.put(img::ColourChannelScale, 1.0f / 255.0f);
    image.put(img::AngleScaleA, float(std::numbers::pi / 180.0)); // degrees to radians
    image.put(img::AngleScaleB, 1.0f);
    image.put(img::RandomScale, 1.0f / 32768.0f);
    // A phase in radians: one period of the 16,384-entry sine table per 2 pi.
    image.put(img::SinePhaseScale, float(16384.0 / (2.0 * std::numbers::pi)));

    // Noise from -1 to 1 (x * W lies in [0, 1)); one sine period per 16,384 entries.
    image.put(img::NoiseScale, 2.0f);
    image.put(img::NoiseMultiplier, 1.0f);
    image.put(img::SineAngleStep, float(2.0 * std::numbers::pi / 16384.0));

    // Six pools from small records to large buffers; the counts match the pools'
    // free bitmaps.
    const int32_t blockSizes[] = {128, 1024, 4096, 16384, 65536, 262144};
    const int32_t blockCounts[] = {14, 32, 32, 10, 12, 4};
    image.put(img::PoolBlockSizes, std::span<const int32_t>(blockSizes));
    image.put(img::PoolBlockCounts, std::span<const int32_t>(blockCounts));
    image.put(img::PoolCreateFailedText, "Pool alloc fail");
    image.put(img::FreeOfNothingText, "Free of a block that is not allocated");

    // S1..S9 of the spawn record; S9 is the rotation speed limit (radians per frame).
    const float spawn[] = {0.5f, 1.0f, 0.25f, 2.0f, 0.1f, 3.0f, 0.05f, 0.75f, 0.02f};
    image.put(img::SpawnDefaults, std::span<const float>(spawn));
    // Writable words: zero at load.
    const float floatConstant[] = {0.0f, 0.0f, 0.0f, 0.0f};
    image.put(img::FloatConstantVector, std::span<const float>(floatConstant));
}

} // namespace mkgamedata
