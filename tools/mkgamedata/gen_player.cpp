// The player element's constants (type 13), its charge texts, and the object
// map's constants (type 17). Surface coordinates run 0..1 across the playfield
// in 16 lanes; the constants keep the arrival pre-roll finite (positive
// acceleration, threshold below the base value) and the steering dead zone
// inside the stick's range.
#include <vector>

#include "game/elements/object_map/object_map.h"
#include "game/elements/player/image_layout_player.h"
#include "game/text/floating_text.h"
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

namespace {

void PutChargeTexts(ImageBuilder& image)
{
    namespace k = img::player_layout;
    // Eight one-line texts ("1" .. "8"), their line lists and their definitions.
    GuestAddr at = k::kTexts;
    for (uint32_t n = 0; n < k::kChargeTextCount; ++n) {
        const GuestAddr line = at;
        const char text[2] = {char('1' + n), 0};
        image.putText(line, std::string_view(text, 1), 2);
        const GuestAddr lines = line + 4;
        const uint32_t list[2] = {line, 0};
        image.put(img::ImageTable<uint32_t, 2>{lines}, std::span<const uint32_t>(list));
        const GuestAddr def = lines + 8;
        text::FloatingTextDefinition d{};
        d.lines = lines;
        d.scaleX = 1.0f;
        d.scaleY = 1.0f;
        d.rate = 0.02f;
        d.posY = -40.0f;
        d.velY = -0.5f;
        for (uint32_t c = 0; c < 4; ++c)
            d.lineColours[0][c] = 4 + c;
        image.putBytes(def, std::span(reinterpret_cast<const uint8_t*>(&d), sizeof d));
        image.put(k::ChargeTextTable.at(n), def);
        at = (def + uint32_t(sizeof d) + 15) & ~15u;
    }
    static_assert(k::kTexts + 8 * 0x140 <= k::kTextsEnd);
}

} // namespace

void GenPlayerElement(GameData& data)
{
    ImageBuilder& image = data.image;
    namespace k = img::player_layout;
    constexpr float kLane = 1.0f / 16.0f;
    image.put(k::SlotOffset, 0.5f);
    image.put(k::InitialPower, 1.0f);
    image.put(k::ShotSpeedFactor, 0.005f);
    image.put(k::ChargeRate, 0.05f);
    image.put(k::TransitionAccel, 0.0005f);
    image.put(k::ArrivalThreshold, -0.5f);
    // Full stick moves the ship 0.018 of the playfield a step: end to end in
    // about a second, quick enough to step out of a spike's or a beam's lane
    // once it shows and to reach a target before it lands. The same value is
    // the stick's dead zone and what each step of standing still adds to the
    // firing delay.
    image.put(k::SteerScale, 0.018);
    image.put(k::FastSteerThreshold, 0.005f);
    image.put(k::FastSteerDecrease, 0.01f);
    image.put(k::LevelFactor, 0.0001);
    image.put(k::FiringDelayMax, 4.0f);
    image.put(k::SteerWindowStart, -2.0f);
    image.put(k::NarrowWrapPeriod, 15.0f * kLane);
    image.put(k::StopThreshold, 0.0001f);
    image.put(k::Friction, 0.8f);
    image.put(k::SpeedLimitPositive, 0.02f);
    image.put(k::SpeedLimitNegative, -0.02f);
    image.put(k::LaneScale, 16.0f);
    image.put(k::LaneModulus, 1.0);
    image.put(k::LaneWidth, kLane);
    image.put(k::Gun1Stretch, 1.0f);
    image.put(k::Gun0Lead, 0.5f);
    image.put(k::Gun0Stretch, 2.0f);
    image.put(k::Gun0Scale, kLane);
    image.put(k::BobCentre, 0.25f);
    image.put(k::BobCentre2, 0.75f);
    image.put(k::BobHeight, 0.02f);
    const float glow[4] = {0.25f, 0.4f, 0.6f, 0.75f};
    image.put(k::GlowThresholds, std::span<const float>(glow));
    image.put(k::SnapStart, 0.25f);
    image.put(k::SnapEnd, 0.75f);
    image.put(k::SnapSlope, 1.0f);
    image.put(k::SnapOffset, 0.5f);
    image.put(k::SnapEndValue, 1.0f);
    image.put(k::ShipScale, kLane);
    image.put(k::FormationBack, 0.05f);
    image.put(k::FormationX1, 0.06f);
    image.put(k::FormationX2, 0.03f);
    image.put(k::KnockDecay, 0.01f);
    image.put(k::GlowDecay, 0.9f);
    image.put(k::LiftHeight, 0.5f);
    image.put(k::ShotValueA, 1.0f);
    image.put(k::ShotValueB, 0.05f);
    image.put(k::ShotValueC, 0.5f);
    image.put(k::ShotValueD, 0.25f);
    image.put(k::KeyC, 0.5f);
    image.put(k::KeyD, 0.5f);
    image.put(k::KeyE, 0.75f);
    image.put(k::BoostSpeed, 1.5f);
    image.put(k::BendFactor, 0.25);
    image.put(k::DirectionThreshold, 0.5);
    image.put(k::WideShotThreshold, 0.002);
    image.put(k::ReloadSlope, 2.0f);
    image.put(k::PowerScale1, 8.0f);
    image.put(k::PowerScale2, 1.0f);
    image.put(k::MuzzleSize, 0.1f);
    image.put(k::MuzzleValue, 8.0f);
    image.put(k::DownThreshold, 1.0f);
    image.put(k::PowerDecayBase, 0.001f);
    image.put(k::ActionThreshold, 0.5);
    image.put(k::RiseFactor, 0.1f);
    image.put(k::FallStep, 0.002f);
    // The special's word bursts this far up the ship's lane (surface units:
    // the playfield is 1 deep): a sixth in front of the near rim, just below
    // the ship, where the surface's front extension lies over the dark
    // backdrop. Up the lane its added light vanished into what stands there
    // while the cubes come down the middle lanes: the lane lines, lit pink
    // in their colour's turns, the cubes' own blue and the white spikes of a
    // pickup just taken, which swell around the ship as the word comes.
    image.put(k::BurstLift, -0.15f);
    // The flash where a charge strikes lives 24 frames, growing all the
    // while, and its colour blends from magenta to a clear blue over those
    // frames: a swelling glow that reads for most of half a second (it faded
    // within five frames, too soon to tie to the key).
    image.put(k::BeamFlashSize, 1.0f / 24.0f);
    image.put(k::BeamFlashValue, 24.0f);
    image.putBytes(k::kGlobals, std::vector<uint8_t>(k::kGlobalsSize, 0));
    PutChargeTexts(image);

    namespace m = img::object_map_layout;
    image.put(m::MapScale, 2.0f);
    image.put(m::MapOffset, 1.0f);
    image.put(m::ScreenScale, 200.0);
    image.put(m::HalfSize, 3.0f);
    image.put(m::Depth, 900.0f); // far behind the playfield, about 100 pixels across
}

} // namespace mkgamedata
