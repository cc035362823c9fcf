/*
 * Ties a mixer to an optional output device and publishes one system through an atomic pointer
 * that does not own it.
 */
#include "runtime/audio/audio_system.h"

#include <atomic>

namespace vell::audio {
namespace {
std::atomic<AudioSystem*> g_current{nullptr};
}

AudioSystem::AudioSystem() : mixer_(std::make_shared<Mixer>()) {}

AudioSystem::~AudioSystem()
{
    // The device goes first, which ends its callbacks into the mixer.
    device_.reset();
    AudioSystem* self = this;
    // Clears the pointer only if it still names this system; another one made current since then
    // stays.
    g_current.compare_exchange_strong(self, nullptr);
}

std::unique_ptr<AudioSystem> AudioSystem::CreateOffline()
{
    return std::unique_ptr<AudioSystem>(new AudioSystem());
}

std::unique_ptr<AudioSystem> AudioSystem::CreateWithDevice(const AudioDevice::Options& options,
                                                           std::string& error)
{
    std::unique_ptr<AudioSystem> system(new AudioSystem());
    system->device_ = AudioDevice::Open(*system->mixer_, options, error);
    if (!system->device_)
        return nullptr;
    return system;
}

AudioSystem* AudioSystem::Current()
{
    return g_current.load(std::memory_order_acquire);
}

void AudioSystem::MakeCurrent()
{
    g_current.store(this, std::memory_order_release);
}

} // namespace vell::audio
