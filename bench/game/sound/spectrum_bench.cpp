// Packets per second through the spectrum analyser's Process method: stereo
// packets of 256 frames, a 1,024-point analysis every fourth packet. The music
// voice hands it 187.5 packets a second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "game/sound/image_layout_sound.h"
#include "game/sound/spectrum_effect.h"
#include "generated/default/quorvandelle_pch.h"
#include "platform/audio/audio_records.h"
#include "tests/support/game_fixture.h"

namespace {

// Guest address under which Allocate is registered below. The allocator's method table stores this
// number, so both uses must stay the same.
constexpr vell::GuestAddr kAllocateMethod = 0x82090900;

// Stands in for the allocator method that guest code calls. The size arrives in r4 and the block's
// address goes back in r3. The block is zeroed first, and a failed allocation returns 0 without
// touching memory.
void Allocate(GuestContext& ctx, uint8_t*)
{
    const uint32_t size = uint32_t(ctx.r[4]);
    const vell::GuestAddr block = vell::Memory().heap().alloc(size, 16);
    if (block)
        std::memset(vell::Memory().translate(block), 0, size);
    ctx.r[3] = block;
}

void BM_SpectrumProcess(benchmark::State& bench)
{
    vell::test::GameFixture game;
    vell::GuestMemory& memory = game.memory;
    vell::InstallGuestFunctionTable(memory, g_GuestFunctionMap, nullptr);
    vell::SetGuestFunction(kAllocateMethod, &Allocate);
    // The allocator object is only a word pointing to this table, so a call goes from object to
    // table to slot to Allocate.
    const vell::GuestAddr table = memory.heap().alloc(32, 16);
    memory.write<uint32_t>(table + vell::audio::kAllocatorAllocateSlot * 4, kAllocateMethod);
    const vell::GuestAddr allocator = memory.heap().alloc(16, 16);
    memory.write<uint32_t>(allocator, table);
    const vell::GuestAddr out = memory.heap().alloc(4, 4);
    SpectrumEffect_CreateInstance(img::sound_layout::kSpectrumEffectObject, allocator, out);
    const vell::GuestAddr instance = memory.read<uint32_t>(out);

    // A 16-byte header and two channels of 256 floats, one after the other, make 2,064 bytes.
    // Channel 1 therefore starts at 16 + 1024 = 1040.
    const vell::GuestAddr packet = memory.heap().alloc(16 + 2 * 1024, 16);
    memory.write<uint32_t>(packet + 4, 256);
    memory.write<uint32_t>(packet + 8, packet + 16);
    memory.write<uint32_t>(packet + 12, 2);
    // The second channel runs seven samples ahead of the first, so the two sides differ.
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t s = 0; s < 256; ++s)
            memory.write<float>(packet + 16 + c * 1024 + s * 4,
                                0.5f * std::sin(0.05f * float(s + 7 * c)));
    for (auto _ : bench)
        benchmark::DoNotOptimize(SpectrumEffect_Process(instance, packet));
    // One item is one packet, which lets the rate be set against the music voice's.
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_SpectrumProcess);

} // namespace
