/*
 * Keeps element parameters in a normalised form and drives them from input channels or from value
 * rows inside the element. Parameters 0..15 are integers and 16..31 floats, sharing one Normalised
 * array. Element_PrepareParameters computes that array from the stored values and ranges;
 * Bindings_Apply goes the other way, writing a bound value into it and converting that back to the
 * parameter's own range. Bindings_BeginLayer has to run first in a layer pass, because
 * Bindings_Apply reads the history row and delay factor it leaves in g_layer.
 */
#include "game/display/bindings.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_display.h"
#include "game/display/input_channels.h"
#include "platform/crt/crt.h"

namespace {

constexpr int32_t kParameterNumbers = 32;

// Taken when a layer pass begins: the history row of this frame and the factor
// that turns an element's input delay into frames.
struct LayerBindingState {
    uint32_t frameRow = 0;
    float delayFactor = 0.0f;
};
LayerBindingState g_layer;

// With two entries per reference, the second drives the next parameter number: reference 3 then
// uses entries 6 and 7 for p and p + 1.
int32_t EntriesPerReference(int32_t kind)
{
    return kind == 2 || kind == 9 ? 2 : 1;
}

// The float of an element value row: code 37 and up, lane 0..3, at element
// offset 0x7E0 + 16 code + 4 lane; null past the element.
const vell::be<float>* ElementValueRow(const Element& element, int32_t code, int32_t lane)
{
    // Code 37, lane 0 gives 0x7E0 + 0x250 = 0xA30. The + 4 in the test keeps the whole float
    // inside the element.
    uint32_t offset = 0x7E0u + 16u * uint32_t(code) + 4u * uint32_t(lane);
    if (offset + 4 > sizeof(Element))
        return nullptr;
    return reinterpret_cast<const vell::be<float>*>(reinterpret_cast<const uint8_t*>(&element) +
                                                    offset);
}

// The kind byte the no-player test reads for a value row (the source kind of
// the lane for codes 40..47).
int32_t ValueRowKind(const Element& element, int32_t code, int32_t lane)
{
    // One byte per lane, four per code: code 40, lane 2 reads 0xD22. Past the element the kind is
    // 0, which the 10..22 test in Bindings_Apply lets through.
    uint32_t offset = 0xC80u + 4u * uint32_t(code) + uint32_t(lane);
    if (offset >= sizeof(Element))
        return 0;
    return reinterpret_cast<const uint8_t*>(&element)[offset];
}

float Normalise(float value, float low, float high, float scale, float one)
{
    return std::fma((value - low) / (high - low), scale, -one);
}

} // namespace

// The texture maxima come first because the normalised view divides by the ranges they set.
void Element_PrepareParameters(GuestAddr addr)
{
    vell::GuestBlock state = Game_State();
    Element* element = Element_At(addr);
    if (element == nullptr || !state)
        return;
    int32_t textures = state[gs::FileTextureCount];
    for (int32_t k = 1; k < element->SlotCount && k < kElementSlotCapacity; ++k) {
        // Group 0 alone is looked at here, while Bindings_Apply walks all groups of a slot.
        const BindingGroup* group = Element_SlotGroup(*element, k, 0);
        int32_t refs = 0;
        if (group->Kind == 11)
            refs = 1;
        else if (group->Kind == 14)
            refs = group->TargetCount;
        for (int32_t r = 0; r < refs && r < 12; ++r) {
            uint32_t ref = group->ParameterRefs[r];
            // Bit 4 selects the float set and the low four bits the index: 0x13 is float 3,
            // parameter 19, while 0x03 is integer 3.
            if (ref & 0x10u)
                element->FloatMax[ref & 15u] = float(textures) + img::FloatTextureCountOffset();
            else
                element->IntMax[ref & 15u] = textures + 46;
        }
    }
    float scale = img::NormalisedScale(), one = img::ImageOne();
    for (uint32_t k = 0; k < 16; ++k) {
        int32_t low = element->IntMin[k], high = element->IntMax[k];
        // An empty integer range would divide by zero, so its Normalised entry keeps the value it
        // had.
        if (high != low) {
            // Subtracting as unsigned lets a very wide range wrap, where signed overflow would be
            // undefined.
            float value = float(int32_t(uint32_t(int32_t(element->IntValue[k])) - uint32_t(low)));
            float range = float(int32_t(uint32_t(high) - uint32_t(low)));
            element->Normalised[k] = std::fma(value / range, scale, -one);
        }
        element->Normalised[16 + k] = Normalise(element->FloatValue[k], element->FloatMin[k],
                                                element->FloatMax[k], scale, one);
    }
    Element_SeedInputChannels(addr);
}

void Bindings_BeginLayer()
{
    vell::GuestBlock state = Game_State();
    // The mask folds the growing frame counter onto the rows of the input history.
    g_layer.frameRow = uint32_t(int32_t(state[gs::FrameCounter])) & kInputHistoryMask;
    g_layer.delayFactor = img::DelayK2() / (img::DelayK1() * float(state[gs::LayerTempo]));
}

int32_t Bindings_Capture(Element& element)
{
    int32_t player = element.Player;
    // While input snaps, an element of player 0 takes its current view as bind base and counts as
    // having no player, so Bindings_Apply skips its channel bindings and its value rows of kinds
    // 10..22.
    if (int32_t(Game_State()[gs::InputSnap]) != 0 && player == 0) {
        for (uint32_t p = 0; p < uint32_t(kParameterNumbers); ++p)
            element.BindBase[p] = float(element.Normalised[p]);
        return kNoPlayer;
    }
    return player;
}

void Bindings_Apply(Element& element, int32_t player)
{
    vell::GuestBlock state = Game_State();
    bool hasPlayer = player >= 0 && player < kNoPlayer;
    bool snap = int32_t(state[gs::InputSnap]) != 0;

    // B: the channel row of the element's delay.
    int32_t delayFrames = crt::trunc_sat(float(int32_t(element.InputDelay)) * g_layer.delayFactor);
    // Unsigned wrap and the mask carry the lookup back past row 0: row 2 less 5 frames is the
    // third row from the end.
    uint32_t row = (g_layer.frameRow - uint32_t(delayFrames)) & kInputHistoryMask;
    auto channelRow = state[gs::BoundChannelRow];
    // Without a player the shared row keeps older values, which go unread because channel codes
    // are skipped below.
    if (hasPlayer) {
        for (int32_t c = 1; c <= kInputChannelCount; ++c)
            channelRow[uint32_t(c - 1)] = InputChannel_History(state, row, c, player);
    }

    // C: the bindings of slots 1 .. end - 1.
    int32_t end = element.Type == element_type::kTexturedQuad ? 6 : int32_t(element.SlotCount);
    float one = img::ImageOne(), c8 = img::ImageCentreFactor();
    for (int32_t k = 1; k < end && k < kElementSlotCapacity; ++k) {
        int32_t groups = element.Slots[k].GroupCount;
        for (int32_t g = 0; g < groups; ++g) {
            const BindingGroup* group = Element_SlotGroup(element, k, g);
            if (group == nullptr)
                break;
            int32_t c = EntriesPerReference(group->Kind);
            for (int32_t r = 0; r < group->TargetCount && r < 12; ++r) {
                // A group has 16 entries at most, so with two per reference, references from 8 on
                // bind nothing.
                for (int32_t j = 0; j < c && r * c + j < 16; ++j) {
                    uint16_t entry = group->ChannelEntries[r * c + j];
                    // Entry 0x0228 is code 40, lane 2.
                    int32_t code = entry & 0xFF;
                    int32_t lane = (entry >> 8) & 3;
                    if (code == 0 || code == 255)
                        continue;
                    uint32_t ref = group->ParameterRefs[r];
                    uint32_t p = (ref & 0x3Fu) + uint32_t(j);
                    // Parameter numbers are 0..31: a reference past them binds nothing.
                    if (p >= uint32_t(kParameterNumbers))
                        continue;
                    uint32_t i = p & 15u;
                    float value;
                    if (code <= kInputChannelCount) {
                        if (!hasPlayer || snap)
                            continue;
                        // The hold value has to be taken before Normalised[p] is overwritten
                        // below.
                        if (uint32_t(state[gs::PreviousPlayerButtons][uint32_t(player)]) & 0x0010u)
                            element.BindHold[p] = float(element.Normalised[p]);
                        value = channelRow[uint32_t(code - 1)];
                        // Stores the distance from the channel value: base 0.5 with channel 0.2
                        // leaves 0.3.
                        element.BindBaseOffset[p] = float(element.BindBase[p]) - value;
                        element.BindHoldOffset[p] = float(element.BindHold[p]) - value;
                    } else {
                        if (!hasPlayer) {
                            int32_t kind = ValueRowKind(element, code, lane);
                            if (kind >= 10 && kind <= 22)
                                continue;
                        }
                        const vell::be<float>* source = ElementValueRow(element, code, lane);
                        if (source == nullptr)
                            continue;
                        value = *source;
                    }
                    element.Normalised[p] = value;
                    if (ref & 0x10u) {
                        float low = element.FloatMin[i];
                        // Reverses Normalise when c8 is 1 / scale: with one = 1 and c8 = 0.5,
                        // range 0..10 and value 0 give 5.
                        float span = (float(element.FloatMax[i]) - low) * c8;
                        element.FloatValue[i] = std::fma(span, value + one, low);
                    } else {
                        int32_t low = element.IntMin[i];
                        float span =
                            float(int32_t(uint32_t(int32_t(element.IntMax[i])) - uint32_t(low)));
                        // Truncates rather than rounds: with the same constants, range 0..3 and
                        // value 0 give 1.5, a step of 1.
                        int32_t step = crt::trunc_sat(span * c8 * (value + one));
                        element.IntValue[i] = int32_t(uint32_t(low) + uint32_t(step));
                    }
                }
            }
        }
    }
}
