// Sample data of the display engine's spine: element templates (one per type
// code, template id = type code), the start-up layer-set description, the
// source defaults, the layer clock's patterns, table and sequencer patterns, the
// name lists resolved at start-up, and the constants and messages.
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/core/player_avatar.h"
#include "game/display/element_particles.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_display.h"
#include "game/display/layer_projection.h"
#include "game/display/layer_records.h"
#include "game/elements/hud_panel/hud_panel.h"
#include "game/elements/render_state/render_state_element.h"
#include "game/elements/set_piece/set_piece.h"
#include "tools/mkgamedata/gamedata.h"
#include "tools/mkgamedata/gen_elements_b.h"
#include "tools/mkgamedata/gen_geometry_elements.h"

namespace mkgamedata {

namespace {

using vell::GuestAddr;

// Template ids equal their element type code: id t is a template of type t.
constexpr int32_t kTemplateCount = kElementTypeCount;

// Parameter 1 of the float bank follows source lane 0 (group 0, lane 0), so
// that every element of the sample data moves.
void AddSourceBinding(Element& e)
{
    e.SlotCount = 2;
    ModulationSlot& slot = e.Slots[1];
    slot.GroupCount = 1;
    slot.NameA = 200;
    slot.NameB = 0;
    slot.FirstGroup.Kind = 0;
    slot.FirstGroup.TargetCount = 1;
    slot.FirstGroup.ChannelEntries[0] = uint16_t(40);  // source group 0, lane 0
    slot.FirstGroup.ParameterRefs[0] = uint16_t(0x11); // float parameter 1
}

std::vector<uint8_t> MakeTemplate(int32_t type)
{
    Element e;
    std::memset(&e, 0, sizeof e);
    e.Type = type;
    e.Player = type == element_type::kPlayer ? 0 : kNoPlayer;
    e.SlotCount = 1;
    e.Slots[0].GroupCount = 1;
    e.Slots[0].NameA = 100 + type;
    e.NameA = 1 + type;
    e.NameB = 0;
    for (int i = 0; i < kElementParameterCount; ++i) {
        e.IntValue[i] = 0;
        e.IntMin[i] = 0;
        e.IntMax[i] = 15;
        e.FloatValue[i] = 0.5f;
        e.FloatMin[i] = 0.0f;
        e.FloatMax[i] = 1.0f;
    }
    e.IntValue[layer_param::kProjectionMode] = 0; // every layer starts from a cleared target
    std::array<int32_t, 16> ints;
    std::array<float, 16> floats;
    if (GeometryTemplateValues(type, ints, floats)) {
        // The geometry types draw from values of their own over open ranges.
        for (int i = 0; i < kElementParameterCount; ++i) {
            e.IntValue[i] = ints[size_t(i)];
            e.IntMin[i] = std::numeric_limits<int32_t>::min();
            e.IntMax[i] = std::numeric_limits<int32_t>::max();
            e.FloatValue[i] = floats[size_t(i)];
            e.FloatMin[i] = -1.0e9f;
            e.FloatMax[i] = 1.0e9f;
        }
        std::vector<uint8_t> bytes(sizeof e);
        std::memcpy(bytes.data(), &e, sizeof e);
        return bytes;
    }
    switch (type) {
    case element_type::kLayerClock: // layer clock: the tempo
        e.FloatMax[layer_param::kTempo] = 4.0f;
        e.FloatValue[layer_param::kTempo] = 1.0f;
        break;
    case element_type::kLayerCamera: { // camera: size, planes and eye
        namespace p = layer_camera::param;
        e.FloatMin[p::kNear] = 0.1f, e.FloatMax[p::kNear] = 10.0f, e.FloatValue[p::kNear] = 1.0f;
        e.FloatMin[p::kFar] = 10.0f, e.FloatMax[p::kFar] = 4000.0f, e.FloatValue[p::kFar] = 2000.0f;
        for (int i = p::kEyeX; i <= p::kEyeZ; ++i)
            e.FloatMin[i] = -500.0f, e.FloatMax[i] = 500.0f, e.FloatValue[i] = 0.0f;
        e.FloatValue[p::kEyeZ] = -300.0f;
        break;
    }
    case element_type::kParticleField: // the world draw flags of the layer it stands in
        e.IntMax[particle_field::param::kWorldDrawFlags] = std::numeric_limits<int32_t>::max();
        AddSourceBinding(e);
        break;
    case element_type::kPlayer: // player: slot 0 steers and fires (kind 0)
        e.IntMax[player_param::kSlotLayout] = 0xFFFF;
        e.IntValue[player_param::kSlotLayout] = 0x0008;
        for (int i = player_param::kEyeLiftY; i <= player_param::kTargetLiftZ;
             ++i) // the camera's lifts, either way
            e.FloatMin[i] = -10.0f, e.FloatMax[i] = 10.0f;
        break;
    case element_type::kHudPanel: { // HUD panel: digit pictures 24 x 32 in the fixed layout
        // Sizes in the units of the panel's depth, colour bytes, drawing mode
        // and texture numbers over their whole ranges.
        namespace p = hud_panel::param;
        e.FloatMax[p::kDigitWidth] = e.FloatMax[p::kDigitHeight] = 100000.0f;
        e.FloatValue[p::kDigitWidth] = 24.0f;
        e.FloatValue[p::kDigitHeight] = 32.0f;
        e.IntMax[p::kColourLow] = e.IntMax[p::kColourBlue] = 255;
        e.IntMax[p::kDrawingMode] = e.IntMax[p::kTexture1] = e.IntMax[p::kTexture2] = 63;
        break;
    }
    case element_type::kRenderState: // render states: the whole flag word (its low 16 bits and
                                     // 0x20000)
        e.IntMax[render_state::param::kFlags] = 0x3FFFF;
        e.IntValue[render_state::param::kFlags] = 0x80;
        break;
    case element_type::kDotText: // dot-matrix message: sizes, angles and the place in the layer's
                                 // scene either way, colour bytes and palette numbers whole; no
                                 // source lane moves its row pitch
        for (int i = 0; i < kElementParameterCount; ++i) {
            e.IntMax[i] = 255;
            e.FloatMin[i] = -10000.0f;
            e.FloatMax[i] = 10000.0f;
        }
        break;
    case element_type::kSetPiece: // set piece: the circle at size 0.5; width factors and start
                                  // headings up to four units (a whole turn)
        e.FloatValue[set_piece::param::kSize] = 0.5f;
        e.FloatMax[set_piece::param::kWidth] = e.FloatMax[set_piece::param::kHeight] =
            e.FloatMax[set_piece::param::kStartHeading] = 4.0f;
        break;
    default:
        AddSourceBinding(e);
        break;
    }
    std::vector<uint8_t> bytes(sizeof e);
    std::memcpy(bytes.data(), &e, sizeof e);
    return bytes;
}

// Where template id t lives: the image's built-in places first, then the
// display region.
GuestAddr TemplateAddress(int32_t id)
{
    if (id < int32_t(std::size(img::BuiltinElementTemplates)))
        return img::BuiltinElementTemplates[id];
    GuestAddr extra = img::display_layout::kTemplates +
                      uint32_t(id - int32_t(std::size(img::BuiltinElementTemplates))) * 0x1000;
    if (extra + kElementSize > img::display_layout::kTemplatesEnd)
        ImageBuilder::Fail("display templates region is full");
    return extra;
}

void GenTemplates(ImageBuilder& image)
{
    // Every id a description byte may hold: the scene code's templates lie
    // above the type codes (ids without a template read as missing).
    image.put(img::ElementTemplateCount, int32_t(img::kElementTemplateIds));
    for (int32_t id = 0; id < kTemplateCount; ++id) {
        GuestAddr addr = TemplateAddress(id);
        image.putBytes(addr, MakeTemplate(id));
        image.put<uint32_t>(img::ElementTemplateTable.at(uint32_t(id)), addr);
    }
    // Each name list: one name number and the end word.
    for (size_t i = 0; i < std::size(img::BuiltinNameLists); ++i) {
        image.put<uint32_t>(img::BuiltinNameLists[i], uint32_t(300 + i));
        image.put<uint32_t>(img::BuiltinNameLists[i] + 4, 0u);
    }
    // The start-up set (16 bytes at most): a clock and the player in slot 0, the
    // game world on its playfield surface with the camera in slot 1, a clock and
    // the six geometry element types in slot 2.
    const uint8_t description[] = {element_type::kLayerClock,
                                   element_type::kPlayer,
                                   0xFF,
                                   element_type::kGameWorld,
                                   kSurfaceTemplate,
                                   kCameraTemplate,
                                   0xFF,
                                   element_type::kLayerClock,
                                   kGeometryTypes[0],
                                   kGeometryTypes[1],
                                   kGeometryTypes[2],
                                   kGeometryTypes[3],
                                   kGeometryTypes[4],
                                   kGeometryTypes[5],
                                   0xFF,
                                   0xFE};
    static_assert(sizeof description <= img::kStartupDescriptionCapacity);
    image.putBytes(img::StartupLayerSetDescription, description);
}

void GenSources(ImageBuilder& image)
{
    // Lane j of group g: sine, cosine, triangle and square in turn, on
    // oscillator g & 3, neither combined nor offset.
    static constexpr uint8_t kKinds[4] = {0, 2, 5, 6};
    uint8_t kinds[32], combine[32], oscillators[32];
    float amplitudes[32], offsets[32];
    for (uint32_t s = 0; s < 32; ++s) {
        kinds[s] = kKinds[s & 3];
        combine[s] = uint8_t(s & 3);
        oscillators[s] = uint8_t((s / 4) & 3);
        amplitudes[s] = 1.0f;
        offsets[s] = 0.0f;
    }
    image.put(img::SourceDefaultKinds, std::span<const uint8_t>(kinds));
    image.put(img::SourceDefaultCombine, std::span<const uint8_t>(combine));
    image.put(img::SourceDefaultOscillators, std::span<const uint8_t>(oscillators));
    image.put(img::SourceDefaultAmplitudes, std::span<const float>(amplitudes));
    image.put(img::SourceDefaultOffsets, std::span<const float>(offsets));
    image.put(img::SourceClampLow, -1.0f);
    image.put(img::SourceWrapPeriod, 2.0);
    image.put(img::SourceTriggerThreshold, 0.01f);
}

void GenConstants(ImageBuilder& image)
{
    image.put(img::ImageZero, 0.0f);
    image.put(img::ImageOne, 1.0f);
    image.put(img::ImageCentreFactor, 0.5f);
    image.put(img::NormalisedScale, 0.5f);
    image.put(img::FloatTextureCountOffset, 46.0f);
    image.put(img::DelayK1, 1.0f);
    image.put(img::DelayK2, 0.5f);
    image.put(img::LayerDefaultSize, 512.0f);
    // The near plane of the layer projections and the depth of the layer-wide
    // quads of types 6 and 9 (QuadDepth): at 96 with their 1.5 scale those
    // quads cover the whole layer.
    image.put(img::LayerNear, 96.0f);
    image.put(img::LayerProjectionFar, 20000.0f); // past the HUD panel's depth
    image.put(img::LayerPassFar, 20000.0f);       // past the HUD panel's depth, as the layers' own
    image.put(img::LayerEyeHeight, -1.0f);
    // The layers' look-at keeps x right and y up (its eye height is the
    // floating texts' -1, which tilts it by 45 degrees about x).
    image.put(img::LayerUpZ, -1.0f);
    image.put(img::CameraElementScale, 1.0f);
}

void GenLayerClock(ImageBuilder& image, TextArea& texts)
{
    image.put(img::ClockRateFactor, 0.02f);
    image.put(img::ClockWrapAmount, 1.0);
    image.put(img::SequencerLevelScale, 0.05f);
    image.put(img::SequencerTrack0RateScale, 0.1f);
    image.put(img::SequencerRateR0, 0.02f);
    image.put(img::SequencerRateR1, 0.04f);
    image.put(img::SequencerRateR2, 0.08f);
    image.put(img::ImageValue<float>{img::SequencerInitialRates[1]}, 0.01f);
    image.put(img::ImageValue<float>{img::SequencerInitialRates[4]}, 0.16f);
    image.put(img::SequencerCosineScale, 1.0f);
    image.put(img::SequencerHoldThreshold, 0.5);
    image.put(img::SequencerFlagScaleD1, 2.0);
    image.put(img::SequencerFlagScaleD2, 0.5);
    image.put(img::SequencerInitialRateScale, 1.0f);
    std::vector<uint8_t> table(img::kLayerClockTableSize);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = uint8_t(i);
    image.putBytes(img::LayerClockTable, table);
    const char* patterns[4] = {"4444444444444444", "4*4*4*4*4*4*4*4*", "44*444*444*444*4",
                               "4***4***4***4***"};
    for (int k = 0; k < 4; ++k)
        image.putText(img::OscillatorPatterns[k], patterns[k], 20);
    // Sequencer patterns: levels '0'..'<' around '4', 'h' holds, '*' ends.
    const char* sequences[] = {"48<84*", "4062*", "8h4*", "<840*", "4444*", "0448*"};
    for (uint32_t n = 0; n < img::kSequencerPatternCount; ++n) {
        GuestAddr text = n < std::size(sequences) ? texts.place(sequences[n]) : 0;
        image.put<uint32_t>(img::SequencerPatterns.at(n), text);
    }
}

// Sequence tables of the four tracks: voice v reads 32 words from word 32v,
// (control word, pattern number) pairs; a control word of 0 after the first
// pair ends the list. Voice 3 of tracks 1..3 follows game float t.
void GenSequences(ImageBuilder& image)
{
    struct Pair {
        int32_t control, pattern;
    };
    const std::vector<Pair> voices[4] = {
        {{0, 0}, {2, 3}},
        {{1, 1}, {3, 5}},
        {{2, 2}},
        {{-1, 0}},
    };
    for (uint32_t t = 0; t < 4; ++t) {
        std::vector<int32_t> words(img::kSequenceTableWords, 0);
        for (uint32_t v = 0; v < 4; ++v) {
            std::vector<Pair> pairs = voices[v];
            if (v == 3 && t > 0)
                pairs = {{-2 - int32_t(0x100 + t), 0}};
            for (size_t i = 0; i < pairs.size(); ++i) {
                words[32 * v + 2 * i] = pairs[i].control;
                words[32 * v + 2 * i + 1] = pairs[i].pattern;
            }
        }
        for (uint32_t w = 0; w < words.size(); ++w)
            image.put<int32_t>(img::SequencerDefaultTables[t] + 4 * w, words[w]);
    }
}

void GenMessages(ImageBuilder& image)
{
    // Each text fits the room before the next item of the image.
    image.putText(img::MessageNullDescription, "No layer set data", 20);
    image.putText(img::MessageNullLayerSet, "No layer set record", 24);
    image.putText(img::MessageLayerAlloc, "Out of memory for a layer", 56);
    image.putText(img::MessageElementAlloc, "No memory for element", 24);
    image.putText(img::MessageNoRenderSurface, "No surface", 12);
    image.putText(img::MessageNoTargetRecord, "No free target record", 28);
    image.putText(img::MessageNoBoundTarget, "No render target bound", 36);
    image.putText(img::MessageClockAlloc, "Out of memory for a layer clock", 64);
}

} // namespace

void GenDisplay(GameData& data)
{
    ImageBuilder& image = data.image;
    TextArea texts(image, img::display_layout::kTexts, img::display_layout::kScenes,
                   "display texts");
    GenConstants(image);
    GenTemplates(image);
    GenSources(image);
    GenLayerClock(image, texts);
    GenSequences(image);
    GenMessages(image);
}

} // namespace mkgamedata
