#include "game/services/colour_ramps.h"

#include "game/core/game_state.h"
#include "runtime/memory/guest_memory.h"

namespace {

// A Layer's guest address of its eight banks of 256 packed colours, or 0.
constexpr uint32_t kLayerColourBanks = 0x13C;
constexpr uint32_t kColourBankBytes = 1024;

struct StartupRamp {
    uint32_t start, end; // 0xRRGGBBAA
};

// The ramps of start-up, written to entries 24, 32, ..., 120.
constexpr StartupRamp kStartupRamps[] = {
    {0xFF00FFFF, 0x00FF00FF}, {0xFF0000FF, 0x0000FFFF}, {0xFF00FFFF, 0x00FFFFFF},
    {0x0000FFFF, 0x00FF00FF}, {0xFFFFFFFF, 0x00FF0000}, {0x00FFFFFF, 0x00FF0000},
    {0xFF00FFFF, 0x00FF0000}, {0xFFFF00FF, 0x000000FF}, {0xFF00FFFF, 0xFFFF0000},
    {0x8000FFFF, 0x200040FF}, {0xFFFF00FF, 0x00FF00FF}, {0xFFFFFFFF, 0x0000FFFF},
    {0x00FFFFFF, 0xFFFF00FF},
};

int32_t Channel(uint32_t colour, int shift)
{
    return int32_t((colour >> shift) & 0xFF);
}

} // namespace

void ColourRamp_Build(int32_t r0, int32_t g0, int32_t b0, int32_t a0, int32_t r1, int32_t g1,
                      int32_t b1, int32_t a1, int32_t first)
{
    // The eight entries must lie inside the table; a ramp that would not fit is
    // not written at all rather than spilling into the fields behind it.
    if (first < 0 || first > int32_t(gs::ColourRamps.size()) - 8)
        return;
    const int32_t stepR = (r1 - r0) >> 3, stepG = (g1 - g0) >> 3;
    const int32_t stepB = (b1 - b0) >> 3, stepA = (a1 - a0) >> 3;
    auto ramps = Game_State()[gs::ColourRamps];
    for (int32_t j = 0; j < 8; ++j) {
        // Channels are combined unmasked, as the ramps of start-up never leave 0..255.
        uint32_t colour = (uint32_t(r0 + j * stepR) << 24) | (uint32_t(g0 + j * stepG) << 16) |
                          (uint32_t(b0 + j * stepB) << 8) | uint32_t(a0 + j * stepA);
        ramps[uint32_t(first + j)] = colour;
    }
}

void ColourRamp_BuildStartupRamps()
{
    int32_t first = 24;
    for (const StartupRamp& ramp : kStartupRamps) {
        ColourRamp_Build(Channel(ramp.start, 24), Channel(ramp.start, 16), Channel(ramp.start, 8),
                         Channel(ramp.start, 0), Channel(ramp.end, 24), Channel(ramp.end, 16),
                         Channel(ramp.end, 8), Channel(ramp.end, 0), first);
        first += 8;
    }
}

uint32_t ValueTable_Get(int32_t index, int32_t bank, vell::GuestAddr layer)
{
    vell::GuestBlock state = Game_State();
    vell::GuestMemory& memory = vell::Memory();
    uint32_t banks = 0;
    if (layer)
        memory.read(layer + kLayerColourBanks, banks);
    if (banks) {
        // Banks 1..8 select slots 0, 4, 1, 5, 2, 6, 3, 7 (bank 0 counts as 8).
        uint32_t b = uint32_t(bank - 1);
        uint32_t slot = (b & 1) * 4 + ((b >> 1) & 3);
        uint32_t entry = (uint32_t(state[gs::FrameCounter]) + uint32_t(index)) & 0xFF;
        uint32_t colour = 0;
        memory.read(banks + kColourBankBytes * slot + 4 * entry, colour);
        return colour;
    }
    return state[gs::InverseColours][uint32_t(index) & 0xFF];
}
