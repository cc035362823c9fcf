// The spectrum-analyser effect's methods other than the analysis: creation,
// initialisation, parameters, reference counting and the method-table entries.
#include "game/sound/spectrum_effect.h"

#include "game/core/hresult.h"
#include "game/sound/analysis_exchange.h"
#include "game/sound/image_layout_sound.h"
#include "game/sound/spectrum_records.h"
#include "platform/audio/audio_records.h"
#include "platform/crt/crt.h"
#include "platform/sys/sys_memory.h"

namespace {

using sound::AudioAnalysisBlock;
using sound::SpectrumEffect;
using vell::GuestAddr;

SpectrumEffect& Effect(GuestAddr effect)
{
    return *vell::Memory().as<SpectrumEffect>(effect);
}

// A block from the allocator the audio layer handed the effect (method slot 5).
GuestAddr Allocate(GuestAddr allocator, uint32_t size)
{
    vell::GuestMemory& memory = vell::Memory();
    const GuestAddr table = memory.read<uint32_t>(allocator);
    GuestContext call{};
    call.r[3] = allocator;
    call.r[4] = size;
    if (!vell::CallGuestFunction(
            memory.read<uint32_t>(table + vell::audio::kAllocatorAllocateSlot * 4), call))
        return 0;
    return uint32_t(call.r[3]);
}

} // namespace

int32_t SpectrumEffect_Initialize(GuestAddr effect, GuestAddr, GuestAddr allocator)
{
    SpectrumEffect& e = Effect(effect);
    if (e.outputRecord == 0u)
        return E_FAIL;
    if (e.initialised != 0u)
        return S_OK;
    AudioAnalysisBlock& block = *vell::Memory().as<AudioAnalysisBlock>(e.outputRecord);
    // Results of an earlier analyser must not overwrite the cleared block.
    sound::AnalysisExchange_Reset();
    e.initialised = 1;
    block.sampleRate = sound::kSampleRate;
    e.log2Size = sound::kLog2BlockSamples;
    e.blockSize[0] = sound::kBlockSamples;
    e.blockSize[1] = sound::kBlockSamples;

    const float binsPerHertz = 1.0f / (float(sound::kSampleRate) / float(sound::kBlockSamples));
    const float frequencies[5] = {img::SpectrumEdgeE1(), img::SpectrumEdgeE2(),
                                  img::SpectrumEdgeE3(), img::SpectrumEdgeE4(),
                                  img::SpectrumEdgeE5()};
    for (uint32_t i = 0; i < 5; ++i)
        e.bandEdges[i] = crt::trunc_sat(binsPerHertz * frequencies[i]);

    e.real = Allocate(allocator, sound::kBlockSamples * 4);
    e.imag = Allocate(allocator, sound::kBlockSamples * 4);
    e.waveform = Sys_HeapAlloc(Sys_GetProcessHeap(), 0, sound::kBlockSamples * 2);

    e.averageLength = sound::kAverageRows;
    for (auto& row : e.levelHistory)
        for (auto& v : row)
            v = 0.0f;
    for (auto& record : e.smoothers)
        for (auto& v : record)
            v = 0.0f;
    for (auto& record : e.followers)
        for (auto& v : record)
            v = 0.0f;

    for (auto* f : {block.average, block.level, block.rise})
        for (uint32_t b = 0; b < sound::kBands; ++b)
            f[b] = 0.0f;
    for (auto& v : block.dominant)
        v = 0.0f;
    block.sampleRate = sound::kSampleRate;
    block.sampleBytes = 2;
    block.waveform = e.waveform;
    block.real = e.real;
    block.imag = e.imag;
    return S_OK;
}

int32_t SpectrumEffect_GetInfo(GuestAddr, GuestAddr outRecord)
{
    vell::Memory().write<uint8_t>(outRecord, 1);
    vell::Memory().write<uint16_t>(outRecord + 2, 1);
    return S_OK;
}

int32_t SpectrumEffect_GetParameter(GuestAddr effect, uint8_t id, GuestAddr out)
{
    vell::GuestMemory& memory = vell::Memory();
    const bool known = id == 0;
    memory.write<float>(out, known ? float(Effect(effect).parameter) : 0.0f);
    memory.write<uint32_t>(out + 4, 0);
    return known ? S_OK : E_FAIL;
}

int32_t SpectrumEffect_SetParameter(GuestAddr effect, uint8_t id, GuestAddr value)
{
    const float v = vell::Memory().read<float>(value);
    if (id != 0 || !(v >= img::RestValue() && v <= img::UnitValue()))
        return E_FAIL;
    Effect(effect).parameter = v;
    return S_OK;
}

int32_t SpectrumEffect_GetOutputRecord(GuestAddr effect, GuestAddr out)
{
    vell::Memory().write<uint32_t>(out, Effect(effect).outputRecord);
    return S_OK;
}

int32_t SpectrumEffect_GetMemorySize(GuestAddr, GuestAddr out)
{
    vell::Memory().write<uint32_t>(out, sound::kReportedMemory);
    return S_OK;
}

uint32_t SpectrumEffect_AddRef(GuestAddr effect)
{
    SpectrumEffect& e = Effect(effect);
    e.refCount += 1;
    return e.refCount;
}

uint32_t SpectrumEffect_Release(GuestAddr effect)
{
    SpectrumEffect& e = Effect(effect);
    e.refCount -= 1;
    const uint32_t count = e.refCount;
    if (count == 0) {
        e.real = 0;
        e.imag = 0;
    }
    return count;
}

int32_t SpectrumEffect_CreateInstance(GuestAddr effect, GuestAddr allocator, GuestAddr outInstance)
{
    vell::GuestMemory& memory = vell::Memory();
    const GuestAddr instance = Allocate(allocator, sound::kInstanceBytes);
    memory.write<uint32_t>(outInstance, instance);
    if (instance == 0)
        return S_OK;
    SpectrumEffect& e = Effect(instance);
    e.methodTable = img::SpectrumEffectMethods.addr;
    e.outputRecord = Effect(effect).outputRecord;
    e.refCount = 1;
    e.parameter = 0.0f;
    e.fill = 0;
    e.initialised = 0;
    GuestContext call{};
    call.r[3] = instance;
    call.r[4] = effect;
    call.r[5] = allocator;
    vell::CallGuestFunction(img::SpectrumEffectMethods[vell::audio::effect_slot::kInitialize],
                            call);
    return S_OK;
}

namespace sound::guest {
namespace {
GuestAddr Arg(const GuestContext& ctx, int i)
{
    return uint32_t(ctx.r[3 + i]);
}
void Result(GuestContext& ctx, int32_t r)
{
    ctx.r[3] = uint32_t(r);
}
} // namespace

void AddRef(GuestContext& ctx, uint8_t*)
{
    ctx.r[3] = SpectrumEffect_AddRef(Arg(ctx, 0));
}
void Release(GuestContext& ctx, uint8_t*)
{
    ctx.r[3] = SpectrumEffect_Release(Arg(ctx, 0));
}
void GetInfo(GuestContext& ctx, uint8_t*)
{
    Result(ctx, SpectrumEffect_GetInfo(Arg(ctx, 0), Arg(ctx, 1)));
}
void GetParameter(GuestContext& ctx, uint8_t*)
{
    Result(ctx, SpectrumEffect_GetParameter(Arg(ctx, 0), uint8_t(ctx.r[4]), Arg(ctx, 2)));
}
void SetParameter(GuestContext& ctx, uint8_t*)
{
    Result(ctx, SpectrumEffect_SetParameter(Arg(ctx, 0), uint8_t(ctx.r[4]), Arg(ctx, 2)));
}
void GetOutputRecord(GuestContext& ctx, uint8_t*)
{
    Result(ctx, SpectrumEffect_GetOutputRecord(Arg(ctx, 0), Arg(ctx, 1)));
}
void GetMemorySize(GuestContext& ctx, uint8_t*)
{
    Result(ctx, SpectrumEffect_GetMemorySize(Arg(ctx, 0), Arg(ctx, 1)));
}
void Initialize(GuestContext& ctx, uint8_t*)
{
    Result(ctx, SpectrumEffect_Initialize(Arg(ctx, 0), Arg(ctx, 1), Arg(ctx, 2)));
}
void Process(GuestContext& ctx, uint8_t*)
{
    Result(ctx, SpectrumEffect_Process(Arg(ctx, 0), Arg(ctx, 1)));
}
void CreateInstance(GuestContext& ctx, uint8_t*)
{
    Result(ctx, SpectrumEffect_CreateInstance(Arg(ctx, 0), Arg(ctx, 1), Arg(ctx, 2)));
}
} // namespace sound::guest
