/*
 * Serves controller reads slot by slot from the first driver that reports a controller there, and
 * tells the kernel and a callback when a slot gains or loses one. Both reads and refreshes pass
 * through UpdateConnection, so a change is noticed by whichever runs first. One non-recursive
 * mutex guards the drivers, slots and callbacks. Driver calls run under it, while the two
 * callbacks and the notification run after it is released, so these may call back into the system.
 */
#include "runtime/input/input_system.h"

#include <atomic>

#include "runtime/kernel/notifications.h"

namespace vell::input {

namespace {
// Holds no ownership: whoever sets the pointer keeps the system alive while it is published here.
std::atomic<InputSystem*> g_current{nullptr};
} // namespace

Capabilities StandardGamepadCapabilities()
{
    Capabilities caps;
    caps.gamepad.buttons = 0xF3FF; // every button bit the pad has
    caps.gamepad.leftTrigger = 0xFF;
    caps.gamepad.rightTrigger = 0xFF;
    // As int16_t this is -1, but it stands for sixteen set bits: a resolution mask, not a stick
    // position.
    caps.gamepad.thumbLX = caps.gamepad.thumbLY = int16_t(0xFFFF);
    caps.gamepad.thumbRX = caps.gamepad.thumbRY = int16_t(0xFFFF);
    caps.vibration = {0xFFFF, 0xFFFF};
    return caps;
}

// Does nothing until AddDriver has set system_. The refresh takes the system's mutex, so a call
// made while that is held would deadlock.
void InputDriver::DevicesChanged()
{
    if (system_)
        system_->RefreshConnections();
}

InputDriver* InputSystem::AddDriver(std::unique_ptr<InputDriver> driver)
{
    // Taken before the move empties the pointer; the system owns the driver from then on.
    InputDriver* added = driver.get();
    {
        std::lock_guard lock(mutex_);
        driver->system_ = this;
        drivers_.push_back(std::move(driver));
    }
    // Has to follow the locked block, because it locks the same mutex.
    RefreshConnections();
    return added;
}

// The caller holds mutex_.
InputDriver* InputSystem::DriverFor(uint32_t slot)
{
    for (auto& driver : drivers_)
        if (driver->IsConnected(slot))
            return driver.get();
    return nullptr;
}

bool InputSystem::UpdateConnection(uint32_t slot, bool connected)
{
    Slot& s = slots_[slot];
    if (s.connected == connected)
        return false;
    s.connected = connected;
    // The packet number is kept, so a controller that returns continues the count instead of
    // restarting it.
    if (!connected)
        s.last = {};
    return true;
}

bool InputSystem::GetState(uint32_t slot, InputState& out)
{
    if (slot >= kSlotCount)
        return false;
    // The launcher's callback runs without the lock: it may take locks of its own.
    ActiveCallback active;
    {
        std::lock_guard lock(mutex_);
        active = active_;
    }
    // With no callback set, the game counts as having the keyboard.
    const bool game_has_keyboard = !active || active();
    bool changed, connected;
    {
        std::lock_guard lock(mutex_);
        InputDriver* driver = DriverFor(slot);
        connected = driver != nullptr;
        changed = UpdateConnection(slot, connected);
        if (driver) {
            GamepadState state = driver->GetState(slot);
            Slot& s = slots_[slot];
            if (driver->UsesKeyboard()) {
                // What is held when the gate opens was pressed for whatever
                // had the keyboard: it stays off until let go.
                if (!game_has_keyboard) {
                    s.keyboardGated = true;
                    state = {};
                } else {
                    // The first read after the gate opens withholds all that is held; later reads
                    // can only shrink that set. With 0x1000 held at opening, a read of 0x3000
                    // gives 0x2000, and once 0x1000 has been read as released, its next press gets
                    // through.
                    s.withheldButtons = s.keyboardGated
                                            ? state.buttons
                                            : uint16_t(s.withheldButtons & state.buttons);
                    s.keyboardGated = false;
                    state.buttons &= uint16_t(~s.withheldButtons);
                }
            }
            // Compared after gating, so the packet number follows what the game sees, not the raw
            // keys.
            if (state != s.last) {
                s.last = state;
                ++s.packetNumber;
            }
            out = {s.packetNumber, state};
        }
    }
    if (changed)
        Report(1u << slot);
    return connected;
}

void InputSystem::EndFrame()
{
    std::lock_guard lock(mutex_);
    for (auto& driver : drivers_)
        driver->EndFrame();
}

bool InputSystem::GetCapabilities(uint32_t slot, Capabilities& out)
{
    if (slot >= kSlotCount)
        return false;
    std::lock_guard lock(mutex_);
    InputDriver* driver = DriverFor(slot);
    if (!driver)
        return false;
    out = driver->GetCapabilities(slot);
    return true;
}

bool InputSystem::SetVibration(uint32_t slot, Vibration vibration)
{
    if (slot >= kSlotCount)
        return false;
    std::lock_guard lock(mutex_);
    InputDriver* driver = DriverFor(slot);
    return driver && driver->SetVibration(slot, vibration);
}

void InputSystem::SetActiveCallback(ActiveCallback callback)
{
    std::lock_guard lock(mutex_);
    active_ = std::move(callback);
}

void InputSystem::SetConnectionCallback(ConnectionCallback callback)
{
    std::lock_guard lock(mutex_);
    onConnection_ = std::move(callback);
}

void InputSystem::RefreshConnections()
{
    uint32_t changed = 0;
    {
        std::lock_guard lock(mutex_);
        // Collects the changes into one mask: slots 0 and 2 give 0x5.
        for (uint32_t slot = 0; slot < kSlotCount; ++slot)
            if (UpdateConnection(slot, DriverFor(slot) != nullptr))
                changed |= 1u << slot;
    }
    if (changed)
        Report(changed);
}

// Must be called without mutex_ held. The callback and connection flags are copied under the lock,
// then used outside it.
void InputSystem::Report(uint32_t changedMask)
{
    kernel::PostNotification(kernel::kNotifyInputDevicesChanged, changedMask);
    ConnectionCallback callback;
    std::array<bool, kSlotCount> connected{};
    {
        std::lock_guard lock(mutex_);
        callback = onConnection_;
        for (uint32_t slot = 0; slot < kSlotCount; ++slot)
            connected[slot] = slots_[slot].connected;
    }
    if (!callback)
        return;
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        if (changedMask & (1u << slot))
            callback(slot, connected[slot]);
}

InputSystem* CurrentInputSystem()
{
    return g_current.load(std::memory_order_acquire);
}

// The release store pairs with the acquire load above: a thread that reads the pointer also sees
// the system's setup done before this call.
void SetCurrentInputSystem(InputSystem* system)
{
    g_current.store(system, std::memory_order_release);
}

} // namespace vell::input
