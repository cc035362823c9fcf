/*
 * Keeps a scripted state for each slot under one lock: the test's calls write it, the driver calls
 * read it, and SetVibration records the requests it accepts. Plug must come before Set and
 * RefuseVibration, because a change of connection starts the slot afresh.
 */
#include "runtime/input/simulated_pad.h"

namespace vell::input {

bool SimulatedPad::SetConnected(uint32_t slot, bool connected)
{
    if (slot >= kSlotCount)
        return false;
    std::lock_guard lock(mutex_);
    if (pads_[slot].connected == connected)
        return false;
    // Wipes the pad state, the refusal and the recorded vibrations. Plugging a slot that is
    // already plugged in returns above, so it keeps all of these and reports no change.
    pads_[slot] = {};
    pads_[slot].connected = connected;
    return true;
}

void SimulatedPad::Plug(uint32_t slot)
{
    // SetConnected has released the lock by now, so a listener can query this driver.
    if (SetConnected(slot, true))
        DevicesChanged();
}

void SimulatedPad::Unplug(uint32_t slot)
{
    if (SetConnected(slot, false))
        DevicesChanged();
}

void SimulatedPad::Set(uint32_t slot, const GamepadState& state)
{
    if (slot >= kSlotCount)
        return;
    std::lock_guard lock(mutex_);
    pads_[slot].state = state;
}

void SimulatedPad::RefuseVibration(uint32_t slot, bool refuse)
{
    if (slot >= kSlotCount)
        return;
    std::lock_guard lock(mutex_);
    pads_[slot].refuseVibration = refuse;
}

std::vector<Vibration> SimulatedPad::Vibrations(uint32_t slot) const
{
    if (slot >= kSlotCount)
        return {};
    std::lock_guard lock(mutex_);
    return pads_[slot].vibrations;
}

bool SimulatedPad::IsConnected(uint32_t slot)
{
    std::lock_guard lock(mutex_);
    return slot < kSlotCount && pads_[slot].connected;
}

GamepadState SimulatedPad::GetState(uint32_t slot)
{
    std::lock_guard lock(mutex_);
    return slot < kSlotCount ? pads_[slot].state : GamepadState{};
}

bool SimulatedPad::SetVibration(uint32_t slot, Vibration vibration)
{
    std::lock_guard lock(mutex_);
    if (slot >= kSlotCount || !pads_[slot].connected || pads_[slot].refuseVibration)
        return false;
    pads_[slot].vibrations.push_back(vibration);
    return true;
}

} // namespace vell::input
