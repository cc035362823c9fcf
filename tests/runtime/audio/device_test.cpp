#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "runtime/audio/audio_system.h"

namespace vell::audio {
namespace {

// Waits (with a generous limit, never asserting on speed) until the device has
// pulled at least frames frames from the mixer.
bool WaitForFrames(Mixer& mixer, uint64_t frames)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (mixer.framesRendered() < frames) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(AudioDevice, TheDummyDriverPullsTheMixFromItsOwnThread)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    auto system = AudioSystem::CreateWithDevice({}, error);
    ASSERT_TRUE(system) << error;
    ASSERT_TRUE(system->device());
    EXPECT_EQ(system->device()->driver(), "dummy");

    std::atomic<int> packets{0};
    std::atomic<bool> otherThread{false};
    const auto testThread = std::this_thread::get_id();
    system->mixer().setPacketHook(&packets, [&] {
        ++packets;
        otherThread = std::this_thread::get_id() != testThread;
    });
    EXPECT_TRUE(WaitForFrames(system->mixer(), 4096));
    EXPECT_GT(packets.load(), 0);
    EXPECT_TRUE(otherThread.load());
    system->mixer().removePacketHook(&packets);
}

TEST(AudioDevice, AnUnknownDriverFallsBackToTheDummyDriver)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string error;
    auto system = AudioSystem::CreateWithDevice({}, error);
    ASSERT_TRUE(system) << error;
    EXPECT_EQ(system->device()->driver(), "dummy");
    EXPECT_TRUE(WaitForFrames(system->mixer(), 1024));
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
