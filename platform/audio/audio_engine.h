// The cue-based audio engine the game calls: an engine initialised from a
// settings file (categories and cue variables), wave banks and sound banks created
// over content files in guest memory, and cues: one playing or prepared instance
// of a sound-bank cue each. Objects are 32-bit handles; results are HRESULT words.
// The calls are made from the game's main thread.
//
// A cue's state word (AudioEngine_CueGetState) holds one of kCuePrepared,
// kCuePlaying or kCueStopped. A cue that is not looping stops by itself when its
// wave has played; a looping cue plays until it is destroyed.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

namespace vell::audio {
inline constexpr uint32_t kCuePrepared = 0x01;
inline constexpr uint32_t kCuePlaying = 0x04;
inline constexpr uint32_t kCueStopped = 0x20;
inline constexpr uint16_t kNotFound = 0xFFFF;
} // namespace vell::audio

uint32_t AudioEngine_Create(uint32_t flags, vell::GuestAddr outEngine);
// The record is eight words: word 0 the most cues alive at once (0: 256), word 1
// the address of the settings file's bytes, word 2 their size. E_FAIL (logged)
// for a settings file that is refused.
uint32_t AudioEngine_Initialize(uint32_t engine, vell::GuestAddr record);
// The bank's samples are converted when it is created; the game's copy is not
// read again. E_FAIL (logged) for a refused file.
uint32_t AudioEngine_CreateWaveBankFromMemory(uint32_t engine, vell::GuestAddr data, uint32_t size,
                                              uint32_t flags, uint32_t allocationAttributes,
                                              vell::GuestAddr outWaveBank);
uint32_t AudioEngine_CreateSoundBank(uint32_t engine, vell::GuestAddr data, uint32_t size,
                                     uint32_t flags, uint32_t allocationAttributes,
                                     vell::GuestAddr outSoundBank);
// Creates a cue of the sound bank and starts it (PlayCue) or leaves it prepared
// (PrepareCue); the handle goes through outCue. Cues start at their beginning
// (the time offset is not used). E_INVALIDARG for an index the bank does not
// have; E_FAIL when its wave cannot be found or too many cues are alive.
uint32_t AudioEngine_PlayCue(uint32_t soundBank, uint16_t cueIndex, uint32_t flags,
                             int32_t timeOffset, vell::GuestAddr outCue);
uint32_t AudioEngine_PrepareCue(uint32_t soundBank, uint16_t cueIndex, uint32_t flags,
                                int32_t timeOffset, vell::GuestAddr outCue);
// Starts a prepared cue; E_FAIL for a cue that is not prepared.
uint32_t AudioEngine_CueStart(uint32_t cue);
// Index of a cue variable by name, kNotFound when there is none.
uint16_t AudioEngine_CueFindVariable(uint32_t cue, vell::GuestAddr name);
// Sets a cue variable (kept within the range the settings give it) and applies
// it at once. E_INVALIDARG, changing nothing, for an index that names no variable.
uint32_t AudioEngine_CueSetVariable(uint32_t cue, uint16_t index, float value);
// Writes the cue's 32-bit state word.
uint32_t AudioEngine_CueGetState(uint32_t cue, vell::GuestAddr outState);
// Stops the cue and frees it; the handle is no longer valid.
uint32_t AudioEngine_CueDestroy(uint32_t cue);
// Periodic work: cues that have stopped give their mixer voices back.
uint32_t AudioEngine_Update(uint32_t engine);
// Index of a category by name, kNotFound when there is none.
uint16_t AudioEngine_FindCategory(uint32_t engine, vell::GuestAddr name);
// Sets a category's volume (negative values count as 0) for its cues, playing
// ones included. E_INVALIDARG, changing nothing, for an index that names no category.
uint32_t AudioEngine_SetCategoryVolume(uint32_t engine, uint16_t category, float volume);
