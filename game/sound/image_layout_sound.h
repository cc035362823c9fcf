// Items of the game image that the sound subsystem and the title's music read:
// the sound content file names, the cue variable and category names, and the
// texts of the title's songs.
#pragma once

#include "game/core/image_layout.h"

namespace img {

// The three sound content files (guest paths).
inline constexpr ImageText<28> SoundSettingsFile{0x82000E00};
inline constexpr ImageText<32> SoundWaveBankFile{0x82000E1C};
inline constexpr ImageText<32> SoundSoundBankFile{0x82000E3C};

// Names of the cue variables A, B and C and the scales their values are
// multiplied by.
inline constexpr ImageText<12> CueVariableAName{0x82014244};
inline constexpr ImageText<20> CueVariableBName{0x8201422C};
inline constexpr ImageText<12> CueVariableCName{0x82014254};
inline constexpr ImageValue<float> CueVariableAScale{0x82014240};
inline constexpr ImageValue<float> CueVariableBScale{0x820123E8};
inline constexpr ImageValue<float> CueVariableCScale{0x82014250};

// The eleven sound category names, in the order their volumes are set.
inline constexpr ImageText<8> SoundCategoryEffects{0x82014200};
inline constexpr ImageText<16> SoundCategoryPlayerWeapons{0x8201421C};
inline constexpr ImageText<16> SoundCategoryTargets{0x820141F0};
inline constexpr ImageText<16> SoundCategoryExplosions{0x820141E0};
inline constexpr ImageText<8> SoundCategoryPickups{0x820141D8};
inline constexpr ImageText<16> SoundCategoryAnnouncements{0x820141C8};
inline constexpr ImageText<16> SoundCategoryInterface{0x820141B8};
inline constexpr ImageText<12> SoundCategoryAmbience{0x820141AC};
inline constexpr ImageText<8> SoundCategoryHum{0x820141A4};
inline constexpr ImageText<12> SoundCategoryImpacts{0x82014208};
inline constexpr ImageText<8> SoundCategoryBonus{0x82014214};
inline constexpr GuestAddr SoundCategoryNameOrder[11] = {
    0x82014200, 0x8201421C, 0x820141F0, 0x820141E0, 0x820141D8, 0x820141C8,
    0x820141B8, 0x820141AC, 0x820141A4, 0x82014208, 0x82014214,
};

// Constants of the cue manager: the volume factor of the category volumes (also
// the follower output gain of the spectrum analyser).
inline constexpr ImageValue<float> SoundVolumeFactor{0x82001D7C};

// Constants of the spectrum analyser: the band-edge frequencies in Hz of the
// edges E5, E4, E3, E2 and E1 (in that address order), the smoother's
// coefficients of x[n-2] and x[n-1], the follower coefficients a1..a7, the band
// level scale, the waveform scale (mono sample to 16-bit), the half factor and
// the minus one of its arithmetic (the same float is the text measurement's
// start height, written by the text step).
inline constexpr ImageValue<float> SpectrumEdgeE5{0x820137BC};
inline constexpr ImageValue<float> SpectrumEdgeE4{0x820137C0};
inline constexpr ImageValue<float> SpectrumEdgeE3{0x820137C4};
inline constexpr ImageValue<float> SpectrumEdgeE2{0x820137C8};
inline constexpr ImageValue<float> SpectrumEdgeE1{0x820137CC};
inline constexpr ImageValue<float> SmootherC2{0x82013798};
inline constexpr ImageValue<float> SmootherC1{0x8201379C};
inline constexpr ImageValue<float> FollowerA1{0x820137B8};
inline constexpr ImageValue<float> FollowerA2{0x820137B4};
inline constexpr ImageValue<float> FollowerA3{0x820137AC};
inline constexpr ImageValue<float> FollowerA4{0x820137B0};
inline constexpr ImageValue<float> FollowerA5{0x820137A8};
inline constexpr ImageValue<float> FollowerA6{0x820137A0};
inline constexpr ImageValue<float> FollowerA7{0x820137A4};
inline constexpr ImageValue<float> BandLevelScale{0x82013794};
inline constexpr ImageValue<float> WaveformScale{0x820137D0};
inline constexpr ImageValue<float> SoundHalf{0x82078CB0};
inline constexpr ImageValue<float> SoundMinusOne{0x82000DE8};

// The sound subsystem's records in its region of the image, zero in the image:
// the cue manager's SoundState, the AudioAnalysisBlock the analyser writes and
// the frame driver copies, the analyser's effect object (method table and output
// record, the object a voice's effect chain names) and a one-entry effect chain
// naming it, for the music voice.
namespace sound_layout {
inline constexpr GuestAddr kSoundState = region::kSound + 0x1000;
inline constexpr GuestAddr kAnalysisBlock = region::kSound + 0x1200;
inline constexpr GuestAddr kSpectrumEffectObject = region::kSound + 0x1300;
inline constexpr GuestAddr kMusicEffectChain = region::kSound + 0x1780;
} // namespace sound_layout

// The spectrum-analyser effect's method table: guest_fn::kSpectrumEffectMethods
// and the 9 methods after it, in slot order.
inline constexpr ImageTable<uint32_t, guest_fn::kSpectrumEffectMethodCount> SpectrumEffectMethods{
    0x820137D4};

// Texts of the title's music, wide (big-endian UTF-16), kMusicTextUnits units
// each with the terminator: the album the songs' entries share, the names of
// the two playlists and, for every song, its title, artist and file (a guest
// path). Playlist A plays songs 0 to 2, playlist B song 3.
inline constexpr uint32_t kMusicTextUnits = 48;
inline constexpr uint32_t kSongCount = 4;
inline constexpr uint32_t kPlaylistASongs = 3;
inline constexpr GuestAddr MusicAlbumText = region::kSound + 0x000;
inline constexpr GuestAddr PlaylistANameText = region::kSound + 0x060;
inline constexpr GuestAddr PlaylistBNameText = region::kSound + 0x0C0;
inline constexpr GuestAddr SongTexts = region::kSound + 0x200;
enum class SongText : uint32_t { Title = 0, Artist = 1, File = 2 };
constexpr GuestAddr SongTextAddr(uint32_t song, SongText which)
{
    return SongTexts + (song * 3 + uint32_t(which)) * kMusicTextUnits * 2;
}

} // namespace img
