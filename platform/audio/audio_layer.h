// The lower audio layer the game calls: one engine over the runtime's mixer, and
// source voices that play the buffers the game submits, with volumes, output
// levels and an effect chain of game effects. Voices are 32-bit handles; records
// are guest records (platform/audio/audio_records.h); results are HRESULT words.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/audio/mixer.h"
#include "runtime/memory/be.h"

namespace vell::audio {
// The mixer's state of a voice of the layer; nothing when the handle is not one.
std::optional<VoiceStatus> LayerVoiceStatus(uint32_t voice);
} // namespace vell::audio

// Starts the layer on the runtime's audio system (opening the default output when
// the runtime has none). E_INVALIDARG for an unreadable record or an output rate
// other than 48 kHz; E_FAIL when the layer already runs or no output exists.
uint32_t AudioLayer_CreateEngine(vell::GuestAddr settings);
// Destroys every voice of the layer and ends it. 0.
uint32_t AudioLayer_ReleaseEngine();

// Creates a stopped voice from a description and writes its handle through
// outVoice. The game effects of its chain are created at once; one that cannot
// be created is left out (logged) and the voice plays without it.
uint32_t AudioLayer_CreateVoice(vell::GuestAddr description, vell::GuestAddr outVoice);
// Stops and destroys a voice, releasing its effects. E_INVALIDARG for a handle
// that is not a voice.
uint32_t AudioLayer_DestroyVoice(uint32_t voice);
uint32_t AudioLayer_StartVoice(uint32_t voice, uint32_t flags);
uint32_t AudioLayer_StopVoice(uint32_t voice, uint32_t flags);
uint32_t AudioLayer_SetVoiceVolume(uint32_t voice, float volume);
// Writes the voice's AudioVoiceState.
uint32_t AudioLayer_GetVoiceState(uint32_t voice, vell::GuestAddr outState);
// Queues a copy of the samples an AudioBufferRecord names. E_INVALIDARG when they
// are unreadable or not whole frames; E_FAIL when the voice's queue is full.
uint32_t AudioLayer_SubmitVoiceBuffer(uint32_t voice, vell::GuestAddr buffer);
// For an effect: the format, sample rate and samples of the packet it was handed
// (three words, see AudioEffectPacket).
uint32_t AudioLayer_GetVoiceDetails(vell::GuestAddr packet, vell::GuestAddr outDetails);
