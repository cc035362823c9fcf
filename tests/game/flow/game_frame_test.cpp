/*
 * Runs the per-frame entry points against a RenderFixture and checks what they leave in the game
 * state. Each test writes the state words that steer a call, makes the call, then reads back
 * state, recorded backend calls or the return value. Tables that need clean start values build a
 * fixture per case, while the volume and quit tables step through one fixture in order. Several
 * start values are chosen to differ from the expected result, so that a skipped write shows up as
 * clearly as a wrong one.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "game/core/core_globals.h"
#include "game/core/error.h"
#include "game/core/game_state.h"
#include "game/core/image_layout_main.h"
#include "game/flow/game_frame.h"
#include "game/sound/image_layout_sound.h"
#include "platform/gfx/gfx.h"
#include "tests/support/render_fixture.h"

namespace {

using namespace vell;

TEST(GameFrame, WithAnErrorRecordedNothingIsDrawnAndTheResultIs127)
{
    test::RenderFixture f;
    f.state[gs::FrameResult] = 5;
    EXPECT_EQ(Game_Frame(0), 0) << "the result is cleared at the start of a frame";
    // The good frame before this may record calls of its own. Clearing here makes the counts below
    // belong to the failing frame alone.
    f.backend->ClearRecords();
    Game_SetError(kErrorTexture, 0, 0);
    EXPECT_EQ(Game_Frame(0), 127);
    EXPECT_EQ(f.backend->calls.size(), 0u);
    EXPECT_TRUE(f.Draws().empty());
}

// The address fields the render states write straight into sampler 0's state.
uint32_t SamplerAddressFields(test::RenderFixture& f)
{
    auto* record = f.memory.as<gfx::GfxDeviceRecord>(f.device);
    // The mask keeps six bits, two fields of three bits each. With both fields 1 the result is 1 +
    // (1 << 3) = 0x9.
    return (uint32_t(record->samplers[0].words[0]) >> gfx::kSamplerAddressUShift) & 0x3F;
}

TEST(GameFrame, FrameFlagsChooseHowOftenStatesAreSetAndWhetherTheCounterIsCleared)
{
    struct Case {
        int32_t flags;
        bool statesEveryFrame;
        int32_t perFrameWord; // after a frame, having been 5 before it
    };
    // Bit 0 limits the state setting to the first frame, bit 2 keeps the per-frame word. With
    // flags 5 both apply: the wiped sampler word stays 0 and the 5 survives the second frame.
    const Case cases[] = {{0, true, 0}, {1, false, 0}, {4, true, 5}, {5, false, 5}};
    for (const Case& c : cases) {
        test::RenderFixture f;
        f.state[gs::FrameFlags] = c.flags;
        Game_Frame(0);
        EXPECT_EQ(SamplerAddressFields(f), 0x9u) << "both fields 1 after the first frame";
        auto* record = f.memory.as<gfx::GfxDeviceRecord>(f.device);
        // Wiping the sampler word after the first frame makes a second setting visible: 0x9 comes
        // back only if the states are set again.
        record->samplers[0].words[0] = 0;
        f.state[gs::PerFrameWord] = 5;
        Game_Frame(0);
        EXPECT_EQ(SamplerAddressFields(f), c.statesEveryFrame ? 0x9u : 0u) << "flags " << c.flags;
        EXPECT_EQ(f.state[gs::PerFrameWord], c.perFrameWord) << "flags " << c.flags;
        EXPECT_EQ(f.state[gs::StatesApplied], (c.flags & 1) ? 1 : 0);
    }
}

TEST(GameFrame, TheCameraIsBuiltOnceAndItsViewCopiedEveryFrame)
{
    test::RenderFixture f;
    Game_Frame(0);
    EXPECT_EQ(f.state[gs::CameraReady], 1);
    EXPECT_FLOAT_EQ(f.state[gs::IdentityMatrix][0], 1.0f);
    EXPECT_FLOAT_EQ(f.state[gs::IdentityMatrix][5], 1.0f);
    // The matrices are compared by bit pattern, so the view has to be an exact copy; a float
    // comparison would let 0 and -0 pass as equal.
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(float(f.state[gs::CameraMatrix][i])),
                  std::bit_cast<uint32_t>(float(f.state[gs::ViewMatrix][i])));
    // Moving the eye afterwards leaves the frame's view as it was built (the
    // display engine's CameraMatrix follows the eye after each layer pass).
    const float view12 = f.state[gs::ViewMatrix][14];
    // CameraReady is already 1 here, so the next frame does not rebuild the view from the moved
    // eye.
    f.state[gs::CameraEye][2] = -400.0f;
    Game_Frame(0);
    EXPECT_EQ(f.state[gs::ViewMatrix][14], view12);
}

TEST(GameFrame, ClockAndAnalysisFreezeWhileTheWorldIsPausedOrAnErrorIsRecorded)
{
    struct Case {
        int32_t paused;
        bool error;
        bool changes;
    };
    // Either condition is enough to freeze both values, and a pause word of 2 counts just as 1
    // does.
    const Case cases[] = {{0, false, true}, {1, false, false}, {2, false, false}, {0, true, false}};
    for (const Case& c : cases) {
        test::RenderFixture f;
        f.state[gs::FrameCounter] = 3;
        f.state[gs::BandLevels][0] = 0.25f;
        f.state[gs::WorldPaused] = c.paused;
        if (c.error)
            Game_SetError(kErrorOutOfMemory, 0, 0);
        Game_SetFrameClock(120);
        // Without an analysis block the bands take the silent level 0.6, which differs from the
        // 0.25 written above, so the band shows whether the update ran.
        Game_UpdateAudioAnalysis(0);
        EXPECT_EQ(f.state[gs::FrameCounter], c.changes ? 120 : 3);
        EXPECT_EQ(float(f.state[gs::BandLevels][0]), c.changes ? 0.6f : 0.25f);
        if (c.changes) {
            EXPECT_FLOAT_EQ(f.state[gs::FrameSeconds], 120.0f * img::FrameTime());
        }
    }
}

TEST(GameFrame, AnalysisIsCopiedFromTheBlockOrSilentWithoutOne)
{
    test::RenderFixture f;
    const GuestAddr block = img::sound_layout::kAnalysisBlock;
    for (uint32_t i = 0; i < 24; ++i)
        f.memory.write<float>(block + 4 * i, float(i) / 8.0f);
    // The five words follow the 24 floats, as 24 x 4 = 0x60. Apart from the third, each value
    // equals its own offset in the block, so a misplaced word shows where it was read from.
    const uint32_t words[5] = {0x60, 0x64, 0x82200000, 0x6C, 0x70};
    for (uint32_t i = 0; i < 5; ++i)
        f.memory.write<uint32_t>(block + 0x60 + 4 * i, words[i]);
    Game_UpdateAudioAnalysis(block);
    EXPECT_EQ(f.state[gs::NoAnalysis], 0);
    for (uint32_t i = 0; i < 24; ++i)
        EXPECT_FLOAT_EQ(f.state[gs::BandLevels][i], float(i) / 8.0f);
    // The words arrive in the order 3, 4, 2, 0, then a constant 1024 that is not taken from the
    // block, then word 1.
    const uint32_t expected[6] = {0x6C, 0x70, 0x82200000, 0x60, 1024, 0x64};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(f.state[gs::WaveformInfo][i], expected[i]) << i;

    // This call follows a filled one on purpose: the silent case must overwrite the old bands and
    // waveform words. 0x3F19999A is the bit pattern of 0.6f.
    Game_UpdateAudioAnalysis(0);
    EXPECT_EQ(f.state[gs::NoAnalysis], 1);
    for (uint32_t i = 0; i < 24; ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(float(f.state[gs::BandLevels][i])), 0x3F19999Au);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(f.state[gs::WaveformInfo][i], 0u);
}

TEST(GameFrame, MusicVolumeIsReportedOnlyWhenItChanges)
{
    test::RenderFixture f;
    const float k2 = img::NoChangeValue();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The remembered volume is seeded by hand, so the first step, also 0.5, counts as unchanged.
    core::Globals().lastMusicVolume = 0.5f;
    struct Step {
        float volume;
        float reported; // NaN stands for "a NaN is reported"
    };
    // The steps depend on their order, since each poll compares with the volume remembered from
    // the one before. 0.8 is reported once and then gives the no-change value, while NaN is
    // unequal even to itself and is reported both times.
    const Step steps[] = {{0.5f, k2}, {0.8f, 0.8f}, {0.8f, k2},  {k2, k2},
                          {nan, nan}, {nan, nan},   {0.1f, 0.1f}};
    for (const Step& s : steps) {
        f.state[gs::MusicVolume] = s.volume;
        const float reported = Game_PollMusicVolume();
        if (std::isnan(s.reported)) {
            EXPECT_TRUE(std::isnan(reported));
        } else {
            EXPECT_EQ(reported, s.reported) << "volume " << s.volume;
        }
    }
    // A change to the no-change value is remembered but, not being above it,
    // never applied by the loop.
    f.state[gs::MusicVolume] = k2;
    EXPECT_EQ(Game_PollMusicVolume(), k2);
    EXPECT_EQ(float(core::Globals().lastMusicVolume), k2);
}

TEST(GameFrame, OnlyTheQuitPhaseStopsTheGame)
{
    test::RenderFixture f;
    const struct {
        int32_t phase;
        int32_t running;
    } cases[] = {{999, 0}, {0, 1}, {7, 1}, {-999, 1}, {998, 1}, {1000, 1}};
    // The neighbours 998 and 1000 and the negative -999 show that the test is for equality with
    // 999, not for a range or a magnitude.
    for (const auto& c : cases) {
        f.state[gs::GamePhase] = c.phase;
        EXPECT_EQ(Game_IsRunning(f.block), c.running) << c.phase;
    }
}

} // namespace
