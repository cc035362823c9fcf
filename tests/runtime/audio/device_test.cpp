#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "runtime/audio/audio_system.h"

namespace vell::audio {
namespace {

// Counts the packets a mixer mixes and on which thread. wait() returns as soon
// as the device's thread has mixed one; its limit only ends a test whose device
// never starts. Made before the audio system, so that it outlives the device's
// thread.
class PacketWatch {
  public:
    void attach(Mixer& mixer)
    {
        mixer.setPacketHook(this, [this] {
            std::lock_guard lock(mutex_);
            ++packets_;
            lastThread_ = std::this_thread::get_id();
            changed_.notify_all();
        });
    }

    bool waitForFirstPacket()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return packets_ > 0; });
    }

    std::thread::id lastThread()
    {
        std::lock_guard lock(mutex_);
        return lastThread_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int packets_ = 0;
    std::thread::id lastThread_;
};

TEST(AudioDevice, TheDummyDriverPullsTheMixFromItsOwnThread)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    PacketWatch watch;
    std::string error;
    auto system = AudioSystem::CreateWithDevice({}, error);
    ASSERT_TRUE(system) << error;
    ASSERT_TRUE(system->device());
    EXPECT_EQ(system->device()->driver(), "dummy");

    watch.attach(system->mixer());
    ASSERT_TRUE(watch.waitForFirstPacket());
    EXPECT_NE(watch.lastThread(), std::this_thread::get_id());
}

TEST(AudioDevice, AnUnknownDriverFallsBackToTheDummyDriver)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    PacketWatch watch;
    std::string error;
    auto system = AudioSystem::CreateWithDevice({}, error);
    ASSERT_TRUE(system) << error;
    EXPECT_EQ(system->device()->driver(), "dummy");
    watch.attach(system->mixer());
    EXPECT_TRUE(watch.waitForFirstPacket());
}

TEST(AudioSystem, TheCurrentSystemIsTheLastMadeCurrentUntilItGoes)
{
    EXPECT_EQ(AudioSystem::Current(), nullptr);
    auto a = AudioSystem::CreateOffline();
    auto b = AudioSystem::CreateOffline();
    a->MakeCurrent();
    EXPECT_EQ(AudioSystem::Current(), a.get());
    b->MakeCurrent();
    EXPECT_EQ(AudioSystem::Current(), b.get());
    a.reset();
    EXPECT_EQ(AudioSystem::Current(), b.get());
    b.reset();
    EXPECT_EQ(AudioSystem::Current(), nullptr);
    EXPECT_EQ(AudioSystem::CreateOffline()->device(), nullptr);
}

} // namespace
} // namespace vell::audio
