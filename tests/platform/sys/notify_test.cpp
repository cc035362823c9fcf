/*
 * Posts kernel notifications and reads them back through listener handles, with the id and
 * parameter passing through guest memory. A listener receives what is posted after its creation
 * and hands it out in posting order, one per call, unless the caller asks for a particular id. The
 * fixture supplies the guest words and the read helper, so a test creates a listener, posts, then
 * drains.
 */
#include <gtest/gtest.h>

#include "platform/sys/sys_handles.h"
#include "platform/sys/sys_notify.h"
#include "runtime/kernel/notifications.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace vell;

struct NotifyFixture : test::MemoryFixture {
    GuestAddr out = memory.heap().alloc(8);
    bool Next(uint32_t listener, uint32_t wanted, uint32_t& id, uint32_t& param)
    {
        // Marker values go in before the call, so a read that returns false can be shown to have
        // left both words alone.
        memory.write<uint32_t>(out, 0xDEAD);
        memory.write<uint32_t>(out + 4, 0xBEEF);
        bool got = Sys_NotifyGetNext(listener, wanted, out, out + 4) != 0;
        id = memory.read<uint32_t>(out);
        param = memory.read<uint32_t>(out + 4);
        return got;
    }
};

TEST(SysNotify, GameListenerReadsSystemAndMusicNotificationsWithParameters)
{
    NotifyFixture f;
    kernel::PostNotification(kernel::kNotifyGuideVisible, 1); // before the listener: not seen
    uint32_t listener = Sys_CreateNotificationListener(0x21);
    ASSERT_NE(listener, 0u);
    struct Post {
        uint32_t id, param;
    };
    const Post posts[] = {
        {0x12, 1}, {0x09, 1}, {0x0A, 4}, {0x0B, 0}, {0x0A000001, 0}, {0x0A000003, 1},
    };
    for (const Post& p : posts)
        kernel::PostNotification(p.id, p.param);
    uint32_t id, param;
    for (const Post& p : posts) {
        // A wanted id of 0 takes the next notification whatever its id. Had the post made before
        // the listener existed been kept, this first read would not return 0x12.
        ASSERT_TRUE(f.Next(listener, 0, id, param));
        EXPECT_EQ(id, p.id);
        EXPECT_EQ(param, p.param);
    }
    EXPECT_FALSE(f.Next(listener, 0, id, param));
    EXPECT_EQ(id, 0xDEADu) << "nothing is written when there is no notification";
}

TEST(SysNotify, ClosedOrForeignHandlesReadNothing)
{
    NotifyFixture f;
    uint32_t listener = Sys_CreateNotificationListener(0x01);
    EXPECT_EQ(Sys_CloseHandle(listener), 1u);
    kernel::PostNotification(kernel::kNotifyStorageDevicesChanged, 0);
    uint32_t id, param;
    EXPECT_FALSE(f.Next(listener, 0, id, param));
    EXPECT_FALSE(f.Next(0, 0, id, param));
    EXPECT_FALSE(f.Next(0xFFFFFFFF, 0, id, param));
    // The first close reported 1; closing the same handle again reports 0.
    EXPECT_EQ(Sys_CloseHandle(listener), 0u);
}

TEST(SysNotify, OutPointersMayBeNull)
{
    NotifyFixture f;
    uint32_t listener = Sys_CreateNotificationListener(0x01);
    kernel::PostNotification(kernel::kNotifyInputDevicesChanged, 3);
    kernel::PostNotification(kernel::kNotifyGuideVisible, 0);
    EXPECT_EQ(Sys_NotifyGetNext(listener, kernel::kNotifyGuideVisible, 0, 0), 1u);
    uint32_t id, param;
    // The read for one id took the second post from behind the first, so 0x12 with parameter 3 is
    // still queued.
    ASSERT_TRUE(f.Next(listener, 0, id, param));
    EXPECT_EQ(id, 0x12u);
    EXPECT_EQ(param, 3u);
}

TEST(SysNotify, PositionReachesTheOverlay)
{
    Sys_NotifyPositionUI(1);
    EXPECT_EQ(kernel::NotificationPosition(), 1u);
}

} // namespace
