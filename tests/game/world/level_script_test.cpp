/*
 * Runs short level scripts through World_RunLevelScript and checks what they leave behind:
 * released objects, spawn slots, level events and letter blocks. StartScript resets the globals,
 * points them at a script and makes one call with header 0; a test then makes further calls with a
 * real world header, and the step numbers count from those. Values that a test seeds in the
 * globals must be written after StartScript, because it replaces the whole WorldGlobals. The rules
 * for setting and adding words are checked directly on spawn records, without a script.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/services/player_view.h"
#include "game/world/image_layout_world.h"
#include "game/world/level_script.h"
#include "tests/game/world/world_fixture.h"

namespace {

using vell::GuestAddr;
using world_test::WorldFixture;

// Starts a script the way the level start leaves the interpreter.
void StartScript(WorldFixture& f, const char* script)
{
    WorldGlobals& g = World_Globals();
    g = WorldGlobals{};
    // Stored after the reset above, since assigning a fresh WorldGlobals would wipe the pointer.
    g.levelScriptPointer = f.Text(script);
    Player_ResetView();
    // The slots start as copies of the live record, so a test can tell an edited word from an
    // untouched one by comparing it with the live value.
    SpawnRecord* live = World_LiveSpawnRecord();
    for (SpawnRecord& slot : g.spawnSlotTable)
        slot = *live;
    // Entries that no event has reached keep the filler, which shows where the recorded events
    // stop.
    for (auto& entry : g.levelEventList)
        entry = world::kEventFiller;
    World_RunLevelScript(0);
}

// Letters of the incoming objects released so far, in release order.
std::string Released(WorldFixture& f, GuestAddr header)
{
    std::string out;
    // The walk meets the newest object first, so inserting at the front turns the list into
    // release order. Type 0 becomes 'A' and type 1 becomes 'B'.
    for (WorldObject* o : f.List(f.Header(header).incomingActive))
        out.insert(out.begin(), char('A' + o->type));
    return out;
}

TEST(LevelScript, ReleasesBatchesOnePerStep)
{
    struct Case {
        const char* script;
        std::vector<std::string> afterStep; // released letters after each step
    };
    // A batch costs one step to read and one per object: in the first script step 1 releases
    // nothing, steps 2 to 4 release the As, step 5 is idle again and steps 6 and 7 release the Bs.
    // The 2 before the parenthesis gives three passes of the body, so B comes out on steps 2, 4
    // and 6 and D on step 8; the A and C without a count release nothing.
    const Case cases[] = {
        {"3A2B:", {"", "A", "AA", "AAA", "AAA", "AAAB", "AAABB", "AAABB", "AAABB"}},
        {"2(A1B)C1D:", {"", "B", "B", "BB", "BB", "BBB", "BBB", "BBBD", "BBBD"}},
        {"(1A):", {"", "A", "A", "A"}},
        {"1A;;1B:", {"", "A", "A", "AB", "AB"}},
    };
    for (const Case& c : cases) {
        WorldFixture f;
        GuestAddr header = f.SmallWorld(16);
        StartScript(f, c.script);
        for (size_t step = 0; step < c.afterStep.size(); ++step) {
            World_RunLevelScript(header);
            EXPECT_EQ(Released(f, header), c.afterStep[step]) << c.script << " step " << step + 1;
        }
        // A count left over here would mean that a batch was still being released after the last
        // step of the table.
        EXPECT_EQ(World_Globals().pendingSpawns, 0) << c.script;
    }
}

TEST(LevelScript, EditsCommitsAndEvents)
{
    WorldFixture f;
    GuestAddr header = f.SmallWorld(4);
    StartScript(f, "20_n!5+i!4?300?@+z!1A:");
    const float i0 = World_LiveSpawnRecord()->F('i');
    World_RunLevelScript(header);

    WorldGlobals& g = World_Globals();
    EXPECT_EQ(g.spawnSlotTable[0].I('n'), 20);
    // A commit hands its words on to the next slot: n was set before the first commit and still
    // reads 20 in slot 1.
    EXPECT_EQ(g.spawnSlotTable[1].I('n'), 20);
    EXPECT_FLOAT_EQ(g.spawnSlotTable[1].F('i'), i0 + 5 * img::ScriptScales[1]);
    EXPECT_FLOAT_EQ(g.spawnSlotTable[0].F('i'), i0);
    EXPECT_EQ(g.editSlot, 3); // three commits, the last one by "+z!"
    EXPECT_EQ(g.spawnSlotTable[3].F('i'), g.spawnSlotTable[2].F('i'));
    // Commits (kind 0), limits 4 and 300 & 0xFF (kind 1), the mark (kind 2), all
    // for serial 0: nothing was released yet.
    const int32_t expected[] = {0x00000000, 0x00000000, 0x04010000,
                                0x2C010000, 0x00020000, 0x00000000};
    // An event packs a value in the top byte, the kind in the byte below and the serial in the low
    // half: 300 & 0xFF = 44 = 0x2C with kind 1 gives 0x2C010000.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(g.levelEventList[i], expected[i]) << i;
    EXPECT_EQ(g.levelEventList[6], world::kEventFiller);
    EXPECT_EQ(g.eventCount, 6);
    // The live record is not touched by edits.
    EXPECT_FLOAT_EQ(World_LiveSpawnRecord()->F('i'), i0);
}

TEST(LevelScript, WordRulesOfSetAndAdd)
{
    WorldFixture f;
    // The scales are counted from one here, so S(1) reads ScriptScales[0].
    auto S = [](int n) { return img::ScriptScales[uint32_t(n - 1)]; };
    const float S1 = S(1), S2 = S(2), S3 = S(3), S4 = S(4), S5 = S(5), S6 = S(6);
    const float U = img::UnitValue();
    SpawnRecord r{};
    // A start value other than zero separates an add from a set and shows the direction of the
    // add.
    for (char letter = 'a'; letter <= 'x'; ++letter)
        r.SetF(letter, 0.75f);
    struct Expect {
        char letter;
        bool add;
        int32_t k;
        float value;
    };
    // Set and add can use different scales and signs for one letter: setting q to 3 gives 3 * S4,
    // while adding 3 gives 0.75 - 3 * S5. The word t takes its count unscaled, so adding 2 gives
    // 2.75, and setting m counts down from U.
    const Expect expects[] = {
        {'q', false, 3, 3 * S4},        {'q', true, 3, 0.75f - 3 * S5}, {'m', false, 2, U - 2 * S1},
        {'m', true, 2, 0.75f - 2 * S1}, {'a', true, 4, 0.75f + 4 * S1}, {'j', false, 5, 5 * S3},
        {'j', true, 5, 0.75f - 5 * S2}, {'k', true, 1, 0.75f - S2},     {'t', false, 3, 3.0f},
        {'t', true, 2, 2.75f},          {'v', true, 7, 0.75f + 7 * S6}, {'o', false, 9, 9 * S2},
    };
    for (const Expect& e : expects) {
        // A copy per case keeps one edit out of the next result.
        SpawnRecord copy = r;
        if (e.add)
            World_AddSpawnWord(copy, e.letter, e.k);
        else
            World_SetSpawnWord(copy, e.letter, e.k);
        EXPECT_FLOAT_EQ(copy.F(e.letter), e.value) << e.letter << (e.add ? '+' : '_');
    }
    // Integer words take the count; letters beyond 'x' change nothing.
    SpawnRecord ints{};
    World_SetSpawnWord(ints, 'n', 20);
    World_AddSpawnWord(ints, 'n', 5);
    World_AddSpawnWord(ints, 'z', 5);
    EXPECT_EQ(ints.I('n'), 25);
    EXPECT_EQ(ints.words[24], 0u);
}

TEST(LevelScript, LetterBlocksAreSetAndCleared)
{
    WorldFixture f;
    GuestAddr header = f.SmallWorld(4);
    // The two characters after the letter are stored as digits, with A worth 10, and the sign
    // moves the third number by one: #B19+ stores 1 and 9 and takes 6 to 7, #CA0- stores 10 and 0
    // and takes 6 to 5.
    StartScript(f, "#B19+#CA0-1A:");
    WorldGlobals& g = World_Globals();
    g.letterParams[1][2] = 6;
    g.letterParams[2][2] = 6;
    World_RunLevelScript(header);
    EXPECT_EQ(g.letterParams[1][0], 1);
    EXPECT_EQ(g.letterParams[1][1], 9);
    EXPECT_EQ(g.letterParams[1][2], 7);
    EXPECT_EQ(g.letterParams[2][0], 10);
    EXPECT_EQ(g.letterParams[2][1], 0);
    EXPECT_EQ(g.letterParams[2][2], 5);

    // The second start resets the globals, so the 4 has to be put in after it for '~' to have
    // something to clear.
    StartScript(f, "~1A:");
    g.letterParams[1][0] = 4;
    World_RunLevelScript(header);
    EXPECT_EQ(g.letterParams[1][0], 0);
}

TEST(LevelScript, MalformedScriptsStaySafe)
{
    struct Case {
        const char* script;
        int32_t released;
    };
    const Case cases[] = {
        {"2A", 2},              // no ':' at the end: stops at the terminating zero
        {")1A:", 1},            // ')' with no repeat open
        {"((((((1A)))))):", 1}, // more repeats than the stack holds
        {"1a2[3A:", 3},         // counted batches of characters without a letter block
        {"#a123#[1231A:", 1},   // '#' with no letter block
    };
    for (const Case& c : cases) {
        WorldFixture f;
        GuestAddr header = f.SmallWorld(8);
        StartScript(f, c.script);
        // Twelve steps leave room for the batches and for idle steps after them, so an object
        // released past the end of the text would be counted too.
        for (int step = 0; step < 12; ++step)
            World_RunLevelScript(header);
        EXPECT_EQ(int32_t(Released(f, header).size()), c.released) << c.script;
        EXPECT_LE(World_Globals().repeatDepth, world::kRepeatStackWords) << c.script;
    }
}

} // namespace
