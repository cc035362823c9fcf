// The spectrum-analyser effect: an audio effect in the music voice's chain that
// mixes each packet to mono, runs a 1,024-point FFT on every full block and
// publishes four band levels, their averages, rises and followers, and the last
// block of samples for the AudioAnalysisBlock. Its methods run on the audio
// layer's threads; the results reach the block through the analysis exchange,
// which the game's main thread collects once a frame (analysis_exchange.h).
//
// The effect object named by a voice's effect chain starts with the method table
// (img::SpectrumEffectMethods) and the address of the AudioAnalysisBlock.
#pragma once

#include <cstdint>

#include "generated/default/quorvandelle_pch.h"
#include "runtime/memory/guest_memory.h"

int32_t SpectrumEffect_Initialize(vell::GuestAddr effect, vell::GuestAddr creator,
                                  vell::GuestAddr allocator);
int32_t SpectrumEffect_Process(vell::GuestAddr effect, vell::GuestAddr packet);
int32_t SpectrumEffect_GetInfo(vell::GuestAddr effect, vell::GuestAddr outRecord);
int32_t SpectrumEffect_GetParameter(vell::GuestAddr effect, uint8_t id, vell::GuestAddr out);
int32_t SpectrumEffect_SetParameter(vell::GuestAddr effect, uint8_t id, vell::GuestAddr value);
int32_t SpectrumEffect_GetOutputRecord(vell::GuestAddr effect, vell::GuestAddr out);
int32_t SpectrumEffect_GetMemorySize(vell::GuestAddr effect, vell::GuestAddr out);
uint32_t SpectrumEffect_AddRef(vell::GuestAddr effect);
uint32_t SpectrumEffect_Release(vell::GuestAddr effect);
int32_t SpectrumEffect_CreateInstance(vell::GuestAddr effect, vell::GuestAddr allocator,
                                      vell::GuestAddr outInstance);

// The analysis of one full block (run by Process).
void SpectrumEffect_Analyse(vell::GuestAddr effect);

// In-place radix-2 FFT of 2^m points over host arrays; direction 1 also divides
// by n. Only x is put in bit-reversed order: y must enter with one value in
// every element (the analyser's imaginary parts are all 0).
void Fft_Transform(int direction, uint32_t m, float* x, float* y);
// scale x ln(1 + sum of the magnitudes of bins first..last); bins outside the
// 1,024 of a block are not summed.
float SpectrumEffect_BandPower(const float* re, const float* im, int32_t first, int32_t last);

// The methods as the audio layer calls them through the method table, in its
// slot order (arguments in r3.., result in r3).
namespace sound::guest {
void AddRef(GuestContext& ctx, uint8_t* base);
void Release(GuestContext& ctx, uint8_t* base);
void GetInfo(GuestContext& ctx, uint8_t* base);
void GetParameter(GuestContext& ctx, uint8_t* base);
void SetParameter(GuestContext& ctx, uint8_t* base);
void GetOutputRecord(GuestContext& ctx, uint8_t* base);
void GetMemorySize(GuestContext& ctx, uint8_t* base);
void Initialize(GuestContext& ctx, uint8_t* base);
void Process(GuestContext& ctx, uint8_t* base);
void CreateInstance(GuestContext& ctx, uint8_t* base);
} // namespace sound::guest
