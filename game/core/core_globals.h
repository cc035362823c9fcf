// The frame driver's globals and the records its main function hands to platform
// calls by address. They live in one guest block of the image (zero there except
// for the initial values the image gives), so every run and every test's fresh
// memory starts from the image's state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/core/image_layout_main.h"
#include "game/core/input_poll.h"
#include "platform/audio/audio_records.h"
#include "platform/audio/music_player.h"
#include "platform/gfx/gfx.h"
#include "platform/sys/sys_input.h"
#include "platform/sys/sys_video.h"
#include "runtime/memory/guest_globals.h"

namespace core {

using vell::be;
using vell::GuestAddr;

inline constexpr uint32_t kSongEntryWords = vell::audio::kSongEntryBytes / 4;
inline constexpr uint32_t kMusicTitleBytes = 64;

// Main-thread globals and records.
struct CoreGlobals {
    // Video device (InitVideoDevice).
    be<uint32_t> videoDevice;
    be<uint32_t> videoLowRes;
    be<uint32_t> widescreen;
    be<uint32_t> displayWidth;
    be<uint32_t> displayHeight;
    be<float> aspectRatio;
    be<uint32_t> renderTarget0;
    // Music and notifications.
    be<uint32_t> musicVoice;
    be<uint32_t> notificationListener;
    be<uint32_t> musicState;
    be<uint32_t> playlistA;
    be<uint32_t> playlistB;
    // The frame driver's words: the last music volume reported (its initial value
    // comes from the image), the countdown text's timer and index, and the flag
    // the scene-rebuild mode sets.
    be<float> lastMusicVolume;
    be<float> countdownTimer;
    be<int32_t> countdownTextIndex;
    be<int32_t> rebuildDone;
    // The main function's locals that platform calls fill or read by address.
    be<uint32_t> gameState; // the GameState pointer GameState_Create writes
    be<uint32_t> startupImages[2];
    be<uint32_t> dataBlock;   // the start-up data file's heap copy
    be<uint32_t> dataSize[2]; // its 64-bit size, high word first
    be<uint32_t> bytesRead;
    be<uint32_t> notificationId;
    be<uint32_t> notificationParam;
    be<uint32_t> settingsWritten;
    be<int32_t> signinStates[4];
    vell::sys::GuestVideoMode videoMode;
    vell::gfx::GfxPresentParams presentParams;
    vell::audio::AudioLayerSettings audioSettings;
    vell::audio::AudioLayerDeviceRecord audioDevice;
    be<uint32_t> audioReserved[3];
    vell::audio::AudioVoiceDescription voiceDescription;
    vell::audio::AudioVoiceOutput voiceOutput;
    vell::audio::AudioVoiceDestination voiceDestination;
    vell::audio::AudioLevelEntry voiceLevels[2];
    be<uint32_t> songsA[3][kSongEntryWords];
    be<uint32_t> songsB[1][kSongEntryWords];
    be<uint32_t> playlistCompletion[7];
    uint8_t songRecord[vell::audio::kSongRecordBytes];
    char musicTitle[kMusicTitleBytes];
    be<int32_t> settings[24];
    char settingsText[64];
    // The four controller records and the work area of five records after them.
    PadState pads[kPadCount];
    PadState padWork[5];
    // Records of the poll and of the controller-change notification.
    vell::sys::GuestInputState inputState;
    vell::sys::GuestInputState presenceState;
    // Touched only on the audio layer's thread by the music callback.
    vell::audio::AudioVoiceState callbackVoiceState;
    vell::audio::AudioBufferRecord callbackBuffer;
};
static_assert(sizeof(CoreGlobals) <= img::core_main::kGlobalsSize);
static_assert(offsetof(CoreGlobals, pads) + sizeof(PadState) * kPadCount ==
              offsetof(CoreGlobals, padWork));

using CoreBlock = vell::GuestGlobals<CoreGlobals, img::core_main::kGlobals>;
inline CoreGlobals& Globals()
{
    return CoreBlock::Get();
}

} // namespace core
