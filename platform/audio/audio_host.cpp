/*
 * Finds or opens the audio system that the audio calls play through, and provides their log.
 */
#include "platform/audio/audio_host.h"

#include <mutex>

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace vell::audio {

AudioSystem* AcquireAudioSystem(const AudioDevice::Options& options)
{
    static std::mutex mutex;
    static std::unique_ptr<AudioSystem> own;
    // Held through both the check and the opening, so two first callers cannot each open a device.
    // After a failure own is null and the next call tries again.
    std::lock_guard lock(mutex);
    if (AudioSystem* current = AudioSystem::Current())
        return current;
    std::string error;
    own = AudioSystem::CreateWithDevice(options, error);
    if (!own) {
        Log(AudioLog(), spdlog::level::err, "Audio output could not be opened: {}", error);
        return nullptr;
    }
    Log(AudioLog(), spdlog::level::info, "Audio output opened on driver '{}'",
        own->device()->driver());
    own->MakeCurrent();
    return own.get();
}

spdlog::logger& AudioLog()
{
    static spdlog::logger* const logger = GetLoggerRaw(logcat::Audio());
    return *logger;
}

} // namespace vell::audio
