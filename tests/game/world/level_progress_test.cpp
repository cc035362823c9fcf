/*
 * Plays the start and the end of a level frame by frame and checks the state left behind. The
 * fixture sets a known acceleration and enough spawn protection to keep the level from ending
 * early. A new level takes the live-target limit from -15 to 15, and the tests of the ending wait
 * for that 15 before they call EmptyLevel. The emptied level then sets levelEndWord and plays on
 * until levelEndFlag is set, unless the player is guarded, down or under an input hold.
 */
#include <gtest/gtest.h>

#include "game/world/image_layout_world.h"
#include "tests/game/world/frame_fixture.h"

namespace {

using vell::GuestAddr;
using world_test::FrameFixture;

// A player whose level progress accelerates by 0.01 a step.
struct ProgressFixture : FrameFixture {
    ProgressFixture()
    {
        Avatar()->transitionAccel = 0.01f;
        Avatar()->timeScale = 1.0f;
        FrontEnd_Context()->selectableLevels = 9;
        Avatar()->spawnProtection = 1000; // as a new player: no clear before objects come
    }
    // Leaves the level with nothing alive and a script that has ended.
    void EmptyLevel()
    {
        WorldGlobals& g = World_Globals();
        g.levelScriptPointer = Text(":");
        g.scriptPosition = 0;
        g.pendingSpawns = 0;
        // The head is read again on each pass because the move takes the first object off this
        // list; the loop ends once the head is 0.
        while (H().incomingActive != 0u)
            World_ListMove(H().incomingActive,
                           World_HeadAddress(HeaderAddr(), &WorldHeader::incomingActive),
                           World_HeadAddress(HeaderAddr(), &WorldHeader::incomingFree));
    }
    // Runs a frame before each look at done, so the result counts from 1, and -1 means the limit
    // ran out. done is a plain function pointer, which a lambda with captures cannot become, so
    // the fixture is passed in.
    int RunUntil(bool (*done)(ProgressFixture&), int limit)
    {
        for (int frame = 1; frame <= limit; ++frame) {
            Run();
            if (done(*this))
                return frame;
        }
        return -1;
    }
};

TEST(LevelProgress, IntroRewindsShowsTheTitleAndOpensTheLaunches)
{
    ProgressFixture f;
    f.Run();
    // Rewound below the mark, then the intro's first step in the same frame.
    EXPECT_LT(float(f.Avatar()->transitionOffset), img::ProgressTitleMark());
    EXPECT_EQ(f.state[gs::LevelIntroPending], 0);
    EXPECT_EQ(World_Globals().liveTargetLimit, -15);

    int frames =
        f.RunUntil([](ProgressFixture&) { return World_Globals().liveTargetLimit == 15; }, 100);
    EXPECT_GT(frames, 1);
    EXPECT_EQ(float(f.Avatar()->transitionOffset), 0.0f);
    EXPECT_EQ(float(f.Avatar()->transitionSpeed), 0.0f);
    EXPECT_EQ(f.Avatar()->clearedWords[0], 0); // the title's one-shot is re-armed
    // Level 1 of a profile that has started 9 levels: the scene's title line.
    WorldGlobals& g = World_Globals();
    EXPECT_EQ(f.TextAt(g.titleLines[0]), "LEVEL 1");
    EXPECT_EQ(uint32_t(g.titleLines[1]), img::TitleTextTable[0]);
}

TEST(LevelProgress, IntroCollapsesInPhaseThree)
{
    ProgressFixture f;
    f.state[gs::GamePhase] = 3;
    // Two frames must be enough here, while the test above expects at least three: its first Run
    // and more than one after it.
    f.Run(2);
    EXPECT_EQ(World_Globals().liveTargetLimit, 15);
    EXPECT_EQ(float(f.Avatar()->transitionOffset), 0.0f);
}

TEST(LevelProgress, ClearedLevelRunsItsOutroToTheFinish)
{
    ProgressFixture f;
    f.RunUntil([](ProgressFixture&) { return World_Globals().liveTargetLimit == 15; }, 100);
    f.Avatar()->chargeCount = 12;
    World_Globals().worldTallies[2] = 3;
    // Dropped only after the intro is over; left at 1000 it would hold back the clear that the
    // next frame must show.
    f.Avatar()->spawnProtection = 0;
    f.EmptyLevel();
    f.Run();
    EXPECT_EQ(f.Avatar()->levelEndWord, 1);

    int frames = f.RunUntil([](ProgressFixture& p) { return p.Avatar()->levelEndFlag != 0; }, 200);
    EXPECT_GT(frames, 0);
    EXPECT_GT(float(f.Avatar()->transitionOffset), img::ProgressFinishMark());
    EXPECT_EQ(f.state[gs::LevelStreak], 12);
    EXPECT_EQ(World_Globals().worldTallies[2], 4); // one more level without a hit
    EXPECT_EQ(f.TextAt(WorldBlock::AddressOf(World_Globals().worldTextBuffer)), "LEVEL 1 COMPLETE");
}

TEST(LevelProgress, LevelIsNotClearedWhileThePlayerIsDownOrGuarded)
{
    // Each case sets one of the three holds and leaves the other two at zero, so a failure points
    // at the hold that did not work.
    struct Case {
        const char* name;
        int32_t protection;
        float down;
        int32_t inputHold;
    };
    const Case cases[] = {
        {"guarded", 5, 0.0f, 0}, {"down", 0, 0.5f, 0}, {"input hold", 0, 0.0f, 1}};
    for (const Case& c : cases) {
        ProgressFixture f;
        f.RunUntil([](ProgressFixture&) { return World_Globals().liveTargetLimit == 15; }, 100);
        EXPECT_EQ(f.Avatar()->levelEndWord, 0) << c.name;
        f.Avatar()->spawnProtection = c.protection;
        f.Avatar()->downTimer = c.down;
        f.state[gs::InputHold] = c.inputHold;
        f.EmptyLevel();
        f.Run();
        EXPECT_EQ(f.Avatar()->levelEndWord, 0) << c.name;
    }
}

} // namespace
