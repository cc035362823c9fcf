/*
 * Turns the system's controller state into PadState records with scaled axes, held and newly
 * pressed buttons, and connection edges. Input_Poll chooses the record set and passes its records
 * one by one to PollController, which fetches into the shared inputState block and copies from
 * there. Edges compare against what the previous poll left in the same record, so the caller must
 * keep passing the same records.
 */
#include "game/core/input_poll.h"

#include <cstring>

#include "game/core/core_globals.h"
#include "game/core/game_state.h"
#include "game/core/image_layout_main.h"
#include "platform/sys/sys_input.h"

namespace {

constexpr uint32_t kFirstRecords = 5;
constexpr uint32_t kFirstButtonBit = 8;

float StickAxis(int32_t v, float scale)
{
    // Subtracting the dead zone makes the axis grow from its edge without a jump: 7865 gives 1 *
    // scale, 32767 gives 24903 * scale.
    if (v >= kPadDeadZone + 1)
        return float(v - kPadDeadZone) * scale;
    if (v <= -(kPadDeadZone + 1))
        return (float(v + kPadDeadZone) + img::UnitValue()) * scale;
    return img::RestValue();
}

void PollController(uint32_t c, PadState& pad, vell::GuestAddr padAddr)
{
    core::CoreGlobals& g = core::Globals();
    const bool was = pad.connected != 0;
    const bool now = Sys_InputGetState(c, VELL_GLOBAL_ADDR(::core::CoreBlock, inputState)) == 0;
    const int32_t disappeared = (was && !now) ? 1 : 0;
    pad.connected = now ? 1 : 0;
    pad.disappeared = disappeared;
    pad.appeared = (!was && now) ? 1 : 0;

    if (!now) {
        std::memset(&pad, 0, sizeof(pad));
        // Restored after the clear so the loss shows for one poll; the next finds connected at 0
        // and writes 0.
        pad.disappeared = disappeared;
        return;
    }
    if (!was) {
        // With down and buttonWord zeroed, a button already held at connection counts as pressed
        // on this poll.
        std::memset(&pad, 0, sizeof(pad));
        pad.connected = 1;
        pad.appeared = 1;
        Sys_InputGetCapabilities(c, 1, padAddr + uint32_t(offsetof(PadState, caps)));
    }

    std::memcpy(&pad, &g.inputState.gamepad, sizeof(vell::sys::GuestGamepad));
    const float scale = img::StickScale();
    for (uint32_t a = 0; a < 4; ++a)
        pad.axes[a] = StickAxis(pad.sticks[a], scale);
    pad.leftTriggerWide = pad.leftTrigger;
    pad.rightTriggerWide = pad.rightTrigger;
    if (c == 0)
        pad.axes[2] = -float(pad.axes[2]);

    const uint16_t buttons = pad.buttons;
    for (uint32_t k = 0; k < 8; ++k) {
        if (buttons & (1u << (kFirstButtonBit + k))) {
            pad.buttonValues[k] = img::UnitValue();
            pad.pressed[k] = pad.down[k] == 0 ? 1 : 0;
            pad.down[k] = 1;
        } else {
            pad.buttonValues[k] = img::RestValue();
            pad.pressed[k] = 0;
            pad.down[k] = 0;
        }
    }
    // Must come before buttonWord is updated: 0x1000 before and 0x3000 now give 0x2000.
    pad.pressedMask = uint16_t(buttons & ~uint16_t(pad.buttonWord));
    pad.buttonWord = buttons;
}

} // namespace

void Input_Poll(vell::GuestAddr first, vell::GuestAddr pads)
{
    vell::GuestBlock state = Game_State();
    vell::GuestMemory& memory = vell::Memory();
    // Clears the records at first even when pads is given; without a GameState the clear is
    // skipped.
    if (state && state[gs::PadFirstPoll] == 0) {
        auto area = memory.span(first, kFirstRecords * sizeof(PadState));
        if (area.data())
            std::memset(area.data(), 0, area.size());
        state[gs::PadFirstPoll] = 1;
    }
    const vell::GuestAddr records = pads != 0 ? pads : first;
    for (uint32_t c = 0; c < kPadCount; ++c) {
        const vell::GuestAddr padAddr = records + c * uint32_t(sizeof(PadState));
        if (PadState* pad = memory.as<PadState>(padAddr))
            PollController(c, *pad, padAddr);
    }
}
