#include "tests/integration/soak_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "game/core/game_state_fields.h"
#include "game/core/phase_globals.h"
#include "game/core/player_avatar.h"
#include "game/flow/phase_machine.h"
#include "game/frontend/frontend.h"
#include "game/services/image_layout_services.h"
#include "game/world/world_globals.h"
#include "game/world/world_records.h"
#include "runtime/input/input_types.h"
#include "tests/integration/play_bot.h"

namespace vell::test {

namespace {

// The front end's title screen, waiting for A.
constexpr int32_t kTitleScreen = 990;
// The game's own mode while a run, its menus and its results are up.
constexpr int32_t kGameMode = 6;

// World steps (one a frame) in which a target coming down at the game's
// default lane speed (the spawn record's j, 0.004 of the playfield a step)
// crosses the playfield.
constexpr int64_t kCrossingSteps = 250;
// The level's intro until launches start, and its end: the clear's tally and
// the playfield flying off.
constexpr int64_t kIntroAndEndFrames = 12 * 60;
// A lost life: the fall, the camera's swing back and the wait to respawn.
constexpr int64_t kRespawnFrames = 4 * 60;
// Any screen between levels (the results, the interlude, the menus) is left
// within this many frames.
constexpr uint64_t kScreenBound = 3 * 60 * 60;
// The frames a taken pickup fades out for, set on the frame it is taken.
constexpr int32_t kCollectedPickupLife = 64;
// The longest script text read.
constexpr uint32_t kScriptMaxLength = 1024;

int32_t FrontEndScreen()
{
    return Memory().read<int32_t>(FrontEnd_ScreenAddr());
}

// The keys of the screens a menu press is for: the front end's screens, and
// each phase of the game with the level select's cursor.
constexpr int64_t kFrontEndScreens = 1 << 20;
constexpr int64_t kCursors = 1000;

// The sweeper turns where the ship's place is this near an end of the
// playfield (0 to 1), or moved less than this since it last looked.
constexpr float kSweepEnd = 0.02f;
constexpr float kSweepStill = 0.001f;

} // namespace

ScriptPace ReadScriptPace(const std::string& script, int32_t launchSpacing, float splits)
{
    ScriptPace pace;
    struct Repeat {
        size_t resume;
        int32_t left;
    };
    std::vector<Repeat> repeats;
    int32_t n = launchSpacing;
    float u = splits;
    size_t p = 0;
    // Every executed character is counted against a budget, so that a damaged
    // text cannot loop here.
    for (int32_t budget = 100000; p < script.size() && budget > 0; --budget) {
        int32_t k = 0;
        while (p < script.size() && script[p] >= '0' && script[p] <= '9')
            k = k * 10 + (script[p++] - '0');
        if (p >= script.size())
            break;
        const char c = script[p];
        if (c == ':') {
            pace.ended = true;
            break;
        }
        switch (c) {
        case '#':
            p += 5;
            break;
        case '(':
            repeats.push_back({p + 1, k});
            ++p;
            break;
        case ')':
            if (!repeats.empty() && --repeats.back().left >= 0)
                p = repeats.back().resume;
            else
                ++p;
            break;
        case '+':
        case '_':
            if (p + 1 < script.size()) {
                const char word = script[p + 1];
                if (word == 'n')
                    n = c == '_' ? k : n + k;
                if (word == 'u')
                    u = c == '_' ? float(k) : u + float(k);
            }
            p += 2;
            if (p < script.size() && script[p] == '!')
                ++p;
            break;
        case '?':
        case '@':
        case '~':
        case ';':
            ++p;
            break;
        default:
            if (k > 0 && c >= 'A' && c <= 'Z') {
                pace.released += k;
                pace.pacingSteps += int64_t(k) * (1 + std::max(n, 1));
                // A splitting target takes hits until fewer than two splits
                // are left, throwing two objects at each.
                if (c == 'C')
                    pace.thrown += k * 2 * std::max(int32_t(u) - 1, 1);
                if (c == 'H')
                    pace.thrown += k * 4;
                if (c == 'C' || c == 'H' || c == 'E' || c == 'F' || c == 'J' || c == 'K')
                    pace.bouncers += k;
            }
            ++p;
            break;
        }
    }
    return pace;
}

int64_t LevelFrameBound(const ScriptPace& pace, int32_t lifeLosses)
{
    const int64_t crossings = 2 + pace.bouncers + pace.thrown / 4;
    return 2 * (kIntroAndEndFrames + pace.pacingSteps + crossings * kCrossingSteps +
                int64_t(lifeLosses) * kRespawnFrames);
}

SoakPlayer::SoakPlayer(SoakOptions options) : options_(options), random_(options.seed)
{
    idleFrames_ = std::uniform_int_distribution<int32_t>(0, 120)(random_);
    interludePlay_ = std::uniform_int_distribution<int32_t>(10 * 60, 30 * 60)(random_);
}

void SoakPlayer::Fail(const std::string& why)
{
    if (failure_.empty())
        failure_ = why;
    done_ = true;
}

void SoakPlayer::EndAttempt(PlaySession& play, bool cleared)
{
    LevelTally& tally = levels_[level_];
    tally.clears += cleared ? 1 : 0;
    tally.livesLost += lost_;
    tally.pickups += pickups_;
    tally.specials += specials_;
    tally.attemptsWithPickup += pickups_ > 0 ? 1 : 0;
    const int64_t stay = int64_t(play.FrameCount() - levelStart_);
    tally.stayFrames += stay;
    if (firstLoss_ >= 0) {
        tally.shortestFirstLoss =
            tally.firstLosses == 0 ? firstLoss_ : std::min(tally.shortestFirstLoss, firstLoss_);
        tally.longestFirstLoss = std::max(tally.longestFirstLoss, firstLoss_);
        tally.firstLossFrames += firstLoss_;
        ++tally.firstLosses;
    }
    if (stay > tally.longestFrames) {
        tally.longestFrames = stay;
        tally.boundFrames = LevelFrameBound(pace_, lost_);
    }
    level_ = 0;
}

void SoakPlayer::Follow(PlaySession& play)
{
    GuestBlock state = play.State();
    if (!state)
        return;
    const int32_t phase = state[gs::GameMode] == kGameMode ? int32_t(state[gs::GamePhase]) : -1;
    if (phase != phase_)
        phase_ = phase, phaseSince_ = play.FrameCount();
    if (phase != PhasePlaying && play.FrameCount() - phaseSince_ > kScreenBound) {
        char why[160];
        std::snprintf(why, sizeof why,
                      "the run stayed %llu frames in phase %d (front-end screen %d)",
                      static_cast<unsigned long long>(play.FrameCount() - phaseSince_), phase,
                      FrontEndScreen());
        Fail(why);
        return;
    }
    if (phase == PhaseInterlude && !inInterlude_)
        ++interludes_;
    inInterlude_ = phase == PhaseInterlude;
    if (level_ != 0 && phase == PhaseGameOver) {
        EndAttempt(play, false);
        if (++gameOvers_ > options_.maxContinues)
            gaveUp_ = done_ = true;
        return;
    }
    const uint32_t avatarAt = state[gs::PlayerAvatarPtr];
    if (phase != PhasePlaying || avatarAt == 0 || state[gs::TutorialState] >= 0)
        return;
    const PlayerAvatar& avatar = *Memory().as<PlayerAvatar>(avatarAt);
    const int32_t level = state[gs::LevelNumber];
    if (level_ == 0) {
        // A level starts once its world runs and nothing of the level before
        // is left to end.
        if (avatar.levelEndTimer != 0 || level <= 0 ||
            (levels_.count(level) && level == lastEnded_))
            return;
        if (level >= options_.untilLevel) {
            done_ = true;
            return;
        }
        level_ = level;
        levelStart_ = play.FrameCount();
        lives_ = state[gs::Lives];
        lost_ = 0;
        firstLoss_ = -1;
        pickups_ = 0;
        specials_ = 0;
        specialWasActive_ = false;
        script_ = 0;
        ++levels_[level].attempts;
    }
    if (level != level_) {
        Fail("level " + std::to_string(level) + " started while level " + std::to_string(level_) +
             " was neither cleared nor lost");
        return;
    }
    const int32_t lives = state[gs::Lives];
    if (lives < lives_) {
        if (lost_ == 0)
            firstLoss_ = int64_t(play.FrameCount() - levelStart_);
        lost_ += lives_ - lives;
    }
    lives_ = lives;
    CountPickupsAndSpecials(play);
    if (const uint32_t script = World_Globals().levelScriptPointer;
        script != 0 && script != script_) {
        script_ = script;
        std::string text;
        for (uint32_t i = 0; i < kScriptMaxLength; ++i) {
            const char c = char(Memory().read<uint8_t>(script + i));
            if (c == 0)
                break;
            text.push_back(c);
        }
        pace_ = ReadScriptPace(text, 6, img::SpawnDefaults[7]);
    }
    if (avatar.levelEndTimer != 0) {
        lastEnded_ = level_;
        EndAttempt(play, true);
        return;
    }
    const int64_t stay = int64_t(play.FrameCount() - levelStart_);
    if (const int64_t bound = LevelFrameBound(pace_, lost_); stay > bound) {
        const uint32_t header = state[gs::WorldHeaderPtr];
        const WorldHeader* h = header ? Memory().as<WorldHeader>(header) : nullptr;
        char why[320];
        std::snprintf(
            why, sizeof why,
            "level %d lasted %lld frames, more than the %lld its script allows with %d lives lost "
            "(lives %d, targets %s, incoming objects %s, player hit state %d, script at %d)",
            level_, static_cast<long long>(stay), static_cast<long long>(bound), lost_, lives,
            h && h->targetsActive != 0u ? "live" : "none",
            h && h->incomingActive != 0u ? "live" : "none", int32_t(state[gs::PlayerHitState]),
            int32_t(World_Globals().scriptPosition));
        Fail(why);
    }
}

// A pickup is taken on the frame its record turns collected with its whole
// fade still ahead; a special is spent on the frame the ship's special starts.
void SoakPlayer::CountPickupsAndSpecials(PlaySession& play)
{
    GuestBlock state = play.State();
    if (const uint32_t header = state[gs::WorldHeaderPtr]; header != 0)
        for (uint32_t o = Memory().as<WorldHeader>(header)->bonusesActive; o != 0;
             o = Memory().as<WorldObject>(o)->next) {
            const WorldObject& b = *Memory().as<WorldObject>(o);
            if (b.type == 1 && b.life == kCollectedPickupLife)
                ++pickups_;
        }
    const PlayerAvatar& avatar = *Memory().as<PlayerAvatar>(state[gs::PlayerAvatarPtr]);
    const bool active = avatar.specialActive != 0;
    if (active && !specialWasActive_)
        ++specials_;
    specialWasActive_ = active;
}

// A person's press on a screen between levels: the button goes down a drawn
// number of frames after the screen came up (or after the press before was let
// go) and is held a few frames. Where those frames fall sets the game's random
// sequence and frame clock at the level's start, as a player's do.
PadInput SoakPlayer::MenuPress(PlaySession& play, int64_t screen, uint16_t button)
{
    const uint64_t now = play.FrameCount();
    if (screen != menuScreen_ || now >= releaseAt_) {
        const bool first = menuScreen_ < 0;
        menuScreen_ = screen;
        pressAt_ = now + uint64_t(first ? idleFrames_ : 0) +
                   uint64_t(std::uniform_int_distribution<int32_t>(options_.menuWaitMin,
                                                                   options_.menuWaitMax)(random_));
        releaseAt_ = pressAt_ + uint64_t(std::uniform_int_distribution<int32_t>(
                                    options_.menuHoldMin, options_.menuHoldMax)(random_));
    }
    return now >= pressAt_ ? PadInput{button, 0, 0} : PadInput{};
}

// The sweeper holds the stick one way until the ship stands at the
// playfield's end (or stops there), then the other way; its buttons and
// trigger are the careful beginner's.
PadInput SoakPlayer::Sweep(PlaySession& play)
{
    PadInput pad = CarefulBeginner(play);
    const uint32_t avatarAt = play.State()[gs::PlayerAvatarPtr];
    if (avatarAt == 0)
        return pad;
    const float x = Memory().as<PlayerAvatar>(avatarAt)->displayed.x;
    const bool stopped = sweptFrom_ >= 0.0f && std::fabs(x - sweptFrom_) < kSweepStill;
    if (x <= kSweepEnd || (stopped && !sweepRight_))
        sweepRight_ = true;
    else if (x >= 1.0f - kSweepEnd || (stopped && sweepRight_))
        sweepRight_ = false;
    sweptFrom_ = x;
    pad.stickX = sweepRight_ ? int16_t(32767) : int16_t(-32768);
    return pad;
}

PadInput SoakPlayer::Input(PlaySession& play)
{
    Follow(play);
    if (done_)
        return {};
    GuestBlock state = play.State();
    if (!state || state[gs::GameMode] != kGameMode) {
        const int32_t screen = FrontEndScreen();
        return screen == kTitleScreen || screen == 0
                   ? MenuPress(play, kFrontEndScreens + screen, input::kButtonA)
                   : PadInput{};
    }
    const int32_t phase = state[gs::GamePhase];
    const int64_t screen = int64_t(phase) * kCursors;
    switch (phase) {
    case PhaseStartChoice:
        LevelTenOpenedFor(options_.startLevel - 1)(play);
        return MenuPress(play, screen, input::kButtonA);
    case PhaseTitleMenu:
    case PhaseGameOver:
        return MenuPress(play, screen, input::kButtonA);
    case PhaseLevelSelect: {
        const int32_t cursor = int32_t(phases::Phase_Globals().selectCursor);
        return MenuPress(play, screen + cursor,
                         cursor < options_.startLevel - 1 ? input::kDpadRight : input::kButtonA);
    }
    case PhasePause:
        return MenuPress(play, screen, input::kStart);
    case PhaseInterlude:
        // The interlude lasts while two lanes stay lit, which a player who
        // catches most items keeps up for ever: this one plays it for a
        // while, then holds the claws on the far side of the rim and lets the
        // creature fall.
        return InterludeBotAt(play,
                              play.FrameCount() - phaseSince_ < uint64_t(interludePlay_) ? 0 : 512);
    case PhasePlaying:
        if (options_.style == SoakStyle::Idle)
            return {};
        // A player looks again only every few frames and keeps the stick and
        // buttons meanwhile.
        if (play.FrameCount() - decided_ >= uint64_t(reaction_)) {
            held_ = options_.style == SoakStyle::Sweeper ? Sweep(play) : CarefulBeginner(play);
            decided_ = play.FrameCount();
            reaction_ = std::uniform_int_distribution<int32_t>(options_.reactionMin,
                                                               options_.reactionMax)(random_);
        }
        return held_;
    default:
        return {};
    }
}

std::string SoakTable(const std::map<int32_t, LevelTally>& levels)
{
    std::string out = "level  attempts  clears  rate  lives lost  pickups (attempts)  specials  "
                      "longest s  bound s\n";
    for (const auto& [level, tally] : levels) {
        char line[160];
        std::snprintf(
            line, sizeof line, "%5d  %8d  %6d  %3d%%  %10d  %7d (%8d)  %8d  %9.1f  %7.1f\n", level,
            tally.attempts, tally.clears, tally.attempts ? 100 * tally.clears / tally.attempts : 0,
            tally.livesLost, tally.pickups, tally.attemptsWithPickup, tally.specials,
            double(tally.longestFrames) / 60.0, double(tally.boundFrames) / 60.0);
        out += line;
    }
    return out;
}

std::string IdleTable(const std::map<int32_t, LevelTally>& levels)
{
    std::string out = "level  runs  clears  rate  first life lost s (shortest..longest)  "
                      "run ended s\n";
    for (const auto& [level, tally] : levels) {
        const double firstLoss =
            tally.firstLosses ? double(tally.firstLossFrames) / tally.firstLosses / 60.0 : 0.0;
        const double stay = tally.attempts ? double(tally.stayFrames) / tally.attempts / 60.0 : 0.0;
        char line[160];
        std::snprintf(line, sizeof line, "%5d  %4d  %6d  %3d%%  %17.1f (%8.1f..%7.1f)  %11.1f\n",
                      level, tally.attempts, tally.clears,
                      tally.attempts ? 100 * tally.clears / tally.attempts : 0, firstLoss,
                      double(tally.shortestFirstLoss) / 60.0, double(tally.longestFirstLoss) / 60.0,
                      stay);
        out += line;
    }
    return out;
}

void AddTallies(std::map<int32_t, LevelTally>& sum, const std::map<int32_t, LevelTally>& levels)
{
    for (const auto& [level, tally] : levels) {
        LevelTally& s = sum[level];
        s.attempts += tally.attempts;
        s.clears += tally.clears;
        s.livesLost += tally.livesLost;
        s.pickups += tally.pickups;
        s.specials += tally.specials;
        s.attemptsWithPickup += tally.attemptsWithPickup;
        if (tally.longestFrames > s.longestFrames)
            s.longestFrames = tally.longestFrames, s.boundFrames = tally.boundFrames;
        if (tally.firstLosses > 0) {
            s.shortestFirstLoss = s.firstLosses == 0
                                      ? tally.shortestFirstLoss
                                      : std::min(s.shortestFirstLoss, tally.shortestFirstLoss);
            s.longestFirstLoss = std::max(s.longestFirstLoss, tally.longestFirstLoss);
        }
        s.firstLossFrames += tally.firstLossFrames;
        s.firstLosses += tally.firstLosses;
        s.stayFrames += tally.stayFrames;
    }
}

} // namespace vell::test
