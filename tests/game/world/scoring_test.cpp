/*
 * Checks how points, tokens, lives, events and hits change the shared state words and the player's
 * record. World_AddScore scales an award, adds it to the score and writes it into a ring of
 * sixteen texts. World_AnnounceEvent marks the event's bit, queues the award and shows its text,
 * and the bit is what keeps it from happening twice. Scores and tokens reach the same event bits,
 * so the tests read those to see what was announced.
 */
#include <gtest/gtest.h>

#include "game/core/front_end_context.h"
#include "game/flow/phase_calls.h"
#include "game/world/image_layout_world.h"
#include "game/world/scoring.h"
#include "tests/game/world/play_fixture.h"

namespace {

using world_test::PlayFixture;

// Reads the seventh word of a text record, at byte offset 24, as a float; returning it through
// vell::be converts the stored byte order.
float ScoreTextSize(int32_t slot)
{
    const auto* words =
        reinterpret_cast<const vell::be<float>*>(World_Globals().scoreTexts[slot].record);
    return words[6];
}

TEST(Scoring, AwardsAreMultipliedAndShownInRotatingTexts)
{
    PlayFixture f;
    f.state[gs::Multiplier] = 3;
    World_AddScore(100);
    EXPECT_EQ(f.state[gs::Score], 300);
    EXPECT_EQ(f.ScoreText(0), "300");
    // The size grows from the award as it was passed, 100, and not from the multiplied 300, up to
    // the limit.
    EXPECT_FLOAT_EQ(ScoreTextSize(0),
                    std::min(100.0f * img::ScoreTextSizeStep(), img::ScoreTextSizeLimit()));
    EXPECT_EQ(World_Globals().scoreTexts[0].lines[1], 0u);

    World_AddScore(0); // an empty text, the slot still advances
    EXPECT_EQ(f.ScoreText(1), "");
    EXPECT_EQ(World_Globals().scoreTextIndex, 2);

    // Two slots are used already, so fourteen more awards fill the sixteen and bring the index
    // back to 0.
    for (int i = 0; i < 14; ++i)
        World_AddScore(1);
    EXPECT_EQ(World_Globals().scoreTextIndex, 0);
    World_AddScore(7); // the seventeenth reuses slot 0
    EXPECT_EQ(f.ScoreText(0), "21");

    // The score factor scales the award; the product and the sum wrap in 32 bits.
    phases::Phase_Globals().scoreFactor = 0.5f;
    f.state[gs::Multiplier] = 1;
    f.state[gs::Score] = 0;
    World_AddScore(101);
    // 101 times 0.5 is 50.5, and the fraction is dropped.
    EXPECT_EQ(f.state[gs::Score], 50);
    phases::Phase_Globals().scoreFactor = 1.0f;
    f.state[gs::Score] = 2147483000;
    // The sum 2147484000 is 353 above the largest 32-bit value and wraps to -2147483296.
    World_AddScore(1000);
    EXPECT_LT(f.state[gs::Score], 0);
}

TEST(Scoring, TenMillionIsAnnouncedOnceOnTimedLevels)
{
    PlayFixture f;
    f.state[gs::LevelTimer] = 100;
    f.state[gs::Score] = 9999990;
    // The sum is exactly 10000000: reaching the mark is enough, it need not be passed.
    World_AddScore(10);
    EXPECT_NE(uint32_t(phases::Phase_Globals().announcedEvents) & (1u << 5), 0u);
    EXPECT_EQ(int32_t(FrontEnd_Context()->awardCount), 1);
    // The score is put back so that it crosses the mark a second time; the event bit already set
    // keeps the award count at 1.
    f.state[gs::Score] = 9999990;
    World_AddScore(10);
    EXPECT_EQ(int32_t(FrontEnd_Context()->awardCount), 1);

    // A second fixture starts with no events announced, so the 0 below does not depend on what
    // happened in the first.
    PlayFixture untimed;
    untimed.state[gs::LevelTimer] = -1;
    untimed.state[gs::Score] = 9999990;
    World_AddScore(10);
    EXPECT_EQ(uint32_t(phases::Phase_Globals().announcedEvents), 0u);
}

TEST(Scoring, EventsAreAnnouncedOncePerGameAndQueued)
{
    PlayFixture f;
    FrontEnd_Context()->activeUser = 2;
    FrontEnd_Context()->awardCount = 0;
    World_AnnounceEvent(6);
    World_AnnounceEvent(6);
    EXPECT_EQ(int32_t(FrontEnd_Context()->awardCount), 1);
    // An event's queue entry sits at its number less one, so event 6 is found at index 5.
    EXPECT_EQ(int32_t(FrontEnd_Context()->awardQueue[5].controller), 2);
    EXPECT_EQ(int32_t(FrontEnd_Context()->awardQueue[5].award), 6);
    EXPECT_EQ(World_Globals().announceOverlayEvent, 6);
    const uint32_t lines = vell::Memory().read<uint32_t>(img::AnnounceTextRecord);
    // The record points to a table of line addresses, and the event text is its second entry, four
    // bytes in. The check compares addresses, not characters.
    EXPECT_EQ(vell::Memory().read<uint32_t>(lines + 4), img::EventTexts[6]);

    // Numbers outside 1..12 are refused: nothing is shifted, queued or shown.
    for (int32_t n : {0, 13, 32, -1, 100}) {
        World_AnnounceEvent(n);
        EXPECT_EQ(int32_t(FrontEnd_Context()->awardCount), 1) << n;
    }
    EXPECT_EQ(uint32_t(phases::Phase_Globals().announcedEvents), 1u << 6);
}

TEST(Scoring, PhaseMachineScoresThroughTheWorld)
{
    EXPECT_EQ(phases::Phase_DefaultCalls().addScore, &World_AddScore);
    EXPECT_EQ(phases::Phase_DefaultCalls().announceEvent, &World_AnnounceEvent);
}

TEST(Scoring, TokensRaiseTheMultiplierInQuickSuccession)
{
    struct Case {
        const char* name;
        int32_t gauge;
        int32_t gaugeAfter;
        int32_t multiplierAfter;
    };
    // A token adds 20 to the gauge. 50 becomes 70, which passes 60, so the gauge goes back to 0
    // without keeping the 10 left over and the multiplier rises from 1 to 2. 20 becomes 40 and
    // stays there.
    const Case cases[] = {{"gauge 50 passes 60", 50, 0, 2}, {"gauge 20 only grows", 20, 40, 1}};
    for (const Case& c : cases) {
        PlayFixture f;
        WorldObject& token = f.Target(1, 0.5f, 0.0f);
        f.Avatar()->multiplierProgress = c.gauge;
        World_MultiplierUp(token);
        EXPECT_EQ(token.health, 0) << c.name;
        EXPECT_EQ(token.hitFlag, 1) << c.name;
        EXPECT_EQ(int32_t(f.Avatar()->multiplierProgress), c.gaugeAfter) << c.name;
        EXPECT_EQ(f.state[gs::Multiplier], c.multiplierAfter) << c.name;
    }
    // Without contact nothing is taken.
    PlayFixture f;
    WorldObject& far = f.Target(1, 0.5f, 0.5f);
    World_MultiplierUp(far);
    EXPECT_EQ(far.health, 5);
}

TEST(Scoring, TokensAtMultiplierNineGiveOneLifeThenGrowingBonuses)
{
    PlayFixture f;
    f.state[gs::Multiplier] = 9;
    f.state[gs::Lives] = 8;
    for (int i = 1; i <= 3; ++i) {
        WorldObject& token = f.Target(1, 0.5f, 0.0f);
        // Set again for each token, so that every one of the three passes 60 and pays.
        f.Avatar()->multiplierProgress = 50;
        World_MultiplierUp(token);
        EXPECT_EQ(f.state[gs::Lives], 9) << i;
        // The bonuses add up: after three tokens 1 + 2 + 3 = 6 thousand, times the multiplier 9,
        // is 54000. The first token pays its 1000 as well as the life.
        EXPECT_EQ(f.state[gs::Score], 9 * 1000 * (i * (i + 1) / 2)) << i; // 1000, 2000, 3000 x 9
    }
    EXPECT_EQ(World_Globals().tokenLifeGiven, 1);
    EXPECT_NE(uint32_t(phases::Phase_Globals().announcedEvents) & (1u << 12), 0u);
    EXPECT_EQ(uint32_t(phases::Phase_Globals().announcedEvents) & (1u << 11), 0u); // chain below 8
}

TEST(Scoring, ExtraLivesStopAtNine)
{
    PlayFixture f;
    f.state[gs::Lives] = 9;
    // Counts the active particles, which must not grow when no life is given.
    const uint32_t freeBefore = uint32_t(f.List(f.H().particlesActive).size());
    World_StepBonusCounter();
    EXPECT_EQ(f.state[gs::Lives], 9);
    EXPECT_EQ(f.List(f.H().particlesActive).size(), freeBefore);
    f.state[gs::Lives] = 4;
    World_StepBonusCounter();
    EXPECT_EQ(f.state[gs::Lives], 5);
}

TEST(Scoring, AHitStrikesThePlayerUnlessInvulnerable)
{
    PlayFixture f;
    // The words that a hit clears are first given other values, so the guarded call can be seen to
    // leave them alone and the second call to reset them.
    f.Avatar()->transitionOffset = 0.5f;
    f.Avatar()->transitionSpeed = 0.1f;
    f.Avatar()->trailFeedMask = 3;
    f.state[gs::LaneMarksA][3] = 7;
    World_Globals().trailResetFrames = 40;
    World_Globals().playerInvulnerable = 1;
    World_RumbleHit();
    EXPECT_EQ(f.state[gs::PlayerHitState], 0);
    EXPECT_EQ(f.state[gs::LaneMarksA][3], 7);
    EXPECT_EQ(int32_t(f.Avatar()->trailFeedMask), 3);

    World_Globals().playerInvulnerable = 0;
    World_RumbleHit();
    EXPECT_EQ(f.state[gs::PlayerHitState], 2);
    EXPECT_EQ(World_Globals().playerHitThisLevel, 1);
    EXPECT_EQ(f.state[gs::LaneMarksA][3], 0);
    EXPECT_EQ(int32_t(f.Avatar()->trailFeedMask), 0);
    EXPECT_EQ(World_Globals().trailResetFrames, 0);
    // The speed is reversed and not just stopped, so a transition that is under way runs back.
    EXPECT_FLOAT_EQ(float(f.Avatar()->transitionSpeed), -0.1f);
    EXPECT_FLOAT_EQ(float(f.Avatar()->downRate), img::HitRecovery());
    EXPECT_FLOAT_EQ(float(f.Avatar()->trailDrift[1].z), img::HitDepth());

    // Without a player the world's own words still change.
    PlayFixture none;
    // The hit state is a state word and not a field of the player's record, so it can be set with
    // no record present, while the writes to the record have to be left out.
    none.state[gs::PlayerAvatarPtr] = 0;
    World_RumbleHit();
    EXPECT_EQ(none.state[gs::PlayerHitState], 2);
}

} // namespace
