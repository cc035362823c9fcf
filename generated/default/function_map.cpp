// The game functions that the platform calls through guest addresses. Their guest
// addresses are this project's choice and lie at the start of the image's code
// range (see game/core/image_layout.h, guest_fn); the sample image stores these
// addresses wherever the game's data holds a function address.
#include "game/core/image_layout.h"
#include "game/flow/game_main.h"
#include "game/sound/spectrum_effect.h"
#include "generated/default/quorvandelle_pch.h"

namespace {
constexpr uint64_t SpectrumMethod(uint32_t slot)
{
    return img::guest_fn::kSpectrumEffectMethods + slot * 4;
}
} // namespace

const GuestFunctionMapping g_GuestFunctionMap[] = {
    // The image's entry point: the C runtime's start-up code.
    {img::guest_fn::kStartup, &TitleStartup},
    // The music player's title callback.
    {img::guest_fn::kGameMainAudioCallback, &GameMain_AudioCallback},
    // The spectrum-analyser effect's method table, in slot order.
    {SpectrumMethod(0), &sound::guest::AddRef},
    {SpectrumMethod(1), &sound::guest::Release},
    {SpectrumMethod(2), &sound::guest::GetInfo},
    {SpectrumMethod(3), &sound::guest::GetParameter},
    {SpectrumMethod(4), &sound::guest::SetParameter},
    {SpectrumMethod(5), &sound::guest::GetOutputRecord},
    {SpectrumMethod(6), &sound::guest::GetMemorySize},
    {SpectrumMethod(7), &sound::guest::Initialize},
    {SpectrumMethod(8), &sound::guest::Process},
    {SpectrumMethod(9), &sound::guest::CreateInstance},
    {0, nullptr},
};

const PPCImageInfo g_PPCImageInfo = {
    0x82090000, 0x2C4CB4, 0x82000000, 0x440000, g_GuestFunctionMap, 0, nullptr, 1,
};
