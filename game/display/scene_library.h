// The scene-library file: an 80-byte header, then a body of scene records, each
// followed by one element record per element its description names. Version 4
// and later use 2,156-byte records starting at the body; older versions use
// 140-byte records, which this program places after the library fields (body
// offset 176). The check below walks the whole file before anything is restored,
// so a truncated or corrupt library is refused with a reason instead of being
// half applied.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace scenes {

inline constexpr uint32_t kLibraryHeaderBytes = 80;
inline constexpr uint32_t kLibraryMarkerOffset = 64;     // u32, must be non-zero
inline constexpr uint32_t kLibraryBodyOffsetField = 68;  // u32 body offset
inline constexpr uint32_t kLibraryCountField = 72;       // u32 n: n - 1 scenes
inline constexpr uint32_t kLibraryBodyAddressField = 76; // the header copy's body address

// Library fields at body offsets.
inline constexpr uint32_t kLibraryVersionOffset = 152;
inline constexpr uint32_t kLibraryFirstBlockOffset = 156;
inline constexpr uint32_t kLibraryFirstBankOffset = 157;
inline constexpr uint32_t kLibraryFolderOffset = 158;
inline constexpr uint32_t kLibraryFolderBytes = 16;
inline constexpr uint32_t kLibraryMaxVersion = 5;

inline constexpr uint32_t kRecordBytes = 2156;   // versions 4 and 5
inline constexpr uint32_t kOldRecordBytes = 140; // versions 0 to 3
inline constexpr uint32_t kOldRecordsStart = 176;

// Scene record fields, by version (new: 4 and 5; old: 0 to 3).
inline constexpr uint32_t kSceneKeptLayerNew = 144, kSceneBlockNew = 148, kSceneBankNew = 149;
inline constexpr uint32_t kSceneExtraNew = 128;
inline constexpr uint32_t kSceneKeptLayerOld = 72, kSceneBlockOld = 76, kSceneBankOld = 77;
inline constexpr uint32_t kSceneExtraOld = 64;

// Element record fields (the old records are the first 140 bytes).
inline constexpr uint32_t kElemTemplateId = 0;
inline constexpr uint32_t kElemPlayer = 4;
inline constexpr uint32_t kElemInputDelay = 8;
inline constexpr uint32_t kElemIntValues = 12;
inline constexpr uint32_t kElemFloatValues = 76;
inline constexpr uint32_t kElemBindings = 140;
inline constexpr uint32_t kElemBindingsRead = 12;
inline constexpr uint32_t kElemSourcePhase = 1676;
inline constexpr uint32_t kElemSourceOffset = 1804;
inline constexpr uint32_t kElemSourceAmplitude = 1932;
inline constexpr uint32_t kElemSourceFlags = 2060;
inline constexpr uint32_t kElemSourceOscillator = 2092;
inline constexpr uint32_t kElemSourceKind = 2124;

inline constexpr uint32_t kLibraryMaxScenes = 256;

// Per-version rules.
inline uint32_t LibraryRecordBytes(uint32_t version)
{
    return version >= 4 ? kRecordBytes : kOldRecordBytes;
}
inline uint32_t LibraryRecordsStart(uint32_t version)
{
    return version >= 4 ? 0 : kOldRecordsStart;
}
inline uint32_t LibraryDescriptionBytes(uint32_t version)
{
    return version >= 5 ? 128 : 64;
}
inline uint32_t LibraryExtraBytes(uint32_t version)
{
    return version >= 5 ? 16 : 8;
}
inline uint32_t LibraryLayerLimit(uint32_t version)
{
    return version >= 5 ? 16 : 8;
}

struct LibraryElement {
    uint32_t offset = 0;  // file offset of the element record
    uint8_t layer = 0;    // L
    uint8_t index = 0;    // e within the layer
    uint8_t position = 0; // description byte it stands for
    uint8_t templateId = 0;
};

struct LibraryScene {
    uint32_t offset = 0; // file offset of the scene record
    uint8_t bank = 0;
    uint8_t block = 0;
    std::vector<LibraryElement> elements;
};

struct LibraryLayout {
    uint32_t bodyOffset = 0;
    uint32_t version = 0; // already capped at 5
    uint8_t firstBank = 4;
    uint8_t firstBlock = 0;
    bool hasFolderName = false;
    std::string folderName;
    std::vector<LibraryScene> scenes;
};

enum class LibraryCheck {
    Ok,
    NoMarker, // the header's word at 64 is 0: the game ends the program
    Corrupt,  // truncated, or data that does not fit the scene banks
};

// Whether a template id names a template of the game image.
using TemplateKnown = std::function<bool(uint8_t id)>;

// Checks the whole library; on Ok fills the layout, under which every record
// lies inside the file, every bank and block number is 0..15, every element
// stands in a layer below its version's limit with at most 8 per layer and
// names a known template below 0x80. Otherwise reason says why.
LibraryCheck CheckSceneLibrary(std::span<const uint8_t> file, const TemplateKnown& templateKnown,
                               LibraryLayout& layout, std::string& reason);

} // namespace scenes
