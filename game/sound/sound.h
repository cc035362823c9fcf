// The sound-cue manager: loads the sound content at start-up, creates the cue
// engine over it, plays cues by their index in the sound bank (remembering each
// in one of 50 slots) and, once per presented frame, destroys the cues that have
// stopped. Everything here runs on the game's main thread.
#pragma once

#include <cstdint>

#include "game/sound/cue_names.h"
#include "runtime/memory/guest_memory.h"

// Reads a whole file (guest path) into a malloc block and writes its address
// through outData and its size through outSize (when not 0). 0, 0x80070006 when
// the file cannot be opened, E_OUTOFMEMORY, or E_FAIL on a short read.
int32_t Sound_LoadFile(vell::GuestAddr path, vell::GuestAddr outData, vell::GuestAddr outSize);
// The same into physical memory with the given alignment.
int32_t Sound_LoadFilePhysical(vell::GuestAddr path, vell::GuestAddr outData,
                               vell::GuestAddr outSize, uint32_t alignment);

// Loads the settings file, the wave bank and the sound bank (guest paths) and
// creates the engine and banks over them. 0, or E_FAIL at the first step that
// fails (what earlier steps made is kept).
int32_t Sound_Initialize(vell::GuestAddr settingsPath, vell::GuestAddr waveBankPath,
                         vell::GuestAddr soundBankPath);

// Starts a cue. E_FAIL when no slot may be taken; 0 otherwise, also when the
// engine refuses the cue.
int32_t Sound_PlayCue(uint16_t cue);
// As Sound_PlayCue; a cue that starts is also written through outHandle. When
// Sound_Update later destroys that cue it clears the word at outHandle if it
// still holds the handle, so the keeper never uses a destroyed cue.
void Sound_PlayCueKeepHandle(uint16_t cue, vell::GuestAddr outHandle);
// Start a cue with variable A (and C) set from clamped arguments. 0 or E_FAIL.
int32_t Sound_PlayCueWithVariable(uint16_t cue, float v);
int32_t Sound_PlayCueWithVariables(uint16_t cue, float a, float b);
// Sets variables A and B of a cue that is playing (nothing for handle 0).
void Sound_SetCueVariables(uint32_t cue, float a, float b);

// Destroys the cues that have stopped, then gives the engine its periodic work;
// returns the engine's result.
int32_t Sound_Update();

// Sets the eleven named categories to the volume option times the volume factor.
void Sound_SetCategoryVolumes(int32_t option);
