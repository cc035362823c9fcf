/*
 * Runs a game effect's guest methods from host code. Creation builds two guest records, an
 * allocator with its method table and a packet with room for samples, then has the effect object
 * make an instance. For every packet, the samples are copied to guest memory, processed in place
 * there and copied back. The guest allocator function and the effect objects share one locked
 * table of blocks, keyed by allocator record, which lets destruction free whatever the instance
 * obtained.
 */
#include "platform/audio/guest_effect.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "generated/default/quorvandelle_pch.h"
#include "platform/audio/audio_host.h"
#include "platform/audio/audio_records.h"
#include "runtime/memory/address_map.h"

namespace vell::audio {
namespace {

// The allocator's guest function: allocate(allocator, size) from the guest heap.
constexpr GuestAddr kAllocateFn = guest_map::kPlatformFunctions + 0x00;

// Allocator record: word 0 points at the method table that follows it.
constexpr uint32_t kAllocatorMethods = kAllocatorAllocateSlot + 1;
// One pointer word plus slots 0 to 5 gives 4 + 6 * 4 = 28 bytes; the word at offset 28, allocated
// on top of this, receives the instance pointer.
constexpr uint32_t kAllocatorRecordBytes = 4 + kAllocatorMethods * 4;

constexpr uint32_t kPacketBytes = sizeof(AudioEffectPacket);

// Blocks handed out per allocator record, so that they can be freed with the voice.
std::mutex g_blocksMutex;
std::map<GuestAddr, std::vector<GuestAddr>> g_blocks;

void Allocator_Allocate(GuestContext& ctx, uint8_t* /*base*/)
{
    const GuestAddr allocator = uint32_t(ctx.r[3]);
    const uint32_t size = uint32_t(ctx.r[4]);
    ctx.r[3] = 0;
    std::lock_guard lock(g_blocksMutex);
    auto it = g_blocks.find(allocator);
    // An allocator without an entry gets 0, so no block is handed out that nothing would later
    // free.
    if (it == g_blocks.end() || size == 0)
        return;
    GuestMemory& memory = Memory();
    GuestAddr block = memory.heap().alloc(size, 16);
    if (block == 0)
        return;
    std::memset(memory.translate(block), 0, size);
    it->second.push_back(block);
    ctx.r[3] = block;
}

// The guest function in a method slot of an object, or 0 when the object, its
// table or the slot's code is missing.
GuestAddr MethodOf(GuestMemory& memory, GuestAddr object, uint32_t slot)
{
    GuestAddr table = memory.read<uint32_t>(object);
    GuestAddr fn = table ? memory.read<uint32_t>(table + slot * 4) : 0;
    return fn && FindGuestFunction(fn) ? fn : 0;
}

// Each call starts from a zeroed context, with arguments in r3 to r5; the result is the low 32
// bits of r3.
uint32_t Call(GuestAddr fn, uint64_t a, uint64_t b = 0, uint64_t c = 0)
{
    GuestContext ctx{};
    ctx.r[3] = a;
    ctx.r[4] = b;
    ctx.r[5] = c;
    CallGuestFunction(fn, ctx);
    return uint32_t(ctx.r[3]);
}

} // namespace

std::shared_ptr<GuestEffect> GuestEffect::Create(GuestAddr effectObject, uint32_t voiceHandle,
                                                 uint32_t channels)
{
    GuestMemory& memory = Memory();
    const GuestAddr create = MethodOf(memory, effectObject, effect_slot::kCreateInstance);
    if (!create) {
        Log(AudioLog(), spdlog::level::err,
            "Effect object at {:#010x} has no CreateInstance method; voice {:#x} "
            "plays without it",
            effectObject, voiceHandle);
        return nullptr;
    }
    SetGuestFunction(kAllocateFn, &Allocator_Allocate);

    std::shared_ptr<GuestEffect> effect(new GuestEffect());
    effect->memory_ = &memory;
    effect->voice_ = voiceHandle;
    effect->channels_ = channels;
    effect->allocator_ = memory.platformRecords().alloc(kAllocatorRecordBytes + 4, 16);
    // Header and samples share one block: for two channels, 16 + 2 * 256 * 4 = 2,064 bytes.
    effect->packet_ =
        memory.platformRecords().alloc(kPacketBytes + channels * kPacketFrames * 4, 16);
    if (!effect->allocator_ || !effect->packet_) {
        Log(AudioLog(), spdlog::level::err, "No platform memory for an effect of voice {:#x}",
            voiceHandle);
        return nullptr;
    }
    {
        // The entry must exist before CreateInstance runs, or its allocations would all return 0.
        // The lock ends with this scope because the allocate function takes the same mutex when
        // the guest calls it.
        std::lock_guard lock(g_blocksMutex);
        g_blocks[effect->allocator_].clear();
    }
    memory.write<uint32_t>(effect->allocator_, effect->allocator_ + 4);
    for (uint32_t slot = 0; slot < kAllocatorMethods; ++slot)
        memory.write<uint32_t>(effect->allocator_ + 4 + slot * 4,
                               slot == kAllocatorAllocateSlot ? kAllocateFn : 0);
    // The instance pointer comes back through the word after the method table.
    const GuestAddr out = effect->allocator_ + kAllocatorRecordBytes;
    memory.write<uint32_t>(out, 0);

    const int32_t result = int32_t(Call(create, effectObject, effect->allocator_, out));
    effect->instance_ = memory.read<uint32_t>(out);
    // Failure codes have the top bit set, so they are negative as signed words. Returning null
    // here still runs the destructor, which frees blocks allocated by the failed attempt.
    if (result < 0 || effect->instance_ == 0) {
        Log(AudioLog(), spdlog::level::err,
            "Effect object at {:#010x} refused to create an instance ({:#010x}); "
            "voice {:#x} plays without it",
            effectObject, uint32_t(result), voiceHandle);
        effect->instance_ = 0;
        return nullptr;
    }
    effect->processFn_ = MethodOf(memory, effect->instance_, effect_slot::kProcess);
    effect->releaseFn_ = MethodOf(memory, effect->instance_, effect_slot::kRelease);
    // The effect is still returned, so its instance gets released later; until then process leaves
    // the samples unchanged.
    if (!effect->processFn_)
        Log(AudioLog(), spdlog::level::err, "Effect instance at {:#010x} has no Process method",
            effect->instance_);
    return effect;
}

GuestEffect::~GuestEffect()
{
    std::vector<GuestAddr> blocks;
    {
        // Removing the entry before Release runs means a late allocation gets 0 instead of a block
        // missing from the list being freed.
        std::lock_guard lock(g_blocksMutex);
        auto it = g_blocks.find(allocator_);
        if (it != g_blocks.end()) {
            blocks = std::move(it->second);
            g_blocks.erase(it);
        }
    }
    // Guest code runs only while the memory it lives in is still the current one
    // (an effect released after its memory, or while another one is current,
    // leaves that memory alone).
    const bool memoryAlive = GuestMemory::HasCurrent() && &Memory() == memory_;
    if (!memoryAlive)
        return;
    // Release comes before the blocks are freed, since the instance may live in one of them.
    if (instance_ && releaseFn_)
        Call(releaseFn_, instance_);
    for (GuestAddr block : blocks)
        memory_->heap().free(block);
    memory_->platformRecords().free(packet_);
    memory_->platformRecords().free(allocator_);
}

void GuestEffect::process(float* planar, uint32_t channels)
{
    // The packet block was sized for channels_, so a larger count would write past its end.
    if (!processFn_ || channels != channels_) {
        if (!reportedMissing_.exchange(true))
            Log(AudioLog(), spdlog::level::err, "Effect of voice {:#x} cannot process its packets",
                voice_);
        return;
    }
    uint8_t* packet = memory_->translate(packet_);
    uint8_t* samples = packet + kPacketBytes;
    const uint32_t count = channels * kPacketFrames;
    for (uint32_t i = 0; i < count; ++i)
        StoreBE<float>(samples + i * 4, planar[i]);
    // The header is rewritten for every packet, so changes the effect made to it do not carry
    // over.
    auto* record = reinterpret_cast<AudioEffectPacket*>(packet);
    record->voice = voice_;
    record->frames = kPacketFrames;
    record->samples = packet_ + kPacketBytes;
    record->channels = channels;
    Call(processFn_, instance_, packet_);
    for (uint32_t i = 0; i < count; ++i)
        planar[i] = LoadBE<float>(samples + i * 4);
}

} // namespace vell::audio
