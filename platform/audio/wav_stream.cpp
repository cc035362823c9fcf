/*
 * Reads a song from a little-endian RIFF WAVE file and resamples it to the mixer's output rate by
 * linear interpolation. open walks the chunks, leaves the file at the first sample and loads the
 * first two source frames into a_ and b_. read then steps between those two, fetching more through
 * nextFrame, which refills block_ from disk. Until an open succeeds finished_ stays true, and read
 * writes nothing.
 */
#include "platform/audio/wav_stream.h"

#include <algorithm>
#include <cstring>

#include "runtime/audio/mixer.h"

namespace vell::audio {
namespace {

// Counted in frames, so a block takes 8 KB for mono and 16 KB for stereo.
constexpr size_t kBlockFrames = 4096;

uint32_t LE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t LE16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

bool WavStream::open(const std::filesystem::path& path, std::string& error)
{
    // Set before anything can fail, so each error return leaves a stream that reads as ended.
    finished_ = true;
    file_ = std::ifstream(path, std::ios::binary);
    if (!file_) {
        error = "cannot open " + path.string();
        return false;
    }
    std::error_code ec;
    const uint64_t fileSize = std::filesystem::file_size(path, ec);
    uint8_t riff[12];
    if (ec || !file_.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = path.string() + " is not a RIFF WAVE file";
        return false;
    }
    // Walk the chunks up to the data chunk; the format chunk must come first.
    bool haveFormat = false;
    uint64_t at = 12;
    while (true) {
        uint8_t header[8];
        if (at + 8 > fileSize || !file_.seekg(std::streamoff(at)) ||
            !file_.read(reinterpret_cast<char*>(header), 8)) {
            error = path.string() + " has no data chunk";
            return false;
        }
        const uint32_t size = LE32(header + 4);
        at += 8;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            uint8_t fmt[16];
            // A longer format chunk is accepted: at still points to the chunk's start, so the step
            // at the loop's end skips the extra bytes.
            if (size < 16 || at + 16 > fileSize || !file_.read(reinterpret_cast<char*>(fmt), 16)) {
                error = path.string() + " has a truncated format chunk";
                return false;
            }
            const uint16_t format = LE16(fmt);
            channels_ = LE16(fmt + 2);
            rate_ = LE32(fmt + 4);
            const uint16_t bits = LE16(fmt + 14);
            if (format != 1 || bits != 16 || (channels_ != 1 && channels_ != 2) || rate_ < 1000 ||
                rate_ > 192000) {
                error =
                    path.string() + " is not 16-bit PCM, mono or stereo, at 1,000 to 192,000 Hz";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat) {
                error = path.string() + " has its data before its format";
                return false;
            }
            const uint64_t available = fileSize - at;
            // Rounds down to whole frames: 10 bytes of stereo give 2 frames. The file now stands
            // at the first sample, where nextFrame reads on without a seek.
            totalFrames_ = std::min<uint64_t>(size, available) / (channels_ * 2);
            break;
        }
        // RIFF pads chunks to an even length: one of 5 bytes is followed by a pad byte, so 6 are
        // skipped.
        at += size + (size & 1);
    }
    framesLeft_ = totalFrames_;
    block_.clear();
    blockPos_ = 0;
    // Source frames per output frame: a 24 kHz song on a 48 kHz output moves 0.5 each time.
    step_ = double(rate_) / double(kOutputRate);
    t_ = 0.0;
    // A song without samples opens and plays nothing.
    finished_ = !nextFrame(a_);
    haveB_ = !finished_ && nextFrame(b_);
    return true;
}

bool WavStream::nextFrame(float frame[2])
{
    const size_t frameBytes = channels_ * 2;
    if (blockPos_ + frameBytes > block_.size()) {
        if (framesLeft_ == 0)
            return false;
        const uint64_t n = std::min<uint64_t>(framesLeft_, kBlockFrames);
        block_.resize(n * frameBytes);
        // A short read ends the song and drops the partial block.
        if (!file_.read(reinterpret_cast<char*>(block_.data()), std::streamsize(block_.size()))) {
            framesLeft_ = 0;
            return false;
        }
        framesLeft_ -= n;
        blockPos_ = 0;
    }
    const uint8_t* p = block_.data() + blockPos_;
    frame[0] = float(int16_t(LE16(p))) * (1.0f / 32768.0f);
    frame[1] = channels_ == 2 ? float(int16_t(LE16(p + 2))) * (1.0f / 32768.0f) : frame[0];
    blockPos_ += frameBytes;
    return true;
}

uint32_t WavStream::read(float* out, uint32_t frames)
{
    uint32_t written = 0;
    while (written < frames && !finished_) {
        const float t = float(t_);
        for (int c = 0; c < 2; ++c) {
            // After the last source frame the interpolation runs toward silence.
            const float next = haveB_ ? b_[c] : 0.0f;
            out[written * 2 + c] = a_[c] + (next - a_[c]) * t;
        }
        ++written;
        t_ += step_;
        // One output frame may pass several source frames: from 96 kHz to 48 kHz the step is 2, so
        // this runs twice. The fraction stays in t_.
        while (t_ >= 1.0 && !finished_) {
            t_ -= 1.0;
            if (!haveB_) {
                finished_ = true;
                break;
            }
            a_[0] = b_[0];
            a_[1] = b_[1];
            haveB_ = nextFrame(b_);
        }
    }
    return written;
}

} // namespace vell::audio
