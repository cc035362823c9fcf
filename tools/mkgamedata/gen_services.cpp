// The shared services' items: the constants of the vector and colour routines,
// the spawn record's defaults, the value sources, the colour animation's waves
// and cycles, the input mapping, band tracking, frame sound, rumble, dart, trail
// and shape constants, and the start values of the services' module words.
#include <cstddef>
#include <numbers>
#include <string>

#include "game/services/colour_animation.h"
#include "game/services/image_layout_services.h"
#include "game/services/services_globals.h"
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

void PutValueSources(ImageBuilder& image)
{
    // 64 history frames per unit of phase; a delay of Dn / (tempo x Dm) frames,
    // times the rest value for the channel taps and once for the waveform.
    image.put(img::HistoryPhaseScale, 64.0f);
    image.put(img::WaveformDelayScale, 1.0f);
    image.put(img::DelayTempoScale, 1.0f);
    // Dn, A and T are constants the floating texts read too, with these values.
    image.put(img::DelayNumerator, 0.5f);
    image.put(img::RampGain, 0.5f);
    image.put(img::TriangleGain, 1.0f);
}

void PutColourWave(ImageBuilder& image, GuestAddr at, const float (&speed)[4],
                   const int32_t (&start)[4], const int32_t (&end)[4])
{
    for (uint32_t k = 0; k < 4; ++k) {
        image.put<float>(at + offsetof(ColourWave, speed) + 4 * k, speed[k]);
        image.put<int32_t>(at + offsetof(ColourWave, start) + 4 * k, start[k]);
        image.put<int32_t>(at + offsetof(ColourWave, end) + 4 * k, end[k]);
    }
}

void PutColourCycle(ImageBuilder& image, GuestAddr at, uint32_t firstColour, uint32_t colourStep,
                    int32_t count, int32_t reload, int32_t step)
{
    for (int32_t i = 0; i < count; ++i)
        image.put<uint32_t>(at + 4 * uint32_t(i), firstColour + colourStep * uint32_t(i));
    image.put<int32_t>(at + offsetof(ColourCycle, index), 0);
    image.put<int32_t>(at + offsetof(ColourCycle, countdown), reload);
    image.put<int32_t>(at + offsetof(ColourCycle, reload), reload);
    image.put<int32_t>(at + offsetof(ColourCycle, step), step);
    image.put<int32_t>(at + offsetof(ColourCycle, count), count);
}

void PutColourAnimation(ImageBuilder& image)
{
    // Fifteen waves: each channel swings between its start and end at its own
    // speed (radians per second of frame time).
    for (uint32_t j = 0; j < img::ColourWaveList.size(); ++j) {
        const GuestAddr at = img::ColourWaveRecords + uint32_t(sizeof(ColourWave)) * j;
        const float base = 0.5f + 0.25f * float(j);
        const float speed[4] = {base, base * 1.5f, base * 0.75f, 0.0f};
        const int32_t start[4] = {int32_t(16 * (j % 4)), 0, 255 - int32_t(12 * j), 255};
        const int32_t end[4] = {255, int32_t(128 + 8 * j), 32, 255};
        PutColourWave(image, at, speed, start, end);
        image.put<uint32_t>(img::ColourWaveList.at(j), at);
    }
    // Six upper cycles fill the 128 entries of CycleColours; the ramp cycle
    // overwrites ColourRamps 0..3.
    struct Cycle {
        uint32_t firstColour, colourStep;
        int32_t count, reload, step;
    };
    const Cycle upper[6] = {
        {0xFF0000FF, 0x00100000, 16, 2, 1}, {0x0000FFFF, 0x00100000, 16, 3, -1},
        {0xFFFF00FF, 0x00000800, 16, 1, 1}, {0x00FF00FF, 0x08000000, 16, 4, 1},
        {0x202020FF, 0x06060600, 32, 1, 1}, {0xFF00FFFF, 0xF8000800, 32, 2, -1}};
    for (uint32_t k = 0; k < 6; ++k) {
        const GuestAddr at = k < 5 ? img::UpperColourCycles + uint32_t(sizeof(ColourCycle)) * k
                                   : img::LastUpperColourCycle;
        const Cycle& c = upper[k];
        PutColourCycle(image, at, c.firstColour, c.colourStep, c.count, c.reload, c.step);
    }
    PutColourCycle(image, img::RampColourCycle, 0xFF4040FF, 0x00303000, 4, 6, 1);
}

void PutInputAndBands(ImageBuilder& image)
{
    // Sticks -1..1 become -100..100 for the menus, which step beyond +-50;
    // triggers 0..255 become 0..1 and count as pulled beyond one half (also the
    // dart's level factor).
    image.put(img::PlaySmoothingFactor, 0.2f);
    image.put(img::TriggerScale, 1.0f / 255.0f);
    image.put(img::NavigationScale, 100.0f);
    image.put(img::NavigationUpper, 50.0f);
    image.put(img::NavigationLower, -50.0f);
    image.put(img::ActionPressedValue, 1.0f);
    image.put(img::TriggerThreshold, 0.5);

    image.put(img::BandHalf, 0.5f);
    image.put(img::BandFallMultiplier, 0.05f);
    image.put(img::BandFallUpperLimit, 0.04);
    image.put(img::BandFallLowerLimit, 0.002);
    image.put(img::BandRiseMultiplier, 0.08f);
    image.put(img::BandIdleVelocity, -0.005f);
    image.put(img::BandGainDecrement, 0.05f);
    image.put(img::BandRangeDecay, 0.005f);
    image.put(img::BandRingingStep, 0.05f);
    image.put(img::BandOverallScale, 0.125f);
    image.put(img::BandOutputScale, 0.5f);
    image.put(img::BandOffsetA, 0.5f);
    image.put(img::BandOffsetB, 0.5f);
}

void PutFrameSound(ImageBuilder& image)
{
    image.put(img::SequenceStep, 0.1);
    image.put(img::SequenceLimit, 1.0);
    image.put(img::FadeStep, 0.02);
    image.put(img::ModulationAmplitude, 0.1);
    image.put(img::ModulationBias, 1.0);
    image.put(img::RotationDamping, 0.98);
    // The settle threshold lies above the fastest turn the view can take (the
    // spawn record's limit S9 times the speed option, damped), so the view
    // always eases back toward upright: a twisting target leans it by at most
    // about S9 / (1 - 0.98) = 0.25 radians however long it lives (a free turn
    // took the playfield out of the picture within a few seconds).
    image.put(img::SettleThreshold, 0.01);
    image.put(img::PhasePeriod, 2.0f * kPi);
    image.put(img::SecondCuePhaseOffset, 10.0f);
    const float steps[3] = {0.013f, 0.007f, 0.003f};
    image.put(img::PhaseStepsBCD, std::span<const float>(steps));
    image.put(img::MusicVolumeScale, 0.1f);
    image.put(img::LowerAngleBound, -kPi);

    image.put(img::RumbleScaleA, 20000.0f);
    image.put(img::RumbleScaleB, 30000.0f);
    image.put(img::RumbleMixedDecay, 0.1f);
}

void PutShapes(ImageBuilder& image)
{
    image.put(img::DartHalfWidth, 1.0f);
    image.put(img::DartDepth, 1.5f);
    image.put(img::DartTailU, 0.0f);

    // Links of 2 units (a tenth of a lane): the ship's tail of 15 links trails
    // it by some tens of pixels, and the tethers (links of about 4) stay taut.
    image.put(img::TrailRestLength, 2.0f);
    // Stiff ropes with little drag swing up under a step of 0.75 over a mass
    // of 1 and blow up (a drag of 0.4 does, with this stiffness); these settle.
    // They follow the ship within a third of a second: the tail, drawn out
    // toward the eye by the ship's arrival, lies behind the ship in the picture
    // by the time the player fires the charge weapon out of it. A trail's step
    // is the thick lines' width factor (ProjectedWidthScale), so the mass
    // scales with it to keep that ratio of step to mass.
    image.put(img::TrailStiffness, 0.5f);
    image.put(img::TrailMass, kProjectedWidthScale / 0.75f);
    image.put(img::TrailDrag, 0.6f);
    image.put(img::TrailAllocFailedText, "Trail alloc fail");

    // Turns in degrees of the codes '0'..'6'; 64 steps of '2' make a circle.
    const float turns[7] = {1.0f, 2.8125f, 5.625f, 11.25f, 22.5f, -5.625f, 90.0f};
    image.put(img::ShapeTurnSteps, std::span<const float>(turns));
    auto repeat = [](const std::string& part, int times) {
        std::string s;
        for (int i = 0; i < times; ++i)
            s += part;
        return s;
    };
    const std::string strings[img::kShapeStringCount] = {
        repeat("2", 64) + "*",                        // circle
        repeat(std::string(15, '.') + "6", 4) + "*",  // square
        repeat(".", 64),                              // straight line
        repeat(repeat("2", 16) + repeat("5", 16), 2), // wave
        repeat("3", 32) + repeat("1", 32),            // hook
        repeat(std::string(7, '.') + "6", 8) + "*",   // square walked twice
        repeat("1", 64),                              // half circle
    };
    for (uint32_t s = 0; s < img::kShapeStringCount; ++s)
        image.putText(img::ShapeStrings + img::kShapeStringCapacity * s, strings[s],
                      img::kShapeStringCapacity);
    image.put(img::ShapeStartA, 0.0f);
    image.put(img::ShapeStartB, 90.0f);
    image.put(img::ShapeAngleScaleA, float(std::numbers::pi / 180.0));
    image.put(img::ShapeAngleScaleB, 1.0f);
    image.put(img::ShapeStepLength, 1.0f);
    image.put(img::BoxMinStart, 1.0e9f);
    image.put(img::BoxMaxStart, -1.0e9f);
}

void PutModuleWords(ImageBuilder& image)
{
    using services::ServicesGlobals;
    const GuestAddr base = img::ServicesGlobals;
    image.put<int32_t>(base + offsetof(ServicesGlobals, rumbleTick), -1);
    image.put<int32_t>(base + offsetof(ServicesGlobals, humStartFlag), 1);
    image.put<int32_t>(base + offsetof(ServicesGlobals, randomCountdown), 65);
}

} // namespace

void GenServices(GameData& data)
{
    ImageBuilder& image = data.image;
    image.put(img::ColourChannelScale, 1.0f / 255.0f);
    image.put(img::AngleScaleA, float(std::numbers::pi / 180.0)); // degrees to radians
    image.put(img::AngleScaleB, 1.0f);

    // Noise from -1 to 1 (x * W lies in [0, 1)); one sine period per 16,384 entries.
    image.put(img::NoiseScale, 2.0f);
    image.put(img::NoiseMultiplier, 1.0f);
    image.put(img::SineAngleStep, float(2.0 * std::numbers::pi / 16384.0));

    // S1..S9 of the spawn record; S9 is the rotation speed limit (radians per
    // frame): the twisting targets lean the view by at most S9 / (1 - 0.98),
    // about a quarter of a radian (PutFrameSound's settle threshold), so the
    // playfield stays in the picture while they last.
    // S2 is the targets' speed along the lanes (words j, k and s): negative, so
    // they come down toward the player, crossing the playfield in about four
    // seconds.
    // S8 is the splitting targets' (letter C) count of hits (word u): 2, the
    // fewest whose ring the world draw shows (below 2 it draws none); such a
    // target splits once and dies at its first hit, as with fewer.
    // S1 is also the band tracking's change threshold and the held cues' phase
    // step A; S7 also the band tracking's range rise.
    const float spawn[] = {0.02f, -0.004f, 0.25f, 2.0f, 0.1f, 3.0f, 0.05f, 2.0f, 0.005f};
    image.put(img::SpawnDefaults, std::span<const float>(spawn));
    // Writable words: zero at load.
    const float floatConstant[] = {0.0f, 0.0f, 0.0f, 0.0f};
    image.put(img::FloatConstantVector, std::span<const float>(floatConstant));

    PutValueSources(image);
    PutColourAnimation(image);
    PutInputAndBands(image);
    PutFrameSound(image);
    PutShapes(image);
    PutModuleWords(image);
}

} // namespace mkgamedata
