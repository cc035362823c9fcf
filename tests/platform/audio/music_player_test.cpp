/*
 * Plays WAV songs through the music player and checks what the title sees: callbacks, states,
 * notifications, song records and completion records. MusicFixture writes songs into a temporary
 * data root, starts the engine and installs a callback that stands in for the title's. A test
 * creates a voice, hands it to the player with the callback, plays a list and starts the voice;
 * Render then drives the mixer, the player asks the callback to queue buffers on the voice, and
 * the voice is what makes the sound. The callback counters are globals, because guest functions
 * are plain function pointers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "game/sound/image_layout_sound.h"
#include "generated/default/quorvandelle_pch.h"
#include "platform/audio/music_player.h"
#include "platform/sys/sys_overlapped.h"
#include "runtime/kernel/data_roots.h"
#include "runtime/kernel/notifications.h"
#include "runtime/kernel/title_teardown.h"
#include "tests/platform/audio/audio_fixture.h"
#include "tests/platform/audio/layer_records.h"
#include "tests/support/hold_once.h"
#include "tests/support/test_folder.h"
#include "tools/mkgamedata/sound_files.h"

namespace vell::audio::test {
namespace {

namespace fs = std::filesystem;

using Note = std::pair<uint32_t, uint32_t>;

// The title's callback as the game writes it: while the voice runs, the buffer
// goes to the voice in an 88-byte record of 0x80000 bytes.
constexpr GuestAddr kTitleCallback = 0x82090C00;
// Atomic because the teardown test runs the callback on its own audio thread while the main thread
// reads the count. MusicFixture sets it back to 0, since it outlives each test.
std::atomic<int> g_callbacks{0};
std::atomic<uint32_t> g_lastBuffer{0};

void TitleCallback(GuestContext& ctx, uint8_t*)
{
    // The guest's first two arguments arrive in r3 and r4: the buffer's address and the voice it
    // is meant for.
    const GuestAddr buffer = uint32_t(ctx.r[3]);
    const uint32_t voice = uint32_t(ctx.r[4]);
    ++g_callbacks;
    g_lastBuffer = buffer;
    // A call without a buffer is counted but submits nothing.
    if (buffer == 0)
        return;
    GuestMemory& memory = Memory();
    // One block holds both records: the 12-byte voice state and, right behind it, the 88-byte
    // buffer record.
    const GuestAddr locals = memory.heap().alloc(12 + 88, 16);
    AudioLayer_GetVoiceState(voice, locals);
    // The first byte of the state holds the voice's flags. Without this bit the buffer is not
    // submitted, so a stopped voice gains no queue.
    if (memory.read<uint8_t>(locals) & 0x20) {
        const GuestAddr record = locals + 12;
        std::vector<uint8_t> zero(88, 0);
        memory.writeBytes(record, zero);
        // Only the address at +0 and the size at +4 are set; the other 80 bytes stay zero.
        memory.write<uint32_t>(record, buffer);
        memory.write<uint32_t>(record + 4, kMusicBufferBytes);
        AudioLayer_SubmitVoiceBuffer(voice, record);
    }
    // The record is gone as soon as the callback ends, so the layer has to take what it needs from
    // it during the submit call.
    memory.heap().free(locals);
}

// The title's callback, held once by g_hold after it has fed the voice.
constexpr GuestAddr kHeldCallback = 0x82090C10;
// Null except in the teardown test, so HeldCallback otherwise acts just like TitleCallback.
vell::test::HoldOnce* g_hold = nullptr;

void HeldCallback(GuestContext& ctx, uint8_t* base)
{
    TitleCallback(ctx, base);
    if (g_hold)
        g_hold->hold();
}

// A tone of the given length as a 16-bit WAV file.
std::vector<uint8_t> ToneWav(double seconds, double hz, uint32_t rate = 22050,
                             uint32_t channels = 1)
{
    std::vector<int16_t> samples;
    // Fractions of a frame are cut off: 2.5 s at 22050 Hz are 55125 frames. The sine starts at 0,
    // which lets a test recognise the very start of a song by its first sample.
    const uint32_t frames = uint32_t(seconds * rate);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            samples.push_back(int16_t(12000 * std::sin(2 * M_PI * hz * i / rate)));
    return mkgamedata::sound::WriteWav(rate, channels, samples);
}

// Adds to AudioFixture what the player needs: data roots with a music folder, a running engine,
// the title's callback and a listener for notifications. The listener is created before a test can
// play anything, so the first song change is caught as well.
struct MusicFixture : AudioFixture {
    MusicFixture()
    {
        fs::create_directories(root / "music");
        // The roots are process-wide; the destructor sets them back to empty before the folder
        // member goes away.
        kernel::SetDataRoots({root, root / "user", root / "cache"});
        EXPECT_EQ(AudioLayer_CreateEngine(EngineSettings()), hr::kOk);
        SetGuestFunction(kTitleCallback, &TitleCallback);
        g_callbacks = 0;
        listener = kernel::CreateNotificationListener(kernel::kAreaMusicPlayer);
    }
    ~MusicFixture()
    {
        // The order matters. The music stops and the callback is cleared first, so that the Render
        // below cannot call into the title again while it completes the requests.
        Sys_MusicStop(0);
        Sys_MusicSetTitleCallback(0, 0, 0);
        Render(256); // completes requests still pending while their memory is current
        kernel::SetDataRoots({});
    }

    void Song(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        folder.Write(fs::path("music") / name, bytes);
    }
    GuestAddr Wide(const std::u16string& text)
    {
        const GuestAddr addr = memory.heap().alloc(uint32_t(text.size() * 2 + 2), 16);
        // Runs one step past the text to write the closing zero: u"List" takes 4 * 2 + 2 = 10
        // bytes.
        for (size_t i = 0; i <= text.size(); ++i)
            memory.write<uint16_t>(addr + uint32_t(i) * 2, i < text.size() ? text[i] : 0);
        return addr;
    }
    // A playlist of the files (under game:\music), titled "Song n".
    uint32_t Playlist(const std::vector<std::string>& files, GuestAddr overlapped = 0,
                      uint32_t* result = nullptr)
    {
        // An entry starts with guest addresses of wide texts: title at +0, artist at +4, file at
        // +8, and three words from +12 that all get the album here. The word at +32 is set to 1.
        const GuestAddr entries = memory.heap().alloc(uint32_t(files.size()) * kSongEntryBytes, 16);
        const GuestAddr album = Wide(u"Album");
        for (size_t i = 0; i < files.size(); ++i) {
            const GuestAddr e = entries + uint32_t(i) * kSongEntryBytes;
            std::u16string file = u"game:\\music\\";
            for (char c : files[i])
                file += char16_t(c);
            // The number is one character counted up from '1', so titles are right for at most
            // nine files.
            memory.write<uint32_t>(e, Wide(u"Song " + std::u16string(1, char16_t(u'1' + i))));
            memory.write<uint32_t>(e + 4, Wide(u"Artist"));
            memory.write<uint32_t>(e + 8, Wide(file));
            for (uint32_t w = 3; w < 6; ++w)
                memory.write<uint32_t>(e + w * 4, album);
            memory.write<uint32_t>(e + 32, 1);
        }
        const GuestAddr out = Word();
        // With overlapped at 0 the call finishes at once; otherwise it answers kPending and the
        // record completes later. The handle is read from out in both cases.
        const uint32_t r = Sys_MusicCreatePlaylist(entries, uint32_t(files.size()), 0,
                                                   Wide(u"List"), overlapped, out);
        if (result)
            *result = r;
        return memory.read<uint32_t>(out);
    }
    uint32_t MusicVoice()
    {
        VoiceSpec spec; // the title's music voice: stereo 16-bit at 48 kHz
        return CreateVoice(spec);
    }
    // The notifications posted since the last call, as (id, parameter).
    std::vector<Note> Notes()
    {
        std::vector<Note> notes;
        kernel::Notification n;
        // Drains the listener. Tests also call this just to discard what came before the step they
        // check.
        while (listener->next(0, n))
            notes.emplace_back(n.id, n.param);
        return notes;
    }

    vell::test::TestFolder folder{"vell-music"};
    // Initialised from folder, so it has to be declared after it.
    fs::path root = folder.path();
    std::shared_ptr<kernel::NotificationListener> listener;
};

// Both playback changes carry the same id; only the parameter tells a stop by call (0) from a list
// that ran out (1).
const Note kSongChanged{kernel::kNotifyMusicSongChanged, 0};
const Note kStoppedByCall{kernel::kNotifyMusicPlaybackChanged, 0};
const Note kRanOut{kernel::kNotifyMusicPlaybackChanged, 1};

int ZeroCrossings(const std::vector<float>& out)
{
    int n = 0;
    // Counts the left side's steps from below zero to zero or above, one per cycle, so a second of
    // output gives the pitch in Hz. A tone that begins at 0 has no negative sample before it and
    // counts one less, which the tolerance of 3 in the tests covers.
    for (size_t f = 1; f < out.size() / 2; ++f)
        n += out[(f - 1) * 2] < 0.0f && out[f * 2] >= 0.0f;
    return n;
}

TEST(MusicPlayer, TheTitleCallbackFeedsTheMusicVoiceWithWholeBuffers)
{
    MusicFixture f;
    f.Song("tone.wav", ToneWav(8.0, 441.0));
    const uint32_t voice = f.MusicVoice();
    const uint32_t list = f.Playlist({"tone.wav"});
    EXPECT_EQ(Sys_MusicGetPlaybackOwner(), 0u);
    EXPECT_EQ(Sys_MusicSetTitleCallback(kTitleCallback, voice, 1), hr::kOk);
    EXPECT_EQ(Sys_MusicGetPlaybackOwner(), 1u);
    EXPECT_EQ(Sys_MusicGetState(), kMusicStopped);
    EXPECT_EQ(Sys_MusicPlayPlaylist(list, 0, 0), hr::kOk);
    EXPECT_EQ(Sys_MusicGetState(), kMusicPlaying);
    AudioLayer_StartVoice(voice, 0);

    auto out = f.Render(48000);
    // The player keeps two buffers with the voice: one playing and one waiting.
    EXPECT_EQ(g_callbacks.load(), 2) << "two buffers ahead from the start";
    EXPECT_EQ(VoiceState(voice).buffersQueued, 2u);
    EXPECT_NEAR(ZeroCrossings(out), 441, 3) << "the song's tone at its own pitch";
    EXPECT_GT(Energy(out), 0.01);
    // One more buffer every 0x80000 bytes (131,072 frames) of music played.
    f.Render(131072);
    // 48000 + 131072 = 179072 frames have now been mixed. That is past the end of the first buffer
    // but short of the second's at 262144, so exactly one more was asked for.
    EXPECT_EQ(g_callbacks.load(), 3);
    EXPECT_EQ(VoiceState(voice).buffersQueued, 2u);
}

TEST(MusicPlayer, TheSongWaitsWhileTheVoiceIsStopped)
{
    MusicFixture f;
    f.Song("tone.wav", ToneWav(10.0, 300.0));
    const uint32_t voice = f.MusicVoice();
    Sys_MusicSetTitleCallback(kTitleCallback, voice, 1);
    Sys_MusicPlayPlaylist(f.Playlist({"tone.wav"}), 0, 0);
    // The song is already playing as far as the player's state goes, but its position must not
    // move until the voice runs.
    EXPECT_EQ(Energy(f.Render(48000)), 0.0);
    EXPECT_EQ(g_callbacks.load(), 0) << "no buffers for a stopped voice";
    AudioLayer_StartVoice(voice, 0);
    auto out = f.Render(48000);
    EXPECT_EQ(g_callbacks.load(), 2);
    EXPECT_NEAR(ZeroCrossings(out), 300, 3);
    // The tone's first sample is 0. Had the song run on during the silent second, the output could
    // begin anywhere in a cycle.
    EXPECT_LT(std::fabs(out[0]), 0.01f) << "from the very start of the song";
    AudioLayer_StopVoice(voice, 0);
    // The length of two whole buffers; a running voice would have caused more callbacks in that
    // time.
    f.Render(262144);
    EXPECT_EQ(g_callbacks.load(), 2);
}

TEST(MusicPlayer, SongChangesAndTheEndOfThePlaylistAreNotified)
{
    MusicFixture f;
    f.Song("a.wav", ToneWav(1.0, 200.0));
    // A different rate and channel count from a.wav, so the change of song also changes the
    // conversion.
    f.Song("b.wav", ToneWav(1.0, 400.0, 48000, 2));
    const uint32_t voice = f.MusicVoice();
    AudioLayer_StartVoice(voice, 0);
    Sys_MusicSetTitleCallback(kTitleCallback, voice, 1);
    ASSERT_EQ(Sys_MusicPlayPlaylist(f.Playlist({"a.wav", "b.wav"}), 0, 0), hr::kOk);
    // Starting the list already posts one song change, and reading it here clears it for the check
    // after Render.
    EXPECT_EQ(f.Notes(), (std::vector<Note>{kSongChanged}));

    // Both songs fit in the first buffer: the second starts, then the list runs out.
    auto out = f.Render(48000 * 2 + 1024); // a frame or two more from the rate conversion
    // One change for the second song, then the end with parameter 1. The end of the first song
    // posts nothing of its own.
    EXPECT_EQ(f.Notes(), (std::vector<Note>{kSongChanged, kRanOut}));
    EXPECT_NEAR(double(SoundingFrames(out)), 96000.0, 2.0);
    EXPECT_EQ(Sys_MusicGetState(), kMusicStopped);
    // The offsets count floats, not frames: 48000 stereo frames are 96000 floats, one second for
    // each song.
    const std::vector<float> first(out.begin(), out.begin() + 96000);
    const std::vector<float> second(out.begin() + 96000, out.begin() + 192000);
    EXPECT_NEAR(ZeroCrossings(first), 200, 3);
    EXPECT_NEAR(ZeroCrossings(second), 400, 3);
    EXPECT_EQ(SoundingFrames(f.Render(48000)), 0u) << "silence after the last song";
    // The record's memory is good, so the answer is kFail: there is simply no current song.
    EXPECT_EQ(Sys_MusicGetCurrentSong(f.memory.heap().alloc(kSongRecordBytes, 16), 0), hr::kFail);
}

TEST(MusicPlayer, StoppingPostsTheChangeOnceWithParameterZero)
{
    MusicFixture f;
    f.Song("a.wav", ToneWav(3.0, 200.0));
    const uint32_t list = f.Playlist({"a.wav"});
    // No callback or voice is set; the player's state and notifications do not depend on them.
    Sys_MusicPlayPlaylist(list, 0, 0);
    // Discards the song change from the start, so that only what stopping posts is compared below.
    f.Notes();
    EXPECT_EQ(Sys_MusicStop(0), hr::kOk);
    EXPECT_EQ(Sys_MusicGetState(), kMusicStopped);
    // Stopping while stopped succeeds but posts nothing, so the list below has one entry for two
    // calls.
    EXPECT_EQ(Sys_MusicStop(0), hr::kOk);
    EXPECT_EQ(f.Notes(), (std::vector<Note>{kStoppedByCall}));
    EXPECT_EQ(Sys_MusicPlayPlaylist(list, 1, 0), hr::kInvalidArg) << "the list has one song";
    EXPECT_EQ(Sys_MusicPlayPlaylist(0x5555, 0, 0), hr::kInvalidArg);
    EXPECT_EQ(Sys_MusicGetState(), kMusicStopped);
    EXPECT_EQ(Sys_MusicDeletePlaylist(list), hr::kOk);
    EXPECT_EQ(Sys_MusicDeletePlaylist(list), hr::kInvalidArg);
}

TEST(MusicPlayer, TheCurrentSongRecordHoldsItsWideTexts)
{
    MusicFixture f;
    f.Song("a.wav", ToneWav(1.0, 200.0));
    f.Song("b.wav", ToneWav(2.5, 200.0));
    const uint32_t list = f.Playlist({"a.wav", "b.wav"});
    // Starts at index 1, the second song, so a record that always described the first would be
    // noticed.
    ASSERT_EQ(Sys_MusicPlayPlaylist(list, 1, 0), hr::kOk);
    const GuestAddr record = f.memory.heap().alloc(kSongRecordBytes, 16);
    ASSERT_EQ(Sys_MusicGetCurrentSong(record, 0), hr::kOk);
    EXPECT_EQ(f.memory.read<uint32_t>(record), list);
    EXPECT_EQ(f.memory.read<uint32_t>(record + 4), 1u) << "song index";
    // b.wav lasts 2.5 s; a.wav would give 1000.
    EXPECT_EQ(f.memory.read<uint32_t>(record + 8), 2500u) << "milliseconds";
    EXPECT_EQ(f.memory.readWideString(record + kSongRecordTitle), u"Song 2");
    // The texts are stored in the record itself at fixed offsets, not as addresses: the file at 64
    // and the artist at 832.
    EXPECT_EQ(f.memory.readWideString(record + 64), u"game:\\music\\b.wav");
    EXPECT_EQ(f.memory.readWideString(record + 832), u"Artist");
    EXPECT_EQ(Sys_MusicGetCurrentSong(0x20, 0), hr::kInvalidArg);
}

TEST(MusicPlayer, RequestsWithACompletionRecordFinishLater)
{
    MusicFixture f;
    f.Song("a.wav", ToneWav(1.0, 200.0));
    // The record's first word is its status: kPending while the request waits and 0 once it has
    // succeeded.
    const GuestAddr overlapped = f.memory.heap().alloc(28, 16);
    uint32_t result = 0;
    const uint32_t list = f.Playlist({"a.wav"}, overlapped, &result);
    EXPECT_EQ(result, hr::kPending);
    EXPECT_NE(list, 0u) << "the handle is there at once";
    EXPECT_EQ(f.memory.read<uint32_t>(overlapped), hr::kPending) << "not complete inside the call";
    f.Render(256);
    EXPECT_EQ(f.memory.read<uint32_t>(overlapped), 0u) << "complete on the audio thread";

    Sys_MusicPlayPlaylist(list, 0, 0);
    const GuestAddr record = f.memory.heap().alloc(kSongRecordBytes, 16);
    // The same record is used again, which is allowed because the first request has completed.
    EXPECT_EQ(Sys_MusicGetCurrentSong(record, overlapped), hr::kPending);
    EXPECT_EQ(f.memory.read<uint32_t>(overlapped), hr::kPending);
    // No Render happens in between, so it is this call that brings the status to 0.
    EXPECT_EQ(Sys_MusicGetState(), kMusicPlaying); // any later call completes it too
    EXPECT_EQ(f.memory.read<uint32_t>(overlapped), 0u);
    EXPECT_EQ(f.memory.readWideString(record + kSongRecordTitle), u"Song 1");
}

TEST(MusicPlayer, SongsThatCannotBePlayedAreSkippedAndLogged)
{
    MusicFixture f;
    f.Song("good.wav", ToneWav(1.0, 200.0));
    f.Song("text.wav", {'h', 'e', 'l', 'l', 'o'});
    ASSERT_EQ(Sys_MusicPlayPlaylist(f.Playlist({"missing.wav", "text.wav", "good.wav"}), 0, 0),
              hr::kOk);
    EXPECT_TRUE(f.Logged("missing.wav' cannot be played"));
    EXPECT_TRUE(f.Logged("not a RIFF WAVE file"));
    const GuestAddr record = f.memory.heap().alloc(kSongRecordBytes, 16);
    Sys_MusicGetCurrentSong(record, 0);
    // Skipped songs keep their numbers, so good.wav is reported as index 2 and not 0.
    EXPECT_EQ(f.memory.read<uint32_t>(record + 4), 2u);

    Sys_MusicStop(0);
    f.Notes();
    // Neither song can be played, so the call itself fails. The second path climbs from music to
    // the game root and then above it, and is refused before a file is looked for.
    EXPECT_EQ(Sys_MusicPlayPlaylist(f.Playlist({"missing.wav", "..\\..\\etc\\passwd"}), 0, 0),
              hr::kFail);
    EXPECT_TRUE(f.Logged("has no place under the data roots"));
    EXPECT_EQ(Sys_MusicGetState(), kMusicStopped);
    EXPECT_TRUE(f.Notes().empty()) << "nothing started, nothing stopped";
    // The entries cannot be read here; in the next call they can, but the count is 0.
    EXPECT_EQ(Sys_MusicCreatePlaylist(0x20, 1, 0, 0, 0, f.Word()), hr::kInvalidArg);
    EXPECT_EQ(Sys_MusicCreatePlaylist(f.Word(), 0, 0, 0, 0, f.Word()), hr::kInvalidArg);
}

TEST(MusicPlayer, ShutdownAsTheTitleDoesIt)
{
    MusicFixture f;
    f.Song("a.wav", ToneWav(5.0, 200.0));
    const uint32_t voice = f.MusicVoice();
    Sys_MusicSetTitleCallback(kTitleCallback, voice, 1);
    const uint32_t list = f.Playlist({"a.wav"});
    Sys_MusicPlayPlaylist(list, 0, 0);
    AudioLayer_StartVoice(voice, 0);
    f.Render(4800);
    // The voice goes while the music still plays and the callback is still set with its handle.
    EXPECT_EQ(AudioLayer_DestroyVoice(voice), hr::kOk);
    f.Render(131072 + 4800); // the callback meets a voice that is gone
    EXPECT_EQ(Sys_MusicStop(0), hr::kOk);
    // Ownership hangs on the callback, which is still set, and not on the voice or on stopping the
    // music.
    ASSERT_EQ(Sys_MusicGetPlaybackOwner(), 1u);
    EXPECT_EQ(Sys_MusicGetState(), kMusicStopped);
    EXPECT_EQ(Sys_MusicDeletePlaylist(list), hr::kOk);
}

// A title torn down with its music playing, its callback set and a request
// waiting (it never stopped the music): the teardown returns only once the
// callback in flight has ended, and from then on nothing of the player or of
// the title's voices runs into the title's memory, so that memory may go. The
// next title's music starts afresh.
TEST(MusicPlayer, TheTitlesTeardownEndsItsMusicAndWaitsForTheCallbackInFlight)
{
    MusicFixture f;
    f.Song("a.wav", ToneWav(20.0, 200.0));
    // Declared before the audio thread's struct, so it is destroyed after that thread has been
    // joined.
    vell::test::HoldOnce hold;
    g_hold = &hold;
    SetGuestFunction(kHeldCallback, &HeldCallback);
    const uint32_t voice = f.MusicVoice();
    Sys_MusicSetTitleCallback(kHeldCallback, voice, 1);
    ASSERT_EQ(Sys_MusicPlayPlaylist(f.Playlist({"a.wav"}), 0, 0), hr::kOk);
    AudioLayer_StartVoice(voice, 0);
    // The audio thread, mixing until the test has seen what it needs.
    struct Audio {
        std::atomic<bool> stop{false};
        std::thread thread;
        ~Audio()
        {
            // A failed ASSERT leaves the test early. Destroying a std::thread that is still
            // joinable ends the process, so the loop is told to stop and joined here.
            stop = true;
            if (thread.joinable())
                thread.join();
        }
    } audio;
    audio.thread = std::thread([&] {
        while (!audio.stop.load()) {
            f.Render(kPacketFrames);
            std::this_thread::yield();
        }
    });
    ASSERT_TRUE(hold.waitEntered()) << "the audio thread reached the title's callback";
    const GuestAddr record = f.memory.heap().alloc(kSongRecordBytes, 16);
    const GuestAddr overlapped = f.memory.heap().alloc(28, 16);
    // Made while the callback is held, so the request is still waiting when the teardown begins.
    ASSERT_EQ(Sys_MusicGetCurrentSong(record, overlapped), hr::kPending);

    kernel::RunTitleTeardownSteps();
    // Checked straight after the return and before looked(), so it describes the moment the
    // teardown came back.
    EXPECT_FALSE(hold.inside()) << "the teardown returned while the callback ran";
    hold.looked();
    // Includes the callback that was in flight. Any later increase would mean the player still
    // reached into the title.
    const int calls = g_callbacks.load();
    const uint64_t mixed = f.system->mixer().framesRendered();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits for eight more packets, so that the missing callbacks are not just a mixer at rest.
    // The five-second bound keeps a stuck mixer from hanging the test; the EXPECT_GE below then
    // reports it.
    while (f.system->mixer().framesRendered() < mixed + 8 * kPacketFrames &&
           std::chrono::steady_clock::now() < bound)
        std::this_thread::yield();
    audio.stop = true;
    // Joined before the test goes on, because the Render call further down mixes from this thread.
    audio.thread.join();
    EXPECT_GE(f.system->mixer().framesRendered(), mixed + 8 * kPacketFrames) << "packets mixed on";
    EXPECT_EQ(g_callbacks.load(), calls) << "no callback after the teardown";
    EXPECT_EQ(f.memory.read<uint32_t>(overlapped), hr::kPending) << "the request was dropped";
    EXPECT_EQ(Sys_MusicGetState(), kMusicStopped);
    EXPECT_EQ(Sys_MusicGetPlaybackOwner(), 0u);
    EXPECT_EQ(AudioLayer_StartVoice(voice, 0), hr::kInvalidArg) << "the title's voice went";
    g_hold = nullptr;

    // An engine still running would answer kFail, so kOk shows that the teardown released it.
    ASSERT_EQ(AudioLayer_CreateEngine(EngineSettings()), hr::kOk) << "the engine was released";
    const uint32_t next = f.MusicVoice();
    Sys_MusicSetTitleCallback(kTitleCallback, next, 1);
    ASSERT_EQ(Sys_MusicPlayPlaylist(f.Playlist({"a.wav"}), 0, 0), hr::kOk);
    AudioLayer_StartVoice(next, 0);
    f.Render(4800);
    // The count was not reset, so the new title's two starting buffers come on top of it.
    EXPECT_EQ(g_callbacks.load(), calls + 2) << "the next title's music reaches its callback";
}

TEST(MusicPlayer, PlaylistAOfTheSampleImagePlaysTheGeneratedSongs)
{
    MusicFixture f;
    const mkgamedata::GameData& data = vell::test::SampleData();
    // The image's range has to be committed before its bytes can be written there.
    f.memory.commit(mkgamedata::ImageBuilder::kBase, mkgamedata::ImageBuilder::kSize);
    f.memory.writeBytes(mkgamedata::ImageBuilder::kBase, data.image.bytes());
    for (const auto& [path, bytes] : data.files) {
        // rfind with position 0 matches only at the start of the path. The 6 characters of
        // "music/" are dropped because Song adds the folder itself.
        if (path.rfind("music/", 0) == 0)
            f.Song(path.substr(6), bytes);
    }
    // The song entries as the title fills them from its texts.
    const GuestAddr entries = f.memory.heap().alloc(img::kPlaylistASongs * kSongEntryBytes, 16);
    for (uint32_t song = 0; song < img::kPlaylistASongs; ++song) {
        const GuestAddr e = entries + song * kSongEntryBytes;
        // Unlike in Playlist, the texts are not allocated: the entries point straight into the
        // loaded image.
        f.memory.write<uint32_t>(e, img::SongTextAddr(song, img::SongText::Title));
        f.memory.write<uint32_t>(e + 4, img::SongTextAddr(song, img::SongText::Artist));
        f.memory.write<uint32_t>(e + 8, img::SongTextAddr(song, img::SongText::File));
        for (uint32_t w = 3; w < 6; ++w)
            f.memory.write<uint32_t>(e + w * 4, img::MusicAlbumText);
        f.memory.write<uint32_t>(e + 32, 1);
    }
    const GuestAddr out = f.Word();
    ASSERT_EQ(
        Sys_MusicCreatePlaylist(entries, img::kPlaylistASongs, 0, img::PlaylistANameText, 0, out),
        hr::kOk);
    const uint32_t voice = f.MusicVoice();
    Sys_MusicSetTitleCallback(kTitleCallback, voice, 1);
    ASSERT_EQ(Sys_MusicPlayPlaylist(f.memory.read<uint32_t>(out), 0, 0), hr::kOk);
    AudioLayer_StartVoice(voice, 0);
    // A few seconds in, past the opening bars: the beat is playing.
    f.Render(48000 * 3);
    EXPECT_GT(Energy(f.Render(48000)), 0.005);

    const GuestAddr record = f.memory.heap().alloc(kSongRecordBytes, 16);
    ASSERT_EQ(Sys_MusicGetCurrentSong(record, 0), hr::kOk);
    EXPECT_EQ(f.memory.readWideString(record + kSongRecordTitle),
              f.memory.readWideString(img::SongTextAddr(0, img::SongText::Title)));
    // In milliseconds, so the first song must last longer than 45 seconds.
    EXPECT_GT(f.memory.read<uint32_t>(record + 8), 45000u) << "about a minute long";
}

} // namespace
} // namespace vell::audio::test
