// What the audio calls share on the host side: the audio system they play
// through, and their log.
#pragma once

#include <memory>

#include "runtime/log/logging.h"

#include "runtime/audio/audio_system.h"

namespace vell::audio {

// The runtime's current audio system. When the runtime has made none current,
// the first caller opens one on the default output (with the given device
// options) and it stays for the rest of the process. Null when no output at all
// can be opened (the reason is logged).
AudioSystem* AcquireAudioSystem(const AudioDevice::Options& options = {});

// The "audio" log category.
spdlog::logger& AudioLog();

} // namespace vell::audio
