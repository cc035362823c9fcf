// Keeps the most recent 2,048 log lines in memory for the console overlay.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

namespace vell {

class LogCaptureSink : public spdlog::sinks::base_sink<std::mutex> {
  public:
    static constexpr size_t kCapacity = 2048;

    struct Line {
        int32_t level = 2;    // spdlog level number
        std::string category; // the logger's name
        std::string text;     // formatted, without trailing line breaks
    };

    // Formats lines as the bare message: the overlay shows level and category
    // from the entry itself.
    LogCaptureSink();

    // The captured lines, oldest first.
    std::vector<Line> Lines() const;
    uint64_t write_index() const;
    uint64_t count() const;
    uint64_t total() const;
    // The entry in ring slot 0..2047, whatever its age.
    Line Entry(size_t slot) const;

  protected:
    // Called by the base sink with its mutex held; takes the ring mutex inside,
    // so the order is always base mutex, then ring mutex.
    void sink_it_(const spdlog::details::log_msg& message) override { CaptureLine(message); }
    void flush_() override {}

  private:
    void CaptureLine(const spdlog::details::log_msg& message);

    std::array<Line, kCapacity> ring_;
    uint64_t write_index_ = 0;
    uint64_t count_ = 0;
    uint64_t total_ = 0;
    mutable std::mutex ring_mutex_;
};

} // namespace vell
