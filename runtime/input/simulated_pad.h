// A driver of scripted controllers: tests and tools plug pads into slots, set
// what they hold, and read back the vibration the game sent.
#pragma once

#include <array>
#include <mutex>
#include <vector>

#include "runtime/input/input_system.h"

namespace vell::input {

class SimulatedPad : public InputDriver {
  public:
    // Plugging and unplugging report the change at once, like a hot-plug.
    void Plug(uint32_t slot);
    void Unplug(uint32_t slot);
    void Set(uint32_t slot, const GamepadState& state);
    // A pad that refuses vibration requests (SetVibration then fails).
    void RefuseVibration(uint32_t slot, bool refuse);
    // Every vibration request the pad took, oldest first.
    std::vector<Vibration> Vibrations(uint32_t slot) const;

    bool IsConnected(uint32_t slot) override;
    GamepadState GetState(uint32_t slot) override;
    bool SetVibration(uint32_t slot, Vibration vibration) override;

  private:
    struct Pad {
        bool connected = false;
        bool refuseVibration = false;
        GamepadState state;
        std::vector<Vibration> vibrations;
    };

    bool SetConnected(uint32_t slot, bool connected);

    mutable std::mutex mutex_;
    std::array<Pad, kSlotCount> pads_;
};

} // namespace vell::input
