#include "platform/audio/music_player.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "generated/default/quorvandelle_pch.h"
#include "platform/audio/audio_host.h"
#include "platform/audio/audio_layer.h"
#include "platform/audio/audio_results.h"
#include "platform/audio/wav_stream.h"
#include "platform/sys/guest_files.h"
#include "platform/sys/sys_overlapped.h"
#include "platform/sys/sys_text.h"
#include "runtime/kernel/notifications.h"
#include "runtime/kernel/title_teardown.h"

namespace vell::audio {
namespace {

constexpr uint32_t kBufferFrames = kMusicBufferBytes / 4; // 16-bit stereo
constexpr uint32_t kBuffersAhead = 2;
constexpr size_t kTextUnits = 259;
constexpr uint32_t kRecordFile = 64, kRecordFileUnits = 256;
constexpr uint32_t kRecordTitleUnits = 128;
constexpr uint32_t kRecordArtist = 832, kRecordArtistUnits = 80;

struct Song {
    std::u16string title;
    std::u16string artist;
    std::u16string file;
};

class Playlist : public HandleObject {
  public:
    std::u16string name;
    std::vector<Song> songs;
};

using Note = std::pair<uint32_t, uint32_t>; // notification id and parameter

// A wide text into a record, cut to fit its units with the terminator.
void PutWide(uint8_t* at, std::u16string_view text, uint32_t units)
{
    const size_t n = std::min<size_t>(text.size(), units - 1);
    for (size_t i = 0; i < n; ++i)
        StoreBE<uint16_t>(at + i * 2, text[i]);
    StoreBE<uint16_t>(at + n * 2, 0);
}

class MusicPlayer {
  public:
    // Requests that answered 997 complete on a later call or packet.
    void completePending()
    {
        std::vector<GuestAddr> done;
        {
            std::lock_guard lock(mutex_);
            done.swap(pending_);
        }
        for (GuestAddr record : done)
            sys::CompleteOverlapped(record, 0, 0, hr::kOk);
    }

    void addPending(GuestAddr record)
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(record);
    }

    // Makes sure the player's packet hook runs on the current audio system's mixer.
    void attach()
    {
        AudioSystem* system = AcquireAudioSystem();
        if (!system)
            return;
        std::shared_ptr<Mixer> mixer = system->sharedMixer();
        std::shared_ptr<Mixer> old;
        {
            std::lock_guard lock(mutex_);
            old = hooked_.lock();
            if (old == mixer)
                return;
            hooked_ = mixer;
        }
        // Without the lock: leaving the old mixer waits for its packet in
        // flight, whose hook may be waiting for the lock.
        if (old)
            old->removePacketHook(this);
        mixer->setPacketHook(this, [this] { onPacket(); });
    }

    // The title is torn down, perhaps with its music still playing: the music
    // stops (no notification, nobody listens any more), the title's callback
    // and the requests still waiting are forgotten, and the hook leaves the
    // mixer, waiting for a packet in flight. Once this returns nothing of the
    // player touches the title's memory; the next title attaches afresh.
    void teardown()
    {
        std::shared_ptr<Mixer> mixer;
        {
            std::lock_guard lock(mutex_);
            state_ = kMusicStopped;
            callback_ = 0;
            context_ = 0;
            pending_.clear();
            playlist_.reset();
            playlistHandle_ = 0;
            mixer = hooked_.lock();
            hooked_.reset();
        }
        if (mixer)
            mixer->removePacketHook(this);
    }

    uint32_t state()
    {
        std::lock_guard lock(mutex_);
        return state_;
    }

    uint32_t play(uint32_t handle, std::shared_ptr<Playlist> playlist, uint32_t first)
    {
        Note note;
        uint32_t result = hr::kOk;
        {
            std::lock_guard lock(mutex_);
            if (first >= playlist->songs.size())
                return hr::kInvalidArg;
            const bool wasPlaying = state_ == kMusicPlaying;
            playlist_ = std::move(playlist);
            playlistHandle_ = handle;
            if (openSong(first)) {
                state_ = kMusicPlaying;
                note = {kernel::kNotifyMusicSongChanged, 0};
            } else {
                state_ = kMusicStopped;
                result = hr::kFail;
                if (!wasPlaying)
                    return result;
                note = {kernel::kNotifyMusicPlaybackChanged, 0};
            }
        }
        kernel::PostNotification(note.first, note.second);
        return result;
    }

    void stop()
    {
        bool wasPlaying;
        {
            std::lock_guard lock(mutex_);
            wasPlaying = state_ == kMusicPlaying;
            state_ = kMusicStopped;
        }
        // A packet hook already past its check may still be handing music to
        // the title's callback: once stop returns, no callback runs, so the
        // title may release the memory the callback lives in. (From within the
        // callback itself, the running hook ends on its own.)
        if (packetThread_.load(std::memory_order_acquire) != std::this_thread::get_id())
            std::lock_guard packetLock(packetMutex_);
        if (wasPlaying)
            kernel::PostNotification(kernel::kNotifyMusicPlaybackChanged, 0);
    }

    void setCallback(GuestAddr callback, uint32_t context)
    {
        std::lock_guard lock(mutex_);
        callback_ = callback;
        context_ = context;
        reportedMissing_ = false;
    }

    bool titleOwnsPlayback()
    {
        std::lock_guard lock(mutex_);
        return callback_ != 0;
    }

    // Fills the current-song record; false when nothing plays.
    bool currentSong(uint8_t* record)
    {
        std::lock_guard lock(mutex_);
        if (state_ != kMusicPlaying)
            return false;
        const Song& song = playlist_->songs[songIndex_];
        StoreBE<uint32_t>(record, playlistHandle_);
        StoreBE<uint32_t>(record + 4, songIndex_);
        StoreBE<uint32_t>(record + 8, uint32_t(stream_.frames() * 1000 / stream_.sampleRate()));
        PutWide(record + kRecordFile, song.file, kRecordFileUnits);
        PutWide(record + kSongRecordTitle, song.title, kRecordTitleUnits);
        PutWide(record + kRecordArtist, song.artist, kRecordArtistUnits);
        return true;
    }

  private:
    // Opens the first song from index on that can be played. Caller holds the lock.
    bool openSong(uint32_t index)
    {
        for (uint32_t i = index; i < playlist_->songs.size(); ++i) {
            const std::string guestPath = sys::Utf16ToUtf8(playlist_->songs[i].file);
            auto path = sys::ResolveGuestFile(guestPath);
            std::string error;
            if (!path) {
                Log(AudioLog(), spdlog::level::err, "Song '{}' has no place under the data roots",
                    guestPath);
                continue;
            }
            if (!stream_.open(*path, error)) {
                Log(AudioLog(), spdlog::level::err, "Song '{}' cannot be played: {}", guestPath,
                    error);
                continue;
            }
            songIndex_ = i;
            return true;
        }
        return false;
    }

    // Decodes the next buffer of music into guest memory, moving on to the next
    // song (or stopping at the end of the playlist). Caller holds the lock.
    void fillBuffer(uint8_t* out, std::vector<Note>& notes)
    {
        scratch_.resize(size_t(kBufferFrames) * 2);
        uint32_t filled = 0;
        while (filled < kBufferFrames) {
            if (stream_.finished()) {
                if (!openSong(songIndex_ + 1)) {
                    state_ = kMusicStopped;
                    notes.emplace_back(kernel::kNotifyMusicPlaybackChanged, 1);
                    break;
                }
                notes.emplace_back(kernel::kNotifyMusicSongChanged, 0);
            }
            filled += stream_.read(scratch_.data() + size_t(filled) * 2, kBufferFrames - filled);
        }
        std::fill(scratch_.begin() + size_t(filled) * 2, scratch_.end(), 0.0f);
        for (size_t i = 0; i < scratch_.size(); ++i) {
            const float v = std::clamp(scratch_[i], -1.0f, 1.0f) * 32767.0f;
            StoreBE<int16_t>(out + i * 2, int16_t(std::lrint(v)));
        }
    }

    // Runs on the mixer's thread before every packet: completes waiting requests
    // and, while the title's music voice runs, keeps two buffers queued on it (so
    // that nothing of a song is lost while the voice is not yet started). Each
    // buffer is a fresh block of guest memory that lives for the callback (the
    // layer copies what is submitted to a voice).
    void onPacket()
    {
        std::lock_guard packetLock(packetMutex_);
        packetThread_.store(std::this_thread::get_id(), std::memory_order_release);
        std::vector<GuestAddr> done;
        std::vector<Note> notes;
        std::vector<GuestAddr> handOut;
        GuestAddr callback;
        uint32_t context;
        // Guest memory is touched only when there is music to hand out: once
        // the title has stopped the music this hook may outlive its memory.
        GuestMemory* memory = nullptr;
        {
            std::lock_guard lock(mutex_);
            done.swap(pending_);
            const auto voice = state_ == kMusicPlaying && callback_ != 0
                                   ? LayerVoiceStatus(context_)
                                   : std::nullopt;
            uint32_t wanted = voice && voice->running && voice->queued < kBuffersAhead
                                  ? kBuffersAhead - voice->queued
                                  : 0;
            if (wanted > 0)
                memory = &Memory();
            while (wanted-- > 0 && state_ == kMusicPlaying) {
                const GuestAddr buffer = memory->platformRecords().alloc(kMusicBufferBytes, 16);
                if (!buffer)
                    break;
                fillBuffer(memory->translate(buffer), notes);
                handOut.push_back(buffer);
            }
            callback = callback_;
            context = context_;
        }
        for (GuestAddr record : done)
            sys::CompleteOverlapped(record, 0, 0, hr::kOk);
        for (const Note& note : notes)
            kernel::PostNotification(note.first, note.second);
        for (GuestAddr buffer : handOut) {
            GuestContext ctx{};
            ctx.r[3] = buffer;
            ctx.r[4] = context;
            if (!CallGuestFunction(callback, ctx) && !reportedMissing_.exchange(true))
                Log(AudioLog(), spdlog::level::err, "Music callback {:#010x} has no code",
                    callback);
            memory->platformRecords().free(buffer);
        }
        packetThread_.store(std::thread::id(), std::memory_order_release);
    }

    // Held by onPacket for its whole run (taken before mutex_).
    std::mutex packetMutex_;
    std::atomic<std::thread::id> packetThread_{};
    std::mutex mutex_;
    uint32_t state_ = kMusicStopped;
    std::shared_ptr<Playlist> playlist_;
    uint32_t playlistHandle_ = 0;
    uint32_t songIndex_ = 0;
    WavStream stream_;
    GuestAddr callback_ = 0;
    uint32_t context_ = 0;
    std::atomic<bool> reportedMissing_{false};
    std::vector<float> scratch_;
    std::vector<GuestAddr> pending_;
    std::weak_ptr<Mixer> hooked_;
};

// One player for the process; never destroyed, because the mixer's thread may
// still call into it while the process ends. Each title's teardown ends what
// the title left of it.
MusicPlayer& Player()
{
    static MusicPlayer* const player = [] {
        auto* made = new MusicPlayer();
        kernel::SetTitleTeardownStep(made, [made] { made->teardown(); });
        return made;
    }();
    return *player;
}

} // namespace

} // namespace vell::audio

using namespace vell;
using namespace vell::audio;

uint32_t Sys_MusicGetState()
{
    Player().completePending();
    return Player().state();
}

uint32_t Sys_MusicCreatePlaylist(GuestAddr songs, uint32_t count, uint32_t /*flags*/,
                                 GuestAddr name, GuestAddr overlapped, GuestAddr outPlaylist)
{
    GuestMemory& memory = Memory();
    Player().completePending();
    const auto entries = memory.span(songs, uint64_t(count) * kSongEntryBytes);
    if (count == 0 || !entries.data() || !memory.span(outPlaylist, 4).data())
        return hr::kInvalidArg;
    auto playlist = std::make_shared<Playlist>();
    playlist->name = memory.readWideString(name, kTextUnits);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries.data() + size_t(i) * kSongEntryBytes;
        Song song;
        song.title = memory.readWideString(LoadBE<uint32_t>(entry), kTextUnits);
        song.artist = memory.readWideString(LoadBE<uint32_t>(entry + 4), kTextUnits);
        song.file = memory.readWideString(LoadBE<uint32_t>(entry + 8), kTextUnits);
        playlist->songs.push_back(std::move(song));
    }
    if (overlapped != 0 && !sys::BeginOverlapped(overlapped))
        return hr::kInvalidArg;
    memory.write<uint32_t>(outPlaylist, memory.handles().add(std::move(playlist)));
    if (overlapped == 0)
        return hr::kOk;
    Player().attach();
    Player().addPending(overlapped);
    return hr::kPending;
}

uint32_t Sys_MusicDeletePlaylist(uint32_t playlist)
{
    Player().completePending();
    if (!Memory().handles().get<Playlist>(playlist))
        return hr::kInvalidArg;
    Memory().handles().remove(playlist);
    return hr::kOk;
}

uint32_t Sys_MusicConfigure(uint32_t, uint32_t, uint32_t, uint32_t)
{
    Player().completePending();
    return hr::kOk;
}

uint32_t Sys_MusicPlayPlaylist(uint32_t playlist, uint32_t firstSong, uint32_t /*flags*/)
{
    Player().completePending();
    auto list = Memory().handles().get<Playlist>(playlist);
    if (!list)
        return hr::kInvalidArg;
    Player().attach();
    return Player().play(playlist, std::move(list), firstSong);
}

uint32_t Sys_MusicStop(uint32_t /*flags*/)
{
    Player().completePending();
    Player().stop();
    return hr::kOk;
}

uint32_t Sys_MusicSetTitleCallback(GuestAddr callback, uint32_t context, uint32_t enable)
{
    Player().completePending();
    Player().setCallback(enable ? callback : 0, enable ? context : 0);
    if (enable)
        Player().attach();
    return hr::kOk;
}

uint32_t Sys_MusicGetPlaybackOwner()
{
    Player().completePending();
    return Player().titleOwnsPlayback() ? 1 : 0;
}

uint32_t Sys_MusicGetCurrentSong(GuestAddr record, GuestAddr overlapped)
{
    Player().completePending();
    auto bytes = Memory().span(record, kSongRecordBytes);
    if (!bytes.data())
        return hr::kInvalidArg;
    std::fill(bytes.begin(), bytes.end(), uint8_t(0));
    if (!Player().currentSong(bytes.data()))
        return hr::kFail;
    if (overlapped == 0)
        return hr::kOk;
    if (!sys::BeginOverlapped(overlapped))
        return hr::kInvalidArg;
    Player().addPending(overlapped);
    return hr::kPending;
}
