// The game world's module globals. They live in guest memory, in a block of the
// world's image region that the image leaves zero, so every run (and every
// test's fresh memory) starts from the same state.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "game/world/image_layout_world.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace world {

inline constexpr int32_t kLaneCount = 16;
inline constexpr int32_t kLaneLevelCount = 17;
inline constexpr int32_t kSpawnWordCount = 25;
inline constexpr int32_t kSpawnSlotCount = 32;
inline constexpr int32_t kLetterCount = 26;
inline constexpr int32_t kLetterWordCount = 16;
inline constexpr int32_t kEventCount = 32;
inline constexpr int32_t kRepeatStackWords = 10;
inline constexpr int32_t kEventFiller = 9999;

} // namespace world

// The 25-word spawn parameter record: words 1..24 are named 'a'..'x' by the level
// script, the 25th has no letter.
struct SpawnRecord {
    vell::be<uint32_t> words[world::kSpawnWordCount];

    static constexpr int32_t Index(char letter) { return letter - 'a'; }
    float F(char letter) const { return std::bit_cast<float>(uint32_t(words[Index(letter)])); }
    int32_t I(char letter) const { return int32_t(uint32_t(words[Index(letter)])); }
    void SetF(char letter, float v) { words[Index(letter)] = std::bit_cast<uint32_t>(v); }
    void SetI(char letter, int32_t v) { words[Index(letter)] = uint32_t(v); }
};
static_assert(sizeof(SpawnRecord) == 100);

// A segment recorded by the world during a step for the draw pass.
struct WorldLine {
    vell::be<float> start[3]; // surface coordinates
    vell::be<float> end[3];
    vell::be<uint32_t> lineColourStart; // 0xRRGGBBAA
    vell::be<uint32_t> lineColourEnd;
    vell::be<uint32_t> dotColourStart;
    vell::be<uint32_t> dotColourEnd;
};
static_assert(sizeof(WorldLine) == 40);

namespace world {
inline constexpr int32_t kWorldLineCapacity = 256;
inline constexpr int32_t kScoreTextSlots = 16;
inline constexpr int32_t kParticleTextSlots = 64;
inline constexpr uint32_t kFloatingTextRecordSize = 292;
} // namespace world

// One floating number of an award: its digits (right-aligned, ending at byte 15),
// a line list naming the first digit and the definition record spawned for it.
struct ScoreTextSlot {
    char digits[16];
    vell::be<uint32_t> lines[2];
    uint8_t record[world::kFloatingTextRecordSize];
};
static_assert(sizeof(ScoreTextSlot) == 316);

struct WorldGlobals {
    // World frame.
    vell::be<int32_t> updatedObjectCount; // targets and incoming objects updated this step
    vell::be<int32_t> liveTargetCount;
    vell::be<int32_t> liveTargetLimit; // incoming objects launch while the count is not above it
    vell::be<int32_t> bonusCountdown;  // destroyed targets left until the next bonus
    vell::be<int32_t> trailResetFrames;
    vell::be<int32_t> trailResetIndex;
    vell::be<int32_t> worldLineCount;
    vell::be<uint32_t> levelScriptPointer;
    vell::be<float> laneLevels[world::kLaneLevelCount]; // how far type-2 spikes reach, per lane

    // Level script interpreter.
    vell::be<int32_t> scriptPosition;
    vell::be<int32_t> repeatDepth;
    vell::be<int32_t> repeatStack[world::kRepeatStackWords]; // (resume position, count) pairs
    vell::be<int32_t> pendingSpawns;
    vell::be<int32_t> pendingLetter;
    vell::be<int32_t> editSlot;
    vell::be<int32_t> eventCount;
    vell::be<int32_t> spawnSerial;

    // Launch queue of incoming objects.
    vell::be<int32_t> nextLaunchSerial;
    vell::be<int32_t> eventCursor;
    vell::be<int32_t> activeSlot;
    vell::be<int32_t> launchCountdown;

    // Per-level flags and counters.
    vell::be<int32_t> playerHitThisLevel;
    vell::be<int32_t> specialUsedThisLevel;
    vell::be<int32_t> tokenLifeGiven;
    vell::be<int32_t> pickupLifeGiven;
    vell::be<int32_t> bonusScoreCount;
    vell::be<int32_t> typeTwoSeen;
    vell::be<int32_t> startModeStepTaken; // the first qualifying pickup lowered GameStartMode
    vell::be<int32_t> maxMultiplierTextCooldown;
    vell::be<int32_t> multiplierChainWindow;
    vell::be<int32_t> multiplierChainCount;
    vell::be<int32_t> particleLifeBonus;    // added to the life of kind-0 and kind-10 particles
    vell::be<int32_t> particleMessageIndex; // next character of the kind-8 signal
    vell::be<float> burstPosition[3];       // position handed to the emitter by address

    vell::be<int32_t> catchCount; // type-0 projectiles caught in this level
    // Counts kept across levels and read by the phase machine: 0 pickups of the
    // bonus kind, 1 levels in a row completed at multiplier 9, 2 without a hit,
    // 3 without a special.
    vell::be<int32_t> worldTallies[4];
    // Set when a pickup gave a special in this level (cleared at level start);
    // the phase machine's level-end tally reads it (and clears it in the tutorial).
    vell::be<int32_t> bonusPickupFlag;

    vell::be<int32_t> levelEventList[world::kEventCount]; // serial | kind << 16 | argument << 24
    SpawnRecord spawnSlotTable[world::kSpawnSlotCount];
    vell::be<int32_t> letterParams[world::kLetterCount][world::kLetterWordCount];

    // Texts of the world's messages and of the floating title.
    char worldTextBuffer[256];
    char titleLineA[64];
    char titleLineB[64];
    vell::be<uint32_t> titleLines[3]; // line list of the title text: A, B, end
    char seededNameBuffer[64];

    WorldLine worldLines[world::kWorldLineCapacity]; // count: worldLineCount

    // Scoring: the rotating score texts, the announcement overlay that the mode
    // switch draws, and the flags of the player's account.
    vell::be<int32_t> scoreTextIndex; // next score text slot, 0..15
    vell::be<int32_t> announceOverlayEvent;
    vell::be<float> announceOverlayTimer;
    vell::be<int32_t> playerInvulnerable; // non-zero: a hit has no effect
    vell::be<int32_t> pickupStreak;       // pickups caught in a row
    ScoreTextSlot scoreTexts[world::kScoreTextSlots];

    // Texts of number bursts, used in rotation.
    vell::be<int32_t> particleTextSlotIndex;
    char particleTextSlots[world::kParticleTextSlots][16];

    // Scratch of the world draw pass: matrices and points it hands the matrix
    // and vector services by address.
    vell::be<float> drawView[16];
    vell::be<float> drawMatrices[4][16];
    vell::be<float> drawPoints[6][3];
    vell::be<float> drawSegment[6];
    vell::be<float> drawRegister[4];

    // Surface frames: the cell whose four corner frames are held (0, which no
    // cell index takes, until the first placement) and the frames, each dirU,
    // normal, dirV and origin.
    vell::be<int32_t> surfaceFrameCell;
    vell::be<float> surfaceCornerFrames[4][4][3];
    // Scratch matrices of the surface placement and of the model and bead drawers.
    vell::be<float> patchMatrices[2][16];
    vell::be<float> modelMatrices[8][16];

    // The player's pieces: the warm-up countdown of its trails (2 when they are
    // made), and the matrices and points it hands the services.
    vell::be<int32_t> playerTrailWarmup;
    vell::be<float> pieceMatrices[3][16];
    vell::be<float> piecePoints[4][3];

    // 1 from a level's set-up until its intro has ended: the intro's end lets
    // the incoming objects launch, once per level.
    vell::be<int32_t> introRunning;
};
static_assert(sizeof(WorldGlobals) <= img::world_layout::kNameTables - img::world_layout::kGlobals);

// The world's globals in guest memory.
using WorldBlock = vell::GuestGlobals<WorldGlobals, img::world_layout::kGlobals>;
inline WorldGlobals& World_Globals()
{
    return WorldBlock::Get();
}
