// Writes scene-library files (the layout is in game/display/scene_library.h):
// the sample library of the generator and the variants the tests build.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mkgamedata {

struct SceneElementSpec {
    uint32_t templateId = 0;
    int32_t player = 4;
    int32_t inputDelay = 0;
    std::array<int32_t, 16> ints{};
    std::array<float, 16> floats{};
    // Versions 4 and 5: binding records (24 words each) of slots 0..15 and the
    // source lanes.
    std::array<std::array<uint32_t, 24>, 16> bindings{};
    std::array<float, 32> sourcePhase{};
    std::array<float, 32> sourceOffset{};
    std::array<float, 32> sourceAmplitude{};
    std::array<uint8_t, 32> sourceFlags{};
    std::array<uint8_t, 32> sourceOscillator{};
    std::array<uint8_t, 32> sourceKind{};
};

struct SceneSpec {
    // Description bytes as stored (element bytes are replaced by the element
    // records' template ids on restore), ended by 0xFE.
    std::vector<uint8_t> description;
    uint8_t bank = 0;
    uint8_t block = 0;
    int32_t keptLayer = 0;
    std::array<uint8_t, 16> extra{};
    std::vector<SceneElementSpec> elements; // in description order
};

struct SceneLibrarySpec {
    uint32_t version = 5;
    uint8_t firstBank = 0;
    uint8_t firstBlock = 0;
    std::string folderName = "Qiv";
    uint32_t bodyOffset = 80;
    uint32_t marker = 1; // header word at 64
    std::vector<SceneSpec> scenes;
};

std::vector<uint8_t> WriteSceneLibrary(const SceneLibrarySpec& spec);

} // namespace mkgamedata
