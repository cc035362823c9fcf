/*
 * Mixes queued voices into fixed packets, which render() hands out in pieces of whatever size is
 * asked for. For each packet renderPacket() runs the hooks, then resamples the playing voices
 * under mutex_, and finally runs effects, sums and limits without that lock. mutex_ guards the
 * voices and hooks, while renderMutex_ is held for a whole render() call. The order is
 * renderMutex_ before mutex_, so code that waits for a packet must have let go of mutex_ first.
 */
#include "runtime/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace vell::audio {

// One source voice: its settings and queue, which callers change under the mixer's lock, and the
// scratch data the render thread goes on using after that lock is released.
struct Mixer::Voice {
    explicit Voice(const VoiceFormat& f)
        : format(f), levels(DefaultLevels(f.channels)), planar(size_t(f.channels) * kPacketFrames)
    {
    }

    const float* frame(const VoiceBuffer& b, uint32_t index) const
    {
        return b.samples->data() + size_t(index) * format.channels;
    }

    // The frame that follows the current one, or null when the queue ends there.
    const float* peekNext() const
    {
        // Needs a queue that is not empty, as does advance(). Both follow the same path, so that
        // interpolation heads for the very frame that plays next.
        const VoiceBuffer& b = queue.front();
        uint32_t next = position + 1;
        // With a loop of 100 to 200, frame 199 is followed by frame 100, so the seam is
        // interpolated like any other step. A looping buffer never leaves the queue by itself, and
        // buffers behind it wait.
        if (b.loop && next >= b.loopEnd)
            return frame(b, b.loopBegin);
        if (!b.loop && next >= b.endFrame) {
            if (queue.size() < 2)
                return nullptr;
            return frame(queue[1], queue[1].beginFrame);
        }
        return frame(b, next);
    }

    // Moves to the next source frame; false when the queue has run out.
    bool advance()
    {
        const VoiceBuffer& b = queue.front();
        // Counted before the end checks, so the last frame of a buffer is included.
        ++framesPlayed;
        uint32_t next = position + 1;
        if (b.loop && next >= b.loopEnd) {
            position = b.loopBegin;
            return true;
        }
        if (!b.loop && next >= b.endFrame) {
            // b refers to the buffer removed here and must not be used afterwards.
            queue.pop_front();
            if (queue.empty())
                return false;
            position = queue.front().beginFrame;
            return true;
        }
        position = next;
        return true;
    }

    // Fills planar with the next packet at 48 kHz (linear interpolation between
    // source frames; silence once the queue is empty).
    void pull()
    {
        // Clearing first means that a queue which runs out midway leaves the rest of the packet
        // silent.
        std::fill(planar.begin(), planar.end(), 0.0f);
        const uint32_t channels = format.channels;
        // Source frames per output frame: 24000 Hz at ratio 1 gives 0.5, so every second output
        // frame lies midway between two source frames.
        const double step = double(format.sampleRate) * double(pitch) / double(kOutputRate);
        for (uint32_t i = 0; i < kPacketFrames && !queue.empty(); ++i) {
            const float* a = frame(queue.front(), position);
            const float* b = peekNext();
            const float t = float(fraction);
            for (uint32_t c = 0; c < channels; ++c) {
                // With nothing queued behind the last frame, it is blended towards silence.
                float next = b ? b[c] : 0.0f;
                planar[c * kPacketFrames + i] = a[c] + (next - a[c]) * t;
            }
            fraction += step;
            // A step above 1 passes several source frames at once: 48000 Hz at ratio 2 advances
            // twice per output frame. What remains of the fraction carries over into the next
            // packet.
            while (fraction >= 1.0) {
                fraction -= 1.0;
                if (!advance()) {
                    // The queue is empty now, which also ends the outer loop.
                    fraction = 0.0;
                    break;
                }
            }
        }
    }

    const VoiceFormat format;
    // Guarded by Mixer::mutex_.
    bool running = false;
    float volume = 1.0f;
    float pitch = 1.0f;
    std::vector<float> levels;
    std::shared_ptr<const std::vector<std::shared_ptr<VoiceEffect>>> effects;
    std::deque<VoiceBuffer> queue;
    uint32_t position = 0;
    double fraction = 0.0;
    uint64_t framesPlayed = 0;
    // Render thread only: this packet's samples, gains and effect chain.
    std::vector<float> planar;
    std::array<float, kMaxVoiceChannels * 2> gains{};
    std::shared_ptr<const std::vector<std::shared_ptr<VoiceEffect>>> chain;
};

std::vector<float> Mixer::DefaultLevels(uint32_t channels)
{
    std::vector<float> levels(channels * 2, 0.0f);
    if (channels == 1) {
        levels[0] = levels[1] = 1.0f;
    } else {
        // Even channels go left and odd ones right: with four channels, levels 0, 3, 4 and 7 are
        // set to 1.
        for (uint32_t c = 0; c < channels; ++c)
            levels[c * 2 + c % 2] = 1.0f;
    }
    return levels;
}

Mixer::Mixer() = default;
Mixer::~Mixer() = default;

Mixer::VoiceId Mixer::createVoice(const VoiceFormat& format)
{
    if (format.channels == 0 || format.channels > kMaxVoiceChannels || format.sampleRate == 0)
        return 0;
    std::lock_guard lock(mutex_);
    VoiceId id = nextId_++;
    // 0 reports failure, so the counter skips it when it wraps.
    if (nextId_ == 0)
        nextId_ = 1;
    voices_[id] = std::make_shared<Voice>(format);
    return id;
}

void Mixer::destroyVoice(VoiceId voice)
{
    // Declared outside the locked block, so that this reference is dropped only after mutex_ is
    // released and the wait below is over.
    std::shared_ptr<Voice> dying;
    bool hasEffects = false;
    {
        std::lock_guard lock(mutex_);
        auto it = voices_.find(voice);
        if (it == voices_.end())
            return;
        dying = std::move(it->second);
        voices_.erase(it);
        hasEffects = dying->effects && !dying->effects->empty();
    }
    // A packet being mixed may still run the voice's effects: wait for it, so
    // that the effects (which may call into memory the caller is about to
    // release) are done and go here. On the mixer's own thread (from a hook or
    // an effect) the voice goes when that packet ends.
    if (hasEffects)
        waitForPacket();
}

bool Mixer::onRenderThread() const
{
    // Holds only inside render(), which stores its thread's id on entry and clears it on leaving.
    return renderThread_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void Mixer::waitForPacket()
{
    // Taking the lock and dropping it at once is the whole wait: render() holds it until it
    // returns. On the render thread itself this would deadlock, since the mutex is not recursive.
    if (!onRenderThread())
        std::lock_guard renderLock(renderMutex_);
}

std::shared_ptr<Mixer::Voice> Mixer::find(VoiceId voice) const
{
    auto it = voices_.find(voice);
    return it == voices_.end() ? nullptr : it->second;
}

bool Mixer::start(VoiceId voice)
{
    std::lock_guard lock(mutex_);
    auto v = find(voice);
    if (!v)
        return false;
    v->running = true;
    return true;
}

bool Mixer::stop(VoiceId voice)
{
    std::lock_guard lock(mutex_);
    auto v = find(voice);
    if (!v)
        return false;
    v->running = false;
    return true;
}

bool Mixer::setVolume(VoiceId voice, float volume)
{
    std::lock_guard lock(mutex_);
    auto v = find(voice);
    if (!v)
        return false;
    v->volume = volume;
    return true;
}

bool Mixer::setPitchRatio(VoiceId voice, float ratio)
{
    std::lock_guard lock(mutex_);
    auto v = find(voice);
    if (!v)
        return false;
    // std::clamp would let a NaN through, and it would then spoil the position arithmetic in
    // pull().
    v->pitch = std::isnan(ratio) ? 1.0f : std::clamp(ratio, 1.0f / 16.0f, 16.0f);
    return true;
}

bool Mixer::setOutputLevels(VoiceId voice, std::span<const float> levels)
{
    std::lock_guard lock(mutex_);
    auto v = find(voice);
    if (!v || levels.size() != v->levels.size())
        return false;
    std::copy(levels.begin(), levels.end(), v->levels.begin());
    return true;
}

bool Mixer::setEffects(VoiceId voice, std::vector<std::shared_ptr<VoiceEffect>> chain)
{
    // The chain is never altered in place, only replaced. A packet being mixed keeps its own
    // reference, so the old effects may still run after this returns.
    auto shared =
        std::make_shared<const std::vector<std::shared_ptr<VoiceEffect>>>(std::move(chain));
    std::lock_guard lock(mutex_);
    auto v = find(voice);
    if (!v)
        return false;
    v->effects = std::move(shared);
    return true;
}

bool Mixer::submit(VoiceId voice, VoiceBuffer buffer)
{
    std::lock_guard lock(mutex_);
    auto v = find(voice);
    if (!v || !buffer.samples)
        return false;
    const uint32_t channels = v->format.channels;
    // Only whole frames are accepted: stereo samples must come in an even number.
    if (buffer.samples->size() % channels != 0)
        return false;
    const uint64_t frames = buffer.samples->size() / channels;
    // A loop ignores endFrame. Its start may lie before the loop: beginning at 0 with a loop of
    // 100 to 200 plays 0 to 199, then 100 to 199 repeatedly. These checks also refuse empty
    // buffers, and pull() relies on them because it reads frames without testing bounds.
    if (buffer.loop) {
        if (!(buffer.loopBegin < buffer.loopEnd && buffer.loopEnd <= frames &&
              buffer.beginFrame < buffer.loopEnd))
            return false;
    } else if (!(buffer.beginFrame < buffer.endFrame && buffer.endFrame <= frames)) {
        return false;
    }
    if (v->format.maxQueued != 0 && v->queue.size() >= v->format.maxQueued)
        return false;
    // Only the front buffer has a position; for later ones advance() sets it when their turn
    // comes.
    if (v->queue.empty()) {
        v->position = buffer.beginFrame;
        v->fraction = 0.0;
    }
    v->queue.push_back(std::move(buffer));
    return true;
}

std::optional<VoiceStatus> Mixer::status(VoiceId voice) const
{
    std::lock_guard lock(mutex_);
    auto v = find(voice);
    if (!v)
        return std::nullopt;
    return VoiceStatus{v->running, uint32_t(v->queue.size()), v->framesPlayed};
}

size_t Mixer::voiceCount() const
{
    std::lock_guard lock(mutex_);
    return voices_.size();
}

void Mixer::setPacketHook(const void* owner, std::function<void()> hook)
{
    // Held by shared pointer so that a packet in progress can finish with the hook it picked up,
    // even if that hook is replaced meanwhile.
    auto shared = std::make_shared<std::function<void()>>(std::move(hook));
    std::lock_guard lock(mutex_);
    for (auto& entry : hooks_) {
        if (entry.first == owner) {
            entry.second = std::move(shared);
            return;
        }
    }
    hooks_.emplace_back(owner, std::move(shared));
}

void Mixer::removePacketHook(const void* owner)
{
    {
        std::lock_guard lock(mutex_);
        std::erase_if(hooks_, [owner](const auto& entry) { return entry.first == owner; });
    }
    // The hook may be running for the packet being mixed; once this returns it
    // is never called again.
    waitForPacket();
}

void Mixer::render(float* out, uint32_t frames)
{
    std::lock_guard renderLock(renderMutex_);
    renderThread_.store(std::this_thread::get_id(), std::memory_order_release);
    // Destroyed before renderLock, so the id is cleared while the lock is still held and cannot
    // wipe out that of the next rendering thread.
    struct LeaveRender {
        std::atomic<std::thread::id>& thread;
        ~LeaveRender() { thread.store(std::thread::id(), std::memory_order_release); }
    } leave{renderThread_};
    uint32_t done = 0;
    while (done < frames) {
        // Leftover frames serve the next call: after a first request for 300, the second packet
        // has 44 frames used and 212 left.
        if (packetPos_ == kPacketFrames) {
            renderPacket();
            packetPos_ = 0;
        }
        uint32_t n = std::min(frames - done, kPacketFrames - packetPos_);
        std::copy_n(packet_.data() + packetPos_ * kOutputChannels, n * kOutputChannels,
                    out + size_t(done) * kOutputChannels);
        packetPos_ += n;
        done += n;
    }
    framesRendered_.fetch_add(frames, std::memory_order_relaxed);
}

uint64_t Mixer::framesRendered() const
{
    return framesRendered_.load(std::memory_order_relaxed);
}

LimiterCounts Mixer::limiterCounts() const
{
    // Each value is read atomically but not as a pair, so the two may stem from different packets.
    return {framesLimited_.load(std::memory_order_relaxed),
            largestPeak_.load(std::memory_order_relaxed)};
}

void Mixer::renderPacket()
{
    {
        // Copied so that hooks run without the lock and may call the mixer. Voices are gathered
        // afterwards, so buffers a hook submits can play in this same packet.
        std::lock_guard lock(mutex_);
        for (const auto& entry : hooks_)
            hookSnapshot_.push_back(entry.second);
    }
    for (const auto& hook : hookSnapshot_)
        (*hook)();
    hookSnapshot_.clear();

    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, v] : voices_) {
            // A running voice with effects keeps feeding them (silence once its
            // queue is empty), so that an analysis decays instead of freezing.
            const bool hasEffects = v->effects && !v->effects->empty();
            if (!v->running || (v->queue.empty() && !hasEffects))
                continue;
            // Resampling needs the lock because it consumes the queue. Gains and chain are copied
            // here too, so that later setter calls take effect from the next packet.
            v->pull();
            for (size_t i = 0; i < v->levels.size(); ++i)
                v->gains[i] = v->levels[i] * v->volume;
            v->chain = v->effects;
            active_.push_back(v);
        }
    }

    packet_.fill(0.0f);
    for (const auto& v : active_) {
        const uint32_t channels = v->format.channels;
        // Effects get the samples before volume and output levels are applied.
        if (v->chain) {
            for (const auto& effect : *v->chain)
                effect->process(v->planar.data(), channels);
        }
        for (uint32_t c = 0; c < channels; ++c) {
            const float* in = v->planar.data() + c * kPacketFrames;
            const float left = v->gains[c * 2];
            const float right = v->gains[c * 2 + 1];
            for (uint32_t i = 0; i < kPacketFrames; ++i) {
                packet_[i * 2] += in[i] * left;
                packet_[i * 2 + 1] += in[i] * right;
            }
        }
        // Drops the packet's hold on the chain, so that replaced effects are not kept alive by an
        // idle voice.
        v->chain.reset();
    }
    // Releases the voices but keeps the vector's capacity for the next packet.
    active_.clear();

    // The limiter's gain and hold carry over from packet to packet, so each packet must pass
    // through it exactly once and in order.
    framesLimited_.fetch_add(limiter_.process(packet_.data(), kPacketFrames),
                             std::memory_order_relaxed);
    largestPeak_.store(limiter_.largestPeak(), std::memory_order_relaxed);
}

} // namespace vell::audio
