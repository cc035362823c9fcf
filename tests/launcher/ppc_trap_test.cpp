/*
 * Calls ppc_trap with prepared guest registers and checks the log lines it leaves. The fixture
 * commits two stretches of guest memory and writes a text into each. Its Trap helper restarts
 * logging with an empty capture sink, makes the call and returns what was logged. The last test
 * goes through the installed trap handler instead and reads the sink directly.
 */
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generated/default/quorvandelle_pch.h"
#include "runtime/log/log_capture_sink.h"
#include "runtime/log/logging.h"
#include "tests/support/test_folder.h"

namespace {

struct Logged {
    int level;
    std::string category;
    std::string text;
    bool operator==(const Logged&) const = default;
};

// GoogleTest finds this by the argument's namespace, so it must stay beside Logged; failures then
// show readable lines instead of raw bytes.
void PrintTo(const Logged& l, std::ostream* os)
{
    *os << l.level << " " << l.category << ": " << l.text;
}

class PpcTrapTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        memory_.MakeCurrent();
        // Trap starts logging again by itself; this start serves the test that raises traps
        // without that helper.
        StartLogging("trace");
        // The size matters: the test of a text that runs past committed memory counts on the 4096
        // bytes ending there.
        ASSERT_TRUE(memory_.commit(kText, 4096));
        ASSERT_TRUE(memory_.commit(kHighText, 4096));
        memory_.writeBytes(kText, Bytes("hello trap"));
        memory_.writeBytes(kHighText, Bytes("high text"));
    }
    void StartLogging(const char* level)
    {
        // The log file goes into the test's own folder, not the working folder.
        vell::InitLogging(vell::BuildLogConfig(folder_ / "trap.log", level, {}));
        // A new sink on each start, added once logging is set up, so lines of earlier calls are
        // not in it.
        sink_ = std::make_shared<vell::LogCaptureSink>();
        vell::AddSink(sink_);
    }
    static std::span<const uint8_t> Bytes(const char* text)
    {
        // The terminating zero is left out, so the length of a logged text has to come from the
        // register.
        return {reinterpret_cast<const uint8_t*>(text), std::strlen(text)};
    }
    std::vector<Logged> Trap(int16_t type, uint64_t r3 = 0, uint64_t r4 = 0)
    {
        StartLogging(level_);
        GuestContext ctx{};
        ctx.r[3] = r3;
        ctx.r[4] = r4;
        ppc_trap(ctx, memory_.base(), type);
        std::vector<Logged> logged;
        for (const auto& line : sink_->Lines())
            logged.push_back({line.level, line.category, line.text});
        return logged;
    }

    static constexpr vell::GuestAddr kText = 0x40010000;
    // The top bit is set, so an address handled as a signed 32-bit number would go wrong here.
    static constexpr vell::GuestAddr kHighText = 0xE0010000;
    vell::GuestMemory memory_;
    vell::test::TestFolder folder_{"vell-ppc-trap"};
    std::shared_ptr<vell::LogCaptureSink> sink_;
    // Trap reads this on each call, so a test changes the level by assigning it.
    const char* level_ = "trace";
};

TEST_F(PpcTrapTest, EachTrapTypeIsReportedAsItsKind)
{
    constexpr int warn = spdlog::level::warn;
    constexpr int debug = spdlog::level::debug;
    struct Case {
        int16_t type;
        uint64_t r3, r4;
        std::vector<Logged> logged;
    };
    // Types 20 and 26 take a text's address from r3 and its length from r4. Only the low 32 bits
    // of r3 count: 0xFFFFFFFF40010000 with length 2 reads "he" at 0x40010000. A length of 0 still
    // logs a line, while type 25 logs none.
    const Case cases[] = {
        {0, 0, 0, {{warn, "cpu", "tw/td trap hit (type 0)"}}},
        {22, 0, 0, {{warn, "cpu", "tw/td trap hit (type 22)"}}},
        {20, kText, 5, {{debug, "cpu", "(service trap) hello"}}},
        {26, kText, 10, {{debug, "cpu", "(service trap) hello trap"}}},
        {20, kText, 0, {{debug, "cpu", "(service trap) "}}},
        {20, kText, 0xFFFF0004, {{debug, "cpu", "(service trap) hell"}}}, // low 16 bits of r4
        {26, 0xFFFFFFFF00000000ull | kText, 2, {{debug, "cpu", "(service trap) he"}}},
        {20, kHighText, 9, {{debug, "cpu", "(service trap) high text"}}},
        {25, kText, 5, {}},
        {7, 0, 0, {{warn, "cpu", "Unknown trap type 7"}}},
        {-1, 0, 0, {{warn, "cpu", "Unknown trap type -1"}}},
        {21, 0, 0, {{warn, "cpu", "Unknown trap type 21"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Trap(c.type, c.r3, c.r4), c.logged) << "type " << c.type;
}

TEST_F(PpcTrapTest, ServiceTextOutsideGuestMemoryIsNotRead)
{
    // Nothing is committed at this address; the message gives it in hexadecimal and the length in
    // decimal.
    const std::vector<Logged> logged = Trap(20, 0x50000000, 16);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].text, "(service trap) text at 50000000 (16 bytes) is outside guest memory");
    // Six bytes of the text lie inside the committed 4096 and the other 94 beyond them; one line
    // is still logged.
    EXPECT_EQ(Trap(20, kText + 4090, 100).size(), 1u) << "a text running past committed memory";
}

TEST_F(PpcTrapTest, LevelsFilterBeforeAnythingIsRead)
{
    level_ = "info";
    // At info even the message about memory outside the guest's is missing, though the address is
    // the same as in the test above.
    EXPECT_TRUE(Trap(20, 0x50000000, 16).empty()) << "no debug line, no read";
    EXPECT_EQ(Trap(0).size(), 1u);
    level_ = "error";
    EXPECT_TRUE(Trap(0).empty());
    EXPECT_TRUE(Trap(7).empty());
}

TEST_F(PpcTrapTest, RaisedTrapsReachTheReportOnceInstalled)
{
    GuestContext ctx{};
    vell::SetTrapHandler(&ppc_trap);
    vell::RaiseTrap(ctx, 0);
    // With the handler removed the second trap logs nothing, so exactly one line is expected. It
    // also keeps the handler from staying installed for later tests.
    vell::SetTrapHandler(nullptr);
    vell::RaiseTrap(ctx, 0);
    ASSERT_EQ(sink_->Lines().size(), 1u);
    EXPECT_EQ(sink_->Lines()[0].text, "tw/td trap hit (type 0)");
}

} // namespace
