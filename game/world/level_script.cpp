#include "game/world/level_script.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/world/incoming.h"
#include "game/world/world_globals.h"

using vell::GuestAddr;

namespace {

// Commands read in one step at most; a script cannot hold the game longer even
// with a huge repeat count (a step then resumes where it stopped).
constexpr int32_t kCommandBudget = 100000;

// How the script's two commands change one float word: set = k x setScale (or
// U - k x setScale for 'm'), add = word + k x addScale (addSign -1 subtracts).
struct FloatWordRule {
    int setScale; // 1..6: S1..S6; 0: k itself
    int addScale; // as setScale
    int addSign;  // +1 or -1
    bool setFromUnit;
};

bool IsFloatWord(char letter)
{
    switch (letter) {
    case 'b':
    case 'c':
    case 'd':
    case 'e':
    case 'f':
    case 'g':
    case 'h':
    case 'l':
    case 'n':
        return false;
    default:
        return true;
    }
}

FloatWordRule RuleOf(char letter)
{
    switch (letter) {
    case 'a':
        return {1, 1, +1, false};
    case 'i':
        return {2, 2, +1, false};
    case 'j':
        return {3, 2, -1, false};
    case 'k':
        return {3, 2, -1, false};
    case 'm':
        return {1, 1, -1, true};
    case 'o':
        return {2, 2, +1, false};
    case 'p':
        return {3, 2, -1, false};
    case 'q':
        return {4, 5, -1, false};
    case 'r':
        return {2, 2, +1, false};
    case 's':
        return {3, 2, -1, false};
    case 't':
        return {0, 0, +1, false};
    case 'u':
        return {0, 0, +1, false};
    case 'v':
        return {6, 6, +1, false};
    case 'w':
        return {2, 2, +1, false};
    case 'x':
        return {2, 2, +1, false};
    default:
        return {0, 0, +1, false};
    }
}

float Scale(int n)
{
    return n == 0 ? 1.0f : img::ScriptScales[uint32_t(n - 1)];
}

// word + sign x k x scale as one fused multiply-add in double precision,
// rounded once to single; the subtracting form is -(k x scale - word).
float FusedStep(float word, float kf, float scale, int sign)
{
    if (sign > 0)
        return float(std::fma(double(kf), double(scale), double(word)));
    return float(-std::fma(double(kf), double(scale), -double(word)));
}

bool IsWordLetter(char letter)
{
    return letter >= 'a' && letter <= 'x';
}

uint8_t ScriptChar(GuestAddr script, int32_t position)
{
    if (script == 0 || position < 0)
        return 0;
    return vell::Memory().read<uint8_t>(script + uint32_t(position));
}

void AppendEvent(WorldGlobals& g, int32_t kind, int32_t argument)
{
    int32_t n = g.eventCount;
    if (n < 0 || n >= world::kEventCount)
        return; // the list is full: further events are dropped
    g.levelEventList[n] =
        int32_t((uint32_t(argument & 0xFF) << 24) | (uint32_t(kind & 0xFF) << 16) |
                (uint32_t(g.spawnSerial) & 0xFFFF));
    g.eventCount = n + 1;
}

// The '!' behind an edit: records the commit and carries the edited slot on.
void Commit(WorldGlobals& g)
{
    AppendEvent(g, 0, 0);
    int32_t slot = g.editSlot;
    if (slot < 0 || slot + 1 >= world::kSpawnSlotCount)
        return; // no slot left to carry the edits into
    g.spawnSlotTable[slot + 1] = g.spawnSlotTable[slot];
    g.editSlot = slot + 1;
}

// The position of the terminating zero among the `count` operand characters
// behind the command at `p`, or -1 when the text holds them all: a command cut
// off by the end of the text stops there instead of reading past it.
int32_t OperandEnd(GuestAddr script, int32_t p, int32_t count)
{
    for (int32_t i = 1; i <= count; ++i)
        if (ScriptChar(script, p + i) == 0)
            return p + i;
    return -1;
}

int32_t LetterValue(uint8_t v)
{
    return v < ':' ? int32_t(v) - 48 : int32_t(v) - 55;
}

} // namespace

SpawnRecord World_LiveSpawnWords()
{
    SpawnRecord* live = World_LiveSpawnRecord();
    return live != nullptr ? *live : SpawnRecord{};
}

SpawnRecord* World_LiveSpawnRecord()
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return nullptr;
    GuestAddr record = state[gs::SpawnTemplate];
    return record == 0 ? nullptr : vell::Memory().as<SpawnRecord>(record);
}

void World_SetSpawnWord(SpawnRecord& record, char letter, int32_t k)
{
    if (!IsWordLetter(letter))
        return;
    if (!IsFloatWord(letter)) {
        record.SetI(letter, k);
        return;
    }
    FloatWordRule rule = RuleOf(letter);
    float kf = float(k);
    if (rule.setFromUnit)
        record.SetF(letter, FusedStep(img::UnitValue(), kf, Scale(rule.setScale), -1));
    else
        record.SetF(letter, kf * Scale(rule.setScale));
}

void World_AddSpawnWord(SpawnRecord& record, char letter, int32_t k)
{
    if (!IsWordLetter(letter))
        return;
    if (!IsFloatWord(letter)) {
        record.SetI(letter, int32_t(uint32_t(record.I(letter)) + uint32_t(k)));
        return;
    }
    FloatWordRule rule = RuleOf(letter);
    record.SetF(letter, FusedStep(record.F(letter), float(k), Scale(rule.addScale), rule.addSign));
}

void World_RunLevelScript(GuestAddr header)
{
    WorldGlobals& g = World_Globals();
    if (header == 0) {
        g.pendingSpawns = 0;
        g.pendingLetter = 0;
        return;
    }

    if (g.launchCountdown > 0)
        g.launchCountdown -= 1;

    if (g.pendingSpawns != 0) {
        int32_t letter = g.pendingLetter;
        if (letter >= 0 && letter < world::kLetterCount)
            World_SpawnIncoming(header, -1, letter, WorldBlock::AddressOf(g.letterParams[letter]));
        g.pendingSpawns -= 1;
        return;
    }

    GuestAddr script = g.levelScriptPointer;
    int32_t p = g.scriptPosition;
    if (ScriptChar(script, p) == ':')
        return;

    for (int32_t budget = 0; budget < kCommandBudget; ++budget) {
        uint32_t k = 0;
        for (uint8_t c = ScriptChar(script, p); c >= '0' && c <= '9'; c = ScriptChar(script, p)) {
            k = k * 10u + uint32_t(c - '0');
            ++p;
        }
        int32_t count = int32_t(k);
        uint8_t c = ScriptChar(script, p);

        switch (c) {
        case 0:
            // The end of the text without a ':' (or no script at all): stop here
            // as a ':' would.
            g.scriptPosition = p;
            return;
        case '#': {
            if (int32_t end = OperandEnd(script, p, 4); end >= 0) {
                g.scriptPosition = end; // cut off by the end of the text
                return;
            }
            int32_t letter = int32_t(ScriptChar(script, p + 1)) - 'A';
            if (letter >= 0 && letter < world::kLetterCount) {
                for (int32_t w = 0; w < 3; ++w) {
                    uint8_t v = ScriptChar(script, p + 2 + w);
                    vell::be<int32_t>& word = g.letterParams[letter][w];
                    if (v == '+')
                        word += 1;
                    else if (v == '-')
                        word -= 1;
                    else
                        word = LetterValue(v);
                }
            }
            p += 5;
            break;
        }
        case '(': {
            int32_t depth = g.repeatDepth;
            if (depth >= 0 && depth + 2 <= world::kRepeatStackWords) {
                g.repeatStack[depth] = p + 1;
                g.repeatStack[depth + 1] = count;
                g.repeatDepth = depth + 2;
            }
            p += 1;
            break;
        }
        case ')': {
            int32_t depth = g.repeatDepth;
            if (depth < 2 || depth > world::kRepeatStackWords) {
                p += 1; // no repeat open: nothing to go back to
                break;
            }
            int32_t remaining = g.repeatStack[depth - 1] - 1;
            g.repeatStack[depth - 1] = remaining;
            if (remaining >= 0) {
                p = g.repeatStack[depth - 2];
            } else {
                p += 1;
                if (ScriptChar(script, p) == ':') {
                    g.pendingSpawns = 0;
                    g.scriptPosition = p;
                    return;
                }
            }
            break;
        }
        case '+':
        case '_': {
            if (int32_t end = OperandEnd(script, p, 1); end >= 0) {
                g.scriptPosition = end; // cut off by the end of the text
                return;
            }
            int32_t slot = g.editSlot;
            char letter = char(ScriptChar(script, p + 1));
            if (slot >= 0 && slot < world::kSpawnSlotCount) {
                if (c == '+')
                    World_AddSpawnWord(g.spawnSlotTable[slot], letter, count);
                else
                    World_SetSpawnWord(g.spawnSlotTable[slot], letter, count);
            }
            p += 2;
            if (ScriptChar(script, p) == '!') {
                Commit(g);
                p += 1;
            }
            break;
        }
        case '?':
            AppendEvent(g, 1, count);
            p += 1;
            break;
        case '@':
            AppendEvent(g, 2, 0);
            p += 1;
            break;
        case '~':
            for (auto& block : g.letterParams)
                for (auto& word : block)
                    word = 0;
            p += 1;
            break;
        case ';':
            p += 1;
            break;
        default: {
            // A spawn command: a counted one starts a batch of its letter.
            int32_t letter = int32_t(c) - 'A';
            p += 1;
            if (count >= 1) {
                if (letter < 0 || letter >= world::kLetterCount)
                    break; // no letter block for this character: the batch is ignored
                g.pendingLetter = letter;
                g.pendingSpawns = count;
                g.scriptPosition = p;
                return;
            }
            g.pendingLetter = letter;
            break;
        }
        }
    }
    g.scriptPosition = p;
}
