/*
 * Logs through an spdlog logger into a capture sink and checks what is kept: the level, the
 * logger's name as category, and the message without its trailing line breaks. The sink is a ring:
 * write_index() is the slot filled next, total() counts every line logged, and count() stops at
 * the capacity. Entry() reads a slot by its position, whereas Lines() goes from the oldest line to
 * the newest. Reading is allowed while other threads log.
 */
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include "runtime/log/log_capture_sink.h"

namespace vell {
namespace {

// Joins a fresh sink to a logger of its own, so the tests need no global logging setup.
struct CaptureFixture {
    std::shared_ptr<LogCaptureSink> sink = std::make_shared<LogCaptureSink>();
    // Has to follow `sink`: members are initialised in the order they are declared, and the logger
    // is built from it.
    spdlog::logger logger{"cat", sink};
    // An spdlog logger starts at info, which would drop trace lines before they reach the sink.
    CaptureFixture() { logger.set_level(spdlog::level::trace); }
};

TEST(LogCaptureSink, StartsWithEmptyEntriesAtLevelTwo)
{
    CaptureFixture f;
    EXPECT_EQ(f.sink->count(), 0u);
    EXPECT_EQ(f.sink->total(), 0u);
    EXPECT_EQ(f.sink->write_index(), 0u);
    EXPECT_TRUE(f.sink->Lines().empty());
    // Slots that no line has filled yet can be read too, at both ends of the ring; level 2 is
    // spdlog's info.
    for (size_t slot : {size_t(0), size_t(1), LogCaptureSink::kCapacity - 1}) {
        const LogCaptureSink::Line entry = f.sink->Entry(slot);
        EXPECT_EQ(entry.level, 2);
        EXPECT_EQ(entry.category, "");
        EXPECT_EQ(entry.text, "");
    }
}

TEST(LogCaptureSink, KeepsLevelCategoryAndBareMessage)
{
    CaptureFixture f;
    f.logger.warn("value {} of {}", 3, "four");
    f.logger.trace("quiet");
    const std::vector<LogCaptureSink::Line> lines = f.sink->Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, spdlog::level::warn);
    EXPECT_EQ(lines[0].category, "cat");
    EXPECT_EQ(lines[0].text, "value 3 of four");
    EXPECT_EQ(lines[1].level, spdlog::level::trace);
}

TEST(LogCaptureSink, TrailingLineBreaksAreRemovedOneAtATime)
{
    struct Case {
        std::string message;
        std::string stored;
    };
    // Breaks go from the end in either order and any number, five characters in the "many" case,
    // but a break with text after it stays, as do trailing spaces.
    const Case cases[] = {
        {"plain", "plain"},
        {"crlf\r\n", "crlf"},
        {"lfcr\n\r", "lfcr"},
        {"many\r\n\r\n\n", "many"},
        {"\r\n", ""},
        {"\n\n\r", ""},
        {"", ""},
        {"inner\r\nkept", "inner\r\nkept"},
        {" trailing space \n", " trailing space "},
    };
    for (const Case& c : cases) {
        CaptureFixture f;
        f.logger.info("{}", c.message);
        ASSERT_EQ(f.sink->count(), 1u);
        EXPECT_EQ(f.sink->Lines()[0].text, c.stored) << ::testing::PrintToString(c.message);
    }
}

TEST(LogCaptureSink, LongLinesAreKeptWhole)
{
    CaptureFixture f;
    const std::string long_line(5000, 'x');
    f.logger.info("{}", long_line);
    EXPECT_EQ(f.sink->Lines()[0].text, long_line);
}

TEST(LogCaptureSink, RingOverwritesTheOldestLine)
{
    CaptureFixture f;
    for (int i = 0; i < 2049; ++i)
        f.logger.info("line {}", i);
    EXPECT_EQ(f.sink->count(), 2048u);
    EXPECT_EQ(f.sink->total(), 2049u);
    EXPECT_EQ(f.sink->write_index(), 1u);
    EXPECT_EQ(f.sink->Entry(0).text, "line 2048");
    EXPECT_EQ(f.sink->Entry(1).text, "line 1");
    const std::vector<LogCaptureSink::Line> lines = f.sink->Lines();
    ASSERT_EQ(lines.size(), 2048u);
    EXPECT_EQ(lines.front().text, "line 1");
    EXPECT_EQ(lines.back().text, "line 2048");

    for (int i = 0; i < 2047; ++i)
        f.logger.info("more {}", i);
    EXPECT_EQ(f.sink->write_index(), 0u) << "the index wraps at 2,048";
    EXPECT_EQ(f.sink->total(), 4096u);
    EXPECT_EQ(f.sink->Lines().front().text, "line 2048");
    EXPECT_EQ(f.sink->Lines().back().text, "more 2046");
}

TEST(LogCaptureSink, WritersOnManyThreadsLoseNoLine)
{
    CaptureFixture f;
    constexpr int kThreads = 4;
    constexpr int kLines = 1000;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&f, t] {
            for (int i = 0; i < kLines; ++i)
                f.logger.info("thread {} line {}", t, i);
        });
    // A reader meanwhile sees only whole lines.
    while (f.sink->total() < kThreads * kLines)
        for (const LogCaptureSink::Line& line : f.sink->Lines())
            ASSERT_TRUE(line.text.starts_with("thread ")) << line.text;
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(f.sink->total(), uint64_t(kThreads * kLines));
    EXPECT_EQ(f.sink->count(), LogCaptureSink::kCapacity);
    // Depends on the number of lines and not on how the threads interleave: 4,000 % 2,048 = 1,952.
    EXPECT_EQ(f.sink->write_index(), (kThreads * kLines) % LogCaptureSink::kCapacity);
}

} // namespace
} // namespace vell
