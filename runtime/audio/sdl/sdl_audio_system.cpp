/*
 * Opens the audio system with default settings, makes it the current one and hands its ownership
 * to the caller.
 */
#include "runtime/audio/sdl/sdl_audio_system.h"

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace vell::audio::sdl {

std::unique_ptr<AudioSystem> SDLAudioSystem::Create(kernel::FunctionDispatcher&)
{
    const LogCategoryId log = logcat::Audio();
    std::string error;
    std::unique_ptr<AudioSystem> system = AudioSystem::CreateWithDevice({}, error);
    if (!system) {
        Log(log, spdlog::level::err, "No audio output: {}", error);
        return nullptr;
    }
    // The system may have no device to ask, and the driver then shows as "none".
    Log(log, spdlog::level::info, "Audio output at {} Hz, float, stereo, on SDL's '{}' driver",
        kOutputRate, system->device() ? system->device()->driver() : "none");
    // Reached only once opening succeeded, so a failure leaves the current system as it was.
    system->MakeCurrent();
    return system;
}

} // namespace vell::audio::sdl
