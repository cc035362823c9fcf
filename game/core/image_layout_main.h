// Image items of the game's main function and frame driver: the title's start-up
// words, the paths and texts of start-up, the frame and mode-switch constants,
// the settings file's texts, and the guest block of the frame driver's globals
// and of the records its main function hands to platform calls.
#pragma once

#include "game/core/image_layout_core.h"

namespace img {

namespace core_main {
inline constexpr GuestAddr kBase = region::kCore + 0x10000;
// The frame driver's globals (core::CoreGlobals), zero in the image except where
// the image gives an initial value.
inline constexpr GuestAddr kGlobals = region::kCore + 0x14000;
inline constexpr uint32_t kGlobalsSize = 0x3000;
// Texts of the main function and the settings file (a TextArea).
inline constexpr GuestAddr kTexts = region::kCore + 0x11000;
inline constexpr GuestAddr kTextsEnd = region::kCore + 0x13000;
} // namespace core_main

// TitleStartupData: the title's start-up words (0x40 bytes, word 0x0C a float),
// and the three extra words elsewhere in the title's data.
inline constexpr GuestAddr TitleStartupData = core_main::kBase + 0x00;
inline constexpr uint32_t kTitleStartupDataSize = 0x40;
inline constexpr ImageTable<uint32_t, 3> TitleStartupExtraWords{core_main::kBase + 0x40};

// Video: the aspect ratios of a 4:3 and of a widescreen display.
inline constexpr ImageValue<float> AspectRatioStandard{core_main::kBase + 0x50};
inline constexpr ImageValue<float> AspectRatioWide{core_main::kBase + 0x54};

// Audio: the music voice's first volume and the level of its two output channels.
inline constexpr ImageValue<float> InitialMusicVolume{core_main::kBase + 0x58};
inline constexpr ImageValue<float> MusicVoiceLevel{core_main::kBase + 0x5C};

// Frame: seconds per frame, the stick scale of the controller poll, the frame
// overlay's corners and depth.
inline constexpr ImageValue<float> FrameTime{core_main::kBase + 0x60};
inline constexpr ImageValue<float> StickScale{core_main::kBase + 0x64};
inline constexpr ImageValue<float> OverlayX0{core_main::kBase + 0x68};
inline constexpr ImageValue<float> OverlayX1{core_main::kBase + 0x6C};
inline constexpr ImageValue<float> OverlayY0{core_main::kBase + 0x70};
inline constexpr ImageValue<float> OverlayY1{core_main::kBase + 0x74};
inline constexpr ImageValue<float> OverlayZ{core_main::kBase + 0x78};

// Mode switch: the countdowns of GameValues 0..3 (d0, d1, d0, d3), the limit
// below which they snap to rest (a double), the avatar threshold that refills
// GameValues[2], the countdown text's placement a, b, c and its step (a
// double), and the two fade rates the first call and Game_ResetRoundValues set.
inline constexpr ImageValue<float> GameValueStep0{core_main::kBase + 0x80};
inline constexpr ImageValue<float> GameValueStep1{core_main::kBase + 0x84};
inline constexpr ImageValue<float> GameValueStep3{core_main::kBase + 0x88};
inline constexpr ImageValue<double> GameValueLowerLimit{core_main::kBase + 0x90};
inline constexpr ImageValue<float> AvatarValueThreshold{core_main::kBase + 0x98};
inline constexpr ImageValue<float> CountdownTextA{core_main::kBase + 0x9C};
inline constexpr ImageValue<float> CountdownTextB{core_main::kBase + 0xA0};
inline constexpr ImageValue<float> CountdownTextC{core_main::kBase + 0xA4};
inline constexpr ImageValue<double> CountdownStep{core_main::kBase + 0xA8};
inline constexpr ImageValue<float> StartAmbienceFadeRate{core_main::kBase + 0xB0};
inline constexpr ImageValue<float> RoundMusicFadeRate{core_main::kBase + 0xB4};
inline constexpr ImageValue<float> RoundAmbienceFadeRate{core_main::kBase + 0xB8};
// The countdown texts: 8 bytes each, chosen by CountdownTextIndex.
inline constexpr uint32_t kCountdownTextCount = 4;
inline constexpr GuestAddr CountdownTexts = core_main::kBase + 0xC0;

// Settings: the factor of word 10 (the float word 0x0C times it, as an integer).
inline constexpr ImageValue<float> SettingsFloatFactor{core_main::kBase + 0xE0};

// Addresses of texts, each a word of the image pointing into the core's text
// area: start-up data file, the two start-up images, the settings file, the
// title launched at the end, the default music title and the two status texts
// of Game_Initialize.
inline constexpr ImageValue<uint32_t> StartupDataPath{core_main::kBase + 0x100};
inline constexpr ImageValue<uint32_t> StartupImagePathA{core_main::kBase + 0x104};
inline constexpr ImageValue<uint32_t> StartupImagePathB{core_main::kBase + 0x108};
inline constexpr ImageValue<uint32_t> SettingsFilePath{core_main::kBase + 0x10C};
inline constexpr ImageValue<uint32_t> LaunchPath{core_main::kBase + 0x110};
inline constexpr ImageValue<uint32_t> DefaultMusicTitle{core_main::kBase + 0x114};
inline constexpr ImageValue<uint32_t> InitStatusText{core_main::kBase + 0x118};
inline constexpr ImageValue<uint32_t> BatchFailureText{core_main::kBase + 0x11C};
// The output device's name handed to the audio layer (empty: the default output).
inline constexpr ImageValue<uint32_t> AudioDeviceName{core_main::kBase + 0x120};

// The settings file: the addresses of its 17 fixed texts and of its 17 format
// texts, in the order they are written.
inline constexpr uint32_t kSettingsFixedTexts = 17;
inline constexpr uint32_t kSettingsValues = 17;
inline constexpr ImageTable<uint32_t, kSettingsFixedTexts> SettingsFixedTexts{core_main::kBase +
                                                                              0x140};
inline constexpr ImageTable<uint32_t, kSettingsValues> SettingsFormats{core_main::kBase + 0x190};

// The main layer set's template description.
inline constexpr GuestAddr MainLayerSetDescription = 0x82013D28;

} // namespace img
