// The sound subsystem's items: the names of the sound content files, the cue
// variables and the categories; the spectrum-analyser effect's method table; the
// content files themselves (settings, wave bank, sound bank) and the title's
// songs with their texts.
#include "game/sound/image_layout_sound.h"
#include "tools/mkgamedata/gamedata.h"
#include "tools/mkgamedata/gen_sound_parts.h"

namespace mkgamedata {
namespace {

constexpr const char* kSettingsPath = "sound/main.qas";
constexpr const char* kWaveBankPath = "sound/waves.qwb";
constexpr const char* kSoundBankPath = "sound/cues.qsb";
constexpr const char* kWaveBankName = "Quorvandelle";
// Category volumes: an option of 0..10 gives 0..1.
constexpr float kSoundVolumeFactor = 0.1f;

std::string GuestPath(std::string_view file)
{
    std::string path = "game:\\";
    for (char c : file)
        path += c == '/' ? '\\' : c;
    return path;
}

void PutWide(ImageBuilder& image, GuestAddr addr, std::u16string_view text)
{
    image.putWideText(addr, text, img::kMusicTextUnits);
}

// The analyser's constants, its effect object (method table and the address of
// the AudioAnalysisBlock) and the one-entry effect chain naming it.
void PutSpectrumAnalyser(ImageBuilder& image)
{
    // Band 1 is the bass below 150 Hz, band 2 300 Hz..2 kHz, band 3 4..12 kHz.
    image.put(img::SpectrumEdgeE1, 150.0f);
    image.put(img::SpectrumEdgeE2, 300.0f);
    image.put(img::SpectrumEdgeE3, 2000.0f);
    image.put(img::SpectrumEdgeE4, 4000.0f);
    image.put(img::SpectrumEdgeE5, 12000.0f);
    // Smoother: half of (x + 0.6 x[n-1] + 0.4 x[n-2]), unit gain for a steady level.
    image.put(img::SmootherC1, 0.6f);
    image.put(img::SmootherC2, 0.4f);
    // Followers: with the output gain 0.1 (the volume factor), a tapering sum of
    // the last eight levels with unit gain for a steady level.
    image.put(img::FollowerA1, 1.6f);
    image.put(img::FollowerA2, 1.5f);
    image.put(img::FollowerA3, 1.4f);
    image.put(img::FollowerA4, 1.3f);
    image.put(img::FollowerA5, 1.2f);
    image.put(img::FollowerA6, 1.1f);
    image.put(img::FollowerA7, 0.9f);
    image.put(img::BandLevelScale, 0.25f);
    image.put(img::WaveformScale, 32767.0f);

    using namespace img::sound_layout;
    image.put<uint32_t>(kSpectrumEffectObject, img::SpectrumEffectMethods.addr);
    image.put<uint32_t>(kSpectrumEffectObject + 4, kAnalysisBlock);
    image.put<uint32_t>(kMusicEffectChain, kSpectrumEffectObject);
}

} // namespace

void GenSound(GameData& data)
{
    ImageBuilder& image = data.image;
    image.put(img::SoundSettingsFile, GuestPath(kSettingsPath));
    image.put(img::SoundWaveBankFile, GuestPath(kWaveBankPath));
    image.put(img::SoundSoundBankFile, GuestPath(kSoundBankPath));

    // Categories in the order of the game's names; the settings file lists them
    // in the same order (SoundCategoryIndex).
    std::vector<sound::Category> categories;
    auto category = [&](auto item, std::string name, float volume) {
        image.put(item, name);
        categories.push_back({std::move(name), volume});
    };
    // The front end sets every category to the player's sound volume option
    // times the volume factor, but leaves a new profile's option (5 of 10)
    // unapplied until the player changes it: the categories start at what that
    // option gives, so a new player hears the level the audio options show.
    constexpr float kStartVolume = 5 * kSoundVolumeFactor;
    category(img::SoundCategoryEffects, "Effects", kStartVolume);
    category(img::SoundCategoryPlayerWeapons, "PlayerWeapons", kStartVolume);
    category(img::SoundCategoryTargets, "TargetSounds", kStartVolume);
    category(img::SoundCategoryExplosions, "Explosions", kStartVolume);
    category(img::SoundCategoryPickups, "Pickups", kStartVolume);
    category(img::SoundCategoryAnnouncements, "Announcements", kStartVolume);
    category(img::SoundCategoryInterface, "Interface", kStartVolume);
    category(img::SoundCategoryAmbience, "Ambience", kStartVolume);
    category(img::SoundCategoryHum, "Hum", kStartVolume);
    category(img::SoundCategoryImpacts, "Impacts", kStartVolume);
    category(img::SoundCategoryBonus, "Bonus", kStartVolume);

    // Variable A carries the value a cue is played with (0..1 after its scale),
    // B the hum's modulation (-1..1), C a distance (0..1).
    const std::vector<sound::Variable> variables = {
        {"Intensity", 1.0f, 0.0f, 4.0f},
        {"Modulation", 0.0f, -4.0f, 4.0f},
        {"Distance", 0.0f, 0.0f, 4.0f},
    };
    image.put(img::CueVariableAName, variables[kVarA].name);
    image.put(img::CueVariableBName, variables[kVarB].name);
    image.put(img::CueVariableCName, variables[kVarC].name);
    image.put(img::CueVariableAScale, 1.0f);
    image.put(img::CueVariableBScale, 1.0f);
    image.put(img::CueVariableCScale, 1.0f);

    image.put(img::SoundVolumeFactor, kSoundVolumeFactor);

    for (uint32_t slot = 0; slot < img::guest_fn::kSpectrumEffectMethodCount; ++slot)
        image.put<uint32_t>(img::SpectrumEffectMethods.at(slot),
                            img::guest_fn::kSpectrumEffectMethods + slot * 4);
    PutSpectrumAnalyser(image);

    std::vector<sound::Wave> waves;
    std::vector<sound::Cue> cues;
    BuildCues(waves, cues);
    data.files[kSettingsPath] = sound::WriteSettings(categories, variables);
    data.files[kWaveBankPath] = sound::WriteWaveBank(kWaveBankName, waves);
    data.files[kSoundBankPath] = sound::WriteSoundBank(kWaveBankName, cues);

    const std::vector<Song> songs = BuildSongs();
    if (songs.size() != img::kSongCount)
        ImageBuilder::Fail("the title has four songs");
    PutWide(image, img::MusicAlbumText, u"Quorvandelle Sample Music");
    PutWide(image, img::PlaylistANameText, u"Quorvandelle A");
    PutWide(image, img::PlaylistBNameText, u"Quorvandelle B");
    for (uint32_t i = 0; i < songs.size(); ++i) {
        PutWide(image, img::SongTextAddr(i, img::SongText::Title), songs[i].title);
        PutWide(image, img::SongTextAddr(i, img::SongText::Artist), songs[i].artist);
        PutWide(image, img::SongTextAddr(i, img::SongText::File), songs[i].guestPath);
        data.files[songs[i].filePath] = songs[i].wav;
    }
}

} // namespace mkgamedata
