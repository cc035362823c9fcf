/*
 * Carries the title from launch to exit: video, audio and music come up, start-up data and images
 * are loaded, the GameState is created and initialised, and the frame loop runs until the game
 * quits. Lasting records live in CoreGlobals; the code fills them through a C++ reference and
 * hands their guest addresses to the platform calls. Order matters: the voice exists before the
 * callback that feeds it is installed, and the images are loaded before the GameState is created
 * with them. Each turn of the loop gathers notifications, online results and input, then draws,
 * presents and updates the sound. Shutdown undoes the start-up and does not return.
 */
#include "game/flow/game_main.h"

#include <cstring>

#include "game/core/core_globals.h"
#include "game/core/game_online.h"
#include "game/core/game_settings.h"
#include "game/core/game_state.h"
#include "game/core/image_layout_main.h"
#include "game/core/video_device.h"
#include "game/flow/game_frame.h"
#include "game/flow/game_init.h"
#include "game/sound/image_layout_sound.h"
#include "game/sound/sound.h"
#include "game/text/text_records.h"
#include "generated/default/quorvandelle_pch.h"
#include "platform/audio/audio_layer.h"
#include "platform/audio/music_player.h"
#include "platform/crt/crt.h"
#include "platform/crt/exit.h"
#include "platform/crt/startup.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_tex.h"
#include "platform/online/online.h"
#include "platform/sys/sys_files.h"
#include "platform/sys/sys_handles.h"
#include "platform/sys/sys_memory.h"
#include "platform/sys/sys_notify.h"
#include "platform/sys/sys_text.h"
#include "platform/sys/sys_time.h"
#include "platform/sys/sys_title.h"
#include "platform/sys/users.h"

namespace {

using core::CoreGlobals;
using vell::GuestAddr;

// The same rate as kMusicRate, but the engine settings take it in kHz and the voice in Hz.
constexpr uint32_t kOutputRateKHz = 48;
constexpr uint8_t kDeviceBufferPackets = 4;
constexpr uint32_t kMusicRate = 48000;
// Caps the wait for the player at shutdown, so that a player that never reports a stop cannot hold
// the title open.
constexpr uint32_t kMusicStopWaits = 5000;
// What the title ends with when its start-up fails (the console would go back
// to its dashboard; here the launcher reports the failure the log names).
constexpr int32_t kStartupFailed = 1;

constexpr uint32_t kDataBlockSlack = 32;

// Words of TitleStartupData that the start-up hands to Game_Initialize.
enum StartupWord : uint32_t {
    // Byte offsets from TitleStartupData, not indices: 0x20 is the ninth word.
    kWidth = 0x00,
    kHeight = 0x04,
    kFloat0C = 0x0C,
    kInitWord = 0x20,
    kFrameFlags = 0x24,
    kWord38 = 0x38,
};

uint32_t StartupWordOf(StartupWord offset)
{
    return vell::Memory().read<uint32_t>(img::TitleStartupData + offset);
}

float StartupFloat()
{
    return vell::Memory().read<float>(img::TitleStartupData + kFloat0C);
}

// Results follow the HRESULT pattern, where the top bit marks failure: 0x80004005 is negative as a
// signed number and fails, while 0 and 1 both pass.
bool Failed(uint32_t result)
{
    return int32_t(result) < 0;
}

// The records are cleared first, so that fields not set below read as zero. The settings refer to
// the device and reserved records by guest address, which is why they live in CoreGlobals and not
// on the stack.
void StartAudioEngine(CoreGlobals& g)
{
    std::memset(g.songRecord, 0, sizeof(g.songRecord));
    std::memset(&g.audioSettings, 0, sizeof(g.audioSettings));
    std::memset(&g.audioDevice, 0, sizeof(g.audioDevice));
    std::memset(g.audioReserved, 0, sizeof(g.audioReserved));
    g.audioSettings.outputRateKHz = kOutputRateKHz;
    g.audioSettings.deviceRecord = VELL_GLOBAL_ADDR(::core::CoreBlock, audioDevice);
    g.audioSettings.reservedRecord = VELL_GLOBAL_ADDR(::core::CoreBlock, audioReserved);
    g.audioDevice.bufferPackets = kDeviceBufferPackets;
    g.audioDevice.deviceName = img::AudioDeviceName();
    // Ends the title at once, without Shutdown: at this point there is no game, voice or playlist
    // to release.
    if (Failed(AudioLayer_CreateEngine(VELL_GLOBAL_ADDR(::core::CoreBlock, audioSettings))))
        crt::exit(kStartupFailed);
}

// The music voice: 48 kHz 16-bit stereo through the spectrum analyser, both
// channels at the image's level on their own side.
void CreateMusicVoice(CoreGlobals& g)
{
    vell::audio::AudioVoiceDescription& d = g.voiceDescription;
    std::memset(&d, 0, sizeof(d));
    d.channels = 2;
    d.sampleRate = kMusicRate;
    d.bytesPerSample = 2;
    d.maxQueuedBuffers = 8;
    d.effectCount = 1;
    d.effectChain = img::sound_layout::kMusicEffectChain;
    d.output = VELL_GLOBAL_ADDR(::core::CoreBlock, voiceOutput);

    const GuestAddr output = VELL_GLOBAL_ADDR(::core::CoreBlock, voiceOutput);
    std::memset(&g.voiceOutput, 0, sizeof(g.voiceOutput));
    // The records form a chain of guest addresses: the description names the output, the output
    // names one destination and holds the matrix, and the matrix names the two levels.
    g.voiceOutput.destinationCount = 1;
    g.voiceOutput.destinations = VELL_GLOBAL_ADDR(::core::CoreBlock, voiceDestination);
    g.voiceOutput.matrix.entryCount = 2;
    g.voiceOutput.matrix.entries = VELL_GLOBAL_ADDR(::core::CoreBlock, voiceLevels);
    g.voiceDestination.voice = 0;
    // The destination points back at the matrix embedded in voiceOutput, so its address is that of
    // the output plus the member's offset.
    g.voiceDestination.matrix = output + uint32_t(offsetof(vell::audio::AudioVoiceOutput, matrix));
    const float level = img::MusicVoiceLevel();
    // Entry 0 sends channel 0 to output 0 and entry 1 sends channel 1 to output 1. There are no
    // cross entries, so the sides do not mix.
    for (uint8_t side = 0; side < 2; ++side) {
        std::memset(&g.voiceLevels[side], 0, sizeof(g.voiceLevels[side]));
        g.voiceLevels[side].source = side;
        g.voiceLevels[side].destination = side;
        g.voiceLevels[side].level = level;
    }
    if (Failed(AudioLayer_CreateVoice(VELL_GLOBAL_ADDR(::core::CoreBlock, voiceDescription),
                                      VELL_GLOBAL_ADDR(::core::CoreBlock, musicVoice))))
        crt::exit(kStartupFailed);
}

// Fills the nine words of one playlist row with addresses of texts in the image. The song number
// indexes the image's song table, not the playlist; the three album words share one text.
void FillSongEntry(vell::be<uint32_t>* entry, uint32_t song)
{
    entry[0] = img::SongTextAddr(song, img::SongText::Title);
    entry[1] = img::SongTextAddr(song, img::SongText::Artist);
    entry[2] = img::SongTextAddr(song, img::SongText::File);
    entry[3] = img::MusicAlbumText;
    entry[4] = img::MusicAlbumText;
    entry[5] = img::MusicAlbumText;
    entry[6] = 0;
    entry[7] = 0;
    entry[8] = 1;
}

void StartMusic(CoreGlobals& g)
{
    g.musicState = Sys_MusicGetState();
    for (uint32_t song = 0; song < img::kPlaylistASongs; ++song)
        FillSongEntry(g.songsA[song], song);
    // Playlist B has a single row, holding the first song after those of playlist A.
    FillSongEntry(g.songsB[0], img::kPlaylistASongs);
    Sys_MusicCreatePlaylist(VELL_GLOBAL_ADDR(::core::CoreBlock, songsA), img::kPlaylistASongs, 0,
                            img::PlaylistANameText,
                            VELL_GLOBAL_ADDR(::core::CoreBlock, playlistCompletion),
                            VELL_GLOBAL_ADDR(::core::CoreBlock, playlistA));
    Sys_MusicCreatePlaylist(VELL_GLOBAL_ADDR(::core::CoreBlock, songsB), 1, 0,
                            img::PlaylistBNameText, 0,
                            VELL_GLOBAL_ADDR(::core::CoreBlock, playlistB));
    Sys_MusicConfigure(0, 0, 0, 0);
    // The handle was written by the create call above, so playing has to come after it.
    Sys_MusicPlayPlaylist(g.playlistA, 0, 0);
    Sys_MusicSetTitleCallback(img::guest_fn::kGameMainAudioCallback, g.musicVoice, 1);
    AudioLayer_SetVoiceVolume(g.musicVoice, img::InitialMusicVolume());
    // The voice starts only after its callback and volume are set, so it does not begin at another
    // level. Until it runs, GameMain_AudioCallback drops the buffers it is given.
    if (Failed(AudioLayer_StartVoice(g.musicVoice, 0)))
        crt::exit(kStartupFailed);
}

// Reads the start-up data file whole into a heap block with room to spare;
// without the file (or a block for it) there is no data.
void ReadStartupData(CoreGlobals& g)
{
    // Cleared before the file is opened, so that each way out without data leaves a block of 0 and
    // a length of 0 for GameState_Create.
    g.dataBlock = 0;
    g.bytesRead = 0;
    const uint32_t file =
        Sys_CreateFile(img::StartupDataPath(), vell::sys::kGenericRead, vell::sys::kShareRead, 0,
                       vell::sys::kOpenExisting,
                       vell::sys::kFileAttributeNormal | vell::sys::kFileFlagSequentialScan, 0);
    if (file == 0 || file == vell::sys::kInvalidHandle)
        return;
    g.dataSize[0] = 0;
    g.dataSize[1] = 0;
    Sys_GetFileSizeEx(file, VELL_GLOBAL_ADDR(::core::CoreBlock, dataSize));
    // The 64-bit size is stored high word first, so the low half is in dataSize[1], and a non-zero
    // dataSize[0] means 4 GB or more. A file of 1000 bytes gets a block of 1032; the comparison
    // below keeps the addition from wrapping.
    const uint32_t size = g.dataSize[1];
    // A file too large for a block of its size and the slack has no block.
    if (g.dataSize[0] == 0u && size <= UINT32_MAX - kDataBlockSlack) {
        g.dataBlock = Sys_HeapAlloc(Sys_GetProcessHeap(), 0, size + kDataBlockSlack);
        if (g.dataBlock != 0u)
            Sys_ReadFile(file, g.dataBlock, size, VELL_GLOBAL_ADDR(::core::CoreBlock, bytesRead),
                         0);
    }
    Sys_CloseHandle(file);
}

// Index 1 writes the texture to startupImages[1], 4 bytes after the first. Shutdown releases both
// words.
int32_t LoadStartupImage(CoreGlobals& g, GuestAddr path, uint32_t index)
{
    using namespace vell::gfx;
    return GfxTex_LoadTextureFromFile(
        g.videoDevice, path, kSizeDefault, kSizeDefault, 1, 0, kFormatFromFile, 0, 0xFFFFFFFF,
        0xFFFFFFFF, 0, 0, 0, VELL_GLOBAL_ADDR(::core::CoreBlock, startupImages) + 4 * index);
}

// Shows the playing song's title, or the default title when the player's state is 0. The record
// and the title buffer are cleared first, so that an older, longer title leaves nothing behind.
void ShowSongTitle(CoreGlobals& g, GuestAddr state)
{
    g.musicState = Sys_MusicGetState();
    if (g.musicState == 0u) {
        Game_SetMusicTitle(state, img::DefaultMusicTitle());
        return;
    }
    std::memset(g.songRecord, 0, sizeof(g.songRecord));
    Sys_MusicGetCurrentSong(VELL_GLOBAL_ADDR(::core::CoreBlock, songRecord), 0);
    std::memset(g.musicTitle, 0, sizeof(g.musicTitle));
    // A source length of -1 makes the conversion run up to and including the terminator, so the
    // title arrives terminated when it fits the buffer.
    Sys_WideToMultiByte(
        0, 0, VELL_GLOBAL_ADDR(::core::CoreBlock, songRecord) + vell::audio::kSongRecordTitle, -1,
        VELL_GLOBAL_ADDR(::core::CoreBlock, musicTitle), int32_t(sizeof(g.musicTitle)), 0, 0);
    Game_SetMusicTitle(state, VELL_GLOBAL_ADDR(::core::CoreBlock, musicTitle));
}

void HandleNotification(CoreGlobals& g, GuestAddr state, uint32_t id, uint32_t param)
{
    switch (id) {
    case vell::sys::kNotifyInputDevicesChanged:
        GameOnline_OnInputDevicesChanged(state);
        break;
    case vell::sys::kNotifyGuideVisible:
        GameOnline_SetGuideVisible(state, param == 1 ? 1 : 0);
        break;
    case vell::sys::kNotifySigninChanged:
        GameOnline_OnSigninChanged(state, param);
        break;
    case vell::sys::kNotifyStorageDevicesChanged:
        GameOnline_OnStorageChanged(state);
        break;
    case vell::sys::kNotifyMusicSongChanged:
        ShowSongTitle(g, state);
        break;
    case vell::sys::kNotifyMusicPlaybackChanged:
        g.musicState = Sys_MusicGetState();
        // Playlist A starts again only when the player's state is 0 and the parameter is 1. Other
        // playback changes just refresh musicState.
        if (g.musicState == 0u && param == 1)
            Sys_MusicPlayPlaylist(g.playlistA, 0, 0);
        break;
    default:
        break;
    }
}

// Moves the online work on without waiting. With no request pending it may send one award and
// updates the presence values; a pending request that is not done is left for a later frame. Once
// done, its result is read before the pending mark goes, and only a success clears the presence
// mark.
void OnlineStep(GuestAddr state)
{
    if (GameOnline_RequestPending(state) == 0) {
        if (GameOnline_AwardCount(state) != 0)
            GameOnline_SendNextAward(state);
        GameOnline_UpdatePresenceProperty(state);
        GameOnline_UpdatePresenceContext(state);
    } else if (GameOnline_RequestDone(state) != 0) {
        const int32_t result = GameOnline_RequestResult(state);
        GameOnline_SetRequestPending(state, 0);
        if (result >= 0)
            GameOnline_ClearPresenceInFlight(state);
    }
}

void RunFrameLoop(CoreGlobals& g, GuestAddr state)
{
    uint32_t frame = 0;
    do {
        // The listener is asked on frame 0 and then on every kNotifyEvery-th frame, for one
        // notification at a time; further ones stay queued until the next poll. The order of the
        // two tests keeps the other frames from asking at all.
        if (frame % kNotifyEvery == 0 &&
            Sys_NotifyGetNext(g.notificationListener, 0,
                              VELL_GLOBAL_ADDR(::core::CoreBlock, notificationId),
                              VELL_GLOBAL_ADDR(::core::CoreBlock, notificationParam)) != 0)
            HandleNotification(g, state, g.notificationId, g.notificationParam);
        OnlineStep(state);
        Input_Poll(VELL_GLOBAL_ADDR(::core::CoreBlock, padWork),
                   VELL_GLOBAL_ADDR(::core::CoreBlock, pads));
        // Controllers, clock, analysis and volume are handled before Game_Frame, so that the
        // picture is drawn from this turn's values.
        Game_MapControllers(VELL_GLOBAL_ADDR(::core::CoreBlock, pads));
        Game_SetFrameClock(int32_t(frame));
        Game_UpdateAudioAnalysis(img::sound_layout::kAnalysisBlock);
        const float volume = Game_PollMusicVolume();
        // The comparison lets through only volumes above NoChangeValue. A NaN, which
        // Game_PollMusicVolume reports on every call, fails it and does not reach the voice.
        if (volume > img::NoChangeValue())
            AudioLayer_SetVoiceVolume(g.musicVoice, volume);
        const int32_t command = GameOnline_TakeMusicCommand(state);
        // 0 means no command; 1 and 2 start playlist A, 3 and above playlist B.
        if (command != 0)
            Sys_MusicPlayPlaylist(command > 2 ? g.playlistB : g.playlistA, 0, 0);
        // No resolve target is needed, because GameMain starts the game with direct set to 1.
        Game_Frame(0);
        Gfx_PresentFrame(g.videoDevice);
        Sound_Update();
        ++frame;
    } while (Game_IsRunning(state) != 0);
}

// Releases everything start-up made and hands control back to the system;
// a failed start-up ends the title with its code instead.
[[noreturn]] void Shutdown(CoreGlobals& g, int32_t failure = 0)
{
    // The state is 0 when start-up failed before the GameState was created, and then there is no
    // game to shut down.
    const GuestAddr state = g.gameState;
    if (state != 0)
        Game_Shutdown(state);
    // Follows Game_Shutdown, which leaves these two images alone.
    ReleaseGraphicsWord(g.startupImages[1]);
    ReleaseGraphicsWord(g.startupImages[0]);
    ReleaseGraphicsWord(g.renderTarget0);
    GameState_Destroy(state);
    if (g.dataBlock != 0u)
        Sys_HeapFree(Sys_GetProcessHeap(), 0, g.dataBlock);
    Online_NetCleanup();
    // Has to come before the engine is released, because it destroys the music voice that belongs
    // to that engine.
    ShutdownSystemServices();
    AudioLayer_ReleaseEngine();
    ReleaseVideoDevice();
    if (failure != 0)
        crt::exit(failure);
    Sys_LaunchTitle(img::LaunchPath(), 0);
}

} // namespace

int32_t GameMain(int32_t /*argc*/, GuestAddr /*argv*/)
{
    // Nothing else has been made yet, so a plain return is enough.
    if (InitVideoDevice() < 0)
        return kStartupFailed;
    CoreGlobals& g = core::Globals();
    StartAudioEngine(g);
    CreateMusicVoice(g);
    g.notificationListener =
        Sys_CreateNotificationListener(vell::sys::kAreaSystem | vell::sys::kAreaMusicPlayer);
    if (g.notificationListener == 0u)
        crt::exit(kStartupFailed);
    StartMusic(g);
    ReadStartupData(g);

    // Cleared before the first step that can fail into Shutdown, which reads this word to decide
    // whether there is a game to take down.
    g.gameState = 0;
    if (LoadStartupImage(g, img::StartupImagePathA(), 0) < 0 ||
        LoadStartupImage(g, img::StartupImagePathB(), 1) < 0)
        Shutdown(g, kStartupFailed);
    if (GameState_Create(VELL_GLOBAL_ADDR(::core::CoreBlock, gameState), g.dataBlock, g.bytesRead,
                         2, VELL_GLOBAL_ADDR(::core::CoreBlock, startupImages),
                         int32_t(uint32_t(g.videoLowRes))) < 0)
        Shutdown(g, kStartupFailed);
    if (Sound_Initialize(img::SoundSettingsFile.addr, img::SoundWaveBankFile.addr,
                         img::SoundSoundBankFile.addr) < 0)
        return kStartupFailed;

    const GuestAddr device = g.videoDevice;
    g.renderTarget0 = Gfx_GetRenderTarget(device, 0);
    const GuestAddr state = g.gameState;
    // The 1 after the render target says that frames are drawn straight into it. A failure goes
    // through Shutdown, which releases whatever part of the game was already built.
    if (Game_Initialize(state, device, int32_t(StartupWordOf(kWidth)),
                        int32_t(StartupWordOf(kHeight)), g.renderTarget0, 1,
                        int32_t(StartupWordOf(kInitWord)), int32_t(StartupWordOf(kFrameFlags)),
                        int32_t(StartupWordOf(kWord38)), g.aspectRatio, StartupFloat()) < 0)
        Shutdown(g, kStartupFailed);
    GameSettings_Gather(VELL_GLOBAL_ADDR(::core::CoreBlock, settings));
    Game_StoreSettings(img::SettingsFilePath(), VELL_GLOBAL_ADDR(::core::CoreBlock, settings));
    AnyUserSignedIn(VELL_GLOBAL_ADDR(::core::CoreBlock, signinStates));

    // One frame drawn and not shown; nothing stays bound after it.
    Game_Frame(0);
    Gfx_SetVertexShader(device, 0);
    Gfx_SetPixelShader(device, 0);
    Gfx_SetVertexLayout(device, 0);

    GameOnline_OnSigninChanged(state, 15);
    Online_NetStartup();
    Game_SetDisplayInfo(state, g.widescreen, g.displayWidth, g.displayHeight);
    // The loop tests its condition only at the end of a turn, so a game that already quit during
    // the hidden frame has to be caught here.
    if (Game_IsRunning(state) != 0)
        RunFrameLoop(g, state);
    Shutdown(g);
}

// Entry point in the guest calling convention, where register 3 carries the result.
void TitleStartup(GuestContext& ctx, uint8_t* /*base*/)
{
    ctx.r[3] = uint32_t(crt::RunTitleStartup(&GameMain));
}

// The player hands over a filled buffer in register 3 and the voice in register 4, and the buffer
// is queued on that voice. A null buffer, or a voice that is not running, queues nothing.
void GameMain_AudioCallback(GuestContext& ctx, uint8_t* /*base*/)
{
    const GuestAddr buffer = uint32_t(ctx.r[3]);
    const uint32_t voice = uint32_t(ctx.r[4]);
    if (buffer == 0)
        return;
    CoreGlobals& g = core::Globals();
    // A voice that cannot be read (destroyed at shutdown) reads as stopped.
    std::memset(&g.callbackVoiceState, 0, sizeof(g.callbackVoiceState));
    AudioLayer_GetVoiceState(voice, VELL_GLOBAL_ADDR(::core::CoreBlock, callbackVoiceState));
    if (!(g.callbackVoiceState.flags & vell::audio::kVoiceRunning))
        return;
    std::memset(&g.callbackBuffer, 0, sizeof(g.callbackBuffer));
    g.callbackBuffer.data = buffer;
    // The callback is told no length, so each buffer is taken to be the player's fixed size.
    g.callbackBuffer.bytes = vell::audio::kMusicBufferBytes;
    AudioLayer_SubmitVoiceBuffer(voice, VELL_GLOBAL_ADDR(::core::CoreBlock, callbackBuffer));
}

int32_t ShutdownSystemServices()
{
    CoreGlobals& g = core::Globals();
    // The voice goes first, so that no further music is queued while the player stops. If it
    // cannot be destroyed, the function ends here and leaves player and playlists as they are.
    if (Failed(AudioLayer_DestroyVoice(g.musicVoice)))
        return E_FAIL;
    Sys_MusicStop(0);
    if (Sys_MusicGetPlaybackOwner() == 1) {
        g.musicState = Sys_MusicGetState();
        // The state is read again after each sleep, so the wait ends as soon as it becomes 0, or
        // after 5000 sleeps at the latest. It runs only when the playback owner is 1.
        for (uint32_t wait = 0; g.musicState != 0u && wait < kMusicStopWaits; ++wait) {
            Sys_Sleep(1);
            g.musicState = Sys_MusicGetState();
        }
    }
    // A zero handle means that the playlist was not created. Deleting comes after the wait, so
    // that a playlist is normally no longer playing when it goes.
    if (g.playlistA != 0u)
        Sys_MusicDeletePlaylist(g.playlistA);
    if (g.playlistB != 0u)
        Sys_MusicDeletePlaylist(g.playlistB);
    return S_OK;
}

// Writes four words to out, user 2's at offset 8, so out needs room for 16 bytes. The loop goes on
// after a signed-in user is found, because the remaining words must be written too. States 1 and 2
// count as signed in.
int32_t AnyUserSignedIn(GuestAddr out)
{
    vell::GuestMemory& memory = vell::Memory();
    int32_t any = 0;
    for (uint32_t user = 0; user < 4; ++user) {
        const uint32_t signin = Sys_GetUserSigninState(user);
        memory.write<uint32_t>(out + 4 * user, signin);
        if (signin == 1 || signin == 2)
            any = 1;
    }
    return any;
}

void Game_SetDisplayInfo(GuestAddr block, uint32_t widescreen, uint32_t width, uint32_t height)
{
    vell::GuestBlock state = GameState_At(block);
    // Without a text state the values are dropped, not kept for later, so the call has to come
    // once that block exists.
    if (!state || state[gs::TextState] == 0u)
        return;
    vell::GuestMemory& memory = vell::Memory();
    // TextState holds the guest address of a separate block, so the three values are written there
    // by offset and not into the GameState.
    const GuestAddr text = state[gs::TextState];
    memory.write<uint32_t>(text + text::kWidescreenOffset, widescreen);
    memory.write<uint32_t>(text + text::kDisplayWidthOffset, width);
    memory.write<uint32_t>(text + text::kDisplayHeightOffset, height);
}
