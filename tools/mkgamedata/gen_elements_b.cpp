// Sample data of the playfield surface and camera (types 10, 18), the particle
// sprites (type 1), the textured faces (type 11) and the procedural solids
// (type 16): their constants, the surface's profile table, the particle
// field's failure texts, and the element templates the level scene places.
//
// Units: the playfield band is 64 x 64 cells of 10 units, surface coordinates
// 0..1 map onto its columns and rows (grid scale 64); a row is 10 units deep and
// the band starts at depth 0. Models are some tens of units across.
#include "tools/mkgamedata/gen_elements_b.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "game/core/player_avatar.h"
#include "game/display/element_particles.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_display.h"
#include "game/display/layer_records.h"
#include "game/elements/faces/faces.h"
#include "game/elements/image_layout_elements_b.h"
#include "game/elements/particles/particles.h"
#include "game/elements/solid/solid.h"
#include "game/elements/surface/surface.h"
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

namespace {

namespace k = img::eb;
namespace L = img::elements_b_layout;

constexpr double kPi = std::numbers::pi;

void GenConstants(ImageBuilder& image)
{
    image.put(k::kParamScale, 1.0f);
    image.put(k::kBias, 1.0);
    image.put(k::kJitterOffset, 0.5f);
    image.put(k::kStepScale, 10.0f);
    image.put(k::kGrowthScale, 0.01f);
    image.put(k::kAngleUnit, float(2.0 * kPi));
    image.put(k::kTurnWeight, 0.1f);
    image.put(k::kAngleOffset, float(kPi / 2.0));
    // Every curve starts at the origin, so a running minimum may start at any
    // value >= 0 and a maximum at any value <= 0; these also lift the eye and
    // place the phase-3 eye behind the playfield.
    image.put(k::kMinStart, 100.0f);
    image.put(k::kMaxStart, -300.0f);
    image.put(k::kMid, 0.5f);
    image.put(k::kGridScale, 64.0f);
    image.put(k::kVertexInit, 1.0f);
    image.put(k::kRowStep, 1.0f / 32.0f);
    image.put(k::kBandStep, 1.0f / 64.0f);
    image.put(k::kTexStep, 1.0f / 64.0f);
    image.put(k::kDepthScale, -0.5f);
    image.put(k::kLiftScale, 0.5f);
    image.put(k::kLiftScale2, 0.5f);
    image.put(k::kQuarter, 0.25f);
    image.put(k::kJitterRange, 1.0f);
    image.put(k::kSampleStart, 0.1f);
    image.put(k::kMirror, 0.5);
    image.put(k::kSampleStep, 0.1f);
    image.put(k::kSampleDistance, 0.2);
    image.put<double>(img::ImageValue<double>{k::kColumnWeights.at(0)}, 0.5);
    image.put<double>(img::ImageValue<double>{k::kColumnWeights.at(1)}, 0.25);
    image.put<double>(img::ImageValue<double>{k::kColumnWeights.at(2)}, 0.125);
    image.put(k::kGrowthScale2, 0.01);

    image.put(k::kDegenerate, 1e-6);
    image.put(k::kTargetAhead, 0.3);
    image.put(k::kHeightScale, 1.0);
    image.put(k::kLiftScale3, 100.0f);
    image.put(k::kOffsetScale, 10.0f);
    image.put(k::kEase1, 2.0f);
    image.put(k::kEase2, 1.0f);
    image.put(k::kEaseRadiusA, 1.0f);
    image.put(k::kEaseRadiusB, 1.0f);
    image.put(k::kEaseLiftBase, 0.0);
    image.put(k::kEaseLiftScale, 0.1f);
    image.put(k::kAngleScale, float(2.0 * kPi));
    image.put(k::kEaseLiftRef, 1.0);
    image.put(k::kSwayStep, 0.01);
    image.put(k::kSwayRadius, 10.0f);
    image.put(k::kNear, 100.0f);
    image.put(k::kSwayTargetZ, 20.0f);
    image.put(k::kSpinDistance, 200.0f);
    image.put(k::kFar, 5000.0f);
    image.put(k::kFrustumB, -64.0f);
    image.put(k::kWidescreenScaleX, 0.75f);
    image.put(k::kScrollRate, 0.01);

    image.put(k::kRollScale, 0.01f);
    image.put(k::kFadeSpan, 4.0f);
    image.put(k::kUnitToByteNeg, -255.0f);
    image.put(k::kUnitToByte, 255.0f);
    image.put(k::kSpriteScale, 1.0f);
    image.put(k::kDetailScale, 0.1f);
    image.put(k::kParticleScale, 0.1);
    image.put(k::kConeHeight, 1.0f);
    image.put(k::kConeTwistRadius, 1.0f);

    image.put(k::kBulgeScale, 1.0f);

    image.put(k::kShapeAngle, float(kPi / 4.0));
    image.put(k::kViewDepth, 0.0f);
    image.put(k::kCentreScale, 1.0f / 3.0f);
    image.put(k::kLowEnd, -1.0f);
    image.put(k::kByteToUnit, 1.0f / 255.0f);
    image.put(k::kTexSpanScale, 1.0f);
}

// Profiles: 0 flat, 1 a valley, 2 a wave, 3 a shallow valley, 4..7 flat.
void GenProfiles(ImageBuilder& image)
{
    for (uint32_t n = 0; n < L::kProfileCount; ++n) {
        for (uint32_t i = 0; i < L::kProfilePoints; ++i) {
            const float t = float(i) / float(L::kProfilePoints - 1);
            float v = 0.0f;
            if (n == 1)
                v = 1.0f - 2.0f * t;
            else if (n == 2)
                v = float(std::sin(2.0 * kPi * t));
            else if (n == 3)
                v = 0.5f - t;
            image.put<float>(L::kProfileTable + 4 * (n * L::kProfilePoints + i), v);
        }
    }
}

struct TemplateSpec {
    uint8_t id;
    int32_t type;
    std::array<int32_t, 16> ints;
    std::array<float, 16> floats;
    int32_t visible = 1; // the element's visible word
};

using I = std::array<int32_t, 16>;
using F = std::array<float, 16>;

// Surface: valley profiles, steps and growth 10, checker colours and lift.
TemplateSpec SurfaceTemplate()
{
    namespace p = playfield_surface::param;
    TemplateSpec t{kSurfaceTemplate, element_type::kPlayfieldSurface, {}, {}};
    t.ints[p::kProfileA] = 1;
    t.ints[p::kProfileB] = 1;
    t.ints[p::kGrowthA] = 10;
    t.ints[p::kLift] = 4;
    t.ints[p::kGrowthB] = 10;
    t.ints[p::kOptions] = playfield_surface::kLiftRows | playfield_surface::kLiftColumns |
                          playfield_surface::kColourColumns | playfield_surface::kColourRows;
    t.floats[p::kDepthStep] = 10;
    return t;
}

// Camera: pass B with texture 1 and mode 0; pass A with texture 2, mode 0.
TemplateSpec CameraTemplate()
{
    namespace p = surface_camera::param;
    TemplateSpec t{kCameraTemplate, element_type::kSurfaceCamera, {}, {}};
    t.ints[p::kTexturesB] = 1;
    t.ints[p::kTexturesA] = 2;
    t.floats[p::kOffsetYA] = -2;
    t.floats[p::kScrollB0] = 1;
    t.floats[p::kScrollB1] = 0.5f;
    t.floats[p::kScrollA0] = 0.2f;
    t.floats[p::kScrollA1] = 0.1f;
    return t;
}

// Particles: 256 records, waves of 8 every 4 frames, a 40 x 30 box, flat sprites.
TemplateSpec ParticleTemplate()
{
    namespace p = particle_sprites::param;
    TemplateSpec t{kParticleTemplate, element_type::kParticleSprites, {}, {}};
    auto& i = t.ints;
    i[p::kCount] = 256;
    i[p::kSpawnMax] = 8;
    i[p::kSpawnInterval] = 4;
    i[p::kExtentA] = 40;
    i[p::kExtentB] = 30;
    i[p::kColour] = 3;
    i[p::kTexture0] = 5;
    i[p::kAlphaScale] = 256;
    i[p::kRollBase] = 10;
    i[p::kRollSpread] = 20;
    i[p::kBlue] = 128;
    i[p::kDetail] = 4;
    auto& f = t.floats;
    f[p::kDepthBound] = -400;
    f[p::kSizeX] = f[p::kSizeY] = f[p::kSizeZ] = 4;
    f[p::kJitterX] = 0.2f;
    f[p::kJitterY] = 0.2f;
    f[p::kSpeedZ] = 4;
    f[p::kJitterZ] = 1;
    f[p::kSpinZ] = 0.02f;
    return t;
}

// Textured faces: textures 1..6, 4 x 4 tiles, a slight bulge.
TemplateSpec FacesTemplate()
{
    namespace p = faces::param;
    TemplateSpec t{kFacesTemplate, element_type::kTexturedFaces, {}, {}};
    auto& i = t.ints;
    for (int k = 0; k < 6; ++k)
        i[p::kFaceTextures + k] = 1 + k;
    i[p::kAlpha] = 200;
    i[p::kRepeats] = 1;
    i[p::kTiles] = 2;
    i[p::kOptions] = 1;
    auto& f = t.floats;
    f[p::kSizeX] = 40;
    f[p::kSizeY] = 10;
    f[p::kZ] = 10;
    f[p::kSizeZ] = 10;
    f[p::kAngleY] = 0.3f;
    f[p::kAngleX] = 0.2f;
    f[p::kCurvature] = 0.01f;
    f[p::kBulgeBase] = 1;
    f[p::kSpacingX] = f[p::kSpacingY] = f[p::kSpacingZ] = 0.1f;
    return t;
}

// A procedural solid's values by what its frame reads them for.
struct SolidValues {
    int32_t rings = 0, steps = 0, segments = 0; // loop counts minus 1
    std::array<int32_t, 4> colours{};           // palette entries
    std::array<int32_t, 4> alphas{};
    int32_t style = 0, flags = 0, slot = 0, texture = 0;
    std::array<float, 4> angles{};
    std::array<float, 4> sizes{};
    std::array<float, 3> stepFactors{};
    std::array<float, 5> styleValues{}; // float parameters 11..15
};

TemplateSpec SolidTemplate(uint8_t id, int32_t visible, const SolidValues& v)
{
    namespace p = solid::param;
    TemplateSpec t{id, element_type::kProceduralSolid, {}, {}, visible};
    t.ints[p::kRings] = v.rings;
    t.ints[p::kSteps] = v.steps;
    t.ints[p::kSegments] = v.segments;
    t.ints[p::kStyle] = v.style;
    t.ints[p::kFlags] = v.flags;
    t.ints[p::kSlot] = v.slot;
    t.ints[p::kTexture] = v.texture;
    for (size_t k = 0; k < 4; ++k) {
        t.ints[p::kColours + k] = v.colours[k];
        t.ints[p::kAlphas + k] = v.alphas[k];
        t.floats[p::kAngleA + k] = v.angles[k];
        t.floats[p::kSizeA + k] = v.sizes[k];
    }
    for (size_t k = 0; k < 3; ++k)
        t.floats[p::kStepX + k] = v.stepFactors[k];
    for (size_t k = 0; k < 5; ++k)
        t.floats[p::kOffsetX + k] = v.styleValues[k];
    return t;
}

// Procedural solids in slots 2..9: one per style. Slots 2, 3, 5 and 7 are the
// models the world draw pass and the set piece draw; int 13 bit 0x400 keeps a
// model once built. Palette colours 4..11, full alphas.
const TemplateSpec kTemplates[] = {
    SurfaceTemplate(),
    CameraTemplate(),
    SolidTemplate(kSolidTemplates + 0, 1,
                  {.rings = 2,
                   .steps = 3,
                   .colours = {4, 5, 6, 7},
                   .alphas = {255, 255, 255, 255},
                   .style = 0,
                   .flags = 0x40F,
                   .slot = 2,
                   .texture = 1,
                   .angles = {0.1f, 0.05f, 0.05f, 0.125f},
                   .sizes = {0.5f, 0.5f, 0.6f, 1},
                   .stepFactors = {0.9f, 0.9f, 0.9f},
                   .styleValues = {0, 0, 0.01f, 1, 1}}),
    SolidTemplate(kSolidTemplates + 1, 1,
                  {.rings = 1,
                   .steps = 2,
                   .segments = 1,
                   .colours = {5, 6, 7, 4},
                   .alphas = {255, 255, 255, 255},
                   .style = 1,
                   .flags = 0x40F,
                   .slot = 3,
                   .texture = 1,
                   .sizes = {0.6f, 0.2f, 0.3f, 0.5f},
                   .styleValues = {0, 0, 0.01f, 1, 1}}),
    // Styles 2 and 4 stand turned by their shape-angle bits (int 13 bits
    // 0x10..0x200: z, y and x by the shape angle or by the angle offset).
    SolidTemplate(kSolidTemplates + 2, 1,
                  {.rings = 3,
                   .steps = 0,
                   .colours = {6, 4, 5, 7},
                   .alphas = {255, 255, 255, 255},
                   .style = 2,
                   .flags = 0x180F | 0x150,
                   .slot = 4,
                   .texture = 1,
                   .sizes = {0.5f, 0.5f, 0.5f, 0},
                   .stepFactors = {0.5f, 0.5f, 0.5f},
                   .styleValues = {0, 0, 0, 1, 1}}),
    SolidTemplate(kSolidTemplates + 3, 1,
                  {.rings = 3,
                   .steps = 0,
                   .colours = {7, 5, 6, 4},
                   .alphas = {255, 255, 255, 255},
                   .style = 3,
                   .flags = 0x40F,
                   .slot = 5,
                   .texture = 1,
                   .angles = {0.1f, 0, 0, 0},
                   .sizes = {0.4f, 0.8f, 0.4f, 0.3f},
                   .stepFactors = {0.8f, 0.8f, 0.8f}}),
    SolidTemplate(kSolidTemplates + 4, 1,
                  {.rings = 2,
                   .steps = 0,
                   .colours = {4, 5, 6, 7},
                   .alphas = {255, 255, 255, 255},
                   .style = 4,
                   .flags = 0xC0F | 0x2A0,
                   .slot = 6,
                   .texture = 1,
                   .angles = {0, 0, 0, 0.5f},
                   .sizes = {0, 0.2f, 0.6f, 1},
                   .stepFactors = {5, 3, 2},
                   .styleValues = {0, 0, 1, 0, 0}}),
    SolidTemplate(kSolidTemplates + 5, 1,
                  {.rings = 5,
                   .steps = 3,
                   .colours = {4, 5, 6, 7},
                   .alphas = {255, 255, 255, 255},
                   .style = 5,
                   .flags = 0x40F,
                   .slot = 7,
                   .texture = 1,
                   .sizes = {0.5f, 0.1f, 0.3f, 0.4f}}),
    SolidTemplate(kSolidTemplates + 6, 1,
                  {.rings = 7,
                   .steps = 0,
                   .colours = {4, 5, 6, 7},
                   .alphas = {255, 255, 255, 255},
                   .style = 6,
                   .flags = 0x40F,
                   .slot = 8,
                   .texture = 1,
                   .angles = {0, 0.2f, 0, 0},
                   .sizes = {0.5f, 0.2f, 0.2f, 0.01f}}),
    SolidTemplate(kSolidTemplates + 7, 1,
                  {.rings = 4,
                   .steps = 3,
                   .colours = {4, 5, 6, 7},
                   .alphas = {255, 255, 255, 255},
                   .style = 7,
                   .flags = 0x40F,
                   .slot = 9,
                   .texture = 1,
                   .angles = {0, 0.05f, 0.05f, 0.5f},
                   .sizes = {0.2f, 0.15f, 0.3f, 0.3f},
                   .stepFactors = {1.2f, 0.8f, 0.8f}}),
    ParticleTemplate(),
    FacesTemplate(),
    // A model for the world draw pass: the scene element gives every value.
    {kModelTemplate, element_type::kProceduralSolid, I{}, F{}, 0},
};
static_assert(std::size(kTemplates) <= L::kTemplateSlots);

GuestAddr TemplateRecord(uint8_t id)
{
    return L::kTemplates + uint32_t(id - L::kFirstTemplate) * L::kTemplateStride;
}

void GenTemplates(ImageBuilder& image)
{
    for (const TemplateSpec& t : kTemplates) {
        Element e;
        std::memset(&e, 0, sizeof e);
        e.Type = t.type;
        e.Player = kNoPlayer;
        e.SlotCount = 1;
        e.Slots[0].GroupCount = 1;
        e.Slots[0].NameA = 100 + uint32_t(t.type);
        e.NameA = 1 + uint32_t(t.id);
        for (int i = 0; i < kElementParameterCount; ++i) {
            e.IntValue[i] = t.ints[size_t(i)];
            e.IntMin[i] = -65536;
            e.IntMax[i] = 65536;
            e.FloatValue[i] = t.floats[size_t(i)];
            e.FloatMin[i] = -10000.0f;
            e.FloatMax[i] = 10000.0f;
        }
        e.Visible = t.visible;
        std::vector<uint8_t> bytes(sizeof e);
        std::memcpy(bytes.data(), &e, sizeof e);
        image.putBytes(TemplateRecord(t.id), bytes);
        image.put<uint32_t>(img::ElementTemplateTable.at(t.id), TemplateRecord(t.id));
    }
}

SceneElementSpec Stored(uint8_t id, const std::array<int32_t, 16>& ints,
                        const std::array<float, 16>& floats, int32_t player = 4)
{
    SceneElementSpec e;
    e.templateId = id;
    e.player = player;
    e.ints = ints;
    e.floats = floats;
    return e;
}

} // namespace

void AddSolidsLayer(SceneSpec& scene, std::span<const uint8_t> styles)
{
    for (uint8_t s : styles) {
        const TemplateSpec& t = kTemplates[2 + s];
        scene.description.push_back(t.id);
        scene.elements.push_back(Stored(t.id, t.ints, t.floats));
    }
    scene.description.push_back(0xFF);
}

SceneElementSpec LayerOverPrevious(int32_t worldDrawFlags)
{
    namespace p = particle_field::param;
    I ints{};
    ints[p::kWidthPower] = ints[p::kHeightPower] = 9; // 512 x 512, the size of every layer
    ints[layer_param::kProjectionMode] = 1;           // no clear
    ints[p::kWorldDrawFlags] = worldDrawFlags;
    F half;
    half.fill(0.5f);
    return Stored(element_type::kParticleField, ints, half);
}

// The targets' models, by the model slot a target's variant names: letters A,
// C and D (slot 4), B, H and N (8), E and F (10), G and I (11), J and K (12),
// L and M (13). Each has a shape and a palette family of its own: saturated
// colours that stand out from the pale checkers of the playfields and from the
// player's warm colours. The world draws a target's model at a twentieth of
// its size (the player's pieces at a half), so these are some hundreds of
// units across: half a lane on the playfield. Palette families (each cycles
// within its own colours): 0..15 red to yellow, 16..31 blue to cyan, 32..47
// yellow, 48..63 green, 96..127 red through purple to blue.
const TemplateSpec kTargetModels[] = {
    // A, C, D: a blue cube (style 2, one box with all six faces).
    SolidTemplate(kModelTemplate, 1,
                  {.rings = 0,
                   .steps = 0,
                   .colours = {20, 20, 20, 20},
                   .alphas = {255, 255, 255, 255},
                   .style = 2,
                   .flags = 0x1C0F,
                   .slot = 4,
                   .texture = 0,
                   .sizes = {9, 9, 9, 0},
                   .stepFactors = {1, 1, 1},
                   .styleValues = {0.5f, 0.5f, 0, 0.5f, 0.5f}}),
    // B, H, N: a green arrowhead (style 3, two nested darts).
    SolidTemplate(kModelTemplate, 1,
                  {.rings = 1,
                   .steps = 0,
                   .colours = {50, 56, 60, 0},
                   .alphas = {255, 255, 255, 0},
                   .style = 3,
                   .flags = 0x40F,
                   .slot = 8,
                   .texture = 0,
                   .sizes = {10, 16, 6, 6},
                   .stepFactors = {0.5f, 0.5f, 0.5f}}),
    // E, F: a purple star (style 7: five arms of three bipyramids).
    SolidTemplate(kModelTemplate, 1,
                  {.rings = 4,
                   .steps = 2,
                   .colours = {100, 116, 108, 0},
                   .alphas = {255, 255, 255, 0},
                   .style = 7,
                   .flags = 0x40F,
                   .slot = 10,
                   .texture = 0,
                   .angles = {0, 0.05f, 0, 0.5f},
                   .sizes = {4, 3, 3, 3},
                   .stepFactors = {1, 0.8f, 0.8f}}),
    // G, I: a red spiked ball (style 0: pyramids in four mirror copies),
    // turned about its three axes by its shape-angle bits (0x150).
    SolidTemplate(kModelTemplate, 1,
                  {.rings = 2,
                   .steps = 1,
                   .colours = {2, 4, 6, 8},
                   .alphas = {255, 255, 255, 255},
                   .style = 0,
                   .flags = 0x40F | 0x150,
                   .slot = 11,
                   .texture = 0,
                   .angles = {0.125f, 0.05f, 0.05f, 0.33f},
                   .sizes = {8, 8, 8, 12},
                   .stepFactors = {0.9f, 0.9f, 0.9f},
                   .styleValues = {0, 0, 0.01f, 1, 1}}),
    // J, K: a ribbon from yellow to cyan (style 4: a swept spiral band).
    SolidTemplate(kModelTemplate, 1,
                  {.rings = 2,
                   .steps = 0,
                   .colours = {36, 24, 36, 24},
                   .alphas = {255, 255, 255, 255},
                   .style = 4,
                   .flags = 0xC0F,
                   .slot = 12,
                   .texture = 0,
                   .angles = {0, 0, 0, 0.5f},
                   .sizes = {0, 4, 12, 1},
                   .stepFactors = {5, 3, 2},
                   .styleValues = {0, 0, 1, 0, 0}}),
    // L, M: a violet cloud of quads (style 6). Yellow quads added little
    // over the pale yellow checkers and were lost there; violet adds the blue
    // those lack.
    SolidTemplate(kModelTemplate, 1,
                  {.rings = 3,
                   .steps = 0,
                   .colours = {112, 120, 116, 0},
                   .alphas = {255, 255, 255, 255},
                   .style = 6,
                   .flags = 0x40F,
                   .slot = 13,
                   .texture = 0,
                   .angles = {0, 0.2f, 0, 0},
                   .sizes = {4, 6, 6, 0.05f}}),
};

// The ship's models: the world draw pass stands the two guns (slot 2) and the
// body (slot 7) on the surface at half their size and the beads of the
// tethers between them (slot 5) at three hundredths. The body is an orange
// delta of two nested darts pointing up the lanes, a lane wide, with a yellow
// nose and fin; each gun a yellow pod of spikes; the beads small globes from
// orange to yellow. No target has these shapes in these colours, and under
// the additive blending the warm colours stay bright over the dark near rim
// where the ship sits. (The guns and the beads are styles with a seed of
// their own, as the models of these slots were before: a seeded build takes
// one value of the random sequence that the play shares.) The world draws
// the ship before it binds its glow texture for the other models, so the
// ship's models name a texture of their own: texture number 13, bright
// orange stamps, under which the warm colours stay bright.
constexpr int32_t kShipTexture = 13;
const TemplateSpec kShipModels[] = {
    // Guns: pyramids in four mirror copies, about 15 units across as drawn.
    SolidTemplate(kModelTemplate, 1,
                  {.rings = 2,
                   .steps = 3,
                   .colours = {32, 36, 44, 40},
                   .alphas = {255, 255, 255, 255},
                   .style = 0,
                   .flags = 0x40F,
                   .slot = 2,
                   .texture = kShipTexture,
                   .angles = {0.1f, 0.05f, 0.05f, 0.125f},
                   .sizes = {0.7f, 0.7f, 0.9f, 1.4f},
                   .stepFactors = {0.9f, 0.9f, 0.9f},
                   .styleValues = {0, 0, 0.01f, 1, 1}}),
    // Beads: a globe of nine bipyramids, some 6 units across as drawn.
    SolidTemplate(kModelTemplate, 1,
                  {.rings = 2,
                   .steps = 2,
                   .colours = {8, 14, 36, 0},
                   .alphas = {255, 255, 255, 255},
                   .style = 5,
                   .flags = 0x40F,
                   .slot = 5,
                   .texture = kShipTexture,
                   .sizes = {10, 3, 6, 8}}),
    // Body: two nested darts, 30 units across and 80 long as drawn.
    SolidTemplate(kModelTemplate, 1,
                  {.rings = 1,
                   .steps = 0,
                   .colours = {2, 12, 40, 0},
                   .alphas = {255, 255, 255, 0},
                   .style = 3,
                   .flags = 0x40F,
                   .slot = 7,
                   .texture = kShipTexture,
                   .angles = {-0.4f, 0, 0, 0},
                   .sizes = {1.4f, 4.0f, 0.8f, 1.2f},
                   .stepFactors = {0.6f, 0.7f, 0.6f}}),
};

// The pickups' model (slot 9): a globe of nine spikes from green to white,
// about as wide as a target's model. The world draws a pickup as two pairs of
// its model a little apart along the lane, at about three hundredths of its
// size: over the pale playfields a cluster of white spikes around a yellow
// heart, unlike any target's shape, that a player sees coming down the lane.
const TemplateSpec kPickupModel = SolidTemplate(kModelTemplate, 1,
                                                {.rings = 3,
                                                 .steps = 3,
                                                 .colours = {48, 90, 60, 0},
                                                 .alphas = {255, 255, 255, 255},
                                                 .style = 5,
                                                 .flags = 0x40F,
                                                 .slot = 9,
                                                 .texture = 0,
                                                 .sizes = {24, 6, 14, 19}});

// The particle field of a level: a wide sheet of sparks streaming out of the
// depth high above the eye, over the backdrop above the playfield, so that
// none passes close to the eye or through the play. (Spawning in a box, as
// before, it takes as many values of the shared random sequence a particle.)
TemplateSpec LevelParticleField()
{
    TemplateSpec t = kTemplates[10];
    namespace p = particle_sprites::param;
    t.ints[p::kExtentA] = 2400;   // box width
    t.ints[p::kExtentB] = 300;    // box height
    t.ints[p::kAlphaScale] = 160; // dimmer than the play
    t.floats[p::kCentreY] = 550.0f;
    t.floats[p::kSizeX] = t.floats[p::kSizeY] = 3.0f;
    return t;
}

void AddModelLayers(SceneSpec& scene)
{
    auto add = [&](uint8_t id, const I& ints, const F& floats) {
        scene.description.push_back(id);
        scene.elements.push_back(Stored(id, ints, floats));
    };
    const TemplateSpec field = LevelParticleField();
    add(field.id, field.ints, field.floats);
    for (const TemplateSpec& t : kTemplates)
        if (t.id == kFacesTemplate)
            add(t.id, t.ints, t.floats);
    scene.description.push_back(0xFF);
    // The ship's models, the styles' models of the shots, projectiles and
    // bonuses, and those of slots 4 and 8 that targets' models replace; then
    // in a layer of their own the targets'.
    for (const TemplateSpec& t : kShipModels)
        add(t.id, t.ints, t.floats);
    for (uint8_t style : {1, 4}) {
        I ints = kTemplates[2 + style].ints;
        ints[solid::param::kTexture] = 0; // shots and projectiles: the pass's glow texture
        add(kModelTemplate, ints, kTemplates[2 + style].floats);
    }
    add(kPickupModel.id, kPickupModel.ints, kPickupModel.floats);
    scene.description.push_back(0xFF);
    for (const TemplateSpec& t : kTargetModels)
        add(t.id, t.ints, t.floats);
    scene.description.push_back(0xFF);
}

void AddPlayfieldLayers(SceneSpec& scene, const PlayfieldLook& look)
{
    // The generic templates of the layer clock, the player and the game world
    // keep their own values (floats 0.5, the clock's tempo 1).
    F half;
    half.fill(0.5f);
    F clock = half;
    clock[layer_param::kTempo] = 1.0f;
    namespace pp = player_param;
    F player = half;
    player[pp::kEyeScaleX] = 1.0f; // eye scales of the camera
    player[pp::kEyeScaleY] = 1.0f;
    // The camera's eye behind and above the player; it looks 45 degrees below
    // the middle of the picture, which the layers' look-at turns up again.
    player[pp::kEyeLiftY] = 1.1f;
    player[pp::kEyeLiftZ] = -1.2f;
    player[pp::kTargetLiftY] = -6.3f;
    player[pp::kTargetLiftZ] = 0.0f;
    auto add = [&](SceneElementSpec e) {
        scene.description.push_back(uint8_t(e.templateId));
        scene.elements.push_back(e);
    };
    add(Stored(element_type::kLayerClock, I{}, clock));
    for (const TemplateSpec& t : kTemplates)
        if (t.id == kSurfaceTemplate) {
            namespace sp = playfield_surface::param;
            I surface = t.ints;
            surface[sp::kProfileA] = look.profileA;
            surface[sp::kProfileB] = look.profileB;
            surface[sp::kOptions] |= look.surfaceBits;
            add(Stored(t.id, surface, t.floats));
        }
    I slots{};
    slots[pp::kSlotLayout] = 0x0008; // slot 0 of the player steers and fires
    add(Stored(element_type::kPlayer, slots, player, 0));
    add(Stored(element_type::kGameWorld, I{}, half));
    for (const TemplateSpec& t : kTemplates)
        if (t.id == kCameraTemplate) {
            I camera = t.ints;
            camera[surface_camera::param::kModeA] = look.surfaceDrawingMode;
            add(Stored(t.id, camera, t.floats));
        }
    add(LayerOverPrevious(kLevelWorldDrawFlags));
    scene.description.push_back(0xFF);
    // The world draw of a layer of its own: the player with its bead chains,
    // the world's objects as models (from the slots the model layers filled),
    // the markers of destroyed targets and the incoming objects.
    add(LayerOverPrevious(0x287 | 0x8 | 0x400));
    scene.description.push_back(0xFF);
}

void GenElementsB(GameData& data)
{
    ImageBuilder& image = data.image;
    GenConstants(image);
    GenProfiles(image);
    image.putText(k::kParticleTableText.addr, "particles: no memory for the records",
                  L::kMessageCapacity);
    image.putText(k::kParticleCountdownText.addr, "particles: no memory for the countdown",
                  L::kMessageCapacity);
    GenTemplates(image);
}

} // namespace mkgamedata
