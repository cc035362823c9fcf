// Sample data of the scene code and the display engine's own element types:
// their constants and texts, the shape lists and shape templates, a few element
// templates of types 4, 6, 7, 8, 9, 19, 30, 31 and 32, and the scene library
// whose scenes use them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "game/core/image_layout_core.h"
#include "game/display/element_feedback.h"
#include "game/display/element_frames.h"
#include "game/display/element_particles.h"
#include "game/display/element_record.h"
#include "game/display/element_rings.h"
#include "game/display/element_shape.h"
#include "game/display/element_trails.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/layer_projection.h"
#include "game/display/layer_records.h"
#include "game/display/scene_library.h"
#include "game/elements/dot_text/dot_text.h"
#include "game/elements/hud_panel/hud_panel.h"
#include "game/elements/render_state/render_state_element.h"
#include "game/elements/set_piece/image_layout_set_piece.h"
#include "game/elements/set_piece/set_piece.h"
#include "game/elements/surface3/surface3.h"
#include "tools/mkgamedata/gamedata.h"
#include "tools/mkgamedata/gen_elements_b.h"
#include "tools/mkgamedata/gen_geometry_elements.h"
#include "tools/mkgamedata/scene_library_writer.h"

namespace mkgamedata {
namespace {

namespace si = img::scenes;

// Sample templates: ids from kFirstTemplate in the template table, records in
// the scene code's region after its scratch block.
constexpr uint32_t kFirstTemplate = 96;
constexpr GuestAddr kTemplateRecords = si::kOwnRegion + 0x1000;
constexpr uint32_t kElementBytes = 3972;
constexpr GuestAddr kShapeData = si::kOwnRegion + 0xC000;
constexpr GuestAddr kShapeDataEnd = si::kOwnRegion + 0xFF00;

enum Template : uint8_t {
    kTorus = kFirstTemplate, // element_type::kShapeBuilder, kind 5
    kField,                  // element_type::kParticleField
    kFieldCopy,              // element_type::kStyledParticleField
    kEcho,                   // element_type::kShapeCopies
    kTrail,                  // element_type::kShapeTrails
    kFrame,                  // element_type::kQuadFrames
    kRing,                   // element_type::kGlowRings
    kFeedback,               // element_type::kFeedbackQuad
    kTextured,               // element_type::kTexturedQuad
    kCone,                   // element_type::kShapeBuilder, kind 3
    kBackdrop, // element_type::kTexturedQuad, turning and zooming with two source lanes
    kTemplateEnd,
};
// Templates of the display's spine, whose ids equal their type codes. The
// layer clock's oscillators drive the source lanes of the layer's other
// elements; the camera element gives a projection and view to the elements
// after it in its layer; the dot-matrix text is the phase machine's message.
constexpr uint8_t kLayerClock = element_type::kLayerClock;
constexpr uint8_t kGameWorld = element_type::kGameWorld;
constexpr uint8_t kHudPanel = element_type::kHudPanel;
// The render-state element and its flag for alpha blending.
constexpr uint8_t kRenderState = element_type::kRenderState;
constexpr int32_t kBlendingOn = 0x80;
constexpr uint8_t kShapeSurface = element_type::kParametricSurface;
constexpr uint8_t kObjectMap = element_type::kObjectMap;
constexpr uint8_t kPhaseMessage = element_type::kDotText;
constexpr uint8_t kCameraElement = element_type::kLayerCamera;
constexpr uint8_t kSetPiece = element_type::kSetPiece;
constexpr uint8_t kSetPiecePass = element_type::kSetPiecePass;
// The phase machine's interludes use blocks 4..15 of bank 0.
constexpr uint8_t kFirstInterludeBlock = 4;
constexpr uint8_t kBankBlocks = 16;
// The solid styles whose retained slots hold the set piece's models.
constexpr uint8_t kSetPieceModelStyles[] = {0, 1, 3, 5};

struct TemplateSpec {
    int32_t type;
    std::array<int32_t, 16> ints;
    std::array<float, 16> floats;
};

void PutTemplate(ImageBuilder& image, uint8_t id, const TemplateSpec& t)
{
    std::vector<uint8_t> rec(kElementBytes, 0);
    auto i32 = [&](uint32_t at, int32_t v) { vell::StoreBE<int32_t>(rec.data() + at, v); };
    auto f32 = [&](uint32_t at, float v) { vell::StoreBE<float>(rec.data() + at, v); };
    i32(0x000, t.type);
    i32(0x004, 4); // bound to no player
    for (uint32_t k = 0; k < 16; ++k) {
        i32(0x824 + 4 * k, t.ints[k]);
        i32(0x864 + 4 * k, -65536);
        i32(0x8A4 + 4 * k, 65536);
        f32(0x8E4 + 4 * k, t.floats[k]);
        f32(0x924 + 4 * k, -10000.0f);
        f32(0x964 + 4 * k, 10000.0f);
    }
    const GuestAddr addr = kTemplateRecords + (id - kFirstTemplate) * kElementBytes;
    image.putBytes(addr, rec);
    image.put<uint32_t>(img::ElementTemplateTable.at(id), addr);
}

// A generated shape at scale 1 with the FrameColourTable entries of its eight
// colour slots.
TemplateSpec ShapeTemplate(int32_t kind, std::array<int32_t, 8> colours)
{
    namespace p = shape_builder::param;
    TemplateSpec t{element_type::kShapeBuilder, {}, {}};
    t.ints[p::kKind] = kind;
    for (size_t k = 0; k < colours.size(); ++k)
        t.ints[p::kColours + k] = colours[k];
    t.floats[p::kScaleX] = t.floats[p::kScaleY] = t.floats[p::kScaleZ] = 1;
    return t;
}

// A torus (kind 5) of 12 sides and 24 slices, the texture twice across it.
TemplateSpec TorusTemplate()
{
    namespace p = shape_builder::param;
    TemplateSpec t = ShapeTemplate(5, {40, 72, 104, 40, 40, 40, 40, 40});
    t.ints[p::kSteps] = 12;
    t.ints[p::kLoops] = 24;
    t.ints[p::kVRepeat] = 1;
    t.ints[p::kURepeat] = 2;
    t.floats[p::kRadiusA] = 60;
    t.floats[p::kRadiusB] = 18;
    return t;
}

// A cone (kind 3) of 24 steps, its rim behind and its apex before the plane.
TemplateSpec ConeTemplate()
{
    namespace p = shape_builder::param;
    TemplateSpec t = ShapeTemplate(3, {48, 96, 0, 0, 0, 0, 0, 0});
    t.ints[p::kSteps] = 24;
    t.ints[p::kVRepeat] = 1;
    t.ints[p::kURepeat] = 1;
    t.floats[p::kRimDepth] = -30;
    t.floats[p::kInnerDepth] = 40;
    t.floats[p::kRadiusA] = 70;
    t.floats[p::kRadiusB] = 70;
    return t;
}

// The layer's own picture fed back, zooming in slightly and turning.
TemplateSpec FeedbackTemplate()
{
    namespace p = feedback_quad::param;
    TemplateSpec t{element_type::kFeedbackQuad, {}, {}};
    t.ints[p::kAlpha] = 240;
    t.ints[p::kColour] = 0xFFFF;
    t.floats[p::kZoomX0] = 0.01f;
    t.floats[p::kZoomY0] = 0.01f;
    t.floats[p::kAngle0] = 0.01f;
    return t;
}

// Texture 1 over the layer, untransformed.
TemplateSpec TexturedTemplate()
{
    namespace p = feedback_quad::param;
    TemplateSpec t{element_type::kTexturedQuad, {}, {}};
    t.ints[p::kAlpha] = 255;
    t.ints[p::kColour] = 0xFF;
    t.ints[p::kTexture0] = 1;
    return t;
}

// A ring of 48 segments, its texture folded four times round, drawn again
// mirrored in depth, tilted about y and x.
TemplateSpec RingTemplate()
{
    namespace p = glow_rings::param;
    TemplateSpec t{element_type::kGlowRings, {}, {}};
    auto& i = t.ints;
    i[p::kSegments] = 48;
    i[p::kAlpha] = 255;
    i[p::kUSpan] = 4;
    i[p::kTexture0] = 1;
    i[p::kTexture1] = 1;
    i[p::kBlue] = 128;
    i[p::kFlags] = int32_t(glow_rings::kDepthMirror | glow_rings::kFoldU);
    auto& f = t.floats;
    f[p::kInnerRadius] = 30;
    f[p::kMiddleRadius] = 70;
    f[p::kOuterRadius] = 110;
    f[p::kDepth] = 20;
    f[p::kMiddleDepth] = 5;
    f[p::kOuterDepth] = 10;
    f[p::kAngleY] = 0.3f;
    f[p::kAngleX] = 0.2f;
    f[p::kDepthSplit] = 0.5f;
    return t;
}

// Three fading echoes of the shape, each moved, turned and shrunk once more,
// then four mirror images of the whole.
TemplateSpec EchoTemplate()
{
    namespace p = shape_copies::param;
    TemplateSpec t{element_type::kShapeCopies, {}, {}};
    auto& i = t.ints;
    i[p::kCopies] = 3;
    i[p::kMode] = 1;
    i[p::kFadeStart] = 255;
    i[p::kFadeEnd] = 64;
    i[p::kMirrors] = 0x0F;
    auto& f = t.floats;
    f[p::kX] = 4;
    f[p::kY] = 4;
    f[p::kAngleZ] = 0.1f;
    for (int k = 0; k < 3; ++k)
        f[p::kScaleX + k] = -0.1f;
    return t;
}

// A particle field over a 512 x 512 layer, tilted about x, one unit of the
// field depth away.
TemplateSpec FieldTemplate()
{
    namespace p = particle_field::param;
    TemplateSpec t{element_type::kParticleField, {}, {}};
    t.ints[p::kWidthPower] = 9;
    t.ints[p::kHeightPower] = 9;
    t.floats[p::kAngleX] = 0.3f;
    t.floats[p::kDepth] = 1;
    return t;
}

// The shapes again with texture 9, pushed out a little and spun.
TemplateSpec FieldCopyTemplate()
{
    namespace p = styled_particle_field::param;
    TemplateSpec t{element_type::kStyledParticleField, {}, {}};
    for (int k = 0; k < 8; ++k)
        t.ints[p::kTexturePairs + k] = 9;
    t.ints[p::kColourBits] = 0x40;
    auto& f = t.floats;
    f[p::kZ] = 40;
    f[p::kAngleX] = 0.2f;
    f[p::kScaleX] = f[p::kScaleY] = f[p::kScaleZ] = 1;
    f[p::kPush] = 0.1f;
    f[p::kSpin] = 0.3f;
    f[p::kAlpha] = 1;
    return t;
}

// A trail of flat quads of shape 0 in all eight orientations, a copy every
// sixth point, each turned a little further.
TemplateSpec TrailTemplate()
{
    namespace p = shape_trails::param;
    TemplateSpec t{element_type::kShapeTrails, {}, {}};
    auto& i = t.ints;
    i[p::kPaletteBase] = 16;
    i[p::kSymmetry] = 0xFF;
    i[p::kStyle] = shape_trails::kStyleQuads;
    i[p::kTexture0] = 1;
    i[p::kCopySpacing] = 6;
    auto& f = t.floats;
    f[p::kX] = 0.5f;
    f[p::kY] = 0.25f;
    f[p::kDepth] = 8;
    f[p::kAlpha] = 255;
    f[p::kSideX] = 1;
    f[p::kSideY] = 1;
    f[p::kGridX] = 16;
    f[p::kGridY] = 16;
    f[p::kAngleStep] = 0.3f;
    f[p::kFarAlpha] = 200;
    f[p::kScaleX] = 1;
    f[p::kScaleY] = 1;
    return t;
}

// A frame of all four edges and both diagonals, dotted and with strips.
TemplateSpec FrameTemplate()
{
    namespace p = quad_frames::param;
    TemplateSpec t{element_type::kQuadFrames, {}, {}};
    auto& i = t.ints;
    i[p::kDivisions] = 8;
    i[p::kDotSize] = 4;
    i[p::kDotAlpha] = 255;
    i[p::kDotColour] = 40;
    i[p::kStripQuads] = 6;
    i[p::kStripAlpha] = 255;
    i[p::kStripColour] = 80;
    i[p::kTexture0] = 1;
    i[p::kStrips] = 1;
    i[p::kFlags] = int32_t(quad_frames::kBottomEdge | quad_frames::kRightEdge |
                           quad_frames::kTopEdge | quad_frames::kLeftEdge |
                           quad_frames::kRisingDiagonal | quad_frames::kFallingDiagonal);
    i[p::kTexture1] = 1;
    auto& f = t.floats;
    f[p::kStripPosition] = 0.2f;
    f[p::kStripCentreSize] = 6;
    f[p::kStripEndSize] = 2;
    f[p::kSizeX] = -0.2f;
    f[p::kSizeY] = -0.2f;
    return t;
}

void GenTemplates(ImageBuilder& image)
{
    PutTemplate(image, kTorus, TorusTemplate());
    PutTemplate(image, kCone, ConeTemplate());
    PutTemplate(image, kField, FieldTemplate());
    PutTemplate(image, kFieldCopy, FieldCopyTemplate());
    PutTemplate(image, kEcho, EchoTemplate());
    PutTemplate(image, kTrail, TrailTemplate());
    PutTemplate(image, kFrame, FrameTemplate());
    PutTemplate(image, kRing, RingTemplate());
    PutTemplate(image, kFeedback, FeedbackTemplate());
    PutTemplate(image, kTextured, TexturedTemplate());
}

// Shape data: the type-4 shape lists, the fixed shape templates and their
// lists, placed one after another.
class ShapeData {
  public:
    explicit ShapeData(ImageBuilder& image) : image_(image) {}
    template <class T> GuestAddr place(const std::vector<T>& values)
    {
        const GuestAddr at = next_;
        for (const T& v : values) {
            image_.put<T>(next_, v);
            next_ += sizeof(T);
        }
        if (next_ > kShapeDataEnd)
            ImageBuilder::Fail("scene shape data is full");
        next_ = (next_ + 3) & ~3u;
        return at;
    }

  private:
    ImageBuilder& image_;
    GuestAddr next_ = kShapeData;
};

void GenShapeLists(ImageBuilder& image, ShapeData& data)
{
    const int32_t end = int32_t(si::kShapeListEnd);
    // Copies, their colour offsets, then (x, y) points in grid units.
    const std::vector<int32_t> star = {6, 0, 8,  16, 24, 32, 40, 0,  4, 3,  3, 4,
                                       0, 3, -3, 0,  -4, -3, -3, -4, 0, -3, 3, end};
    const std::vector<int32_t> square = {4, 0, 32, 64, 96, -2, -2, 2, -2, 2, 2, -2, 2, end};
    const std::vector<int32_t> dot = {8, 0, 4, 8, 12, 16, 20, 24, 28, 0, 0, end};
    const GuestAddr lists[] = {data.place(star), data.place(square), data.place(dot)};
    for (uint32_t i = 0; i < 3; ++i)
        image.put<uint32_t>(si::ShapeListTable.at(i), lists[i]);
}

void GenShapeTemplates(ImageBuilder& image, ShapeData& data)
{
    struct Fixed {
        std::vector<float> positions; // x, y, z per vertex
        std::vector<uint32_t> corners;
        std::vector<uint32_t> faceKinds;
        std::vector<float> tex;
    };
    const float s = 10.0f;
    const Fixed triangle{{0, s, 0, -s, -s, 0, s, -s, 0}, {0, 1, 2}, {1}, {0.5f, 0, 0, 1, 1, 1}};
    const Fixed quad{
        {-s, -s, 0, s, -s, 0, s, s, 0, -s, s, 0}, {0, 1, 2, 3}, {0}, {0, 0, 1, 0, 1, 1, 0, 1}};
    Fixed box;
    for (int i = 0; i < 8; ++i)
        for (int axis = 0; axis < 3; ++axis)
            box.positions.push_back(((i >> axis) & 1) ? s : -s);
    box.corners = {0, 1, 3, 2, 4, 6, 7, 5, 0, 4, 5, 1, 2, 3, 7, 6, 0, 2, 6, 4, 1, 5, 7, 3};
    box.faceKinds = {0, 0, 0, 0, 0, 0};
    for (int f = 0; f < 6; ++f)
        box.tex.insert(box.tex.end(), {0, 0, 1, 0, 1, 1, 0, 1});
    const Fixed* kinds[3] = {&triangle, &quad, &box};
    for (uint32_t kind = 0; kind < 3; ++kind) {
        const Fixed& f = *kinds[kind];
        std::vector<float> vertices;
        for (size_t v = 0; v * 3 < f.positions.size(); ++v) {
            vertices.insert(vertices.end(), f.positions.begin() + v * 3,
                            f.positions.begin() + v * 3 + 3);
            vertices.insert(vertices.end(), {1, 1, 1, 1}); // the colour is not read
        }
        const GuestAddr t = si::ShapeTemplateAddr(kind);
        image.put<uint32_t>(t + 0, data.place(vertices));
        image.put<uint32_t>(t + 4, data.place(f.corners));
        image.put<uint32_t>(t + 8, data.place(f.faceKinds));
        image.put<uint32_t>(t + 12, data.place(f.tex));
        image.put<int32_t>(t + 16, int32_t(f.corners.size()));
        image.put<int32_t>(t + 20, int32_t(f.faceKinds.size()));
    }
    image.put(si::DefaultShapeTemplate, si::ShapeTemplateAddr(1));
}

// Constants that other subsystems' steps also read and write (the trail point
// size and texture shift step, the span constant, the colour span, the
// particle depth, texture factor and colour scale) take the values those steps
// give them; only the scene code's own are written here.
void GenConstants(GameData& data)
{
    ImageBuilder& image = data.image;
    const uint8_t preset[] = {kFrame, 0xFF, 0xFE, 0xFD};
    image.putBytes(si::ScenePresetDescription.addr, preset);
    image.put(si::SceneTextNoDescription, "scene: no description");
    image.put(si::SceneTextNoBlock, "scene: no block");
    image.put(si::SceneTextBankAlloc, "scene bank: out of memory");
    image.put(si::FloatTextureMax, 46.0f);
    image.put(si::FloatTextureShiftThreshold, 38.0f);
    // Each player's clock record word 0 as the reset gives it.
    const uint32_t resetWords = img::ClockRecordWords.addr - ImageBuilder::kBase;
    for (uint32_t p = 0; p < 4; ++p)
        image.put<uint32_t>(si::PlayerClockWords.at(p),
                            vell::LoadBE<uint32_t>(image.bytes().data() + resetWords + 4 * p));
    image.put(si::TransitionHeightPad, 0.0f);
    image.put(si::TrailAllocText, "trail: oom");
    image.put(si::FeedbackMinScale, 0.01);
    image.put(si::FeedbackMinScaleValue, 0.01f);
    image.put(si::FeedbackQuadScale, 1.5); // the quads reach past the layer's edges
    image.put(si::QuadDepth, 96.0f);       // also the near plane of the layer projections
    image.put(si::RingReachRadius, 1.0f);
    image.put(si::ParticleFieldScale, 1.0f);
    image.put(si::ParticleTexStep, 1.0f);
    image.put(si::ParticleAxisThreshold, 0.001);
    image.put(si::ShapeIntFactor, 0.1f);
    image.put(si::ShapeCopyAllocText, "copy: oom");
    image.put(si::ShapeRecordText, "shape: no record");
    const char* kindTexts[8] = {"triangle: oom", "quad: oom",  "box: oom",  "cone: oom",
                                "ring: oom",     "torus: oom", "band: oom", "helix: oom"};
    for (uint32_t k = 0; k < 8; ++k)
        image.putText(si::kShapeKindTexts[k], kindTexts[k], si::kShapeKindTextCapacity[k]);
    image.put(si::RingSweepAngle, 6.2831855f);
    image.put(si::HelixHeightFactorB, 1.0f);
    image.put(si::SceneLibraryPath, std::string("game:\\") + si::kSceneLibraryFileName);
}

// The title's backdrop: a textured quad over the whole layer (type 9) whose
// rotation and zoom follow source lanes 0 and 1 of the layer clock's
// oscillators through the binding slot 1.
constexpr int32_t kBackdropTexture = 3; // a start-up texture of tinted stamps
constexpr int32_t kPlainTexturedMode = 26;
// The drawing mode of the texture in the colour waves' colours alone, with the
// vertex colour's alpha.
constexpr int32_t kWaveColoursMode = 16;
constexpr uint16_t kSourceLane0 = 40;    // channel code 40: source group 0, lane in bits 8-9
constexpr uint16_t kFloatParameter = 16; // parameter numbers 16..31 are the floats
constexpr uint32_t kBackdropRotation = feedback_quad::param::kAngle0;
constexpr uint32_t kBackdropZoom = feedback_quad::param::kZoomX0;

void PutBackdropTemplate(ImageBuilder& image)
{
    Element e;
    std::memset(&e, 0, sizeof e);
    e.Type = element_type::kTexturedQuad;
    e.Player = kNoPlayer;
    e.SlotCount = 2;
    e.Slots[0].GroupCount = 1;
    ModulationSlot& slot = e.Slots[1];
    slot.GroupCount = 1;
    slot.FirstGroup.TargetCount = 2;
    slot.FirstGroup.ChannelEntries[0] = kSourceLane0;
    slot.FirstGroup.ChannelEntries[1] = uint16_t(kSourceLane0 | 1u << 8);
    slot.FirstGroup.ParameterRefs[0] = uint16_t(kFloatParameter + kBackdropRotation);
    slot.FirstGroup.ParameterRefs[1] = uint16_t(kFloatParameter + kBackdropZoom);
    for (int k = 0; k < kElementParameterCount; ++k) {
        e.IntMin[k] = -65536;
        e.IntMax[k] = 65536;
        e.FloatMin[k] = -1.0f;
        e.FloatMax[k] = 1.0f;
    }
    e.FloatMin[kBackdropRotation] = -3.1415927f;
    e.FloatMax[kBackdropRotation] = 3.1415927f;
    e.FloatMin[kBackdropZoom] = -0.6f;
    e.FloatMax[kBackdropZoom] = 0.2f;
    namespace p = feedback_quad::param;
    e.IntValue[p::kAlpha] = 255;
    e.IntValue[p::kDrawingMode] = kPlainTexturedMode;
    e.IntValue[p::kColour] = 0xFF; // blue: white
    e.IntValue[p::kTexture0] = kBackdropTexture;
    const GuestAddr addr = kTemplateRecords + (kBackdrop - kFirstTemplate) * kElementBytes;
    image.putBytes(addr, std::span(reinterpret_cast<const uint8_t*>(&e), sizeof e));
    image.put<uint32_t>(img::ElementTemplateTable.at(kBackdrop), addr);
}

SceneElementSpec Placed(uint8_t id)
{
    SceneElementSpec e;
    e.templateId = id;
    return e;
}

// A scene element as its template stores it, values read back from the image.
SceneElementSpec FromTemplate(const ImageBuilder& image, uint8_t id)
{
    SceneElementSpec e = Placed(id);
    const uint8_t* rec =
        image.bytes().data() +
        (kTemplateRecords + (id - kFirstTemplate) * kElementBytes - ImageBuilder::kBase);
    for (uint32_t k = 0; k < 16; ++k) {
        e.ints[k] = vell::LoadBE<int32_t>(rec + 0x824 + 4 * k);
        e.floats[k] = vell::LoadBE<float>(rec + 0x8E4 + 4 * k);
    }
    return e;
}

// The layer clock of the title's kept layer, at an even tempo.
SceneElementSpec TitleClock()
{
    SceneElementSpec e = Placed(kLayerClock);
    e.floats[layer_param::kTempo] = 1.0f;
    return e;
}

// The backdrop as the title scene stores it: lane 0 a sine and lane 1 a cosine
// of the clock's first two oscillators, bound to its rotation and zoom.
SceneElementSpec TitleBackdrop(const ImageBuilder& image)
{
    SceneElementSpec e = FromTemplate(image, kBackdrop);
    e.bindings[1][0] = kSourceLane0;
    e.bindings[1][1] = kSourceLane0 | 1u << 8;
    e.bindings[1][16] = kFloatParameter + kBackdropRotation;
    e.bindings[1][17] = kFloatParameter + kBackdropZoom;
    for (uint32_t lane = 0; lane < 2; ++lane) {
        e.sourceKind[lane] = uint8_t(lane == 0 ? 0 : 2);
        e.sourceAmplitude[lane] = 1.0f;
        e.sourceOscillator[lane] = uint8_t(lane);
        e.sourceFlags[lane] = uint8_t(lane << 5); // each lane stands alone
    }
    return e;
}

// The phase machine's message (type 21) across the top of a mode-0 layer's
// picture, above the texts the phase draws in the middle. The layer's look-at
// sees along (0, 1, 1) from just below the origin with "up" along (0, 1, -1),
// and the 512 x 512 layer is stretched over the wide picture: the text is
// turned by 45 degrees about x to face the eye, about 200 units away along the
// view and 440 units up from it, and its rows are 16/9 times as far apart as
// its cells so that the dots come out square. Pale yellow dots (palette cycle
// 2, whose entries stay light as it turns) on a soft sprite.
SceneElementSpec PhaseMessage()
{
    namespace p = dot_text::param;
    SceneElementSpec e = Placed(kPhaseMessage);
    e.ints[p::kAlpha] = 255;        // of both colours
    e.ints[p::kColourABlue] = 0x70; // which a drawing mode other than 0 sets
    e.ints[p::kDrawingMode] = 4;    // the colour, the texture's alpha as a mask
    e.ints[p::kTexture0] = 6;       // the soft dot of the start-up textures
    e.ints[p::kStyle] = 0;          // dots as quads
    // Colour A: palette entry 32, colour B entry 47 (the colour wave); named
    // by kColourA alone, since int 8 of a layer's last element is the layer's
    // projection mode.
    e.ints[p::kColourA] = 32;
    e.ints[p::kColourB] = 47;
    e.ints[p::kWaveFlags] = 0x1;      // the colour wave across the dots
    e.floats[p::kCellWidth] = 140.0f; // 7 units
    e.floats[p::kRowPitch] = -250.0f; // 12.5 units: rows go down the picture
    e.floats[p::kDotWidth] = 160.0f;  // dots 6.4 units across
    e.floats[p::kDotHeight] = 285.0f; // and 11.4 high
    e.floats[p::kAngleX] = -0.7853982f;
    e.floats[p::kX] = 0.0f;
    e.floats[p::kY] = -455.0f;
    e.floats[p::kZ] = -174.0f;
    e.floats[p::kWave1ScaleX] = e.floats[p::kWave1ScaleY] = 0.05f;
    return e;
}

// A parametric surface (type 3): a Klein bottle beside the title's rings.
void AddShapeSurface(SceneSpec& scene)
{
    SceneElementSpec shape = Placed(kShapeSurface);
    namespace p = surface3::param;
    shape.ints[p::kTexture0] = 4;
    shape.floats[p::kScaleX] = shape.floats[p::kScaleYZ] = 40.0f;
    shape.floats[p::kAngleX] = 0.6f;
    shape.floats[p::kX] = 150.0f;
    shape.floats[p::kY] = -231.0f;
    shape.floats[p::kZ] = 230.0f;
    shape.floats[p::kShape] = 0.8f; // shape 14 of the 17
    shape.floats[p::kShapeParam] = 0.5f;
    scene.description.push_back(uint8_t(shape.templateId));
    scene.elements.push_back(shape);
}

// The render-state element (type 33) with the states the HUD panel and the
// front end's texts draw with: alpha blending on, no depth test, the vertex
// shader of table entry 0. Its states hold for everything drawn after it in
// the frame, so it stands in the last layer.
SceneElementSpec DefaultRenderStates()
{
    SceneElementSpec e = Placed(kRenderState);
    e.ints[render_state::param::kFlags] = kBlendingOn;
    return e;
}

// The HUD panel in a layer of its own over all the others (projection mode 1:
// it keeps what they drew): digits 12 x 28 near-plane units at the top of the
// picture, after the render states it relies on. The panel hands them a
// colour of palette entry 25 with a full blue byte (its cycle runs from blue
// to cyan: the blue targets' colours), which drawn as it is, under the colour
// waves, dimmed to a dark blue that the dark backdrops of the later levels
// swallowed; they are drawn in the colour waves alone (the texture's white
// dots in the waves' colours, its dark rim as it is, the vertex alpha's fade),
// light colours that turn slowly and never fall below a pale violet-blue.
// With message, the phase machine's message stands in that layer too, after
// the render states and before the panel, whose int 8 is the layer's mode.
// The panel draws with the screen matrix and the view that the layer and the
// elements before it leave: the pass projection of a layer of mode 1 (its
// far plane beyond the panel's depth) and, from a ring of no size whose turn
// of -45 degrees about x and step of -1 along z undo the layers' look-at, the
// identity as the view in slot 0.
void AddHudLayer(const ImageBuilder& image, SceneSpec& scene, bool message = false)
{
    namespace ring = glow_rings::param;
    SceneElementSpec view = FromTemplate(image, kRing);
    view.ints[ring::kSegments] = 1;
    view.ints[ring::kAlpha] = 0;
    view.ints[ring::kDrawingMode] = kPlainTexturedMode; // its alpha from the colour
    view.ints[ring::kFlags] = 0;                        // one pass
    view.floats.fill(0.0f);                             // no size
    view.floats[ring::kDepth] = -1.0f;
    view.floats[ring::kAngleX] = -0.78539816f;
    SceneElementSpec panel = Placed(kHudPanel);
    panel.floats.fill(0.5f);
    panel.floats[hud_panel::param::kDigitWidth] = 1200.0f;
    panel.floats[hud_panel::param::kDigitHeight] = 2800.0f;
    panel.ints[hud_panel::param::kColourBlue] = 0xFF;
    panel.ints[hud_panel::param::kDrawingMode] = kWaveColoursMode;
    panel.ints[layer_param::kProjectionMode] = 1;
    scene.description.push_back(kRenderState);
    scene.elements.push_back(DefaultRenderStates());
    if (message) {
        scene.description.push_back(kPhaseMessage);
        scene.elements.push_back(PhaseMessage());
    }
    scene.description.insert(scene.description.end(), {kRing, kHudPanel, 0xFF});
    scene.elements.push_back(view);
    scene.elements.push_back(panel);
}

// What sets a level's scene apart: the backdrop's texture and blue, the
// shapes that turn in front of it, and the surface's profiles and look.
// The hundred levels a run can reach.
constexpr uint32_t kLevelScenes = 100;

struct LevelLook {
    uint8_t block;
    int32_t backdropTexture;
    int32_t backdropBlue;
    std::vector<uint8_t> decoration; // templates in the backdrop's layer
    PlayfieldLook playfield;
};

// The drawing mode of the colour scaled by the player colour value, which
// reads no texture: a surface in it shows the mesh's own checker, dimmed.
constexpr int32_t kSteadyCheckerMode = 34;

// Levels 1 to 10 (bank 1, blocks 0 to 9): level 1 stands on two valleys behind
// the plain backdrop; each later level has a surface, a backdrop and shapes of
// its own; levels 3 to 7 run the surface modes 1 to 3 and the turned curves (the ring and the
// frame, which cover the HUD panel or the whole picture in a level, stay in the menus). The
// backdrops are dark behind the play (the playfield and the world add their light to them; texture
// 10, a bright yellow, washes a bright surface, the ship and the targets out, so level 6 has
// texture 8 in a tint of its own; texture 5, a yellow glow, swallowed the yellow ship at the ends
// of level 3's field, so level 3 has texture 4 in full blue; texture 12's beams stay white or
// yellow in any tint, and behind levels 7 and 10 they crossed the yellow ship, the playfield and
// the tally's yellow letters, so level 7 has texture 8 in a violet tint and level 10 texture 8
// without blue, a dark amber-red grid; level 7's surface, closed all round, laid a bright band
// over the ship, so it closes at the far edge only). Every level's surface, drawn with the square
// texture under the colour waves, laid near-white and yellow cells round the ship at either end of
// the field, into which the yellow ship and pods vanished whenever the waves turned bright: each is
// drawn as its steady checker a quarter as bright, over which the ship and the light the play adds
// (the special's word over the ship, a charge's flash, sparks) stand out. Levels 11 to 100 reuse
// the ten looks in turn, each in the scene pair the phase machine asks for (block L & 15 of bank
// (L >> 4) + 1).
const LevelLook kLevelLooks[] = {
    {0, kBackdropTexture, 0xFF, {}, {1, 1, 0, kSteadyCheckerMode}},
    {1, 4, 0xC0, {kTorus}, {2, 2, 0, kSteadyCheckerMode}},
    {2, 4, 0xFF, {kTorus, kEcho}, {3, 1, 0x10, kSteadyCheckerMode}},
    {3, 6, 0xFF, {kCone, kEcho}, {1, 3, 0x20 | 0x40, kSteadyCheckerMode}},
    {4, 8, 0x60, {kTrail}, {2, 1, 0x30, kSteadyCheckerMode}},
    {5, 8, 0xA0, {kTorus, kField}, {0, 2, 0x80, kSteadyCheckerMode}},
    {6, 8, 0xE0, {kCone, kTrail}, {3, 3, 0x20 | 0x40 | 0x80, kSteadyCheckerMode}},
    {7, 4, 0x80, {kTorus, kTrail}, {2, 3, 0, kSteadyCheckerMode}},
    {8, 6, 0xC0, {kCone, kEcho}, {3, 2, 0, kSteadyCheckerMode}},
    {9, 8, 0x00, {kTorus, kEcho}, {1, 2, 0, kSteadyCheckerMode}},
};

// A level's scene: the backdrop with the object map and the level's shapes;
// the particles, faces and models over it; then the playfield with the game
// world drawn over them, and the HUD panel's layer on top. Every layer is 512 x 512, so all draw on
// one shared target that only the backdrop's layer clears (projection mode 0): the frame shows the
// last layer, which holds what every layer drew. Level n (from 0) is block n % 16 of bank n / 16
// + 1.
SceneSpec LevelScene(const ImageBuilder& image, const LevelLook& look, uint32_t levelIndex)
{
    SceneSpec scene;
    scene.bank = uint8_t((levelIndex >> 4) + 1);
    scene.block = uint8_t(levelIndex & 15);
    SceneElementSpec backdrop = TitleBackdrop(image);
    backdrop.ints[feedback_quad::param::kColour] = look.backdropBlue;
    backdrop.ints[feedback_quad::param::kTexture0] = look.backdropTexture;
    scene.description.insert(scene.description.end(), {kLayerClock, kBackdrop});
    scene.elements.push_back(TitleClock());
    scene.elements.push_back(backdrop);
    for (uint8_t id : look.decoration) {
        scene.description.push_back(id);
        scene.elements.push_back(FromTemplate(image, id));
    }
    // The object map: the targets as small squares far behind the playfield's
    // vanishing point.
    scene.description.push_back(kObjectMap);
    scene.elements.push_back(Placed(kObjectMap));
    scene.description.push_back(0xFF);
    AddModelLayers(scene);
    AddPlayfieldLayers(scene, look.playfield);
    AddHudLayer(image, scene);
    scene.keptLayer =
        int32_t(std::count(scene.description.begin(), scene.description.end(), uint8_t(0xFF))) - 1;
    scene.description.push_back(0xFE);
    return scene;
}

// A layer of shapes over the picture the layers before it drew: the shapes,
// then an element that makes it a layer of projection mode 1, which does not
// clear the target all layers share.
void AddShapesOver(const ImageBuilder& image, SceneSpec& scene, const std::vector<uint8_t>& shapes)
{
    for (uint8_t id : shapes) {
        scene.description.push_back(id);
        scene.elements.push_back(FromTemplate(image, id));
    }
    const SceneElementSpec over = LayerOverPrevious(0);
    scene.description.push_back(uint8_t(over.templateId));
    scene.elements.push_back(over);
    scene.description.push_back(0xFF);
}

// A menu's scene (bank 0): a layer with the layer clock, the title's backdrop
// in a tint of its own (the blue byte; the texture stays dark enough for white
// text) and the shapes in front of it; it clears the target all layers share,
// so every shape stands after the backdrop. The particle field, which draws
// through a target of its own, follows in a layer over it (the kept one).
SceneSpec MenuScene(const ImageBuilder& image, uint8_t block, int32_t blue,
                    const std::vector<uint8_t>& shapes, bool phaseMessage = false, bool hud = false)
{
    SceneSpec scene;
    scene.block = block;
    scene.keptLayer = 1;
    scene.description.insert(scene.description.end(), {kLayerClock, kBackdrop});
    SceneElementSpec backdrop = TitleBackdrop(image);
    backdrop.ints[feedback_quad::param::kColour] = blue;
    scene.elements.push_back(TitleClock());
    scene.elements.push_back(backdrop);
    for (uint8_t id : shapes) {
        scene.description.push_back(id);
        scene.elements.push_back(FromTemplate(image, id));
    }
    if (phaseMessage) {
        // Over the HUD panel's layer the message stands a line lower than on
        // the other screens, below the row of the panel's counter, multiplier
        // and lives (the results of the tutorial show them as play left them):
        // the same distance along the view, less far up from it.
        SceneElementSpec message = PhaseMessage();
        message.floats[dot_text::param::kY] = -422.0f;
        message.floats[dot_text::param::kZ] = -141.0f;
        scene.description.push_back(kPhaseMessage);
        scene.elements.push_back(message);
    }
    scene.description.push_back(0xFF);
    AddShapesOver(image, scene, {kField});
    if (hud) {
        AddHudLayer(image, scene);
        scene.keptLayer = 2;
    }
    scene.description.push_back(0xFE);
    return scene;
}

// The start choice's scene (bank 0, block 2): the title's backdrop in a tint
// of its own, a ring far down the view's axis, below the choices, and the
// phase machine's message; the particle field's layer over it. The layers' look-at sees along (0,
// 1, 1) from just below the origin, with a near plane of 96: a ring about the origin would lie
// before it. The start choice runs in game, where the particle field draws no shapes, and it holds
// no element that draws random numbers, so the run that follows takes the same random sequence
// however long the player stays here.
SceneSpec StartChoiceScene(const ImageBuilder& image)
{
    SceneSpec scene;
    scene.block = 2;
    scene.keptLayer = 1;
    SceneElementSpec backdrop = TitleBackdrop(image);
    backdrop.ints[feedback_quad::param::kColour] = 0x60;
    SceneElementSpec ring = FromTemplate(image, kRing);
    ring.floats[glow_rings::param::kDepth] = 900.0f; // about the vanishing point
    for (int i = 0; i < 3; ++i)                      // twice the template's radii
        ring.floats[glow_rings::param::kInnerRadius + i] *= 2.0f;
    // The phase machine's message after them.
    scene.description = {kLayerClock, kBackdrop, kRing, kPhaseMessage, 0xFF};
    scene.elements = {TitleClock(), backdrop, ring, PhaseMessage()};
    AddShapesOver(image, scene, {kField});
    scene.description.push_back(0xFE);
    return scene;
}

// The sample library, version 5: bank 0 holds the title's attract scene
// (block 0), the game-over scene (1), the start choice's (2), the results' (3)
// and the set piece of the first interlude (4); bank 1 the levels' scenes.
std::vector<uint8_t> SampleLibrary(const ImageBuilder& image)
{
    auto fromTemplate = [&](uint8_t id) { return FromTemplate(image, id); };
    SceneLibrarySpec spec;
    spec.version = 5;
    spec.firstBank = 0;
    spec.firstBlock = 0;
    spec.folderName = "Qiv";
    // The title: the backdrop's layer with the shapes over the backdrop (it
    // clears the picture, so they stand after the backdrop), the particle
    // field's layer over it (the kept one), then the geometry types.
    SceneSpec attract;
    attract.description = {kLayerClock, kBackdrop, kTorus, kEcho, kFrame, kTrail, kRing};
    attract.keptLayer = 1;
    attract.elements.push_back(TitleClock());
    attract.elements.push_back(TitleBackdrop(image));
    for (uint8_t id : {kTorus, kEcho, kFrame, kTrail, kRing})
        attract.elements.push_back(fromTemplate(id));
    AddShapeSurface(attract);
    attract.description.push_back(0xFF);
    AddShapesOver(image, attract, {kField});
    // A third layer with the six geometry element types.
    for (const SceneElementSpec& e : GeometrySceneElements()) {
        attract.description.push_back(uint8_t(e.templateId));
        attract.elements.push_back(e);
    }
    attract.description.insert(attract.description.end(), {0xFF, 0xFE});
    SceneSpec cone;
    cone.block = 1;
    // The game-over scene: its first layer ends with a camera element (a
    // wide view from 100 units back), which keeps that layer's projection
    // mode 0; the rings over the picture fed back follow. The HUD panel's
    // layer comes last, with the phase machine's message, which the feedback
    // would smear: at the end of a run the panel shows the chart of scores
    // per level.
    cone.description = {kCone, kFieldCopy, kCameraElement, 0xFF, kFeedback, kRing, 0xFF};
    cone.keptLayer = 2;
    for (uint8_t id : {kCone, kFieldCopy})
        cone.elements.push_back(fromTemplate(id));
    SceneElementSpec camera = Placed(kCameraElement);
    camera.floats.fill(0.0f);
    namespace cp = layer_camera::param;
    camera.floats[cp::kWidth] = camera.floats[cp::kHeight] = 1.0f;
    camera.floats[cp::kNear] = 1.0f;
    camera.floats[cp::kFar] = 1000.0f;
    camera.floats[cp::kEyeZ] = -100.0f;
    cone.elements.push_back(camera);
    for (uint8_t id : {kFeedback, kRing})
        cone.elements.push_back(fromTemplate(id));
    AddHudLayer(image, cone, true);
    cone.description.push_back(0xFE);
    spec.scenes = {attract, cone, LevelScene(image, kLevelLooks[0], 0)};
    spec.scenes.push_back(StartChoiceScene(image));
    spec.scenes.push_back(MenuScene(image, 3, 0xA0, {kTorus, kFrame, kTrail, kRing}, true, true));
    for (uint32_t level = 1; level < kLevelScenes; ++level)
        spec.scenes.push_back(
            LevelScene(image, kLevelLooks[level % std::size(kLevelLooks)], level));
    // The interludes (bank 0, blocks 4..15): the solids that record the set
    // piece's models (slots 2, 3, 5 and 7), the world beside the type-24
    // element, then four type-34 elements in two later layers. The blocks turn
    // through the four shapes, mirrored in every other group of four.
    for (uint8_t block = kFirstInterludeBlock; block < kBankBlocks; ++block) {
        SceneSpec setPiece;
        setPiece.block = block;
        AddSolidsLayer(setPiece, kSetPieceModelStyles);
        // The stage's three layers share one target: the first draws the
        // backdrop dimmed over a cleared picture, the two after it draw over it
        // (a type-7 element at their end), and the frame shows the last.
        constexpr uint8_t kOver = 7;
        bool firstLayer = true;
        auto stageLayerEnd = [](int32_t mode) {
            SceneElementSpec e = LayerOverPrevious(0);
            e.ints[layer_param::kProjectionMode] = mode;
            return e;
        };
        for (uint8_t id :
             {kLayerClock, uint8_t(kBackdrop), kGameWorld, kSetPiece, kOver, uint8_t(0xFF),
              kLayerClock, kSetPiecePass, kSetPiecePass, kOver, uint8_t(0xFF), kLayerClock,
              kSetPiecePass, kSetPiecePass, kOver, uint8_t(0xFF)}) {
            setPiece.description.push_back(id);
            if (id == 0xFF)
                continue;
            if (id == kOver) {
                setPiece.elements.push_back(stageLayerEnd(firstLayer ? 0 : 1));
                firstLayer = false;
                continue;
            }
            if (id == kBackdrop) {
                SceneElementSpec backdrop = TitleBackdrop(image);
                backdrop.ints[feedback_quad::param::kAlpha] =
                    0x50; // a dim backdrop the stage stands out from
                backdrop.ints[feedback_quad::param::kColour] = 0x50;
                setPiece.elements.push_back(backdrop);
                continue;
            }
            SceneElementSpec e = id == kLayerClock ? TitleClock() : Placed(id);
            if (id != kLayerClock)
                e.floats.fill(0.5f);
            if (id == kSetPiece) {
                const uint32_t n = block - kFirstInterludeBlock;
                const bool mirrored = (n / img::set_piece_layout::kShapeCount) % 2 != 0;
                namespace sp = set_piece::param;
                e.ints[sp::kShape] = int32_t(n % img::set_piece_layout::kShapeCount);
                e.ints[sp::kOptions] = mirrored ? set_piece::kMirrorShape : 0;
                // The ring three times as wide as high, across the picture;
                // its lanes (half way round from its first point) at the top,
                // where they run on toward the mouth into the picture's upper
                // half: the path starts heading left (three quarter turns),
                // or right when it turns the other way.
                e.floats[sp::kWidth] = 2.0f;
                e.floats[sp::kHeight] = 0.0f;
                e.floats[sp::kStartHeading] = mirrored ? 1.0f : 3.0f;
            }
            setPiece.elements.push_back(e);
        }
        setPiece.keptLayer = 3;
        setPiece.description.push_back(0xFE);
        spec.scenes.push_back(setPiece);
    }
    return WriteSceneLibrary(spec);
}

} // namespace

void GenDisplayScenes(GameData& data)
{
    GenConstants(data);
    GenTemplates(data.image);
    PutBackdropTemplate(data.image);
    ShapeData shapes(data.image);
    GenShapeLists(data.image, shapes);
    GenShapeTemplates(data.image, shapes);
    data.files[si::kSceneLibraryFileName] = SampleLibrary(data.image);
}

} // namespace mkgamedata
