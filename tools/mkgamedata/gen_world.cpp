// The game world's items: its constants, the level tables with their scripts and
// time values, and its texts. Surface coordinates span 0..1 in x and y; the
// playfield has 16 lanes across x.
#include <string>
#include <vector>

#include <cstddef>

#include "game/world/image_layout_world.h"
#include "game/world/world_globals.h"
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

namespace {

// Scripts of the timed variant (entry 0 is never played there) and of the
// untimed variant; each ends with ':' behind a counted batch or a finished repeat.
const std::vector<std::string> kTimedScripts = {
    "",
    "#A18+4A;3(2A)20_n!6B:",
    "#A1G+10_n!3A2(2B)2C;1?3E:",
    "#A5C0#B19-4A3B2+i!4D3G2J:",
    "2(3A1B)5?2E2F2H2I:",
    "#L3902L1M3K3A@4N:",
    "3+t!4A2(2C1E)3G3J1L:",
};
const std::vector<std::string> kUntimedScripts = {
    "#A1G05A2B:",
    "#A18+3A2(1B1C)2E:",
    "3(2A1D)1G2J:",
    "5+t!2A1H1I2K1M@2N:",
};
const int32_t kLevelTimes[] = {0, 90, 100, 110, 120, 130, 140};

} // namespace

void GenWorld(GameData& data)
{
    ImageBuilder& image = data.image;

    // World frame.
    image.put(img::MultiplierTimerStep, 0.02f);
    image.put(img::LaneScale, 16.0f);
    image.put(img::HitToleranceX, 0.03);
    image.put(img::HitToleranceY, 0.04);
    image.put(img::ProjectileHitTolerance, 0.035);
    image.put(img::TrailResetZ, 0.25f);
    image.put(img::HitGameValue3, 0.5f);
    image.put(img::ChargeMaximum, 4.0f);
    image.put(img::IdleParticleSize, 6.0f);

    // Surface mapping: one grid cell per unit of the scaled coordinates.
    image.put(img::SurfacePeriod, 1.0);
    image.put(img::SurfaceFrontExtension, 0.5f);
    image.put(img::SurfaceMode2Boundary, 0.75);

    // Level script scales S1..S6.
    const float scriptScales[] = {0.01f, 0.001f, 0.0005f, 0.005f, 0.0005f, 0.0002f};
    image.put(img::ScriptScales, std::span<const float>(scriptScales));

    // Effect flashes: lifetimes in frames and colour phase steps.
    const float effectLife[] = {16.0f, 20.0f, 24.0f, 30.0f, 20.0f, 40.0f};
    const float effectStep[] = {0.05f, 0.04f, 0.025f};
    image.put(img::EffectLife, std::span<const float>(effectLife));
    image.put(img::EffectPhaseStep, std::span<const float>(effectStep));
    image.put(img::ContactExtentX, 0.0625);
    image.put(img::ContactExtentYZ, 0.0625);
    image.put(img::PointExtentX, 0.03);
    image.put(img::PointExtentY, 0.04);
    image.put(img::Mode2WrapLine, 0.75);
    image.put(img::RightEdge, 0.995f);

    // Incoming objects circle beyond the far edge and fly in at 0.02 a step.
    image.put(img::IncomingYOffset, 1.1);
    image.put(img::IncomingSpeedRange, 0.006f);
    image.put(img::IncomingSpeedOffset, 0.003);
    image.put(img::IncomingLaunchSpeed, 0.02);
    image.put(img::IncomingLaneScale, 16.0f);
    image.put(img::LaneOffset, 0.5);
    image.put(img::LaneWidth, 1.0 / 16.0);

    // Level tables and scripts.
    TextArea scripts(image, img::world_layout::kScripts, img::world_layout::kScriptsEnd,
                     "world scripts");
    for (size_t i = 1; i < kTimedScripts.size(); ++i)
        image.put<uint32_t>(img::LevelTableTimed.at(uint32_t(i)), scripts.place(kTimedScripts[i]));
    for (size_t i = 0; i < kUntimedScripts.size(); ++i)
        image.put<uint32_t>(img::LevelTableUntimed.at(uint32_t(i)), scripts.place(kUntimedScripts[i]));
    image.put(img::LevelTimeTable, std::span<const int32_t>(kLevelTimes));

    image.put(img::IdleTextA, "THE GRID RESTS");
    image.put(img::IdleTextB, "PRESS START");
    image.put(img::LevelNumberFormat, "LEVEL %d");
    image.put(img::WorldAllocFailedText, "World pools not allocated");

    // The idle title: its two lines are the world's title buffers.
    const GuestAddr title = img::TitleText;
    image.put<uint32_t>(title + 0, img::world_layout::kGlobals + uint32_t(offsetof(WorldGlobals, titleLines)));
    const float style[] = {1.0f, 1.0f, 1.0f, 1.0f / 16.0f, 0.0f, 0.0f, 0.0f, 0.0f}; // shader value .. velY
    for (uint32_t i = 0; i < 8; ++i)
        image.put<float>(title + 4 + 4 * i, style[i]);
    for (uint32_t i = 0; i < 64; ++i)
        image.put<uint32_t>(title + 36 + 4 * i, 25);
}

} // namespace mkgamedata
