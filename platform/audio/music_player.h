// The system music player: playlists of the title's songs (WAV files named by the
// songs' texts), played by handing 0x80000-byte buffers of 48 kHz 16-bit stereo
// PCM (big-endian) to the title's callback on the audio thread, which feeds them
// to its music voice, the callback's context. While that voice runs the player
// keeps two buffers queued on it; while it is stopped the song waits. A buffer
// is valid while the callback runs. A song change posts notification
// 0x0A000001; playback starting or stopping posts 0x0A000003 with parameter 1 when the playlist ran
// out by itself, 0 otherwise.
//
// Song entry (36 bytes, nine words), all texts wide (big-endian UTF-16): word 0
// the title, word 1 the artist, word 2 the song's file as a guest path
// ("game:\music\one.wav"), words 3 to 5 the album, album artist and genre,
// words 6 to 8 reserved. A playlist's name is a wide text too.
//
// Current-song record (992 bytes): word 0 the playlist handle, word 1 the song's
// index, word 2 its length in milliseconds; wide texts, each terminated: the file
// at byte 64 (256 units), the title at byte 576 (128 units), the artist at byte
// 832 (80 units).
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

namespace vell::audio {
inline constexpr uint32_t kMusicBufferBytes = 0x80000;
inline constexpr uint32_t kSongEntryBytes = 36;
inline constexpr uint32_t kSongRecordBytes = 992;
inline constexpr uint32_t kSongRecordTitle = 576;
inline constexpr uint32_t kMusicStopped = 0;
inline constexpr uint32_t kMusicPlaying = 1;
} // namespace vell::audio

// kMusicStopped or kMusicPlaying.
uint32_t Sys_MusicGetState();
// Makes a playlist of count song entries and writes its handle through
// outPlaylist. Without a completion record it answers 0; with one it answers 997
// and completes the record later. E_INVALIDARG for unreadable entries.
uint32_t Sys_MusicCreatePlaylist(vell::GuestAddr songs, uint32_t count, uint32_t flags,
                                 vell::GuestAddr name, vell::GuestAddr overlapped,
                                 vell::GuestAddr outPlaylist);
uint32_t Sys_MusicDeletePlaylist(uint32_t playlist);
// Playback options; the four words are reserved (the title passes zeros). 0.
uint32_t Sys_MusicConfigure(uint32_t option0, uint32_t option1, uint32_t option2, uint32_t option3);
// Plays the playlist from song firstSong on, replacing what plays. E_FAIL (logged)
// when none of its songs can be opened.
uint32_t Sys_MusicPlayPlaylist(uint32_t playlist, uint32_t firstSong, uint32_t flags);
uint32_t Sys_MusicStop(uint32_t flags);
// The title's callback (buffer, context), called on the audio thread with each
// buffer of music; context is the layer voice the music plays on. Enable 0
// removes it.
uint32_t Sys_MusicSetTitleCallback(vell::GuestAddr callback, uint32_t context, uint32_t enable);
// 1 while the title owns playback (its callback is set), else 0.
uint32_t Sys_MusicGetPlaybackOwner();
// Fills the current-song record. E_FAIL (record cleared) when nothing plays; with
// a completion record it answers 997 and completes it later.
uint32_t Sys_MusicGetCurrentSong(vell::GuestAddr record, vell::GuestAddr overlapped);
