// The cue manager: start-up over the three content files, the cue slots, the
// play operations with their cue variables, the per-frame sweep of stopped cues
// and the category volumes.
#include <algorithm>
#include <optional>

#include "game/core/game_log.h"
#include "game/core/hresult.h"
#include "game/sound/sound.h"
#include "game/sound/sound_state.h"
#include "platform/audio/audio_engine.h"
#include "runtime/log/logging.h"

namespace {

using sound::SoundState;
using sound::State;
using vell::GuestAddr;

constexpr uint32_t kEngineSetting = 250; // word 0 of the engine's initialisation record
constexpr uint32_t kStoppedBit = 0x20;

constexpr GuestAddr kNewHandle = VELL_GLOBAL_ADDR(sound::StateBlock, newHandle);
constexpr GuestAddr kCueState = VELL_GLOBAL_ADDR(sound::StateBlock, cueState);

bool Failed(uint32_t hr)
{
    return int32_t(hr) < 0;
}

// The lowest free slot, unless the live count or a full table refuses the cue.
std::optional<uint32_t> ChooseSlot()
{
    SoundState& s = State();
    if (s.liveCount > sound::kMostLiveBeforeRefusal)
        return std::nullopt;
    for (uint32_t i = 0; i < sound::kCueSlots; ++i)
        if (s.cues[i] == 0u)
            return i;
    return std::nullopt;
}

void TakeSlot(uint32_t slot, uint32_t cue, GuestAddr keeper)
{
    SoundState& s = State();
    s.cues[slot] = cue;
    s.keepers[slot] = keeper;
    s.liveCount += 1;
}

// The lower bound of the variable arguments, and scale A as the upper one.
float ClampVariable(float v)
{
    const float low = img::RestValue();
    if (low > v)
        return low;
    return std::min(v, img::CueVariableAScale());
}

void SetVariable(uint32_t cue, GuestAddr name, float value)
{
    AudioEngine_CueSetVariable(cue, AudioEngine_CueFindVariable(cue, name), value);
}

// Names a cue that started in the log (at debug level).
void LogStarted(uint16_t index)
{
    vell::Log(game_log::Sound(), spdlog::level::debug, "Cue {} plays", index);
}

// Prepares a cue, lets setVariables set its variables and starts it.
template <class SetVariables> int32_t PlayPrepared(uint16_t index, SetVariables setVariables)
{
    const std::optional<uint32_t> slot = ChooseSlot();
    if (!slot)
        return E_FAIL;
    vell::Memory().write<uint32_t>(kNewHandle, 0);
    if (Failed(AudioEngine_PrepareCue(State().soundBank, index, 0, 0, kNewHandle)))
        return E_FAIL;
    const uint32_t cue = vell::Memory().read<uint32_t>(kNewHandle);
    setVariables(cue);
    if (Failed(AudioEngine_CueStart(cue))) {
        AudioEngine_CueDestroy(cue);
        return E_FAIL;
    }
    TakeSlot(*slot, cue, 0);
    LogStarted(index);
    return S_OK;
}

// Starts a cue into the chosen slot; the handle, or 0 when the engine refused it.
uint32_t PlayIntoSlot(uint32_t slot, uint16_t index, GuestAddr keeper)
{
    vell::Memory().write<uint32_t>(kNewHandle, 0);
    if (Failed(AudioEngine_PlayCue(State().soundBank, index, 0, 0, kNewHandle)))
        return 0;
    const uint32_t cue = vell::Memory().read<uint32_t>(kNewHandle);
    TakeSlot(slot, cue, keeper);
    LogStarted(index);
    return cue;
}

} // namespace

int32_t Sound_Initialize(GuestAddr settingsPath, GuestAddr waveBankPath, GuestAddr soundBankPath)
{
    vell::GuestMemory& memory = vell::Memory();
    // The platform says what is wrong with the data; this says which file.
    auto refused = [&memory](const char* what, GuestAddr path) {
        const vell::LogCategoryId sound = game_log::Sound();
        vell::Log(sound, spdlog::level::err,
                  "The sound cannot start: the {} {} is missing or damaged", what,
                  memory.readString(path, 260));
        return E_FAIL;
    };
    const GuestAddr size = VELL_GLOBAL_ADDR(sound::StateBlock, fileSize);
    if (Sound_LoadFile(settingsPath, VELL_GLOBAL_ADDR(sound::StateBlock, settingsData), size) < 0)
        return refused("sound settings file", settingsPath);
    const uint32_t settingsSize = memory.read<uint32_t>(size);
    if (Failed(AudioEngine_Create(0, VELL_GLOBAL_ADDR(sound::StateBlock, engine))))
        return E_FAIL;
    SoundState& s = State();
    const uint32_t record[8] = {kEngineSetting, s.settingsData, settingsSize, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 8; ++i)
        s.engineRecord[i] = record[i];
    if (Failed(AudioEngine_Initialize(s.engine, VELL_GLOBAL_ADDR(sound::StateBlock, engineRecord))))
        return refused("sound settings file", settingsPath);
    if (Sound_LoadFilePhysical(waveBankPath, VELL_GLOBAL_ADDR(sound::StateBlock, waveBankData),
                               size, 0) < 0 ||
        Failed(AudioEngine_CreateWaveBankFromMemory(s.engine, s.waveBankData,
                                                    memory.read<uint32_t>(size), 0, 0,
                                                    VELL_GLOBAL_ADDR(sound::StateBlock, waveBank))))
        return refused("wave bank", waveBankPath);
    if (Sound_LoadFile(soundBankPath, VELL_GLOBAL_ADDR(sound::StateBlock, soundBankData), size) <
            0 ||
        Failed(AudioEngine_CreateSoundBank(s.engine, s.soundBankData, memory.read<uint32_t>(size),
                                           0, 0, VELL_GLOBAL_ADDR(sound::StateBlock, soundBank))))
        return refused("sound bank", soundBankPath);
    for (uint32_t i = 0; i < sound::kCueSlots; ++i) {
        s.cues[i] = 0;
        s.keepers[i] = 0;
    }
    s.liveCount = 0;
    return S_OK;
}

int32_t Sound_PlayCue(uint16_t cue)
{
    const std::optional<uint32_t> slot = ChooseSlot();
    if (!slot)
        return E_FAIL;
    PlayIntoSlot(*slot, cue, 0);
    return S_OK;
}

void Sound_PlayCueKeepHandle(uint16_t cue, GuestAddr outHandle)
{
    const std::optional<uint32_t> slot = ChooseSlot();
    if (!slot)
        return;
    if (const uint32_t handle = PlayIntoSlot(*slot, cue, outHandle))
        vell::Memory().write<uint32_t>(outHandle, handle);
}

int32_t Sound_PlayCueWithVariable(uint16_t cue, float v)
{
    if (State().liveCount > sound::kMostLiveBeforeRefusal)
        return E_FAIL;
    const float value = ClampVariable(v);
    return PlayPrepared(cue, [value](uint32_t handle) {
        SetVariable(handle, img::CueVariableAName.addr, value * img::CueVariableAScale());
    });
}

int32_t Sound_PlayCueWithVariables(uint16_t cue, float a, float b)
{
    if (State().liveCount > sound::kMostLiveBeforeRefusal)
        return E_FAIL;
    const float va = ClampVariable(a);
    const float vb = ClampVariable(b);
    return PlayPrepared(cue, [va, vb](uint32_t handle) {
        SetVariable(handle, img::CueVariableAName.addr, va * img::CueVariableAScale());
        SetVariable(handle, img::CueVariableCName.addr, vb * img::CueVariableCScale());
    });
}

void Sound_SetCueVariables(uint32_t cue, float a, float b)
{
    if (cue == 0)
        return;
    const float difference = img::UnitValue() - a;
    SetVariable(cue, img::CueVariableAName.addr, difference * img::CueVariableAScale());
    SetVariable(cue, img::CueVariableBName.addr, b * img::CueVariableBScale());
}

int32_t Sound_Update()
{
    SoundState& s = State();
    vell::GuestMemory& memory = vell::Memory();
    if (s.liveCount != 0) {
        for (uint32_t i = 0; i < sound::kCueSlots; ++i) {
            const uint32_t cue = s.cues[i];
            if (cue == 0)
                continue;
            memory.write<uint32_t>(kCueState, 0);
            AudioEngine_CueGetState(cue, kCueState);
            if ((memory.read<uint32_t>(kCueState) & kStoppedBit) == 0)
                continue;
            AudioEngine_CueDestroy(cue);
            const GuestAddr keeper = s.keepers[i];
            if (keeper != 0 && memory.read<uint32_t>(keeper) == cue)
                memory.write<uint32_t>(keeper, 0);
            s.cues[i] = 0;
            s.keepers[i] = 0;
            s.liveCount -= 1;
        }
    }
    return int32_t(AudioEngine_Update(s.engine));
}

void Sound_SetCategoryVolumes(int32_t option)
{
    const float volume = float(option) * img::SoundVolumeFactor();
    const uint32_t engine = State().engine;
    for (GuestAddr name : img::SoundCategoryNameOrder) {
        const uint16_t category = AudioEngine_FindCategory(engine, name);
        if (category == vell::audio::kNotFound)
            continue;
        AudioEngine_SetCategoryVolume(engine, category, volume);
    }
}
