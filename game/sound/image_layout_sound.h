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
