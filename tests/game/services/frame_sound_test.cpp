// Frame sound control: the cue sequence, the music and ambience fades, the held
// and random ambience cues, the music volume and the playfield rotation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/core/front_end_context.h"
#include "game/core/game_state_fields.h"
#include "game/services/frame_sound.h"
#include "game/services/image_layout_services.h"
#include "game/services/player_view.h"
#include "game/services/services_globals.h"
#include "platform/crt/crt.h"
#include "tests/support/game_state_fixture.h"

namespace vell::test {
namespace {

struct SoundControlFixture : GameStateFixture {
    SoundControlFixture() : context(*FrontEnd_Context()), g(services::Globals())
    {
        g.humStartFlag = 0;
        context.profile.musicVolumeOption = 10;
    }
    FrontEndContext& context;
    services::ServicesGlobals& g;
};

// Whether a call drew one value of the random generator: the value that follows
// a fixed seed tells.
template <class F> bool DrawsRandom(F call)
{
    crt::srand(12345);
    const int32_t first = crt::rand();
    crt::srand(12345);
    call();
    return crt::rand() != first;
}

TEST(FrameSound, CueSequenceStartsPlaysAndStops)
{
    SoundControlFixture game;
    const float step = float(double(img::RestValue()) + img::SequenceStep());

    // A start request while paused sets the sequence up and plays nothing.
    game.state[gs::CueSequenceControl] = 1;
    game.state[gs::WorldPaused] = 1;
    FrameSound_Update();
    EXPECT_EQ(game.state[gs::CueSequenceControl], 2);
    EXPECT_EQ(game.g.sequenceActive, 1);
    EXPECT_EQ(game.g.sequenceValue, img::RestValue());
    EXPECT_EQ(game.g.sequenceCountdown, 0);

    // The first unpaused frame plays at once and waits 50..79 frames.
    game.state[gs::WorldPaused] = 0;
    FrameSound_Update();
    EXPECT_EQ(game.g.sequenceValue, step);
    const int32_t wait = game.g.sequenceCountdown;
    EXPECT_GE(wait, 50);
    EXPECT_LT(wait, 80);
    for (int32_t f = 0; f < wait; ++f)
        FrameSound_Update();
    EXPECT_EQ(game.g.sequenceValue, step) << "not yet";
    FrameSound_Update();
    EXPECT_GT(game.g.sequenceValue, step);

    // A stop request clears it in the same frame without playing.
    const float value = game.g.sequenceValue;
    game.g.sequenceCountdown = 0;
    game.state[gs::CueSequenceControl] = -1;
    FrameSound_Update();
    EXPECT_EQ(game.state[gs::CueSequenceControl], 0);
    EXPECT_EQ(game.g.sequenceActive, 0);
    EXPECT_EQ(game.g.sequenceValue, value);
}

TEST(FrameSound, SequenceEndsPastItsLimit)
{
    SoundControlFixture game;
    // One play for each value up to the limit: the play from the last of them
    // passes it and ends the sequence.
    int expectedPlays = 0;
    for (float v = img::RestValue(); !(double(v) > img::SequenceLimit());
         v = float(double(v) + img::SequenceStep()))
        ++expectedPlays;

    game.state[gs::CueSequenceControl] = 1;
    int plays = 0;
    for (int f = 0; f < 200; ++f) {
        game.g.sequenceCountdown = 0;
        const float before = game.g.sequenceValue;
        FrameSound_Update();
        if (game.g.sequenceValue != before)
            ++plays;
        if (game.g.sequenceActive == 0)
            break;
    }
    EXPECT_EQ(plays, expectedPlays);
    EXPECT_EQ(game.state[gs::CueSequenceControl], 0);
}

TEST(FrameSound, RequestedMusicChangeFadesOutHandsOverAndFadesIn)
{
    SoundControlFixture game;
    const double fade = img::FadeStep();
    game.state[gs::MusicFadeLevel] = 1.0f;
    game.state[gs::MusicFadeRate] = 0.0f;
    game.context.requestedMusicCommand = 3;
    game.context.musicCommand = 0;
    float level = 1.0f;
    int frames = 0;
    while (game.context.musicCommand == 0 && frames < 1000) {
        FrameSound_Update();
        ++frames;
        level = float(double(level) - fade);
        if (game.context.musicCommand == 0) {
            EXPECT_EQ(game.state[gs::MusicFadeLevel], level) << frames;
        }
    }
    EXPECT_EQ(game.context.musicCommand, 3);
    EXPECT_LT(level, 0.0f); // handed over the frame the level went below rest
    EXPECT_EQ(game.state[gs::MusicFadeLevel], 0.0f);
    EXPECT_EQ(game.g.musicChangeState, -3);

    // The command is handed over once; the music fades back up and the request
    // is cleared at unit.
    game.context.musicCommand = 0;
    while (game.g.musicChangeState != 0 && frames < 2000) {
        FrameSound_Update();
        ++frames;
    }
    EXPECT_EQ(game.state[gs::MusicFadeLevel], 1.0f);
    EXPECT_EQ(game.context.requestedMusicCommand, 0);
    EXPECT_EQ(game.context.musicCommand, 0);

    // A negative fade rate ends the fade-in where it stands.
    SoundControlFixture other;
    other.g.musicChangeState = -4;
    other.context.requestedMusicCommand = 4;
    other.state[gs::MusicFadeLevel] = 0.3f;
    other.state[gs::MusicFadeRate] = -0.01f;
    FrameSound_Update();
    EXPECT_EQ(other.g.musicChangeState, 0);
    EXPECT_EQ(other.context.requestedMusicCommand, 0);
    EXPECT_EQ(other.state[gs::MusicFadeLevel], 0.3f);
}

TEST(FrameSound, FadeLevelsFollowTheirRatesBetweenRestAndUnit)
{
    struct Case {
        float level, rate;
        float expectedLevel, expectedRate;
    };
    const Case cases[] = {
        {0.5f, 0.25f, 0.75f, 0.25f},
        {0.9f, 0.25f, 1.0f, 0.0f},
        {0.1f, -0.25f, 0.0f, 0.0f},
        {0.4f, 0.0f, 0.4f, 0.0f},
    };
    for (const Case& c : cases) {
        SoundControlFixture game;
        game.state[gs::MusicFadeLevel] = c.level;
        game.state[gs::MusicFadeRate] = c.rate;
        game.state[gs::AmbienceFadeLevel] = c.level;
        game.state[gs::AmbienceFadeRate] = c.rate;
        FrameSound_Update();
        EXPECT_EQ(game.state[gs::MusicFadeLevel], c.expectedLevel) << c.level << " " << c.rate;
        EXPECT_EQ(game.state[gs::MusicFadeRate], c.expectedRate);
        EXPECT_EQ(game.state[gs::AmbienceFadeLevel], c.expectedLevel);
        EXPECT_EQ(game.state[gs::AmbienceFadeRate], c.expectedRate);
        // The music volume is the fade level times the option's share.
        EXPECT_EQ(game.state[gs::MusicVolume], c.expectedLevel * (10.0f * img::MusicVolumeScale()));
    }

    // With the fades bypassed the volume is the option's share alone.
    SoundControlFixture game;
    game.context.fadeBypass = 1;
    game.state[gs::MusicFadeLevel] = 0.2f;
    FrameSound_Update();
    EXPECT_EQ(game.state[gs::MusicVolume], 1.0f * (10.0f * img::MusicVolumeScale()));
}

TEST(FrameSound, RandomCueSlotsPlayFiveOfEverySeven)
{
    SoundControlFixture game;
    game.g.randomStep = 0;
    std::vector<bool> played;
    for (int slot = 0; slot < 14; ++slot) {
        game.g.randomCountdown = 1; // this call is a slot
        played.push_back(DrawsRandom(Sound_PlayRandomCue));
        EXPECT_EQ(game.g.randomCountdown, 65);
    }
    const std::vector<bool> cycle = {true, true, true, true, false, false, true};
    std::vector<bool> expected = cycle;
    expected.insert(expected.end(), cycle.begin(), cycle.end());
    EXPECT_EQ(played, expected);

    // Between slots nothing plays.
    game.g.randomCountdown = 30;
    EXPECT_FALSE(DrawsRandom(Sound_PlayRandomCue));
    EXPECT_EQ(game.g.randomCountdown, 29);
}

TEST(FrameSound, HeldCuesStartOnceThenTheirPhasesTurn)
{
    SoundControlFixture game;
    game.g.humStartFlag = 1;
    game.g.randomCountdown = 100;
    FrameSound_Update();
    EXPECT_EQ(game.g.humStartFlag, 0);
    EXPECT_EQ(game.g.phases[0], 0.0f); // the start frame does not modulate
    EXPECT_EQ(game.g.randomCountdown, 100);

    const float period = img::PhasePeriod();
    game.g.phases[1] = period - 0.001f;
    FrameSound_Update();
    EXPECT_EQ(game.g.phases[0], img::PhaseStepA());
    EXPECT_EQ(game.g.phases[1], (period - 0.001f + img::PhaseStepsBCD[0]) - period);
    EXPECT_EQ(game.g.phases[2], img::PhaseStepsBCD[1]);
    EXPECT_EQ(game.g.phases[3], img::PhaseStepsBCD[2]);
    EXPECT_EQ(game.g.randomCountdown, 99);
}

struct RotationFixture : SoundControlFixture {
    RotationFixture()
    {
        context.speedOption = 1.0f;
        limit = memory.read<float>(state[gs::SpawnTemplate] + SpawnWordOffset('v'));
    }
    // The sample data's settle threshold lies above every turn the limit lets
    // through; below a threshold of zero the view turns without settling.
    void TurnFreely() { memory.write<double>(img::SettleThreshold.addr, 0.0); }
    float limit = 0;
};

TEST(PlayfieldRotation, VelocityBeyondTheLimitBecomesTheLimitWordWithItsSign)
{
    struct Case {
        float speedOption, velocity, expectedBeforeDamping;
    };
    RotationFixture probe;
    const float v = probe.limit;
    const Case cases[] = {
        {1.0f, 5.0f * v, v},        {1.0f, -5.0f * v, -v},
        {1.0f, 0.5f * v, 0.5f * v}, {0.5f, 0.75f * v, v}, // beyond half the word: the word itself
        {0.5f, -0.75f * v, -v},
    };
    for (const Case& c : cases) {
        RotationFixture game;
        game.TurnFreely();
        game.context.speedOption = c.speedOption;
        game.state[gs::PlayfieldAngle] = 0.0f;
        game.state[gs::PlayfieldAngularVelocity] = c.velocity;
        Player_UpdateRotation();
        EXPECT_EQ(game.state[gs::PlayfieldAngularVelocity],
                  float(double(c.expectedBeforeDamping) * img::RotationDamping()))
            << c.velocity;
        EXPECT_EQ(game.state[gs::PlayfieldAngle], c.expectedBeforeDamping);
    }
}

TEST(PlayfieldRotation, MatrixUsesThePreviousAngleAndTheAngleWraps)
{
    RotationFixture game;
    game.TurnFreely();
    const float period = img::PhasePeriod();
    game.state[gs::PlayfieldAngle] = 0.5f;
    game.state[gs::PlayfieldAngularVelocity] = 0.003f;
    Player_UpdateRotation();
    auto m = game.state[gs::PlayfieldRotation];
    EXPECT_NEAR(m[0], std::cos(0.5f), 1e-6);
    EXPECT_NEAR(std::fabs(m[1]), std::sin(0.5f), 1e-6);
    EXPECT_EQ(game.state[gs::PlayfieldAngle], 0.5f + 0.003f);

    game.state[gs::PlayfieldAngle] = period - 0.001f;
    game.state[gs::PlayfieldAngularVelocity] = 0.003f;
    Player_UpdateRotation();
    EXPECT_EQ(game.state[gs::PlayfieldAngle], (period - 0.001f + 0.003f) - period);

    game.state[gs::PlayfieldAngle] = img::LowerAngleBound() + 0.001f;
    game.state[gs::PlayfieldAngularVelocity] = -0.003f;
    Player_UpdateRotation();
    EXPECT_EQ(game.state[gs::PlayfieldAngle], (img::LowerAngleBound() + 0.001f - 0.003f) + period);
}

TEST(PlayfieldRotation, NearlyStoppedRotationEasesTheAngleBackToZero)
{
    RotationFixture game;
    game.state[gs::PlayfieldAngle] = 1.0f;
    game.state[gs::PlayfieldAngularVelocity] = 0.0f;
    float previous = 1.0f;
    for (int f = 0; f < 20; ++f) {
        Player_UpdateRotation();
        const float angle = game.state[gs::PlayfieldAngle];
        EXPECT_GT(angle, 0.0f);
        EXPECT_LT(angle, previous);
        previous = angle;
    }
    EXPECT_GT(game.g.settleValue, 0.0f);
    // A playfield turning faster than the threshold resets the settle value.
    game.memory.write<double>(img::SettleThreshold.addr, double(game.limit) * 0.25);
    game.state[gs::PlayfieldAngularVelocity] = game.limit * 0.5f;
    Player_UpdateRotation();
    EXPECT_EQ(game.g.settleValue, img::RestValue());

    // The view reset stops the rotation.
    Player_ResetView();
    EXPECT_EQ(game.state[gs::PlayfieldAngularVelocity], img::RestValue());
}

// Twisting targets push the view's turn every frame for as long as they live:
// with the sample data the view leans by a bounded angle however long the push
// lasts, at either speed option and in either direction, and comes back
// upright once it stops.
TEST(PlayfieldRotation, AHeldTwistLeansTheViewByABoundedAngleThatEasesBack)
{
    struct Case {
        float speedOption, push;
    };
    const Case cases[] = {{1.0f, 0.004f}, {1.0f, -0.004f}, {1.25f, 0.005f}, {1.25f, -0.005f}};
    for (const Case& c : cases) {
        RotationFixture game;
        game.context.speedOption = c.speedOption;
        game.state[gs::PlayfieldAngle] = 0.0f;
        game.state[gs::PlayfieldAngularVelocity] = 0.0f;
        float lean = 0.0f;
        for (int32_t frame = 0; frame < 1200; ++frame) {
            game.state[gs::PlayfieldAngularVelocity] =
                float(game.state[gs::PlayfieldAngularVelocity]) + c.push;
            Player_UpdateRotation();
            lean = std::max(lean, std::fabs(float(game.state[gs::PlayfieldAngle])));
        }
        const float held = game.state[gs::PlayfieldAngle];
        EXPECT_GT(held * c.push, 0.0f) << c.push << ": the view leans the way it is pushed";
        EXPECT_GT(std::fabs(held), 0.1f) << c.push << ": a twist a player sees";
        EXPECT_LT(lean, 0.35f) << c.speedOption << ", " << c.push;
        for (int32_t frame = 0; frame < 600; ++frame)
            Player_UpdateRotation();
        EXPECT_LT(std::fabs(float(game.state[gs::PlayfieldAngle])), 0.01f)
            << c.push << ": upright again";
    }
}

} // namespace
} // namespace vell::test
