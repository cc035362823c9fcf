// Sample data of the geometry element types (2, 15, 22, 23, 26, 27): their
// constants, texts and picture lists, and the values of their templates, which
// the start-up set and the attract scene place in a layer of their own.
#include "tools/mkgamedata/gen_geometry_elements.h"

#include <array>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

#include "game/elements/history_plot/history_plot.h"
#include "game/elements/pyramid_tube/pyramid_tube.h"
#include "game/elements/source_plot/source_plot.h"
#include "game/elements/spring_chains/spring_chains.h"
#include "game/elements/trail_field/trail_field.h"
#include "game/elements/tunnel/tunnel.h"
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

namespace {

namespace g = img::geometry;
using Ints = std::array<int32_t, 16>;
using Floats = std::array<float, 16>;

// The picture line lists, after the trail field's constants.
constexpr GuestAddr kPictureLists = img::trail_field::k + 0x60;

struct GeometryTemplateSpec {
    int32_t type;
    Ints ints;
    Floats floats;
};

// Trail field: 24 items on a circle, trails of 12, four mirror images,
// colour across the items, alternate items mirrored.
GeometryTemplateSpec TrailFieldTemplate()
{
    namespace p = trail_field::param;
    GeometryTemplateSpec t{element_type::kTrailField, {}, {}};
    Ints& i = t.ints;
    i[p::kColourA] = 40;
    i[p::kColourB] = 100;
    i[p::kSizeHead] = 16;
    i[p::kSizeTail] = 4;
    i[p::kTrailLength] = 12;
    i[p::kItemCount] = 24;
    i[p::kTexture0] = 7;
    i[p::kLayout] = trail_field::kLayoutCircle;
    i[p::kTriggerAction] = trail_field::kActionSwap;
    i[p::kFlags] = int32_t(0x0F | trail_field::kColourAcrossItems | trail_field::kAlternateNegateY);
    i[p::kPointMask] = 0xFFFF;
    Floats& f = t.floats;
    f[p::kCircleGain] = 0.5f;
    f[p::kCircleRadiusX] = -0.3f;
    f[p::kCircleRadiusY] = -0.3f;
    f[p::kDriftY] = 1.0f;
    f[p::kDriftYPerItem] = 0.05f;
    f[p::kDriftX] = 0.5f;
    f[p::kDriftXPerItem] = 0.02f;
    f[p::kAlphaHead] = 1.0f;
    f[p::kAlphaTail] = 0.1f;
    return t;
}

// Pyramid-cell tube: 12 cells a ring, 10 rows, two mirror copies.
GeometryTemplateSpec PyramidTubeTemplate()
{
    namespace p = pyramid_tube::param;
    GeometryTemplateSpec t{element_type::kPyramidTube, {}, {}};
    Ints& i = t.ints;
    i[p::kColumns] = 12;
    i[p::kTwist] = 400;
    i[p::kYPhaseOffset] = 4096;
    i[p::kHalfWidth] = 600;
    i[p::kBaseAlpha] = 255;
    i[p::kApexAlpha] = 200;
    i[p::kTexture0] = 7;
    i[p::kCopyMask] = 0x03;
    Floats& f = t.floats;
    f[p::kApexRadius] = 60.0f;
    f[p::kBaseRadiusAdd] = 40.0f;
    f[p::kLength] = 600.0f;
    f[p::kCellDepth] = 0.8f;
    f[p::kRows] = 10.0f;
    f[p::kBaseColour] = 40;
    f[p::kApexColour] = 100;
    f[p::kScrollSpeed] = 0.01f;
    return t;
}

// History plot: 96 samples of the four rings, ticks on ring 0, bars from
// ring 1 to ring 0, rings 0 and 1 mirrored.
GeometryTemplateSpec HistoryPlotTemplate()
{
    namespace p = history_plot::param;
    GeometryTemplateSpec t{element_type::kHistoryPlot, {}, {}};
    Ints& i = t.ints;
    Floats& f = t.floats;
    const float values[4] = {0.2f, -0.3f, 0.5f, -0.1f};
    for (int q = 0; q < 4; ++q) {
        i[p::kRingSizes + q] = 12;
        i[p::kNewestColours + q] = 40 + 20 * q;
        f[p::kValues + q] = values[q];
        f[p::kScales + q] = 0.5f;
        f[p::kOldestColours + q] = float(200 + 10 * q);
    }
    i[p::kTextureEven] = 7;
    i[p::kTextureOdd] = 7;
    i[p::kSegments] =
        int32_t(0xFFFF0011u); // a tick on ring 0, a bar from ring 1 to ring 0; all dashes
    i[p::kMirrors] = 0x30000;
    f[p::kSamples] = 96.0f;
    f[p::kTickLength] = 1.0f;
    f[p::kHeight] = 0.8f;
    f[p::kAlpha] = 1.0f;
    return t;
}

// Source-curve plot: a sine and a triangle, each as sprites and as bars.
GeometryTemplateSpec SourcePlotTemplate()
{
    namespace p = source_plot::param;
    GeometryTemplateSpec t{element_type::kSourcePlot, {}, {}};
    Ints& i = t.ints;
    i[p::kStyles] = 0x33; // traces 0 and 1, both styles
    i[p::kTexture0] = 7;
    struct Trace {
        int32_t scrollSpeed;
        float source, amplitude, colour, spriteSize;
    };
    const Trace traces[2] = {{1, 0, 100.0f, 40, 4}, {2, 5, 80.0f, 90, 3}};
    for (int k = 0; k < 2; ++k) {
        const Trace& c = traces[k];
        i[p::kScrollSpeeds + k] = c.scrollSpeed;
        i[p::kBarTextures + k] = 7;
        float* f = &t.floats[size_t(p::kTraceFloats * k)];
        f[p::kSource] = c.source;
        f[p::kAmplitude] = c.amplitude;
        f[p::kColour] = c.colour;
        f[p::kSpriteSize] = c.spriteSize;
    }
    return t;
}

// Tunnel: a segment every 32 frames, steps of 8 along z, outline 0 blended
// half way towards outline 3, gentle turns.
GeometryTemplateSpec TunnelTemplate()
{
    namespace p = tunnel::param;
    GeometryTemplateSpec t{element_type::kTunnel, {}, {}};
    Ints& i = t.ints;
    i[p::kPathSpeed] = 0x00400000;
    i[p::kTexture0] = 7;
    i[p::kStepLength] = 2;
    i[p::kOutlineA] = 0;
    i[p::kTilingU] = 1;
    i[p::kTilingV] = 4;
    i[p::kOutlineB] = 3;
    i[p::kBrightness] = 255;
    i[p::kBlue] = 0x80;
    Floats& f = t.floats;
    f[p::kPitch] = 2.0f;
    f[p::kYaw] = 3.0f;
    f[p::kMorph] = 0.5f;
    return t;
}

// Spring chains: sprites and quads, two mirror copies, anchors spread.
GeometryTemplateSpec SpringChainsTemplate()
{
    namespace p = chains::param;
    GeometryTemplateSpec t{element_type::kSpringChains, {}, {}};
    Ints& i = t.ints;
    i[p::kTexture0] = 7;
    i[p::kPasses] = int32_t(chains::kDrawSprites | chains::kDrawQuads | 0x03);
    i[p::kSpanUA] = i[p::kSpanVA] = i[p::kSpanUB] = i[p::kSpanVB] = 16;
    i[p::kHeadColour] = 40;
    i[p::kTailColour] = 120;
    i[p::kHeadColourTo] = 80;
    i[p::kTailColourTo] = 160;
    Floats& f = t.floats;
    f[p::kAnchorAX] = -1.0f;
    f[p::kAnchorAY] = 1.0f;
    f[p::kAnchorBX] = 1.0f;
    f[p::kAnchorBY] = 1.0f;
    f[p::kPullStep] = 10.0f;
    f[p::kSpreadA] = 2.0f;
    f[p::kSpreadB] = 2.0f;
    f[p::kAlphaA] = 256;
    f[p::kAlphaB] = 256;
    f[p::kSpriteSize] = 4.0f;
    return t;
}

// Texture number 7 is the static record the spring chains' sprites use; the
// colour numbers index the per-frame colour table. Each template keeps its
// frame's work small: a few thousand vertices at most.
const GeometryTemplateSpec kTemplates[] = {
    TunnelTemplate(),      TrailFieldTemplate(),   SourcePlotTemplate(),
    HistoryPlotTemplate(), SpringChainsTemplate(), PyramidTubeTemplate(),
};
static_assert(std::size(kTemplates) == std::size(kGeometryTypes));

const GeometryTemplateSpec* SpecOf(int32_t type)
{
    for (const GeometryTemplateSpec& t : kTemplates)
        if (t.type == type)
            return &t;
    return nullptr;
}

void PutShared(ImageBuilder& image)
{
    image.put(g::FlatDepth, 1.0f); // must differ from the base value: it marks full trail points
    image.put(g::HalfExtentScale, 0.5f);
    image.put(g::PeriodFactor, 2.0f); // the edge copies shift by twice the half extent
    image.put(g::OriginConstant, 0.0f);
    image.put(g::MorphLimit, 1.0f);
    image.put(g::TurnScale, 1.0f);
    image.put(g::MirrorFactor, 2.0f);
}

void PutTrailField(ImageBuilder& image, TextArea& texts)
{
    namespace k = img::trail_field;
    image.put(k::SinePhaseScale, 16384.0f);
    image.put(k::SineStepScale, 256.0f);
    image.put(k::TurnAngle, float(2.0 * std::numbers::pi));
    image.put(k::PictureScale, 1.0f);
    image.put(k::DriftScale, 1.0f);
    image.put(k::DriftStepScale, 0.1f);
    image.put(k::FoldLimit, -2.0f);
    image.put(k::PolarAngleScale, float(std::numbers::pi));
    image.put(k::WrapScale, 1.0);
    image.put(k::WrapMargin, 0.0);
    image.put(k::WrapPeriod, 2.0);
    image.put(k::FoldPeriod, 4.0);
    const std::vector<std::vector<std::string>> pictures = {
        {"  *  ", " *** ", "*****", " *** ", "  *  "},
        {" *** ", "*   *", "*   *", "*   *", " *** "},
        {"*   *", " * * ", "  *  ", " * * ", "*   *"},
        {"*****", "", "*****", "", "*****"},
    };
    // Each list: its line addresses and the ending 0, eight words apart.
    for (uint32_t p = 0; p < pictures.size(); ++p) {
        const GuestAddr list = kPictureLists + 32 * p;
        uint32_t at = 0;
        for (const std::string& line : pictures[p])
            image.put<uint32_t>(list + 4 * at++, texts.place(line));
        image.put<uint32_t>(list + 4 * at, 0u);
        image.put<uint32_t>(k::PictureTable.at(p), list);
    }
    image.put(k::AllocMessage, texts.place("trail field: out of memory"));
}

} // namespace

bool GeometryTemplateValues(int32_t type, Ints& ints, Floats& floats)
{
    const GeometryTemplateSpec* spec = SpecOf(type);
    if (spec == nullptr)
        return false;
    ints = spec->ints;
    floats = spec->floats;
    return true;
}

std::vector<SceneElementSpec> GeometrySceneElements()
{
    std::vector<SceneElementSpec> elements;
    for (uint8_t type : kGeometryTypes) {
        SceneElementSpec e;
        e.templateId = type;
        GeometryTemplateValues(type, e.ints, e.floats);
        elements.push_back(e);
    }
    return elements;
}

void GenGeometryElements(GameData& data)
{
    ImageBuilder& image = data.image;
    namespace layout = img::geometry_layout;
    TextArea texts(image, layout::kTexts, layout::kTextsEnd, "geometry element texts");
    PutShared(image);
    PutTrailField(image, texts);
    {
        namespace k = img::history_plot;
        image.put(k::PlotBandScale, 64.0f);
        image.put(k::PlotBandStep, 1.0f);
        image.put(k::LineWidthScale, 0.5f);
        image.put(k::PlotAlphaScale, 256.0);
        image.put(k::AllocMessage, texts.place("history plot: out of memory"));
    }
    {
        namespace k = img::tunnel;
        image.put(k::TurnSeed, 0.0f);
        image.put(k::TextureStepScale, 1.0f / 64.0f);
        image.put(k::FractionScale, 1.0f / 268435456.0f);
        image.put(k::AllocMessage, texts.place("tunnel: out of memory"));
        image.put(k::UpdateMessage, texts.place("tunnel: no record"));
    }
    {
        namespace k = img::source_plot;
        image.put(k::ValueScale, 1.0);
        image.put(k::ScrollPeriod, 1.0);
        image.put(k::PhaseStepFactor, 128.0f);
        image.put(k::HistoryStep, 1.0f / 128.0f);
        image.put(k::SampleHeight, 3.0f);
        image.put(k::BaseHeight, -192.0f);
        image.put(k::Depth, 1.0f);
        image.put(k::SpriteSizeScale, 1.0f);
        image.put(k::ScrollSpeedFactor, 0.01f);
    }
    {
        namespace k = img::chains;
        image.put(k::NodeSpacing, 8.0f);
        image.put(k::NodeDepth, 200.0f);
        image.put(k::TimeStep, 0.1f);
        image.put(k::RestLength, 4.0f);
        image.put(k::Stiffness, 2.0f);
        image.put(k::Mass, 1.0f);
        image.put(k::Damping, 0.5f);
        image.put(k::ForceCap, 4.0f);
        image.put(k::AnchorScale, 100.0f);
        image.put(k::AnchorDepth, 200.0f);
        const float mx[8] = {1, -1, -1, 1, 1, -1, -1, 1};
        const float my[8] = {1, 1, -1, -1, 1, 1, -1, -1};
        image.put(k::MirrorX, std::span<const float>(mx));
        image.put(k::MirrorY, std::span<const float>(my));
        const int32_t chain[4] = {0, 1, 1, 0};
        const int32_t node[4] = {0, 0, 1, 1};
        image.put(k::QuadCornerChain, std::span<const int32_t>(chain));
        image.put(k::QuadCornerNode, std::span<const int32_t>(node));
        image.put(k::HeaderMessage, texts.place("chains: no header"));
        image.put(k::ChainMessage, texts.place("chains: no chain"));
        image.put(k::NodeMessage, texts.place("chains: no nodes"));
    }
    {
        namespace k = img::pyramid_tube;
        image.put(k::RangeWrap, 1.0);
        image.put(k::FadeSpan, 2.0f);
        image.put(k::FadeScale, 256.0f);
        image.put(k::CentreFraction, 0.5f);
        image.put(k::ApexShiftScale, 1.0f);
    }
}

} // namespace mkgamedata
