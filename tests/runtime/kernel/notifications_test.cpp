/*
 * Posts notifications and reads them back through listeners to pin down filtering, order and
 * delivery between threads. PostNotification queues an entry with each live listener whose area
 * mask covers the id. A listener's next() takes the oldest entry, or the oldest of one wanted id,
 * and returns false when there is none. Posts name no listener and are not kept for later ones, so
 * a listener has to exist before the posts it is meant to see.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "runtime/kernel/notifications.h"

namespace {

using namespace vell::kernel;

// Takes entries oldest first until the queue is empty; an id of 0 asks next() for whatever comes
// first.
std::vector<Notification> Drain(NotificationListener& listener)
{
    std::vector<Notification> out;
    Notification n;
    while (listener.next(0, n))
        out.push_back(n);
    return out;
}

TEST(Notifications, ListenerGetsOnlyItsAreas)
{
    struct Case {
        uint32_t mask;
        uint32_t id;
        bool delivered;
    };
    // Each mask bit selects an area. 0x21 combines 0x01 and 0x20: the song change is missed with
    // 0x01 alone and the input device change with 0x20 alone, so the first needs 0x20 and the
    // second 0x01.
    const Case cases[] = {
        {0x21, kNotifyInputDevicesChanged, true}, {0x21, kNotifyGuideVisible, true},
        {0x21, kNotifySigninChanged, true},       {0x21, kNotifyStorageDevicesChanged, true},
        {0x21, kNotifyMusicSongChanged, true},    {0x21, kNotifyMusicPlaybackChanged, true},
        {0x01, kNotifyMusicSongChanged, false},   {0x20, kNotifyInputDevicesChanged, false},
        {0x02, kNotifySigninChanged, false},
    };
    for (const Case& c : cases) {
        // A new listener per case starts empty, so a post of one case cannot satisfy the next.
        auto listener = CreateNotificationListener(c.mask);
        PostNotification(c.id, 7);
        Notification n{};
        EXPECT_EQ(listener->next(0, n), c.delivered) << std::hex << c.mask << " " << c.id;
        if (c.delivered) {
            EXPECT_EQ(n.id, c.id);
            EXPECT_EQ(n.param, 7u);
        }
    }
}

TEST(Notifications, OnlyThosePostedAfterCreationInOrder)
{
    // Posted before the listener exists, so it must not turn up below; its param 1 tells it from
    // the later one with 0.
    PostNotification(kNotifyGuideVisible, 1);
    auto listener = CreateNotificationListener(kAreaSystem | kAreaMusicPlayer);
    PostNotification(kNotifySigninChanged, 1);
    PostNotification(kNotifyMusicSongChanged, 0);
    PostNotification(kNotifyGuideVisible, 0);
    auto got = Drain(*listener);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, kNotifySigninChanged);
    EXPECT_EQ(got[1].id, kNotifyMusicSongChanged);
    EXPECT_EQ(got[2].id, kNotifyGuideVisible);
    EXPECT_EQ(got[2].param, 0u);
}

TEST(Notifications, WantedIdTakesTheOldestOfThatIdAndKeepsTheRest)
{
    auto listener = CreateNotificationListener(kAreaSystem);
    PostNotification(kNotifyGuideVisible, 1);
    PostNotification(kNotifyInputDevicesChanged, 2);
    PostNotification(kNotifyInputDevicesChanged, 3);
    Notification n{};
    ASSERT_TRUE(listener->next(kNotifyInputDevicesChanged, n));
    EXPECT_EQ(n.param, 2u);
    // A wanted id without a match gives false and leaves the two pending entries where they are.
    EXPECT_FALSE(listener->next(kNotifyStorageDevicesChanged, n));
    auto rest = Drain(*listener);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].id, kNotifyGuideVisible);
    EXPECT_EQ(rest[1].param, 3u);
}

TEST(Notifications, EveryListenerGetsItsOwnCopy)
{
    auto a = CreateNotificationListener(kAreaSystem);
    auto b = CreateNotificationListener(kAreaSystem);
    PostNotification(kNotifyStorageDevicesChanged, 0);
    EXPECT_EQ(a->pending(), 1u);
    EXPECT_EQ(b->pending(), 1u);
    b.reset(); // an ended listener is skipped, not touched
    PostNotification(kNotifyStorageDevicesChanged, 0);
    EXPECT_EQ(a->pending(), 2u);
}

TEST(Notifications, PostsFromManyThreadsAllArriveInEachPostersOrder)
{
    auto listener = CreateNotificationListener(kAreaMusicPlayer);
    constexpr uint32_t kThreads = 4, kPerThread = 500;
    std::vector<std::thread> posters;
    // The param holds the poster in its high 16 bits and a running number in the low 16: post 5 of
    // poster 2 is 0x20005.
    for (uint32_t t = 0; t < kThreads; ++t)
        posters.emplace_back([t] {
            for (uint32_t i = 0; i < kPerThread; ++i)
                PostNotification(kNotifyMusicSongChanged, t << 16 | i);
        });
    // The reader drains while the posters run.
    std::vector<Notification> got;
    // Counts to 2,000 and does not stop at an empty queue, which can occur while the posters are
    // still at work.
    while (got.size() < kThreads * kPerThread) {
        Notification n;
        if (listener->next(0, n))
            got.push_back(n);
        else
            std::this_thread::yield();
    }
    for (auto& p : posters)
        p.join();
    // Posts of different posters may interleave, but each poster's own numbers have to rise by
    // one, so a gap, a repeat or a swap shows as a mismatch.
    uint32_t nextOf[kThreads] = {};
    for (const Notification& n : got) {
        uint32_t t = n.param >> 16;
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(n.param & 0xFFFF, nextOf[t]++);
    }
    EXPECT_EQ(listener->pending(), 0u);
}

} // namespace
