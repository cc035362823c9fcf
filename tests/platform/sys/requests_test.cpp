#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/sys_overlapped.h"
#include "platform/sys/sys_requests.h"
#include "runtime/kernel/title_teardown.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace vell;

TEST(SystemRequests, WorkRunsOnTheStepAfterTheDelayAndTheHooksAfterIt)
{
    test::MemoryFixture f;
    std::vector<std::string> order;
    const uint64_t hook = sys::AddStepHook([&] { order.push_back("hook"); });
    const GuestAddr record = f.memory.heap().alloc(28);
    EXPECT_EQ(sys::StartRequest(record,
                                [&] {
                                    order.push_back("work");
                                    return sys::RequestOutcome{0, 3, 0};
                                }),
              sys::kErrorIoPending);
    EXPECT_EQ(f.memory.read<uint32_t>(record), sys::kErrorIoPending);
    EXPECT_TRUE(order.empty());
    sys::StepRequests();
    EXPECT_EQ(order, (std::vector<std::string>{"work", "hook"}));
    EXPECT_EQ(f.memory.read<uint32_t>(record + 4), 3u);
    sys::RemoveStepHook(hook);
    sys::StepRequests();
    EXPECT_EQ(order.size(), 2u);

    // A request dropped by a cancel never completes; one without a record runs now.
    EXPECT_EQ(sys::StartRequest(record, [] { return sys::RequestOutcome{}; }),
              sys::kErrorIoPending);
    sys::CancelRequests();
    sys::StepRequests();
    EXPECT_EQ(f.memory.read<uint32_t>(record), sys::kErrorIoPending);
    EXPECT_EQ(sys::RunRequest(0, [] { return sys::RequestOutcome{5, 0, 0}; }), 5u);
    // A title torn down with a request waiting: the request goes with it, so
    // the next title's steps never run its work.
    bool ran = false;
    EXPECT_EQ(sys::StartRequest(record,
                                [&] {
                                    ran = true;
                                    return sys::RequestOutcome{};
                                }),
              sys::kErrorIoPending);
    kernel::RunTitleTeardownSteps();
    EXPECT_EQ(sys::PendingRequestCount(), 0u);
    sys::StepRequests();
    EXPECT_FALSE(ran);
    // A record outside guest memory is refused.
    EXPECT_EQ(sys::StartRequest(0xFFFFFF00, [] { return sys::RequestOutcome{}; }), 87u);
}

} // namespace
