// The program's audio system: the mixer played through SDL's default output at
// 48 kHz, float, stereo (SDL's "dummy" driver where there is no sound device).
#pragma once

#include <memory>

#include "runtime/audio/audio_system.h"

namespace vell::kernel {
class FunctionDispatcher;
}

namespace vell::audio::sdl {

class SDLAudioSystem {
  public:
    // Opens the output and makes the system the one the platform's audio layer
    // plays through. Null (with the reason logged) when not even the dummy
    // driver can be opened.
    static std::unique_ptr<AudioSystem> Create(kernel::FunctionDispatcher& dispatcher);
};

} // namespace vell::audio::sdl
