// SDL game controllers in the four slots. A controller takes the first free
// slot when it is plugged in and leaves it when it is pulled out. The buttons
// a read shows come from SDL's button events alone (the sticks and triggers
// from SDL's polled state): a button pressed and let go between two of the
// game's frames counts once as a press (PressLatch), and a button already held
// when its controller is opened counts once it is let go and pressed again.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "runtime/input/input_system.h"
#include "runtime/input/press_latch.h"

struct _SDL_GameController;
typedef struct _SDL_GameController SDL_GameController;

namespace vell::input {

class SDLControllerDriver : public InputDriver {
  public:
    SDLControllerDriver();
    ~SDLControllerDriver() override;

    // SDL's controller events (UI thread): a device index was added, an
    // instance id removed.
    void OnDeviceAdded(int device_index);
    void OnDeviceRemoved(int32_t instance_id);
    // SDL's button events (UI thread): a controller's button (an
    // SDL_GameControllerButton) went down or up.
    void OnButton(int32_t instance_id, uint8_t sdl_button, bool down);

    bool IsConnected(uint32_t slot) override;
    GamepadState GetState(uint32_t slot) override;
    void EndFrame() override;
    bool SetVibration(uint32_t slot, Vibration vibration) override;

  private:
    struct Pad {
        SDL_GameController* controller = nullptr;
        int32_t instance_id = -1;
        uint16_t held = 0; // button bits down, as the events tell
        PressLatch latch;  // button bits
    };

    std::mutex mutex_;
    std::array<Pad, kSlotCount> pads_;
};

// One SDL controller's state as a console gamepad reads.
GamepadState ReadController(SDL_GameController* controller);

} // namespace vell::input
