/*
 * Turns SDL's controller events and polled axes into the pad states the game reads. The events
 * open and close controllers in pads_ and record button changes in a slot's held bits and latch;
 * GetState joins the latch's buttons with the polled sticks and triggers, and EndFrame moves the
 * latches on to the next frame. Events name a controller by its instance id or device index, the
 * game's calls by slot. Both sides take the same mutex, and DevicesChanged is called once it is
 * released.
 */
#include "runtime/input/sdl/sdl_controller_driver.h"

#include <SDL.h>

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace vell::input {
namespace {

// SDL's stick Y grows downwards; the console's grows upwards.
int16_t FlipAxis(int16_t value)
{
    // Negating -32768 gives 32768, which int16_t cannot hold, so that one value becomes 32767; 100
    // becomes -100 as usual.
    return value == INT16_MIN ? INT16_MAX : int16_t(-value);
}

// SDL's triggers run 0..32767; the console's 0..255.
uint8_t TriggerValue(int16_t value)
{
    // Dropping seven bits maps 32767 to 255 and 16384 to 128. The test keeps a negative value from
    // wrapping round to a large one: -1 would otherwise read as 255.
    return value <= 0 ? 0 : uint8_t(value >> 7);
}

struct ButtonMap {
    SDL_GameControllerButton sdl;
    uint16_t button;
};

constexpr ButtonMap kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kDpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kDpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kDpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kDpadRight},
    {SDL_CONTROLLER_BUTTON_START, kStart},
    {SDL_CONTROLLER_BUTTON_BACK, kBack},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kLeftThumb},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kRightThumb},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kRightShoulder},
    {SDL_CONTROLLER_BUTTON_A, kButtonA},
    {SDL_CONTROLLER_BUTTON_B, kButtonB},
    {SDL_CONTROLLER_BUTTON_X, kButtonX},
    {SDL_CONTROLLER_BUTTON_Y, kButtonY},
};

// The console button of an SDL button; 0 for a button the pad has not.
uint16_t ButtonBit(uint8_t sdl_button)
{
    for (const ButtonMap& map : kButtons)
        if (map.sdl == sdl_button)
            return map.button;
    // OnButton can use the 0 as it is: setting, clearing or latching no bits changes nothing.
    return 0;
}

} // namespace

// Polls everything, the buttons included, from an open controller. GetState keeps the sticks and
// triggers and puts the latch's buttons in place of these.
GamepadState ReadController(SDL_GameController* controller)
{
    GamepadState state;
    for (const ButtonMap& map : kButtons)
        if (SDL_GameControllerGetButton(controller, map.sdl))
            state.buttons |= map.button;
    state.leftTrigger =
        TriggerValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    state.rightTrigger =
        TriggerValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    state.thumbLX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    state.thumbLY = FlipAxis(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    state.thumbRX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
    state.thumbRY = FlipAxis(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    return state;
}

SDLControllerDriver::SDLControllerDriver()
{
    // Controllers present at start; SDL also reports them as added later,
    // which then finds them open already.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i))
            OnDeviceAdded(i);
}

SDLControllerDriver::~SDLControllerDriver()
{
    for (Pad& pad : pads_)
        if (pad.controller)
            SDL_GameControllerClose(pad.controller);
}

void SDLControllerDriver::OnDeviceAdded(int device_index)
{
    // A device index is only a position in SDL's current list and can shift as devices come and
    // go; the instance id stays with the controller while it is plugged in, so the slot stores the
    // id.
    const int32_t instance_id = SDL_JoystickGetDeviceInstanceID(device_index);
    {
        std::lock_guard lock(mutex_);
        for (const Pad& pad : pads_)
            if (pad.controller && pad.instance_id == instance_id)
                return;
        Pad* free_pad = nullptr;
        for (Pad& pad : pads_)
            if (!pad.controller) {
                free_pad = &pad;
                break;
            }
        if (!free_pad) {
            Log(logcat::Input(), spdlog::level::info,
                "Controller ignored: all four slots are taken");
            return;
        }
        SDL_GameController* controller = SDL_GameControllerOpen(device_index);
        if (!controller) {
            Log(logcat::Input(), spdlog::level::warn, "Controller could not be opened: {}",
                SDL_GetError());
            return;
        }
        *free_pad = {controller, instance_id, 0, {}};
        Log(logcat::Input(), spdlog::level::info, "Controller '{}' in slot {}",
            SDL_GameControllerName(controller) ? SDL_GameControllerName(controller) : "?",
            free_pad - pads_.data());
    }
    // Called without the lock because mutex_ is not recursive: a listener that asked IsConnected
    // from inside the call would deadlock. The early returns above skip it, as no slot has
    // changed.
    DevicesChanged();
}

void SDLControllerDriver::OnDeviceRemoved(int32_t instance_id)
{
    {
        std::lock_guard lock(mutex_);
        Pad* found = nullptr;
        for (Pad& pad : pads_)
            if (pad.controller && pad.instance_id == instance_id)
                found = &pad;
        if (!found)
            return;
        // Closed and logged before the slot is reset, since the reset forgets the pointer. The
        // reset also clears the held bits and the latch, so the next controller in this slot
        // inherits no pressed button.
        SDL_GameControllerClose(found->controller);
        Log(logcat::Input(), spdlog::level::info, "Controller left slot {}", found - pads_.data());
        *found = {};
    }
    DevicesChanged();
}

void SDLControllerDriver::OnButton(int32_t instance_id, uint8_t sdl_button, bool down)
{
    const uint16_t bit = ButtonBit(sdl_button);
    std::lock_guard lock(mutex_);
    for (Pad& pad : pads_)
        if (pad.controller && pad.instance_id == instance_id) {
            // Both change under one lock, so a read never sees one without the other. After a tap
            // of A between two frames held is back to 0 but the latch has the press: the next
            // frame's reads show A down, the following frame's show it up.
            pad.held = down ? uint16_t(pad.held | bit) : uint16_t(pad.held & ~bit);
            down ? pad.latch.Press(bit) : pad.latch.Release(bit);
        }
}

bool SDLControllerDriver::IsConnected(uint32_t slot)
{
    std::lock_guard lock(mutex_);
    return slot < kSlotCount && pads_[slot].controller != nullptr;
}

GamepadState SDLControllerDriver::GetState(uint32_t slot)
{
    std::lock_guard lock(mutex_);
    if (slot >= kSlotCount || !pads_[slot].controller)
        return {};
    Pad& pad = pads_[slot];
    GamepadState state = ReadController(pad.controller);
    // The buttons come from the events alone. SDL's polled state changes as
    // SDL pumps its events, before the UI thread hands them on: a read
    // between the two would see a tap in the polled state and again, later,
    // in the latch.
    state.buttons = uint16_t(pad.latch.Read(pad.held));
    return state;
}

void SDLControllerDriver::EndFrame()
{
    std::lock_guard lock(mutex_);
    // Empty slots need no test: a latch that was not read this frame returns at once.
    for (Pad& pad : pads_)
        pad.latch.EndFrame();
}

bool SDLControllerDriver::SetVibration(uint32_t slot, Vibration vibration)
{
    std::lock_guard lock(mutex_);
    if (slot >= kSlotCount || !pads_[slot].controller)
        return false;
    // The console's motors run until told otherwise.
    return SDL_GameControllerRumble(pads_[slot].controller, vibration.leftMotorSpeed,
                                    vibration.rightMotorSpeed, SDL_MAX_UINT32) == 0;
}

} // namespace vell::input
