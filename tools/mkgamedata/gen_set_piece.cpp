// The set piece's constants and shapes (types 24 and 34) and the HUD panel's
// constants and reference scores (type 20). The set piece's constants keep its
// stage finite: the rise top lies below the rest value, the cap value lies
// above the rest value by at most the fall acceleration (so the fall cues play
// once and the fall speed is set before it is read), the heat unit is the
// catchable heat of 17 (so a lit lane's items are catchable and cool it when
// missed), and a catch cuts a lane's cooling by a tenth only (so a claw at rest
// where the lanes pass keeps no lane lit for ever).
#include <cmath>
#include <numbers>
#include <vector>

#include "game/elements/hud_panel/hud_panel.h"
#include "game/elements/set_piece/image_layout_set_piece.h"
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

namespace {

// The stage as the layers' view sees it: the view looks from just behind the
// tube's mouth (the origin) along (0, 1, 1), 45 degrees off the tube's axis,
// with a near plane of 96 and a field of about 69 degrees to either side. The
// rim where the creature catches lies 300 units down the tube: there a ring
// 126 units high just stays in front of the near plane at its bottom and
// inside the picture's lower edge, and three times as wide it reaches across
// most of the picture. The lanes and the point field run from the mouth,
// where they pass the picture's edges, to the vanishing point below its
// middle.
constexpr float kRimRadius = 126.0f;
constexpr float kRimDepth = 300.0f;

void GenSetPieceConstants(ImageBuilder& image)
{
    namespace k = img::set_piece_layout;
    constexpr float kPi = std::numbers::pi_v<float>;
    image.put(k::SizeSlope, 1.0f);
    image.put(k::SizeOffset, 0.5f);
    // The circle closes after 64 steps: its radius is 64 steps over 2 pi. The
    // stage's scene stretches it across the picture (width factor 3, height
    // factor 1).
    image.put(k::StepConstant, 2.0f * kPi * kRimRadius / 64.0f);
    image.put(k::CapValue, 1.0f);
    image.put(k::HeadingUnit, kPi / 2.0f);
    image.put(k::HeadingOffset, 0.0f);
    image.put(k::FineStep, 1.0f / 16.0f);
    image.put(k::BoxLarge, 1.0e30f);
    image.put(k::BoxSmall, -1.0e30f);
    image.put(k::HalfStep, 0.5f);
    image.put(k::StartingDepth, -50.0f);
    // A lane's first missed item cools it by next to nothing, each further
    // miss by half as much again: a lit lane (24 above the heat unit) goes
    // dark after 27 misses in a row, some fourteen seconds of items (one every
    // 32 frames), and a stage left alone lasts about sixteen: time for a player
    // to find the claws and turn them under the lanes. (A first cooling of 1
    // put a lane out after seven misses and ended the stage in under six
    // seconds.) The starting cooling is also the range of the caught pieces'
    // spin, so they fly into the core about unturned.
    image.put(k::HeatMaximum, 41.0f);
    image.put(k::StartingCooling, 0.0003f);
    image.put(k::AmplitudeOffset, 8.0f);
    // The claws sit on the rim at the depth where the items are caught (lane
    // slot 48 of 6.25 units); the rim position starts at the same value (of
    // 1,024), on the left of the ring.
    image.put(k::RimConstant, kRimDepth);
    image.put(k::SpreadMaximum, 64.0f);
    image.put(k::SecondPhaseBase, 1.0f);
    image.put(k::S0, 0.001f);
    image.put(k::S1, 0.0012f);
    image.put(k::S2, 0.0014f);
    image.put(k::S3, 0.0016f);
    image.put(k::OffsetP, 0.05f);
    image.put(k::OffsetQ, 0.03f);
    image.put(k::OffsetR, 0.04f);
    image.put(k::OffsetT, 0.02f);
    image.put(k::OffsetU, 0.06f);
    image.put(k::OffsetV, 0.025f);
    image.put(k::LengthStep, kRimDepth / 48.0f);
    image.put(k::WaveGain, 4.0f);
    image.put(k::ClawOffset, 4.0f);
    image.put(k::DepthScale, 1.0f);
    image.put(k::AngleFactor1, 2.0f * kPi / 1024.0f);
    image.put(k::AngleFactor2, 1.0f);
    image.put(k::FallAcceleration, 1.0f);
    image.put(k::CoreDepth, kRimDepth + 10.0f);
    image.put(k::TailOffset, 10.0f);
    // The arms hang from the body under their pull: five links of rest length
    // 0.5 and stiffness 0.25 stretch to 2.5 + 60 x pull x distance, so at this
    // pull their tips settle within a catch radius (2 and up) of the claws'
    // places on the rim for the distances the spread gives (up to about 150).
    // The tail's pull lets it hang about as far as its anchor near the mouth.
    // The pulls are the trails' accelerations, taken times their step (the
    // thick lines' width factor): the figures are written for a step of 0.75.
    constexpr float kPerStep = 0.75f / kProjectedWidthScale;
    image.put(k::ArmPull, 0.0162f * kPerStep);
    image.put(k::TailPull, 0.0015f * kPerStep);
    image.put(k::SteeringGain, 1.0f);
    image.put(k::DeadZone, 0.1f);
    image.put(k::Damping, 0.9f);
    image.put(k::VelocityMin, -0.01f);
    image.put(k::VelocityMax, 0.01f);
    image.put(k::TrackLength, 1024.0f);
    // A lane is lit above the heat unit, and an item counts (is catchable,
    // and cools the lane when missed) when the lane's heat was 17 or more as
    // it was fed: below a unit of 17, a lane between the unit and 17 would
    // stay lit for ever with items that no claw can take.
    image.put(k::HeatUnit, 17.0f);
    image.put(k::RadiusSlope, 0.1f);
    // A claw catches within 5 rim steps of a lane's point on the rim (7 on
    // the hottest lane) of the old rim 0.375 units a step: about a fifth of the
    // stretch of rim the lanes wave over. The lanes pass the wide rim where a
    // step is 2.32 units (three times 2 pi x 126 / 1,024), so the radius scales
    // by their ratio and the catch keeps its share of the lanes' stretch.
    image.put(k::RadiusOffset, 5.0f);
    image.put(k::RadiusScale, 3.0f * 2.0f * kPi * kRimRadius / 1024.0f / 0.375f);
    image.put(k::ItemScale, 1.0f / 128.0f);
    // A catch takes a tenth off the lane's cooling: a lane stays lit for good
    // only for a player who catches about four of its items in five (each
    // miss adds half again), more than a claw left at rest takes where the
    // lanes pass most often; a cut to a half let such a claw shrink a lane's
    // cooling toward nothing, and the stage never ended.
    image.put(k::CoolingGrowth, 1.5f);
    image.put(k::CoolingCut, 0.9f);
    image.put(k::PieceStep, 0.05f);
    image.put(k::StepGrowth, 1.02f);
    image.put(k::FallLimit, 200.0f);
    image.put(k::GlowDecay, 0.95f);
    image.put(k::RiseStep, 2.0f);
    image.put(k::RiseTop, -1.0f);
    image.put(k::PointConstant, 4.0f);
    image.put(k::FieldDepth, 1024.0f);
    // Each slice of a band at most a fifth opaque: the slices overlap two or
    // three deep, and the items show through them.
    image.put(k::BandGain, 20.0f);
    image.put(k::UStep, 0.125f);
    image.put(k::ItemModelScale, 24.0f);
    image.put(k::ItemTwist, 0.01f);
    image.put(k::PieceScale, 6.0f);
    image.put(k::ArmTaper, 0.04f);
    image.put(k::NeckStart, 0.5f);
    image.put(k::NeckGrowth, 0.05f);
    image.put(k::TailStart, 0.8f);
    image.put(k::TailTaper, 0.02f);
    // Shapes: a circle (one heading unit per step closes it in 64 steps), a
    // wavering circle, a rounded square and a circle drawn twice as fast.
    GuestAddr at = k::kShapeData;
    for (uint32_t shape = 0; shape < k::kShapeCount; ++shape) {
        std::vector<float> headings(k::kShapeHeadings);
        for (uint32_t i = 0; i < k::kShapeHeadings; ++i) {
            const float fi = float(i);
            switch (shape) {
            case 0:
                headings[i] = fi;
                break;
            case 1:
                headings[i] = fi + 2.0f * std::sin(fi * kPi / 8.0f);
                break;
            case 2:
                headings[i] = 16.0f * std::floor(fi / 16.0f) +
                              std::min(fi - 16.0f * std::floor(fi / 16.0f), 8.0f) * 2.0f;
                break;
            default:
                headings[i] = 2.0f * fi;
                break;
            }
        }
        image.put(k::ShapeTable.at(shape), at);
        for (float h : headings) {
            image.put<float>(at, h);
            at += 4;
        }
    }
    image.putBytes(k::kState, std::vector<uint8_t>(sizeof(set_piece::SetPieceState), 0));
}

void GenHudPanelConstants(ImageBuilder& image)
{
    namespace k = img::hud_panel_layout;
    // The panel draws with its layer's projection alone: a 512 x 512 picture
    // whose near plane (96) spans 256 units to either side. It stands 100
    // times further away (9600, inside the layer projection's far plane), so
    // every length here is 100 times its size on the near plane, and the
    // panel's small depth steps (two units a digit value) move nothing by
    // more than a pixel. The picture is stretched over the 16:9 screen: a
    // near-plane unit is 2.5 pixels across and 1.4 pixels down. The counter
    // runs along the top left after the panel's fixed picture, the multiplier
    // in its ring right of the middle and the lives at the top right.
    constexpr float S = 100.0f;
    image.put(k::PanelDepth, 96.0f * S);
    image.put(k::CounterLeft, -236.0f * S);
    image.put(k::CounterTop, 250.0f * S);
    image.put(k::CounterCentreY, 0.5f);
    image.put(k::MultX, 140.0f * S);
    image.put(k::MultA,
              234.0f * S); // the multiplier's y at rest, and how far it comes in from the left
    image.put(k::MultB, 40.0f * S);
    image.put(k::MultC, 10.0f * S);
    // The multiplier and its frame grow as the timer t runs from 1 to 0: the
    // half width is HalfW + t * HalfW and the half height HalfH - t * HalfW.
    // A half height the negative of the half width grows both by the same
    // factor and gives the top corners first, as the lives figure's are
    // (BonusY0 above BonusY1), so that the pictures stand upright. Each is
    // thus a square of the panel's units, 16:9 wide on the screen, as are the
    // lives; their pictures are drawn that wide (gen_text_float.cpp).
    image.put(k::MultHalfW, 12.0f * S);
    image.put(k::MultHalfH, -12.0f * S);
    image.put(k::FrameHalfW, 23.0f * S);
    image.put(k::FrameHalfH, -23.0f * S);
    image.put(k::BonusX0, 219.0f * S);
    image.put(k::BonusX1, 247.0f * S);
    image.put(k::BonusY0, 250.0f * S);
    image.put(k::BonusY1, 222.0f * S);
    image.put(k::FixedX0, -252.0f * S);
    image.put(k::FixedX1, -240.0f * S);
    image.put(k::FixedY0, 245.0f * S);
    image.put(k::FixedY1, 227.0f * S);
    image.put(k::CursorMaxDefault, 99.0f);
    image.put(k::StickDeadZone, 0.2);
    image.put(k::CursorSpeed, 0.2);
    image.put(k::NarrowWidthFactor, 0.75f);
    // The chart in the same units: 360 across (two half widths), its base
    // line 110 below the middle and its curves up to 110 above it; the legend
    // lines a sixth of the way across, right of the area a run of one level
    // raises at its left, above the rising target curve and left of the
    // results' texts, 10, 20 and 30 above the middle (the first at MultC).
    image.put(k::ChartHalfWidth, 180.0f * S);
    image.put(k::ChartSpan, 2.0f);
    image.put(k::GraphLineWidth, 2.0f);
    image.put(k::ChartBaseY, -110.0f * S);
    image.put(k::ChartTopY, 110.0f * S);
    image.put(k::ChartHeight, 220.0f * S);
    image.put(k::LegendX, 60.0f * S);
    image.put(k::LegendLength, 30.0f * S);
    image.put(k::LegendY2, 20.0f * S);
    image.put(k::LegendY3, 30.0f * S);
    // The chart's reference curve: each level's target, the score the
    // results name as its "Target" (the rank thresholds of the texts).
    std::vector<int32_t> reference(k::kLevels);
    for (uint32_t level = 0; level < k::kLevels; ++level)
        reference[level] = LevelTargetScore(level);
    image.put(k::LevelReferenceScores, std::span<const int32_t>(reference));
    image.putBytes(k::kGlobals, std::vector<uint8_t>(k::kGlobalsSize, 0));
}

} // namespace

void GenSetPieceAndHud(GameData& data)
{
    GenSetPieceConstants(data.image);
    GenHudPanelConstants(data.image);
}

} // namespace mkgamedata
