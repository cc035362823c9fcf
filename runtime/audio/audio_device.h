// The host's audio output: an SDL audio device at 48 kHz, float, stereo, whose
// callback thread pulls every frame from a Mixer. Where no real device exists
// (a server, a test machine) SDL's "dummy" driver plays into nothing at the same
// pace, so that everything downstream runs the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vell::audio {

class Mixer;

class AudioDevice {
  public:
    struct Options {
        uint32_t bufferFrames = 1024; // frames per device callback
        std::string deviceName;       // empty: the default device
    };

    // Null with a reason when not even the dummy driver can be opened.
    static std::unique_ptr<AudioDevice> Open(Mixer& mixer, const Options& options,
                                             std::string& error);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // The SDL driver in use ("pulseaudio", "alsa", "dummy", ...).
    const std::string& driver() const { return driver_; }

  private:
    AudioDevice(Mixer& mixer) : mixer_(mixer) {}
    static void Callback(void* user, uint8_t* stream, int bytes);

    Mixer& mixer_;
    uint32_t device_ = 0;
    std::string driver_;
};

} // namespace vell::audio
