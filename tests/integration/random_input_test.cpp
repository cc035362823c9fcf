// The title from its first frame under a seeded random controller: presses and
// holds of every button, the stick swept, for thousands of frames a case,
// through the menus, the options, play, the pause menu and the system's
// dialogs, without pacing. Every frame must present, nothing may be logged as
// an error, and the online services' database must pass its integrity check
// afterwards. A failing seed replays exactly: the game's frames do not depend
// on real time.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "game/core/game_state_fields.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_globals.h"
#include "runtime/input/input_types.h"
#include "tests/integration/scripted_play.h"

namespace vell::test {
namespace {

using ::testing::IsEmpty;

class RandomInput : public LaunchFixture, public ::testing::WithParamInterface<uint32_t> {};

// Frames per case: enough to pass through several screens and levels, few
// enough for a case to stay within seconds in the sanitizer builds.
constexpr int32_t kFramesPerCase = 1250;

// A run of the random controller: buttons pressed (the first frame only) or
// held, for a number of frames, with the left stick at one place.
struct Run {
    uint16_t buttons = 0;
    bool hold = false;
    int32_t frames = 1;
    int16_t stickX = 0;
};

// Runs of random length, weighted so that the player moves on (A and START)
// more often than back (B and BACK).
std::vector<Run> RandomRuns(uint32_t seed, int32_t frames)
{
    struct Choice {
        uint16_t buttons;
        int weight;
    };
    const Choice choices[] = {
        {0, 6},
        {input::kButtonA, 8},
        {input::kStart, 3},
        {input::kButtonB, 3},
        {input::kBack, 1},
        {input::kButtonX, 2},
        {input::kButtonY, 2},
        {input::kDpadUp, 3},
        {input::kDpadDown, 3},
        {input::kDpadLeft, 2},
        {input::kDpadRight, 2},
        {input::kLeftShoulder, 1},
        {input::kRightShoulder, 1},
        {uint16_t(input::kButtonA | input::kDpadDown), 1},
    };
    std::vector<int> weights;
    for (const Choice& choice : choices)
        weights.push_back(choice.weight);
    std::mt19937 random(seed);
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    std::uniform_int_distribution<int32_t> length(1, 24);
    std::uniform_int_distribution<int32_t> stick(-32768, 32767);
    std::vector<Run> runs;
    for (int32_t total = 0; total < frames;) {
        Run run;
        run.frames = std::min(length(random), frames - total);
        run.buttons = choices[pick(random)].buttons;
        // Short runs are presses; long ones hold (steering and firing).
        run.hold = run.frames > 2;
        run.stickX = random() % 3 == 0 ? int16_t(stick(random)) : int16_t(0);
        runs.push_back(run);
        total += run.frames;
    }
    return runs;
}

// The main menu's last entry ends the program: the random player never
// chooses it, and moves up instead.
uint16_t NeverQuit(uint16_t buttons)
{
    constexpr uint16_t kChoose = input::kButtonA | input::kStart;
    constexpr int32_t kQuitEntry = 5;
    const fe::FrontEndGlobals& g = fe::Globals();
    const int32_t cursor = g.cursor + ((buttons & input::kDpadDown) != 0 ? 1 : 0);
    if ((buttons & kChoose) != 0 && g.screen == fe_state::kMainMenu && cursor >= kQuitEntry)
        return input::kDpadUp;
    return buttons;
}

// The whole run as one step whose check drives the frames itself, so that
// each frame's buttons can look at the screen the player is on.
std::vector<Step> RandomScript(uint32_t seed, int32_t frames)
{
    const std::vector<Run> runs = RandomRuns(seed, frames);
    return {Step("a random player plays " + std::to_string(frames) + " frames")
                .Frames(0)
                .Check([runs](PlaySession& play) {
                    const uint64_t first = play.FrameCount();
                    int32_t played = 0;
                    std::set<int32_t> phases;
                    for (const Run& run : runs)
                        for (int32_t f = 0; f < run.frames; ++f, ++played) {
                            const uint16_t buttons = run.hold || f == 0 ? run.buttons : 0;
                            const fe::FrontEndGlobals& g = fe::Globals();
                            const int32_t screen = g.screen, cursor = g.cursor;
                            ASSERT_TRUE(play.RunFrame(NeverQuit(buttons), run.stickX))
                                << "the title stopped presenting after " << played
                                << " frames (screen " << screen << ", cursor " << cursor
                                << ", buttons " << buttons << ")";
                            phases.insert(int32_t(play.State()[gs::GamePhase]));
                        }
                    EXPECT_EQ(play.FrameCount() - first, uint64_t(played));
                    std::string seen;
                    for (int32_t phase : phases)
                        seen += std::to_string(phase) + " ";
                    ::testing::Test::RecordProperty("phases", seen);
                    EXPECT_EQ(int32_t(play.State()[gs::ErrorCode]), 0)
                        << "the game recorded an error";
                })};
}

std::string IntegrityCheck(const std::filesystem::path& database)
{
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

TEST_P(RandomInput, EveryFramePresentsAndTheDatabaseStaysWhole)
{
    {
        ScriptRunner runner(context_, paths_, /*retainRecords=*/false);
        runner.Run(RandomScript(GetParam(), kFramesPerCase));
    }
    EXPECT_THAT(Lines(spdlog::level::err), IsEmpty()) << "seed " << GetParam();
    const std::filesystem::path database = paths_.user_data_root / "online.db";
    ASSERT_TRUE(std::filesystem::exists(database));
    EXPECT_EQ(IntegrityCheck(database), "ok") << "seed " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomInput, ::testing::Range(1u, 21u));

} // namespace
} // namespace vell::test
