// A whole run as a careful beginner plays it, from the process's first frame,
// with the controller alone: through the title, the main menu and the level
// select into level 1, every level and interlude after it, and after each game
// over through the results' continue back into the level the run reached, until
// a chosen level is reached. It keeps each level's attempts, clears, lives lost
// and longest stay, and stops a run whose level outlasts what the level's
// script allows (a run that would never end by itself).
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "tests/integration/scripted_play.h"

namespace vell::test {

// What a level script asks of a level's length, read from its text the way the
// game's interpreter reads it (counts, repeats, the edits of the launch spacing
// and of the splitting targets' hits).
struct ScriptPace {
    int32_t released = 0;    // incoming objects the script releases
    int32_t thrown = 0;      // objects its splitting targets throw when hit as often as they take
    int32_t bouncers = 0;    // released targets that stay until shot (types 7, 8 and 10)
    int64_t pacingSteps = 0; // world steps its releases and launch spacing take at the least
    bool ended = false;      // the text ends with ':' where the interpreter stops
};

// Reads a script text; `launchSpacing` and `splits` are the live record's
// defaults of its words n and u.
ScriptPace ReadScriptPace(const std::string& script, int32_t launchSpacing, float splits);

// The most frames a level of this script may last: its pacing, the crossing of
// the playfield by each target the script brings that needs a shot to go, the
// level's intro and end, and a respawn for every life lost in it, doubled as
// the margin. `lifeLosses` is the number of lives the player lost in the level.
int64_t LevelFrameBound(const ScriptPace& pace, int32_t lifeLosses);

// One level's record over a soak.
struct LevelTally {
    int32_t attempts = 0; // times the level started (from the one before or a continue)
    int32_t clears = 0;   // of them, times the next level (or its interlude) came
    int32_t livesLost = 0;
    int64_t longestFrames = 0;      // the longest stay in the level
    int64_t boundFrames = 0;        // what its script allowed that stay
    int32_t pickups = 0;            // pickups the player took in the level
    int32_t specials = 0;           // specials the player spent in it
    int32_t attemptsWithPickup = 0; // attempts in which it took at least one pickup
    // Survival: the frames from the level's start to its first life lost,
    // summed over the attempts that lost one, with their count and the
    // shortest and longest of them; and every attempt's stay, summed.
    int64_t firstLossFrames = 0;
    int32_t firstLosses = 0;
    int64_t shortestFirstLoss = 0;
    int64_t longestFirstLoss = 0;
    int64_t stayFrames = 0;
};

// Who plays the levels: the careful beginner (the integration tests' bot with
// a person's reaction times), a player who leaves the controller alone, or a
// sweeper who holds the stick one way, turns at the playfield's end and fires
// and spends its specials as the careful beginner does.
enum class SoakStyle { CarefulBeginner, Idle, Sweeper };

struct SoakOptions {
    // The player's reaction times, the frames idled on the title and the
    // frames it takes over each press in the menus, the level select and the
    // results: what sets the game's random sequence and frame clock where a
    // level starts.
    uint32_t seed = 1;
    int32_t untilLevel = 11; // the soak ends when this level starts
    // The level chosen in the level select (1..10; for level 10 the profile's
    // record is prepared on the start choice as a run that reached it leaves it).
    int32_t startLevel = 1;
    int32_t maxContinues = 40; // continues after which the run is given up on (a wall)
    // The frames the player keeps an input before looking again, at least and at most.
    int32_t reactionMin = 2;
    int32_t reactionMax = 8;
    // The frames a person takes over each press on a screen between levels
    // (after the screen came up or after the press before), at least and at
    // most, and the frames the button is held down.
    int32_t menuWaitMin = 10;
    int32_t menuWaitMax = 75;
    int32_t menuHoldMin = 2;
    int32_t menuHoldMax = 6;
    SoakStyle style = SoakStyle::CarefulBeginner;
};

// The controller of one soak run, frame by frame. Its Input decides the
// controller from what the screen shows; Done holds once the chosen level
// started, the continues ran out (GaveUp), or the run was found not to end by
// itself (Failure).
class SoakPlayer {
  public:
    explicit SoakPlayer(SoakOptions options);

    PadInput Input(PlaySession& play);
    bool Done() const { return done_; }
    // Empty, or what kept the run from ending by itself.
    const std::string& Failure() const { return failure_; }
    const std::map<int32_t, LevelTally>& Levels() const { return levels_; }
    bool GaveUp() const { return gaveUp_; }
    int32_t GameOvers() const { return gameOvers_; }
    int32_t Interludes() const { return interludes_; }

  private:
    void Follow(PlaySession& play);
    void EndAttempt(PlaySession& play, bool cleared);
    void CountPickupsAndSpecials(PlaySession& play);
    void Fail(const std::string& why);
    PadInput MenuPress(PlaySession& play, int64_t screen, uint16_t button);
    PadInput Sweep(PlaySession& play);

    SoakOptions options_;
    std::mt19937 random_;
    int32_t reaction_ = 1; // frames the player keeps an input before looking again
    PadInput held_{};
    uint64_t decided_ = 0; // frame of the last decision
    // The menu press under way: the screen it is for (phase and cursor), the
    // frame its button goes down and the frame it is let go.
    int64_t menuScreen_ = -1;
    uint64_t pressAt_ = 0;
    uint64_t releaseAt_ = 0;
    // The sweeper's direction and the ship's place when it last looked.
    bool sweepRight_ = false;
    float sweptFrom_ = -1.0f;
    int32_t idleFrames_ = 0; // frames idled on the first screen before its first press
    bool done_ = false;
    bool gaveUp_ = false;
    std::string failure_;
    std::map<int32_t, LevelTally> levels_;
    int32_t gameOvers_ = 0;
    int32_t interludes_ = 0;
    bool inInterlude_ = false;
    int32_t interludePlay_ = 0; // frames of each interlude the player plays before letting it end
    // The level being played: its number, first frame, lives at the start and
    // lost since, and its script's text.
    int32_t level_ = 0;
    int32_t lastEnded_ = 0; // the level whose clear was counted last
    uint64_t levelStart_ = 0;
    int32_t lives_ = 0;
    int32_t lost_ = 0;
    int64_t firstLoss_ = -1; // frames from the level's start to its first life lost, or -1
    int32_t pickups_ = 0;    // pickups taken in the level being played
    int32_t specials_ = 0;   // specials spent in it
    bool specialWasActive_ = false;
    uint32_t script_ = 0;
    ScriptPace pace_;
    uint64_t phaseSince_ = 0; // first frame of the phase the run is in
    int32_t phase_ = -1;
};

// A soak's per-level table: attempts, clears, clear rate, lives lost, pickups
// taken (and the attempts that took one), specials spent, longest stay.
std::string SoakTable(const std::map<int32_t, LevelTally>& levels);

// An idle player's per-level table: runs, clears, clear rate, the mean (and
// shortest and longest) game time to the first life lost, and the mean time
// until the run ended.
std::string IdleTable(const std::map<int32_t, LevelTally>& levels);

// Adds one run's (or seed's) levels to a sum over runs.
void AddTallies(std::map<int32_t, LevelTally>& sum, const std::map<int32_t, LevelTally>& levels);

} // namespace vell::test
