// The input system: four controller slots, each served by the first input
// driver that has a controller there (SDL game controllers, the keyboard, a
// simulated pad in tests). Connection changes raise the input-devices
// notification and the connection callback.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/input/input_types.h"

namespace vell::ui {
class Window;
}

namespace vell::input {

class InputSystem;

// One source of controllers. Methods are called with the system's lock held:
// they must not call back into the system.
class InputDriver {
  public:
    virtual ~InputDriver() = default;

    virtual bool IsConnected(uint32_t slot) = 0;
    // Called only for a connected slot: a read of the controller, any number
    // of times a frame. A driver fed by events shows a button pressed since
    // the last frame in every read of this one, even when it was let go again
    // (PressLatch): a read uses nothing up.
    virtual GamepadState GetState(uint32_t slot) = 0;
    // The game's frame is over: the next frame's reads show what was pressed
    // since this frame's last read.
    virtual void EndFrame() {}
    virtual Capabilities GetCapabilities(uint32_t /*slot*/)
    {
        return StandardGamepadCapabilities();
    }
    // Returns false when the controller did not take the request.
    virtual bool SetVibration(uint32_t slot, Vibration vibration) = 0;
    // Drivers fed by the keyboard: the active gate withholds their input.
    virtual bool UsesKeyboard() const { return false; }

  protected:
    // For a driver whose controllers come and go (hot-plug): has the system
    // re-read the connections. Call it outside the driver's own methods.
    void DevicesChanged();

  private:
    friend class InputSystem;
    InputSystem* system_ = nullptr;
};

class InputSystem {
  public:
    using ActiveCallback = std::function<bool()>;
    using ConnectionCallback = std::function<void(uint32_t slot, bool connected)>;

    InputSystem() = default;
    virtual ~InputSystem() = default;
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    // Drivers are asked in the order they were added: a driver added earlier
    // wins a slot that a later one also serves. Returns the driver.
    InputDriver* AddDriver(std::unique_ptr<InputDriver> driver);

    // False (and out left alone) when no controller is connected in the slot.
    // Every read of one frame shows the taps made since the last frame.
    bool GetState(uint32_t slot, InputState& out);
    // Closes the game's frame (the game presents it): the reads after it show
    // what was pressed and let go since.
    void EndFrame();
    bool GetCapabilities(uint32_t slot, Capabilities& out);
    // False when no controller is connected or it refused the request.
    bool SetVibration(uint32_t slot, Vibration vibration);

    // While the callback returns false the game gets no keyboard input: a
    // keyboard-fed slot reads as connected with nothing pressed. A key's
    // button that is held when the game gets the keyboard back (the Enter or
    // Escape that answered a dialog) reaches the game only once it is let go
    // and pressed again.
    void SetActiveCallback(ActiveCallback callback);
    void SetConnectionCallback(ConnectionCallback callback);

    // Re-reads which slots are connected and reports each change.
    void RefreshConnections();

    // Takes keyboard and controller events from the window (UI thread). A
    // system without window-fed drivers ignores it.
    virtual void AttachWindow(ui::Window* /*window*/) {}

  private:
    struct Slot {
        bool connected = false;
        uint32_t packetNumber = 0;
        GamepadState last;
        bool keyboardGated = false;   // the game had no keyboard at the last read
        uint16_t withheldButtons = 0; // keyboard buttons held since the gate opened
    };

    InputDriver* DriverFor(uint32_t slot);
    // Updates the slot's connection under the lock; returns true when it changed.
    bool UpdateConnection(uint32_t slot, bool connected);
    void Report(uint32_t changedMask);

    std::mutex mutex_;
    std::vector<std::unique_ptr<InputDriver>> drivers_;
    std::array<Slot, kSlotCount> slots_;
    ActiveCallback active_;
    ConnectionCallback onConnection_;
};

// The input system the platform layer reads; set by the runtime when it creates
// one (tests set their own). Null when there is none: every slot is empty.
InputSystem* CurrentInputSystem();
void SetCurrentInputSystem(InputSystem* system);

} // namespace vell::input
