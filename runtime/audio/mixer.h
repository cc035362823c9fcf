// The software mixer behind every sound the program makes: source voices with
// buffer queues, volumes, output levels and effect chains, mixed into 48 kHz
// stereo float in packets of 256 frames, which the master limiter keeps within
// full scale. The audio device pulls from it on its own thread; tests call
// render() directly.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

#include "runtime/audio/limiter.h"

namespace vell::audio {

inline constexpr uint32_t kOutputRate = 48000;
inline constexpr uint32_t kOutputChannels = 2;
inline constexpr uint32_t kPacketFrames = 256;
inline constexpr uint32_t kMaxVoiceChannels = 8;

// A run of interleaved float samples for one voice. Plays [beginFrame, endFrame)
// once; a looping buffer plays from beginFrame and then repeats
// [loopBegin, loopEnd) until the voice is stopped or destroyed.
struct VoiceBuffer {
    std::shared_ptr<const std::vector<float>> samples;
    uint32_t beginFrame = 0;
    uint32_t endFrame = 0;
    bool loop = false;
    uint32_t loopBegin = 0;
    uint32_t loopEnd = 0;
};

// What the master limiter did since the mixer was made.
struct LimiterCounts {
    uint64_t limitedFrames = 0; // frames of the mix it turned down
    float largestPeak = 0.0f;   // the largest sample of the mix before it
};

// One stage of a voice's effect chain. process() runs on the mixer's thread with
// one packet of the voice's samples at 48 kHz: planar, channel k's kPacketFrames
// samples start at planar[k * kPacketFrames]; it may change them in place.
class VoiceEffect {
  public:
    virtual ~VoiceEffect() = default;
    virtual void process(float* planar, uint32_t channels) = 0;
};

struct VoiceFormat {
    uint32_t channels = 1; // 1..kMaxVoiceChannels
    uint32_t sampleRate = kOutputRate;
    uint32_t maxQueued = 0; // buffers a voice accepts at once; 0 = no limit
};

struct VoiceStatus {
    bool running = false;      // started and not stopped
    uint32_t queued = 0;       // buffers not yet played to their end
    uint64_t framesPlayed = 0; // source frames consumed since creation
};

class Mixer {
  public:
    using VoiceId = uint32_t; // never 0

    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // The levels a new voice starts with: mono to both sides, channel k to side
    // k % 2 (levels[k * 2 + side]).
    static std::vector<float> DefaultLevels(uint32_t channels);

    // A stopped voice with an empty queue, volume 1 and the default output levels.
    // 0 for an unusable format.
    VoiceId createVoice(const VoiceFormat& format);
    // Returns once no packet being mixed runs the voice's effects any more
    // (called from a hook or an effect, the voice goes when that packet ends).
    void destroyVoice(VoiceId voice);

    // Every operation below returns false when the voice does not exist.
    bool start(VoiceId voice);
    bool stop(VoiceId voice);
    bool setVolume(VoiceId voice, float volume);
    // Frequency ratio on top of the conversion from the voice's rate to 48 kHz;
    // kept within 1/16..16.
    bool setPitchRatio(VoiceId voice, float ratio);
    // levels[k * 2 + side]: gain of source channel k on output side 0 (left) or 1.
    bool setOutputLevels(VoiceId voice, std::span<const float> levels);
    bool setEffects(VoiceId voice, std::vector<std::shared_ptr<VoiceEffect>> chain);
    // False too when the queue is full or the buffer's ranges do not fit its samples.
    bool submit(VoiceId voice, VoiceBuffer buffer);
    std::optional<VoiceStatus> status(VoiceId voice) const;
    size_t voiceCount() const;

    // Called on the mixer's thread before every packet, without the mixer's lock
    // held (so it may call back into the mixer). One hook per owner key.
    void setPacketHook(const void* owner, std::function<void()> hook);
    // Returns once the hook is not running and never will again (unless called
    // from the mixer's own thread).
    void removePacketHook(const void* owner);

    // Mixes the next frames into out (interleaved stereo, frames * 2 floats).
    void render(float* out, uint32_t frames);
    // Frames handed out by render() so far.
    uint64_t framesRendered() const;
    // The summed mix goes through the master limiter (limiter.h) last, so that
    // it never leaves full scale; this is what the limiter did so far.
    LimiterCounts limiterCounts() const;

  private:
    struct Voice;

    void renderPacket();
    std::shared_ptr<Voice> find(VoiceId voice) const;
    bool onRenderThread() const;
    // Waits for the packet being mixed, if any (no wait on the mixer's thread).
    void waitForPacket();

    mutable std::mutex mutex_;
    std::unordered_map<VoiceId, std::shared_ptr<Voice>> voices_;
    VoiceId nextId_ = 1;
    std::vector<std::pair<const void*, std::shared_ptr<std::function<void()>>>> hooks_;

    // Render-thread state.
    std::mutex renderMutex_;
    std::atomic<std::thread::id> renderThread_{};
    std::vector<std::shared_ptr<Voice>> active_;
    std::vector<std::shared_ptr<std::function<void()>>> hookSnapshot_;
    std::array<float, kPacketFrames * kOutputChannels> packet_{};
    uint32_t packetPos_ = kPacketFrames;
    Limiter limiter_;
    std::atomic<uint64_t> framesRendered_{0};
    std::atomic<uint64_t> framesLimited_{0};
    std::atomic<float> largestPeak_{0.0f};
};

} // namespace vell::audio
