// A game controller of SDL's own for tests: a virtual joystick with a mapping
// of its buttons. Attach starts SDL's controller subsystem and plugs the
// joystick in; the object unplugs it and stops the subsystem again.
#pragma once

#include <SDL.h>

#include <string>

namespace vell::test {

class VirtualJoystick {
  public:
    VirtualJoystick() = default;
    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;
    ~VirtualJoystick()
    {
        if (index_ >= 0)
            SDL_JoystickDetachVirtual(index_);
        if (started_)
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    // `buttons` maps the controller's buttons to the joystick's ("a:b0,b:b1,").
    // False (SDL_GetError says why) when SDL has no virtual joysticks.
    bool Attach(const std::string& buttons)
    {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            return false;
        started_ = true;
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                           SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index_ < 0)
            return false;
        char guid[64];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index_), guid, sizeof(guid));
        return SDL_GameControllerAddMapping(
                   (std::string(guid) + ",Virtual pad," + buttons).c_str()) >= 0;
    }
    // Its device index, for SDL_GameControllerOpen.
    int index() const { return index_; }

  private:
    bool started_ = false;
    int index_ = -1;
};

} // namespace vell::test
