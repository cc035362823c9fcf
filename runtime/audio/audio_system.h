// The runtime's audio system: the mixer every sound goes through and, when the
// program plays for real, the output device that pulls from it. The platform's
// audio layer works on the current system; a test makes an offline one current
// and renders frames itself.
#pragma once

#include <memory>
#include <string>

#include "runtime/audio/audio_device.h"
#include "runtime/audio/mixer.h"

namespace vell::audio {

class AudioSystem {
  public:
    // A mixer without a device: nothing plays until render() is called.
    static std::unique_ptr<AudioSystem> CreateOffline();
    // A mixer played through the default output (SDL's dummy driver when there
    // is none). Null with a reason on failure.
    static std::unique_ptr<AudioSystem> CreateWithDevice(const AudioDevice::Options& options,
                                                         std::string& error);
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    Mixer& mixer() { return *mixer_; }
    // For objects that must be able to outlive the system (voices behind guest
    // handles): the mixer stays until its last user lets go.
    std::shared_ptr<Mixer> sharedMixer() { return mixer_; }
    // Null for an offline system.
    AudioDevice* device() { return device_.get(); }

    // Renders frames of the mix into out (interleaved stereo) without a device.
    void renderOffline(float* out, uint32_t frames) { mixer_->render(out, frames); }

    // The system the platform's audio layer uses; null until one is made current.
    static AudioSystem* Current();
    void MakeCurrent();

  private:
    AudioSystem();

    // Declared before the device so that the device, which calls into the mixer
    // from its thread, is closed first.
    std::shared_ptr<Mixer> mixer_;
    std::unique_ptr<AudioDevice> device_;
};

} // namespace vell::audio
