// Fuzz entry point of the scene-library check: any byte string is either
// refused with a reason or accepted with a layout whose records all lie inside
// the file, whose scenes fit the banks and whose elements fit their blocks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "game/display/scene_library.h"
#include "game/display/scene_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace scenes;
    std::span<const uint8_t> file(data, size);
    LibraryLayout layout;
    std::string reason;
    // Every third template id is unknown, so the id check is reached too.
    auto known = [](uint8_t id) { return id % 3 != 2; };
    if (CheckSceneLibrary(file, known, layout, reason) != LibraryCheck::Ok) {
        if (reason.empty())
            std::abort();
        return 0;
    }
    if (layout.version > kLibraryMaxVersion || layout.scenes.size() > kLibraryMaxScenes ||
        layout.folderName.size() > 15)
        std::abort();
    const uint32_t recordBytes = LibraryRecordBytes(layout.version);
    volatile uint32_t sum = 0;
    for (const LibraryScene& scene : layout.scenes) {
        if (scene.bank >= kSceneBanks || scene.block >= kBankBlocks ||
            uint64_t(scene.offset) + recordBytes > size)
            std::abort();
        for (const LibraryElement& e : scene.elements) {
            if (uint64_t(e.offset) + recordBytes > size ||
                e.layer >= LibraryLayerLimit(layout.version) || e.index >= kSceneLayerElements ||
                e.templateId >= 0x80 || !known(e.templateId) ||
                e.position >= LibraryDescriptionBytes(layout.version))
                std::abort();
            sum = sum + data[e.offset + recordBytes - 1];
        }
    }
    return 0;
}
