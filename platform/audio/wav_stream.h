// A song file played from disk: a RIFF WAVE file of 16-bit PCM, mono or stereo,
// at any rate, read a block at a time and converted to 48 kHz stereo.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vell::audio {

class WavStream {
  public:
    // False with a reason for a file that is missing, not a 16-bit PCM WAVE file,
    // or whose chunks do not fit it. A data chunk longer than the file plays what
    // is there.
    bool open(const std::filesystem::path& path, std::string& error);

    // Writes up to frames 48 kHz stereo frames (interleaved, -1..1) and returns how
    // many it wrote; fewer only at the end of the song.
    uint32_t read(float* out, uint32_t frames);

    bool finished() const { return finished_; }
    uint32_t sampleRate() const { return rate_; }
    // Length in source frames.
    uint64_t frames() const { return totalFrames_; }

  private:
    // The next source frame as stereo; false at the end of the data.
    bool nextFrame(float frame[2]);

    std::ifstream file_;
    uint32_t channels_ = 0;
    uint32_t rate_ = 0;
    uint64_t totalFrames_ = 0;
    uint64_t framesLeft_ = 0;
    std::vector<uint8_t> block_;
    size_t blockPos_ = 0;
    // Interpolation between source frames a and b, at fraction t.
    float a_[2] = {0, 0};
    float b_[2] = {0, 0};
    bool haveB_ = false;
    double t_ = 0.0;
    double step_ = 1.0;
    bool finished_ = true;
};

} // namespace vell::audio
