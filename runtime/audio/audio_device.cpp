/*
 * Connects a Mixer to an SDL output device. Open() tries the current driver and then the dummy
 * one, and unpauses the device once the object is complete. From then on SDL calls Callback() on
 * its own thread, which renders straight into SDL's buffer, so the mixer must outlive this object.
 */
#include "runtime/audio/audio_device.h"

#include <SDL.h>

#include "runtime/audio/mixer.h"

namespace vell::audio {
namespace {

// Opens the audio subsystem and a device on the current driver; 0 on failure.
SDL_AudioDeviceID OpenOnCurrentDriver(const AudioDevice::Options& options,
                                      SDL_AudioCallback callback, void* user)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 0;
    SDL_AudioSpec want{};
    want.freq = int(kOutputRate);
    want.format = AUDIO_F32SYS;
    want.channels = uint8_t(kOutputChannels);
    want.samples = uint16_t(options.bufferFrames);
    want.callback = callback;
    want.userdata = user;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(
        options.deviceName.empty() ? nullptr : options.deviceName.c_str(), 0, &want, &have, 0);
    // Balances the init above, so that a second attempt initialises audio afresh and can pick
    // another driver.
    if (id == 0)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return id;
}

} // namespace

std::unique_ptr<AudioDevice> AudioDevice::Open(Mixer& mixer, const Options& options,
                                               std::string& error)
{
    std::unique_ptr<AudioDevice> device(new AudioDevice(mixer));
    SDL_AudioDeviceID id = OpenOnCurrentDriver(options, &AudioDevice::Callback, device.get());
    if (id == 0) {
        // Copied now, because the second attempt can replace SDL's error text.
        std::string reason = SDL_GetError();
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        Options fallback = options;
        // A name chosen for a real device would not match one of the dummy driver's.
        fallback.deviceName.clear();
        id = OpenOnCurrentDriver(fallback, &AudioDevice::Callback, device.get());
        if (id == 0) {
            error = "no audio output (" + reason + "; dummy driver: " + SDL_GetError() + ")";
            return nullptr;
        }
    }
    device->device_ = id;
    const char* driver = SDL_GetCurrentAudioDriver();
    device->driver_ = driver ? driver : "";
    // SDL opens devices paused; the callback starts only here, after the fields are set.
    SDL_PauseAudioDevice(id, 0);
    return device;
}

AudioDevice::~AudioDevice()
{
    if (device_ != 0) {
        // Closing ends the callbacks, so none can reach this object once it is gone.
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioDevice::Callback(void* user, uint8_t* stream, int bytes)
{
    auto* self = static_cast<AudioDevice*>(user);
    // A stereo float frame takes 8 bytes: 8192 bytes ask for 1024 frames.
    const uint32_t frames = uint32_t(bytes) / (sizeof(float) * kOutputChannels);
    self->mixer_.render(reinterpret_cast<float*>(stream), frames);
}

} // namespace vell::audio
