#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/crt/exit.h"
#include "platform/sys/sys_title.h"
#include "tests/support/game_fixture.h"

namespace {

// Stands for a resource of the game's thread whose destructor must run when
// the title ends in the middle of it.
struct Held {
    int* released;
    ~Held() { ++*released; }
};

// Three calls deep in the game, each holding a resource, the innermost ends
// the title.
void Innermost(int* released, bool& passedExit)
{
    Held held{released};
    crt::exit(3);
    passedExit = true;
}

void Middle(int* released, bool& passedExit)
{
    Held held{released};
    Innermost(released, passedExit);
    passedExit = true;
}

void Outer(int* released, bool& passedExit)
{
    Held held{released};
    Middle(released, passedExit);
    passedExit = true;
}

TEST(TitleExit, ExitEndsTheGameThreadWithItsCodeAndUnwinds)
{
    int released = 0;
    bool passedExit = false;
    int32_t result = -1;
    // A plain thread stands in for the game's thread; its entry is RunTitleMain.
    std::thread game([&] {
        result = crt::RunTitleMain([&]() -> int32_t {
            Outer(&released, passedExit);
            return 99;
        });
    });
    game.join();
    EXPECT_EQ(result, 3);
    EXPECT_EQ(released, 3) << "every frame of the game's thread was unwound";
    EXPECT_FALSE(passedExit) << "nothing after exit runs";
}

TEST(TitleExit, OrdinaryErrorHandlersDoNotSwallowTheExit)
{
    int32_t result = -1;
    bool swallowed = false;
    std::thread game([&] {
        result = crt::RunTitleMain([&]() -> int32_t {
            try {
                crt::exit(7);
            } catch (const std::exception&) {
                swallowed = true;
            }
            return 0;
        });
    });
    game.join();
    EXPECT_EQ(result, 7);
    EXPECT_FALSE(swallowed);
}

TEST(TitleExit, MainThatReturnsGivesItsResult)
{
    int32_t result = -1;
    std::thread game([&] { result = crt::RunTitleMain([] { return 12; }); });
    game.join();
    EXPECT_EQ(result, 12);
}

TEST(TitleExit, LaunchTitleEndsTheGameThreadWithZero)
{
    vell::test::MemoryFixture memory;
    vell::GuestAddr path = memory.memory.heap().alloc(32);
    bool returned = false;
    int32_t result = -1;
    std::thread game([&] {
        result = crt::RunTitleMain([&]() -> int32_t {
            Sys_LaunchTitle(path, 0);
            returned = true; // never reached
            return 1;
        });
    });
    game.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(returned);
}

} // namespace
