#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/world/world_lists.h"
#include "tests/support/game_fixture.h"

namespace {

using vell::GuestAddr;

// Five objects and two list heads in guest memory.
struct ListFixture : vell::test::MemoryFixture {
    ListFixture()
    {
        heads = memory.heap().alloc(8, 16);
        memory.write<uint32_t>(heads, 0);
        memory.write<uint32_t>(heads + 4, 0);
        for (auto& o : objects) {
            o = memory.heap().alloc(sizeof(WorldObject), 16);
            *World_Object(o) = WorldObject{};
        }
    }
    GuestAddr from() const { return heads; }
    GuestAddr to() const { return heads + 4; }

    // The list from a head word as object numbers, checking both links.
    std::vector<int> List(GuestAddr head)
    {
        std::vector<int> out;
        GuestAddr prev = 0;
        for (GuestAddr o = memory.read<uint32_t>(head); o != 0; o = World_Object(o)->next) {
            EXPECT_EQ(uint32_t(World_Object(o)->prev), prev);
            for (int i = 0; i < 5; ++i)
                if (objects[i] == o)
                    out.push_back(i);
            prev = o;
        }
        return out;
    }

    GuestAddr heads = 0;
    GuestAddr objects[5] = {};
};

TEST(WorldListMove, UnlinksFromAnyPlaceAndPushesAtTheFront)
{
    struct Case {
        std::string name;
        std::vector<int> moves; // objects moved from "from" to "to", in order
        std::vector<int> from;
        std::vector<int> to;
    };
    // The from list starts as 0,1,2,3,4 (0 at the head).
    const Case cases[] = {
        {"head", {0}, {1, 2, 3, 4}, {0}},
        {"middle", {2}, {0, 1, 3, 4}, {2}},
        {"tail", {4}, {0, 1, 2, 3}, {4}},
        {"newest first", {1, 3}, {0, 2, 4}, {3, 1}},
        {"all", {0, 1, 2, 3, 4}, {}, {4, 3, 2, 1, 0}},
        {"tail then head", {4, 0}, {1, 2, 3}, {0, 4}},
    };
    for (const Case& c : cases) {
        ListFixture f;
        // Build the from list by pushing 4..0 from the to list, which also
        // exercises the push of an object that heads a one-element list.
        for (int i = 4; i >= 0; --i) {
            f.memory.write<uint32_t>(f.to(), f.objects[i]);
            World_Object(f.objects[i])->prev = 0u;
            World_Object(f.objects[i])->next = 0u;
            World_ListMove(f.objects[i], f.to(), f.from());
        }
        ASSERT_EQ(f.List(f.from()), (std::vector<int>{0, 1, 2, 3, 4})) << c.name;
        ASSERT_EQ(f.memory.read<uint32_t>(f.to()), 0u) << c.name;
        for (int m : c.moves)
            EXPECT_EQ(World_ListMove(f.objects[m], f.from(), f.to()), f.objects[m]);
        EXPECT_EQ(f.List(f.from()), c.from) << c.name;
        EXPECT_EQ(f.List(f.to()), c.to) << c.name;
    }
}

TEST(WorldListMove, WalkReadingNextFirstVisitsEveryObjectOnce)
{
    ListFixture f;
    for (int i = 4; i >= 0; --i) {
        f.memory.write<uint32_t>(f.to(), f.objects[i]);
        World_Object(f.objects[i])->prev = 0u;
        World_Object(f.objects[i])->next = 0u;
        World_ListMove(f.objects[i], f.to(), f.from());
    }
    // Move every other object while walking: the walk still visits all five.
    int visited = 0;
    int index = 0;
    for (GuestAddr o = f.memory.read<uint32_t>(f.from()); o != 0; ++index) {
        GuestAddr next = World_Object(o)->next;
        ++visited;
        if (index % 2 == 0)
            World_ListMove(o, f.from(), f.to());
        o = next;
    }
    EXPECT_EQ(visited, 5);
    EXPECT_EQ(f.List(f.from()), (std::vector<int>{1, 3}));
    EXPECT_EQ(f.List(f.to()), (std::vector<int>{4, 2, 0}));
}

} // namespace
