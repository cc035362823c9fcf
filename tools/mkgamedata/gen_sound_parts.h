// The pieces of the sound step of the generator: the cues with their waves, and
// the title's songs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkgamedata/sound_files.h"

namespace mkgamedata {

// The categories of the settings file, in the order of the game's category
// names, and the cue variables A, B and C.
enum SoundCategoryIndex : uint16_t {
    kCatEffects,
    kCatPlayerWeapons,
    kCatTargets,
    kCatExplosions,
    kCatPickups,
    kCatAnnouncements,
    kCatInterface,
    kCatAmbience,
    kCatHum,
    kCatImpacts,
    kCatBonus,
};
enum SoundVariableIndex : uint16_t { kVarA, kVarB, kVarC };

// The game's 61 cues (index = cue number), each with a wave of its own.
void BuildCues(std::vector<sound::Wave>& waves, std::vector<sound::Cue>& cues);

struct Song {
    std::u16string title;
    std::u16string artist;
    std::u16string guestPath; // game:\...
    std::string filePath;     // under the game data root
    std::vector<uint8_t> wav;
};

// The title's four songs: playlist A plays the first three, playlist B the last.
std::vector<Song> BuildSongs();

} // namespace mkgamedata
