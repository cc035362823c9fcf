/*
 * Copies log lines into a fixed ring that readers snapshot. The base sink calls CaptureLine under
 * its own mutex, while ring_mutex_ covers the ring and its counters, so readers need only the
 * latter. Slots wrap by masking with kCapacity - 1, which works only while the capacity is a power
 * of two.
 */
#include "runtime/log/log_capture_sink.h"

#include <type_traits>

#include <spdlog/pattern_formatter.h>

namespace vell {

// Lines up to 250 bytes are formatted in place, without a heap allocation.
static_assert(std::is_same_v<spdlog::memory_buf_t, fmt::basic_memory_buffer<char, 250>>);

LogCaptureSink::LogCaptureSink()
{
    set_pattern_("%v");
}

void LogCaptureSink::CaptureLine(const spdlog::details::log_msg& message)
{
    // Copying and formatting come before the ring lock, so readers are held up only for the moves
    // into the slot.
    std::string category(message.logger_name.data(), message.logger_name.size());
    spdlog::memory_buf_t formatted; // 250 bytes in place before it grows
    formatter_->format(message, formatted);
    std::string text(formatted.data(), formatted.size());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();

    std::lock_guard lock(ring_mutex_);
    Line& entry = ring_[write_index_];
    entry.level = static_cast<int32_t>(message.level);
    entry.category = std::move(category);
    entry.text = std::move(text);
    // From slot 2047 the index goes to 2048 & 2047 = 0, and once the ring is full the next line
    // overwrites the oldest.
    write_index_ = (write_index_ + 1) & (kCapacity - 1);
    if (count_ < kCapacity)
        ++count_;
    ++total_;
}

std::vector<LogCaptureSink::Line> LogCaptureSink::Lines() const
{
    std::lock_guard lock(ring_mutex_);
    std::vector<Line> lines;
    lines.reserve(count_);
    // With 3 lines and write_index_ 3 this is 2048 & 2047 = slot 0; in a full ring with
    // write_index_ 5 it is slot 5, the next to be overwritten.
    const uint64_t oldest = (write_index_ + kCapacity - count_) & (kCapacity - 1);
    for (uint64_t i = 0; i < count_; ++i)
        lines.push_back(ring_[(oldest + i) & (kCapacity - 1)]);
    return lines;
}

uint64_t LogCaptureSink::write_index() const
{
    std::lock_guard lock(ring_mutex_);
    return write_index_;
}

uint64_t LogCaptureSink::count() const
{
    std::lock_guard lock(ring_mutex_);
    return count_;
}

// Keeps growing after count has stopped at kCapacity, so a change shows new lines even when the
// ring is full.
uint64_t LogCaptureSink::total() const
{
    std::lock_guard lock(ring_mutex_);
    return total_;
}

LogCaptureSink::Line LogCaptureSink::Entry(size_t slot) const
{
    std::lock_guard lock(ring_mutex_);
    // A slot past the end wraps, and one not yet written gives a default Line with empty strings.
    return ring_[slot & (kCapacity - 1)];
}

} // namespace vell
