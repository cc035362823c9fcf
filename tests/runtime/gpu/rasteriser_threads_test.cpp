// The software rasteriser's thread count chosen for few cores.
#include <gtest/gtest.h>

#include <optional>

#include "runtime/gpu/rasteriser_threads.h"

namespace vell::gpu {
namespace {

TEST(RasteriserThreads, TwiceTheCoresOnTwoCoresUnlessTheUserChose)
{
    struct Case {
        int cores;
        const char* user;
        std::optional<int> threads;
    };
    // A null user means no choice was made; two cores then give 2 * 2 = 4 threads. With a non-null
    // string, or with 1, 4 or 15 cores, the result is nullopt: no count is chosen.
    const Case cases[] = {
        {2, nullptr, 4},
        {2, "1", std::nullopt},
        {2, "", std::nullopt},
        {1, nullptr, std::nullopt},
        {4, nullptr, std::nullopt},
        {15, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cores << " cores, " << (c.user ? c.user : "unset"));
        EXPECT_EQ(RasteriserThreadsFor(c.cores, c.user), c.threads);
    }
}

} // namespace
} // namespace vell::gpu
