// The title itself on the sample data, headless (SDL's dummy video and audio
// drivers): it starts its audio, runs frames with music fed to its voice and,
// once it reaches the quit phase, shuts down and ends its thread.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "fakes.h"
#include "game/core/core_globals.h"
#include "game/core/game_phase.h"
#include "game/core/game_state_fields.h"
#include "launcher/vell_app.h"
#include "platform/audio/audio_layer.h"
#include "platform/audio/music_player.h"
#include "platform/sys/sys_requests.h"
#include "runtime/audio/audio_system.h"
#include "runtime/log/logging.h"
#include "tests/support/launch_fixture.h"

namespace vell::launcher::test {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::IsEmpty;

class TitleApp : public VellApp {
  public:
    explicit TitleApp(ui::WindowedAppContext& context)
        : VellApp(context, "quorvandelle", g_PPCImageInfo, "")
    {
    }
    void UseFakeGraphics() { graphics_system_ = std::make_unique<FakeGraphicsSystem>(journal); }
    Journal journal;
};

// What the test sees of the running title before it asks it to quit.
struct Observed {
    int32_t frames = 0;
    bool voiceRunning = false;
    uint64_t musicFramesPlayed = 0;
    bool bandLevelsMoved = false; // the music's analysis reached the game
};

// The block g_GameState points to, or an empty view.
GuestBlock PublishedState()
{
    const uint32_t block = Memory().read<uint32_t>(img::g_GameState);
    if (block == 0)
        return {};
    return GuestBlock::At(block, gs::kGameStateSize);
}

// Watches the title from its own thread: the service step runs this once a
// frame on the game's thread, where the game's words may be read and written.
// Once the title has run frames, played music and seen its analysis (or after a minute, so that
// a failing run still ends), it notes what it saw and sets the quit phase.
class QuitWatch {
  public:
    QuitWatch() : hook_(sys::AddStepHook([this] { Step(); })) {}
    ~QuitWatch() { sys::RemoveStepHook(hook_); }

    Observed seen() const
    {
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    void Step()
    {
        GuestBlock state = PublishedState();
        const uint32_t voice = core::Globals().musicVoice;
        if (!state || voice == 0)
            return;
        std::lock_guard lock(mutex_);
        if (!quitting_) {
            seen_.frames = state[gs::FrameCounter];
            if (auto status = audio::LayerVoiceStatus(voice)) {
                seen_.voiceRunning = status->running;
                seen_.musicFramesPlayed = status->framesPlayed;
            }
            for (uint32_t i = 0; i < gs::BandLevels.size(); ++i)
                seen_.bandLevelsMoved =
                    seen_.bandLevelsMoved || float(state[gs::BandLevels][i]) != 0.0f;
            quitting_ =
                (seen_.frames >= 10 && seen_.musicFramesPlayed > 0 && seen_.bandLevelsMoved) ||
                std::chrono::steady_clock::now() > deadline_;
        }
        if (quitting_)
            Game_SetPhase(state, PhaseQuit);
    }

    const std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + 60s;
    mutable std::mutex mutex_;
    Observed seen_;
    bool quitting_ = false;
    uint64_t hook_;
};

using TitleRunTest = vell::test::LaunchFixture;

TEST_F(TitleRunTest, TheTitleRunsFramesWithMusicAndShutsDownAtTheQuitPhase)
{
    TitleApp app(context_);
    app.UseFakeGraphics();
    ASSERT_TRUE(app.ConstructRuntime(paths_));
    QuitWatch watch;
    app.LaunchModule();
    EXPECT_EQ(context_.RunMainMessageLoop(), 0);
    const Observed seen = watch.seen();

    EXPECT_GE(seen.frames, 10) << "frames ran";
    EXPECT_TRUE(seen.voiceRunning) << "the music voice was started";
    EXPECT_GT(seen.musicFramesPlayed, 0u) << "music reached the voice through the callback";
    EXPECT_TRUE(seen.bandLevelsMoved) << "the music's analysis reached the game's frame";
    EXPECT_THAT(Lines(spdlog::level::info), Contains("Execution complete"));
    EXPECT_THAT(Lines(spdlog::level::err), IsEmpty());
    EXPECT_EQ(core::Globals().videoDevice, 0u) << "the device was released";
    EXPECT_FALSE(audio::LayerVoiceStatus(core::Globals().musicVoice).has_value())
        << "the music voice was destroyed";

    std::ifstream settings(paths_.cache_root / "settings.txt");
    const std::string text(std::istreambuf_iterator<char>(settings), {});
    EXPECT_THAT(text, ::testing::HasSubstr("1280 720")) << "the start-up settings were written";
    app.ShutdownApp();
}

// The sample data with its sound settings cut short (the other files hard
// links to the shared copy where the folders share a file system): the title
// starts its music, cannot start its sound and returns before its shutdown,
// so it ends with the music playing.
std::filesystem::path WithDamagedSoundSettings(const std::filesystem::path& sample,
                                               const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    const fs::path root = folder / "game";
    std::error_code linked;
    fs::copy(sample, root, fs::copy_options::recursive | fs::copy_options::create_hard_links,
             linked);
    if (linked) {
        fs::remove_all(root);
        fs::copy(sample, root, fs::copy_options::recursive);
    }
    const fs::path settings = root / "sound/main.qas";
    fs::remove(settings); // a link: the shared copy stays whole
    fs::copy_file(sample / "sound/main.qas", settings);
    fs::resize_file(settings, 7);
    return root;
}

// An output that outlives the runtime (as a process-wide one does): its own
// thread mixes packets until it is destroyed.
class OutlivingOutput {
  public:
    OutlivingOutput() : system_(audio::AudioSystem::CreateOffline())
    {
        system_->MakeCurrent();
        thread_ = std::thread([this] {
            std::vector<float> out(size_t(audio::kPacketFrames) * 2);
            while (!stop_.load()) {
                system_->renderOffline(out.data(), audio::kPacketFrames);
                std::this_thread::yield();
            }
        });
    }
    ~OutlivingOutput()
    {
        stop_ = true;
        thread_.join();
    }
    audio::Mixer& mixer() { return system_->mixer(); }
    // True once the thread has mixed that many more packets (within a bound).
    bool MixesOn(uint64_t packets)
    {
        const uint64_t until = mixer().framesRendered() + packets * audio::kPacketFrames;
        const auto bound = std::chrono::steady_clock::now() + 5s;
        while (mixer().framesRendered() < until && std::chrono::steady_clock::now() < bound)
            std::this_thread::yield();
        return mixer().framesRendered() >= until;
    }

  private:
    std::unique_ptr<audio::AudioSystem> system_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A title that ends with its music playing, its callback set and its music
// voice (with the analyser's effect) alive, on an output that outlives the
// runtime: the runtime's teardown ends them before the guest memory goes, and
// the output mixes on without calling into released memory.
TEST_F(TitleRunTest, ATitleEndedWithItsMusicPlayingLeavesNothingOfItOnTheAudioThread)
{
    paths_.game_data_root = WithDamagedSoundSettings(paths_.game_data_root, folder_);
    OutlivingOutput output;
    {
        TitleApp app(context_);
        app.UseFakeGraphics();
        ASSERT_TRUE(app.ConstructRuntime(paths_));
        app.LaunchModule();
        EXPECT_EQ(context_.RunMainMessageLoop(), 0);
        EXPECT_EQ(app.ExitCode(), 1) << "the title stopped on its sound settings";
        EXPECT_EQ(Sys_MusicGetState(), audio::kMusicPlaying) << "with its music playing";
        EXPECT_EQ(output.mixer().voiceCount(), 1u) << "and its music voice alive";
        app.ShutdownApp();
    }
    EXPECT_TRUE(output.MixesOn(8)) << "the output mixes on";
    EXPECT_EQ(Sys_MusicGetState(), audio::kMusicStopped);
    EXPECT_EQ(Sys_MusicGetPlaybackOwner(), 0u) << "the title's callback is forgotten";
    EXPECT_EQ(output.mixer().voiceCount(), 0u) << "the title's voice went with it";
}

} // namespace
} // namespace vell::launcher::test
