// Every command, spawn letter and spawn word that docs/formats/level-script.md
// describes, one row each, run through the interpreter and the launches and
// landings of the objects it releases, checking what the guide says happens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/core/front_end_context.h"
#include "game/services/player_view.h"
#include "game/world/incoming.h"
#include "game/world/level_script.h"
#include "tests/game/world/world_fixture.h"

namespace {

using vell::GuestAddr;

// The sample scales and the unit as the guide gives them.
constexpr float kS1 = 0.01f, kS2 = 0.001f, kS3 = 0.0005f, kS4 = 0.005f, kS5 = 0.0005f,
                kS6 = 0.0002f, kU = 1.0f;

// A level of one script: the interpreter state as the level start leaves it
// after the intro (the live-target limit at 15), with a small world.
struct ScriptRun : world_test::WorldFixture {
    // Builds a small world, copies the script into guest memory and starts a level on it. The
    // capacity limits how many objects can be out at once: "10A1B:" in a world of 8 releases eight
    // A's and nothing more.
    explicit ScriptRun(const std::string& script, int32_t capacity = 16)
    {
        FrontEnd_Context()->speedOption = 1.0f;
        FrontEnd_Context()->speedRatio = 1.0f;
        FrontEnd_Context()->selectedLevelLocked = 0;
        FrontEnd_Context()->startBonus = 0;
        state[gs::GamePhase] = 0;
        header = SmallWorld(capacity);
        Start(Place(script));
    }

    // The text and what follows it in memory (a NUL inside `bytes` ends the
    // script there; the rest is what a reader past the end would find).
    GuestAddr Place(const std::string& bytes)
    {
        // The extra byte takes the terminating zero that c_str() supplies. Copying by size instead
        // of by string length keeps zeros inside the text, and the bytes behind them, in place.
        const GuestAddr addr = memory.heap().alloc(uint32_t(bytes.size() + 1));
        std::memcpy(memory.translate(addr), bytes.c_str(), bytes.size() + 1);
        return addr;
    }

    // The level start: everything but the letter blocks, which carry over.
    void Start(GuestAddr script)
    {
        // The assignment below resets the whole of WorldGlobals, so the letter blocks wait in a
        // local copy and are put back afterwards. Without that, the carry-over between levels
        // could not be tested.
        WorldGlobals& g = World_Globals();
        decltype(g.letterParams) blocks;
        std::memcpy(&blocks, &g.letterParams, sizeof(blocks));
        g = WorldGlobals{};
        std::memcpy(&g.letterParams, &blocks, sizeof(blocks));
        g.levelScriptPointer = script;
        Player_ResetView();
        // Slots start as copies of the live record, not as zeros, because k+x adds to what the
        // slot holds and a commit brings over the unedited words too. Word b starts at 8, so 3+b
        // gives 11.
        for (SpawnRecord& slot : g.spawnSlotTable)
            slot = *World_LiveSpawnRecord();
        for (auto& entry : g.levelEventList)
            entry = world::kEventFiller;
        // -1 stands for no mark yet. The '@' row relies on it to tell "still waiting" from the 0
        // that the launch writes.
        state[gs::ScriptMark] = -1;
        World_RunLevelScript(0);
        // Set after the start call, so that 15 holds whatever that call leaves. The '?' row and
        // the row of dropped events compare against this value.
        g.liveTargetLimit = 15;
    }

    // Steps the script without adding to the released letters; RunOut is the one that records
    // them.
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            World_RunLevelScript(header);
    }

    // Incoming objects not launched yet, in release order.
    std::vector<GuestAddr> Waiting()
    {
        // New objects go in at the head of the list, so the walk meets the newest first. Inserting
        // each at the front of the result turns that into release order. A markMode other than 0
        // means the object has had its launch and is left out.
        std::vector<GuestAddr> out;
        for (GuestAddr o = Header(header).incomingActive; o != 0; o = World_Object(o)->next)
            if (World_Object(o)->markMode == 0)
                out.insert(out.begin(), o);
        return out;
    }

    // Letters of every object released so far, in release order.
    std::string Released() const { return released; }

    // Steps until the script stops releasing, keeping the letters.
    void RunOut(int bound = 200)
    {
        // Runs the full number of steps even when nothing comes out, so idle steps between batches
        // do not cut a script short. A changed head is taken as one release in that step. The
        // letter is read from the type right away, because landing can replace the type: D is
        // released as type 3 and lands as type 0.
        for (int i = 0; i < bound; ++i) {
            const GuestAddr before = Header(header).incomingActive;
            World_RunLevelScript(header);
            const GuestAddr after = Header(header).incomingActive;
            if (after != before)
                released += char('A' + World_Object(after)->type);
        }
    }

    // Launches the next waiting object as its turn comes (its events apply to
    // the live record), returns it.
    GuestAddr LaunchNext()
    {
        // Returns 0 when nothing is waiting, which ends the while loops that call this. A launched
        // object no longer counts as waiting, so the next call moves on to the one released after
        // it.
        const std::vector<GuestAddr> waiting = Waiting();
        if (waiting.empty())
            return 0;
        World_PromoteIncoming(waiting.front(), kPromoteLaunch);
        return waiting.front();
    }

    // Launches and lands every released object in release order; the targets
    // in landing order.
    std::vector<WorldObject*> LandAll()
    {
        // Each object lands before the next is launched, so its landing sees the live record as
        // its own launch left it, not as later commits would change it. The newest target is at
        // the head of its list. The pointers lead into this run's memory, so the run must outlive
        // them.
        std::vector<WorldObject*> targets;
        while (GuestAddr o = LaunchNext()) {
            World_PromoteIncoming(o, kPromoteLanding);
            targets.push_back(World_Object(Header(header).targetsActive));
        }
        return targets;
    }

    // Gives a reference, so a later launch shows through it. Take a copy to keep the values from
    // before.
    SpawnRecord& Live() { return *World_LiveSpawnRecord(); }

    GuestAddr header = 0;
    std::string released;
};

// The lane, counted from 1, that a launched object flies to.
int LaneOf(const WorldObject& o)
{
    // The destination runs from 0 to 1 across 16 lanes, and the cast drops the fraction: 0.5625 *
    // 16 is 9, which makes lane 10.
    return int(float(o.destination[0]) * 16.0f) + 1;
}

// One script with its expected outcome. The command text only labels failures. The check runs
// after the script has run out but before anything is launched, so it can look at the waiting
// objects first and then launch them itself. It may be nullptr.
struct CommandRow {
    const char* command;
    std::string script;
    std::string released; // letters released, in order, once the script has run out
    std::function<void(ScriptRun&)> check;
    std::vector<std::string> afterStep = {}; // when given: the letters released after each step
};

// Runs one row: its steps, then the script to its end, then its own check.
void RunRow(const CommandRow& row)
{
    SCOPED_TRACE(row.command);
    ScriptRun r(row.script);
    // The letters add up over the steps, so an entry holds everything released so far, not just
    // that step's letter. For "3A2B:" the first entry is empty because that step only reads the
    // batch.
    for (size_t step = 0; step < row.afterStep.size(); ++step) {
        r.RunOut(1);
        EXPECT_EQ(r.Released(), row.afterStep[step]) << "after step " << step + 1;
    }
    r.RunOut();
    EXPECT_EQ(r.Released(), row.released);
    // Holds for every row, bad input included: no batch may be left half done, and open repeats
    // may not outgrow their stack.
    EXPECT_EQ(World_Globals().pendingSpawns, 0);
    EXPECT_LE(World_Globals().repeatDepth, world::kRepeatStackWords);
    if (row.check)
        row.check(r);
}

TEST(LevelScriptGuide, EveryCommandDoesWhatTheGuideSays)
{
    const CommandRow rows[] = {
        {"kX releases k objects, one a step after the reading step",
         "3A2B:",
         "AAABB",
         [](ScriptRun& r) { EXPECT_EQ(r.Waiting().size(), 5u); },
         {"", "A", "AA", "AAA", "AAA", "AAAB", "AAABB", "AAABB"}},
        {"the commands after a batch run in the step after its last release",
         "5A1B:",
         "AAAAAB",
         nullptr,
         {"", "A", "AA", "AAA", "AAAA", "AAAAA", "AAAAA", "AAAAAB"}},
        {"a count of several digits", "12A:", "AAAAAAAAAAAA", nullptr},
        {"X with no count releases nothing", "A1B:", "B", nullptr},
        {"k( ) runs its body k + 1 times", "2(1A):", "AAA", nullptr},
        {"( ) with no count runs its body once", "(1A)1B:", "AB", nullptr},
        {"k_x sets the edited slot; ! carries it to the next launch", "20_n!1A:", "A",
         [](ScriptRun& r) {
             // The script has run to its end by now, yet the live n is still its default 6. A
             // committed slot waits for the launch of the object released after it.
             EXPECT_EQ(World_Globals().spawnSlotTable[0].I('n'), 20);
             EXPECT_EQ(r.Live().I('n'), 6) << "not before the launch";
             r.LaunchNext();
             EXPECT_EQ(r.Live().I('n'), 20);
         }},
        {"k+x adds to the edited slot", "5+n!1A:", "A",
         [](ScriptRun& r) {
             // The default 6 plus 5.
             r.LaunchNext();
             EXPECT_EQ(r.Live().I('n'), 11);
         }},
        {"edits without ! never reach the live record", "20_n1A:", "A",
         [](ScriptRun& r) {
             // Without '!' the edit stays in the slot and no event is queued, so the launch has
             // nothing to apply.
             r.LaunchNext();
             EXPECT_EQ(r.Live().I('n'), 6);
         }},
        {"commits accumulate and apply at the launch of the next released object",
         "20_n!3+b!1A30_n!1B:", "AB",
         [](ScriptRun& r) {
             // Both commits made before 1A apply at A's launch, and the second slot builds on the
             // first: n becomes 20, then b becomes 8 + 3 = 11. B's launch brings n to 30 and
             // leaves b at 11, since the third slot started from the second.
             r.LaunchNext();
             EXPECT_EQ(r.Live().I('n'), 20);
             EXPECT_EQ(r.Live().I('b'), 11);
             r.LaunchNext();
             EXPECT_EQ(r.Live().I('n'), 30);
             EXPECT_EQ(r.Live().I('b'), 11);
         }},
        {"k? sets the live-target limit at the next launch", "3?1A:", "A",
         [](ScriptRun& r) {
             EXPECT_EQ(World_Globals().liveTargetLimit, 15);
             r.LaunchNext();
             EXPECT_EQ(World_Globals().liveTargetLimit, 3);
         }},
        {"k? keeps the low 8 bits of k", "300?1A:", "A",
         [](ScriptRun& r) {
             // 300 - 256 = 44.
             r.LaunchNext();
             EXPECT_EQ(World_Globals().liveTargetLimit, 44);
         }},
        {"@ sets the script mark at the next launch", "@1A:", "A",
         [](ScriptRun& r) {
             EXPECT_EQ(r.state[gs::ScriptMark], -1);
             r.LaunchNext();
             EXPECT_EQ(r.state[gs::ScriptMark], 0);
         }},
        {"#Xabc sets a letter block: digits, letters as 10..35, + and -", "#B19+#CA0-1A:", "A",
         [](ScriptRun&) {
             // Blocks are indexed by letter from A, so B is 1 and C is 2. Signs work on the word
             // as it stands: from 0, '+' gives 1 and '-' gives -1.
             const auto& b = World_Globals().letterParams;
             EXPECT_EQ(b[1][0], 1);
             EXPECT_EQ(b[1][1], 9);
             EXPECT_EQ(b[1][2], 1);
             EXPECT_EQ(b[2][0], 10);
             EXPECT_EQ(b[2][1], 0);
             EXPECT_EQ(b[2][2], -1);
         }},
        {"block words 0 and 1: lanes from a to b - 1, counted from 1", "#A3709A:", "AAAAAAAAA",
         [](ScriptRun& r) {
             // The upper bound is exclusive: 3 and 7 give lanes 3 to 6. The launches are held to
             // the range only, not to a certain lane each.
             while (GuestAddr o = r.LaunchNext()) {
                 EXPECT_GE(LaneOf(*World_Object(o)), 3);
                 EXPECT_LE(LaneOf(*World_Object(o)), 6);
             }
         }},
        {"block words 0 and 1 equal: that lane", "#AAA01A:", "A",
         [](ScriptRun& r) { EXPECT_EQ(LaneOf(*World_Object(r.LaunchNext())), 10); }},
        {"block word 2 at 2 turns letter A's drift", "#A0001A#A0021A:", "AA",
         [](ScriptRun& r) {
             // Both objects are out before either lands, yet they are expected to drift opposite
             // ways. So each must keep the block as it stood at its release; a lookup at landing
             // would give both the second block.
             const std::vector<WorldObject*> t = r.LandAll();
             ASSERT_EQ(t.size(), 2u);
             EXPECT_GT(float(t[0]->velocity[0]), 0.0f);
             EXPECT_LT(float(t[1]->velocity[0]), 0.0f);
         }},
        {"~ clears every letter block", "#A55+#Z99+~1A:", "A",
         [](ScriptRun& r) {
             for (const auto& block : World_Globals().letterParams)
                 for (int32_t word : block)
                     EXPECT_EQ(word, 0);
             EXPECT_EQ(LaneOf(*World_Object(r.LaunchNext())), 1) << "lands where the world says";
         }},
        {"; separates and a count before it is ignored", "1A;2;1B:", "AB", nullptr},
        {": stops the script for the rest of the level", "1A:1B:", "A",
         [](ScriptRun& r) {
             // The position is noted after the script has run out. It must not move in further
             // steps, and the 1B behind the ':' must stay unreleased.
             const int32_t at = World_Globals().scriptPosition;
             r.Steps(5);
             EXPECT_EQ(World_Globals().scriptPosition, at);
             EXPECT_EQ(r.Waiting().size(), 1u);
         }},
    };
    for (const CommandRow& row : rows)
        RunRow(row);
}

// The guide's table of bad input: each stays within the tables and never reads
// past the terminating zero (the bytes behind it would release letter Z).
TEST(LevelScriptGuide, BadInputDoesWhatTheGuideSays)
{
    std::string thirtyThreeCommits, thirtyThreeEvents;
    for (int i = 0; i < 33; ++i)
        thirtyThreeCommits += "1+b!";
    // Thirty-two marks fill the event list; the "7?" that the row adds is the thirty-third event.
    for (int i = 0; i < 32; ++i)
        thirtyThreeEvents += "@";
    // Rows with a zero inside pass the length to std::string, since the plain constructor would
    // stop at the zero. The length counts that zero: "2A", the zero and "3Z:" make 6. Where a
    // digit follows, the literal is split, because an octal escape would otherwise take in the 3.
    const CommandRow rows[] = {
        {"no : at the end",
         std::string("2A\0"
                     "3Z:",
                     6),
         "AA", nullptr},
        {"# cut off by the end",
         std::string("1A#A1\0"
                     "3Z:",
                     9),
         "A",
         [](ScriptRun&) {
             // The 1 was read before the text ended, but a block that is cut off is not stored,
             // not even in part.
             EXPECT_EQ(World_Globals().letterParams[0][0], 0);
             EXPECT_EQ(World_Globals().letterParams[0][1], 0);
         }},
        {"+ cut off by the end",
         std::string("1A5+\0"
                     "n!3Z:",
                     10),
         "A", nullptr},
        {"_ cut off by the end",
         std::string("1A5_\0"
                     "n!3Z:",
                     10),
         "A", nullptr},
        {"a word letter outside a..x still commits", "+z!1A:", "A",
         [](ScriptRun& r) {
             // The unknown letter changes no word, but the '!' still queues an event and moves on
             // to slot 1, which starts as a copy of slot 0. The launch then applies unchanged
             // values, so b stays 8.
             EXPECT_EQ(World_Globals().editSlot, 1);
             EXPECT_EQ(World_Globals().eventCount, 1);
             const WorldGlobals& g = World_Globals();
             EXPECT_EQ(std::memcmp(&g.spawnSlotTable[1], &g.spawnSlotTable[0], sizeof(SpawnRecord)),
                       0);
             r.LaunchNext();
             EXPECT_EQ(r.Live().I('b'), 8);
         }},
        {"# with a letter outside A..Z is skipped", "#a123#[1231A:", "A", nullptr},
        {"a counted spawn outside A..Z is skipped", "2a2[1A:", "A", nullptr},
        {") with no repeat open is skipped", ")1A:", "A", nullptr},
        {"a sixth ( runs its body once", "1(;)1(;)1(;)1(;)1(;)1(1A):", "A",
         [](ScriptRun&) { EXPECT_EQ(World_Globals().repeatDepth, world::kRepeatStackWords); }},
        {"a ( inside a repeat: the outer body runs once", "1(1(1A)1B):", "AAB", nullptr},
        {"commits past 31 edit the last slot", thirtyThreeCommits + "1A:", "A",
         [](ScriptRun& r) {
             // Each commit adds 1 to b and moves to the next slot until slot 31 is reached. Slot
             // 30 belongs to commit 31, hence 8 + 31. Commits 32 and 33 both edit slot 31; the
             // last event is dropped for lack of room, but event 32 already points at that slot,
             // so the launch brings in 8 + 33.
             EXPECT_EQ(World_Globals().editSlot, 31);
             EXPECT_EQ(World_Globals().eventCount, 32);
             EXPECT_EQ(World_Globals().spawnSlotTable[30].I('b'), 8 + 31);
             r.LaunchNext();
             EXPECT_EQ(r.Live().I('b'), 8 + 33);
         }},
        {"events past 32 are dropped", thirtyThreeEvents + "7?1A:", "A",
         [](ScriptRun& r) {
             // The limit stays at the 15 set by Start, since the "7?" found no room in the list.
             EXPECT_EQ(World_Globals().eventCount, 32);
             r.LaunchNext();
             EXPECT_EQ(World_Globals().liveTargetLimit, 15);
         }},
        {"a count wraps at 32 bits", "4294967297A:", "A", nullptr},
        {"a negative count releases nothing", "3000000000A1B:", "B", nullptr},
        {"a negative repeat count runs the body once", "3000000000(1A):", "A", nullptr},
        {"a : in the middle of a step is read past", "1A;:3B:", "ABBB", nullptr},
    };
    // The large counts above wrap as signed 32-bit numbers: 4294967297 is 2^32 + 1 and becomes 1,
    // while 3000000000 becomes -1294967296.
    for (const CommandRow& row : rows)
        RunRow(row);

    {
        // A batch larger than the pool releases what the pool holds and goes on.
        ScriptRun full("10A1B:", 8);
        // Nothing is launched or landed here, so no object goes back to the pool. The last two A's
        // and the B are given up instead of waited for, which lets the script reach the ':' at
        // index 5.
        full.RunOut();
        EXPECT_EQ(full.Released(), "AAAAAAAA");
        EXPECT_EQ(World_Globals().pendingSpawns, 0);
        EXPECT_EQ(World_Globals().scriptPosition, 5) << "at the ':'";
    }
    {
        // A loop without a batch holds no step for long: the first step stops
        // part of the way, later steps go on to the batch.
        ScriptRun loop("999999(;)1A:");
        // The loop has a million passes. The first step must give up before it gets through them,
        // and the 100 steps after it must finish the loop and release the A, so a step has to
        // manage roughly 10,000 passes or more.
        loop.RunOut(1);
        EXPECT_EQ(loop.Released(), "");
        EXPECT_EQ(World_Globals().pendingSpawns, 0) << "the batch is not reached in one step";
        loop.RunOut(100);
        EXPECT_EQ(loop.Released(), "A");
    }
}

// Letter blocks are not reset at a level start: the next level's "+" counts on.
TEST(LevelScriptGuide, LetterBlocksCarryOverToTheNextLevel)
{
    ScriptRun r("#A55+1A:");
    r.RunOut();
    // Starts a second level in the same run. The first script left A's block at 5, 5, 1, so '+',
    // '-', '+' must give 6, 4, 2; from cleared blocks they would give 1, -1, 1.
    r.Start(r.Place("#A+-+1A:"));
    r.RunOut();
    const auto& a = World_Globals().letterParams[0];
    EXPECT_EQ(a[0], 6);
    EXPECT_EQ(a[1], 4);
    EXPECT_EQ(a[2], 2);
}

// The type is the one the target has after landing, which for most of these letters is not the
// letter's own index. The edits need their closing '!', or they would not reach the live record
// before the launch.
struct LetterRow {
    char letter;
    int32_t type;
    std::string edits; // run before the batch
    std::function<void(const WorldObject&)> check;
};

TEST(LevelScriptGuide, EverySpawnLetterLandsAsTheGuideSays)
{
    const float S = 1.0f;
    // Letters that land as the same type are told apart by another field: A and D by mode, J and K
    // by countdown, L and M by variantFlag. The 3+t rows show an edit carried through to the
    // target: t goes from 1 to 4, and so does health.
    const LetterRow rows[] = {
        {'A', 0, "",
         [&](const WorldObject& t) {
             EXPECT_EQ(t.health, 1); // int(t), t = 1.0
             EXPECT_FLOAT_EQ(t.velocity[0], S * 0.02f);
             EXPECT_FLOAT_EQ(t.velocity[1], S * -0.004f);
         }},
        {'A', 0, "3+t!", [](const WorldObject& t) { EXPECT_EQ(t.health, 4); }},
        {'B', 2, "",
         [&](const WorldObject& t) {
             EXPECT_EQ(t.variantFlag, 1) << "the level's first spike";
             EXPECT_FLOAT_EQ(t.velocity[1], S * -0.004f);
         }},
        {'C', 7, "",
         [](const WorldObject& t) {
             EXPECT_EQ(t.splitsLeft, 2); // int(u)
             // Compared without its sign, so the row holds whichever way the target drifts.
             EXPECT_FLOAT_EQ(std::fabs(float(t.velocity[0])), 0.02f);
             EXPECT_FLOAT_EQ(t.velocity[1], -0.004f);
         }},
        {'D', 0, "",
         [](const WorldObject& t) {
             EXPECT_EQ(t.mode, 1);
             EXPECT_EQ(t.health, 1);
         }},
        {'D', 0, "3+t!", [](const WorldObject& t) { EXPECT_EQ(t.health, 4); }},
        {'E', 8, "", [](const WorldObject& t) { EXPECT_EQ(t.mode, 0); }},
        {'F', 8, "", [](const WorldObject& t) { EXPECT_EQ(t.mode, 1); }},
        {'G', 9, "",
         [&](const WorldObject& t) {
             EXPECT_EQ(t.fireInterval, -1) << "no variant option: never fires";
             EXPECT_FLOAT_EQ(t.velocity[1], S * -0.004f);
         }},
        {'H', 7, "", [](const WorldObject& t) { EXPECT_EQ(t.splitsLeft, 3); }},
        {'I', 9, "",
         [](const WorldObject& t) {
             EXPECT_EQ(t.fireTimer, 50);
             EXPECT_EQ(t.fireInterval, 30);
         }},
        {'J', 10, "", [](const WorldObject& t) { EXPECT_EQ(t.countdown, 0); }},
        {'K', 10, "", [](const WorldObject& t) { EXPECT_EQ(t.countdown, 1); }},
        {'L', 11, "",
         [&](const WorldObject& t) {
             EXPECT_EQ(t.variantFlag, 0);
             EXPECT_FLOAT_EQ(t.velocity[0], S * 0.05f);
             EXPECT_FLOAT_EQ(t.floatB, S * 0.05f);
         }},
        {'M', 11, "", [](const WorldObject& t) { EXPECT_EQ(t.variantFlag, 1); }},
        {'N', 2, "", [](const WorldObject& t) { EXPECT_EQ(t.mode, 1); }},
    };
    for (const LetterRow& row : rows) {
        // The edits are part of the label because A and D have two rows each.
        SCOPED_TRACE(std::string(1, row.letter) + " after '" + row.edits + "'");
        ScriptRun r(row.edits + "1" + row.letter + ":");
        r.RunOut();
        const std::vector<WorldObject*> t = r.LandAll();
        // An assertion that ends the test, since the lines below read t[0].
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0]->type, row.type);
        if (row.check)
            row.check(*t[0]);
    }
    // O to Z keep their letter index as their type.
    for (char letter = 'O'; letter <= 'Z'; ++letter) {
        // The expected types run from 14 for O to 25 for Z.
        ScriptRun r(std::string("1") + letter + ":");
        r.RunOut();
        const std::vector<WorldObject*> t = r.LandAll();
        ASSERT_EQ(t.size(), 1u) << letter;
        EXPECT_EQ(t[0]->type, letter - 'A') << letter;
    }
    // Only the level's first B or N is the first spike.
    ScriptRun spikes("1N2B:");
    spikes.RunOut();
    const std::vector<WorldObject*> t = spikes.LandAll();
    ASSERT_EQ(t.size(), 3u);
    // N lands first and takes the mark, so both B's get 0. Were the first spike counted per
    // letter, the first B would be marked as well.
    EXPECT_EQ(t[0]->variantFlag, 1);
    EXPECT_EQ(t[1]->variantFlag, 0);
    EXPECT_EQ(t[2]->variantFlag, 0);
}

struct WordRow {
    char word;
    bool integer;
    float defaultValue;
    float (*set)(float k);             // the value k_ gives
    float (*add)(float word, float k); // the value k+ gives
};

TEST(LevelScriptGuide, EverySpawnWordTakesTheGuidesDefaultSetAndAdd)
{
    // Captures nothing, so it converts to the plain function pointer that the rows hold.
    auto plusK = [](float w, float k) { return w + k; };
    const WordRow rows[] = {
        {'a', false, 0.0f, [](float k) { return k * kS1; },
         [](float w, float k) { return w + k * kS1; }},
        {'b', true, 8, [](float k) { return k; }, plusK},
        {'c', true, 2, [](float k) { return k; }, plusK},
        {'d', true, 4, [](float k) { return k; }, plusK},
        {'e', true, 20, [](float k) { return k; }, plusK},
        {'f', true, 4, [](float k) { return k; }, plusK},
        {'g', true, 0, [](float k) { return k; }, plusK},
        {'h', true, 4, [](float k) { return k; }, plusK},
        {'i', false, 0.02f, [](float k) { return k * kS2; },
         [](float w, float k) { return w + k * kS2; }},
        {'j', false, -0.004f, [](float k) { return k * kS3; },
         [](float w, float k) { return w - k * kS2; }},
        {'k', false, -0.004f, [](float k) { return k * kS3; },
         [](float w, float k) { return w - k * kS2; }},
        {'l', true, 10, [](float k) { return k; }, plusK},
        {'m', false, 0.25f, [](float k) { return kU - k * kS1; },
         [](float w, float k) { return w - k * kS1; }},
        {'n', true, 6, [](float k) { return k; }, plusK},
        {'o', false, 2.0f, [](float k) { return k * kS2; },
         [](float w, float k) { return w + k * kS2; }},
        {'p', false, 0.1f, [](float k) { return k * kS3; },
         [](float w, float k) { return w - k * kS2; }},
        {'q', false, 3.0f, [](float k) { return k * kS4; },
         [](float w, float k) { return w - k * kS5; }},
        {'r', false, 0.05f, [](float k) { return k * kS2; },
         [](float w, float k) { return w + k * kS2; }},
        {'s', false, -0.004f, [](float k) { return k * kS3; },
         [](float w, float k) { return w - k * kS2; }},
        {'t', false, 1.0f, [](float k) { return k; }, plusK},
        {'u', false, 2.0f, [](float k) { return k; }, plusK},
        {'v', false, 0.005f, [](float k) { return k * kS6; },
         [](float w, float k) { return w + k * kS6; }},
        {'w', false, 0.05f, [](float k) { return k * kS2; },
         [](float w, float k) { return w + k * kS2; }},
        {'x', false, 0.05f, [](float k) { return k * kS2; },
         [](float w, float k) { return w + k * kS2; }},
    };
    ASSERT_EQ(std::size(rows), 24u) << "one row per word a..x";
    const int32_t k = 7;
    for (const WordRow& row : rows) {
        SCOPED_TRACE(std::string(1, row.word));
        // Set and add each get a new run, because the launch changes the live word and the second
        // script must start from the default again.
        for (bool add : {false, true}) {
            // Builds scripts such as "7_b!1A:". The '!' and the A are both needed: one commits the
            // edit, and the launch of the other brings it into the live record.
            ScriptRun r(std::to_string(k) + (add ? "+" : "_") + row.word + "!1A:");
            const SpawnRecord before = r.Live();
            const float value = row.integer ? float(before.I(row.word)) : before.F(row.word);
            EXPECT_FLOAT_EQ(value, row.defaultValue) << "the default";
            r.RunOut();
            r.LaunchNext();
            // Worked out from the table's default, not from the value read above, so a wrong
            // default shows up here too. For b, set gives 7 and add gives 8 + 7 = 15.
            const float expected = add ? row.add(row.defaultValue, float(k)) : row.set(float(k));
            if (row.integer)
                EXPECT_EQ(r.Live().I(row.word), int32_t(expected)) << (add ? '+' : '_');
            else
                EXPECT_FLOAT_EQ(r.Live().F(row.word), expected) << (add ? '+' : '_');
        }
    }
}

} // namespace
