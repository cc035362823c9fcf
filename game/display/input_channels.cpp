/*
 * Moves per-player channel values from a live table into a ring of 512 rows and serves reads from
 * that ring. Writers fill the live table through InputChannel_Set; LayerSet_RecordInputChannels
 * files it under the frame's row and zeroes it, so a value has to be written again for each run
 * that needs it. Element_SeedInputChannels writes the live table and the whole ring together.
 */
#include "game/display/input_channels.h"

#include <cmath>
#include <cstring>

#include "game/core/game_state.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_display.h"

namespace {

constexpr uint32_t kChannelRowBytes = 16; // four players of one code
// Live table and history row share one layout, with 16 bytes per code, and recording starts at
// code 1. A value sits at 16 * code + 4 * player: code 5 of player 2 is at byte 88 in both.
constexpr uint32_t kLiveChannelsOffset = gs::InputChannels.offset + kChannelRowBytes; // code 1
constexpr uint32_t kChannelBytes = kInputChannelCount * kChannelRowBytes;             // 576

bool IsChannel(int32_t code, int32_t player)
{
    return code >= 1 && code <= kInputChannelCount && player >= 0 && player < 4;
}

uint8_t* HistoryRow(vell::GuestBlock& state, uint32_t row)
{
    return state[gs::InputChannelHistory].data() +
           (row & kInputHistoryMask) * gs::kInputHistoryRowSize;
}

// The per-player mix words, once per run.
void UpdatePlayerMix(vell::GuestBlock& state)
{
    float zero = img::ImageZero(), one = img::ImageOne();
    float threshold = img::SourceTriggerThreshold();
    int32_t shared = state[gs::PadSharedMode];
    auto mix = state[gs::PlayerMix];
    auto rate = state[gs::PlayerMixRate];
    auto hold = state[gs::PlayerMixHold];
    for (uint32_t i = 0; i < 4; ++i) {
        // In shared mode all four players read pad 0; mode 1 leaves out player 0, so the button
        // then sets the hold of players 1 to 3 only.
        uint32_t pad = shared != 0 ? 0 : i;
        if ((uint32_t(state[gs::PlayerButtons][pad]) & 0x0200u) && !(shared == 1 && i == 0))
            hold[i] = 100;
        // The negated comparison also catches NaN. It clears the hold too, even one set just
        // above.
        if (!(float(mix[i]) < one)) {
            hold[i] = 0;
            rate[i] = zero;
            mix[i] = zero;
        }
        if (float(mix[i]) < threshold) {
            mix[i] = zero;
            rate[i] = zero;
            hold[i] = 0;
        }
        if (!(std::fabs(float(rate[i])) < threshold)) {
            rate[i] = zero;
            mix[i] = zero;
            if (!(float(rate[i]) < one)) {
                mix[i] = one;
                rate[i] = zero;
            }
        }
    }
}

} // namespace

void InputChannel_Set(vell::GuestBlock& state, int32_t code, int32_t player, float value)
{
    if (IsChannel(code, player))
        state[gs::InputChannels][uint32_t(4 * code + player)] = value;
}

float InputChannel_History(vell::GuestBlock& state, uint32_t row, int32_t code, int32_t player)
{
    if (!IsChannel(code, player))
        return 0.0f;
    return vell::LoadBE<float>(HistoryRow(state, row) + kChannelRowBytes * uint32_t(code) +
                               4 * uint32_t(player));
}

void LayerSet_RecordInputChannels()
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    uint32_t row = uint32_t(int32_t(state[gs::FrameCounter])) & kInputHistoryMask;
    uint8_t* live = state.host() + kLiveChannelsOffset;
    // The copy must come before the clear. It moves stored bytes unchanged, so no byte-order
    // conversion is needed.
    std::memcpy(HistoryRow(state, row) + kChannelRowBytes, live, kChannelBytes);
    std::memset(live, 0, kChannelBytes);
    UpdatePlayerMix(state);
}

void Element_SeedInputChannels(GuestAddr addr)
{
    vell::GuestBlock state = Game_State();
    Element* element = Element_At(addr);
    if (element == nullptr || !state)
        return;
    int32_t slotCount = element->SlotCount;
    int32_t player = element->Player;
    if (slotCount < 2 || int32_t(state[gs::InputSnap]) != 0 || player < 0 || player >= kNoPlayer)
        return;
    for (int32_t k = 0; k < slotCount && k < kElementSlotCapacity; ++k) {
        const BindingGroup* group = Element_SlotGroup(*element, k, 0);
        int32_t c = (group->Kind == 2 || group->Kind == 9) ? 2 : 1;
        int32_t n = group->TargetCount;
        for (int32_t r = 0; r < n && r < 12; ++r) {
            for (int32_t j = 0; j < c && r * c + j < 16; ++j) {
                // Kinds 2 and 9 use two entries per target: target 3 reads entries 6 and 7 and
                // seeds its parameter and the next. The limit of 16 entries thus admits only
                // targets 0 to 7 for them.
                int32_t code = group->ChannelEntries[r * c + j] & 0xFF;
                if (code < 1 || code > kInputChannelCount)
                    continue;
                // Parameter numbers are 0..31; a reference past them names no
                // parameter and seeds nothing.
                uint32_t p = uint32_t(group->ParameterRefs[r]) + uint32_t(j);
                if (p >= 32)
                    continue;
                float v = element->Normalised[p];
                InputChannel_Set(state, code, player, v);
                // With all rows filled, a delayed read gets v at whatever row it asks for, until
                // recording overwrites the rows one by one.
                for (uint32_t row = 0; row <= kInputHistoryMask; ++row)
                    vell::StoreBE<float>(HistoryRow(state, row) +
                                             kChannelRowBytes * uint32_t(code) +
                                             4 * uint32_t(player),
                                         v);
            }
        }
    }
}
