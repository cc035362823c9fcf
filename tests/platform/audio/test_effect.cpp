/*
 * Implements the test effect as host functions that the audio layer reaches through a method table
 * in guest memory. InstallTestEffect clears the log, registers the functions and builds the effect
 * object; CreateInstance then makes an instance that shares the object's table, so later calls on
 * the instance arrive at Process and Release. Arguments come in guest registers from r3 upwards
 * and the result goes back in r3. All of them write to one global log, which tests read through
 * EffectLog.
 */
#include "tests/platform/audio/test_effect.h"

#include "generated/default/quorvandelle_pch.h"
#include "platform/audio/audio_layer.h"
#include "platform/audio/audio_records.h"

namespace vell::audio::test {
namespace {

constexpr GuestAddr kMethods = 0x82090800; // test code addresses, one per slot
constexpr uint32_t kInstanceBytes = 64;

TestEffectLog g_log;

GuestAddr Method(uint32_t slot)
{
    return kMethods + slot * 4;
}

void CreateInstance(GuestContext& ctx, uint8_t*)
{
    GuestMemory& memory = Memory();
    const GuestAddr effect = uint32_t(ctx.r[3]);
    const GuestAddr allocator = uint32_t(ctx.r[4]);
    const GuestAddr out = uint32_t(ctx.r[5]);
    ++g_log.creates;
    g_log.allocator = allocator;
    // Allocate through the allocator's method table, as a game effect does.
    GuestContext call{};
    call.r[3] = allocator;
    call.r[4] = kInstanceBytes;
    const GuestAddr table = memory.read<uint32_t>(allocator);
    CallGuestFunction(memory.read<uint32_t>(table + kAllocatorAllocateSlot * 4), call);
    const GuestAddr instance = uint32_t(call.r[3]);
    // On failure the attempt still counts in creates, but neither out nor the logged instance is
    // written.
    if (instance == 0) {
        ctx.r[3] = 0x8007000E;
        return;
    }
    // This has to run before the method table is stored, which makes the first word nonzero.
    g_log.instanceMemoryWasZero = true;
    for (uint32_t i = 0; i < kInstanceBytes; ++i)
        g_log.instanceMemoryWasZero &= memory.read<uint8_t>(instance + i) == 0;
    memory.write<uint32_t>(instance, memory.read<uint32_t>(effect)); // the method table
    g_log.instance = instance;
    memory.write<uint32_t>(out, instance);
    ctx.r[3] = 0;
}

void Process(GuestContext& ctx, uint8_t*)
{
    GuestMemory& memory = Memory();
    const GuestAddr instance = uint32_t(ctx.r[3]);
    const GuestAddr packet = uint32_t(ctx.r[4]);
    const GuestAddr details = instance + 16; // three words of the instance
    TestEffectPacket seen;
    seen.packet = packet;
    seen.detailsResult = AudioLayer_GetVoiceDetails(packet, details);
    seen.format = memory.read<uint32_t>(details);
    seen.sampleRate = memory.read<uint32_t>(details + 4);
    seen.samples = memory.read<uint32_t>(details + 8);
    // Bits 16 to 23 hold the channel count and the low 16 bits the frames: 0x00020100 means 2
    // channels of 256 frames. Channels lie one after another, 1024 bytes or 256 floats apart.
    const uint32_t channels = (seen.format >> 16) & 0xFF;
    const uint32_t frames = seen.format & 0xFFFF;
    for (uint32_t c = 0; c < channels; ++c)
        seen.firstOfChannel.push_back(memory.read<float>(seen.samples + c * 1024));
    // The first samples are recorded above, before channel 1 is overwritten. A mono packet has no
    // channel 1 and is left alone.
    for (uint32_t i = 0; channels > 1 && i < frames; ++i)
        memory.write<float>(seen.samples + 1024 + i * 4, 0.0f);
    g_log.packets.push_back(seen);
    ctx.r[3] = 0;
}

void Release(GuestContext& ctx, uint8_t*)
{
    ++g_log.releases;
    ctx.r[3] = 0;
}

} // namespace

TestEffectLog& EffectLog()
{
    return g_log;
}

GuestAddr InstallTestEffect()
{
    g_log = {};
    GuestMemory& memory = Memory();
    SetGuestFunction(Method(effect_slot::kCreateInstance), &CreateInstance);
    SetGuestFunction(Method(effect_slot::kProcess), &Process);
    SetGuestFunction(Method(effect_slot::kRelease), &Release);
    const GuestAddr table = memory.heap().alloc(effect_slot::kCount * 4, 16);
    // Each slot gets its own address, but just the three registered above have a function behind
    // them.
    for (uint32_t slot = 0; slot < effect_slot::kCount; ++slot)
        memory.write<uint32_t>(table + slot * 4, Method(slot));
    const GuestAddr object = memory.heap().alloc(16, 16);
    memory.write<uint32_t>(object, table);
    return object;
}

} // namespace vell::audio::test
