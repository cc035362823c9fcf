/*
 * Checks a scene library held in memory and turns it into a layout of scenes and elements, without
 * copying the records themselves. The header gives the body offset and scene count, and the body's
 * version word then decides record size, layer limit and which optional fields are read. Scene and
 * element records form one run, so CheckSceneLibrary and WalkDescription advance a shared record
 * counter. The first problem ends the check with a reason; the layout may then be partly filled
 * and is complete only when the result is Ok.
 */
#include "game/display/scene_library.h"

#include "game/display/scene_records.h"
#include "runtime/memory/be.h"

namespace scenes {
namespace {

// Views the file without owning it. u32 does no range check, so has must have accepted the same
// bytes first; has adds in 64 bits so that an offset near the 32-bit limit cannot wrap to a small
// one.
struct Reader {
    std::span<const uint8_t> file;
    bool has(uint64_t offset, uint64_t size) const { return offset + size <= file.size(); }
    uint32_t u32(uint32_t offset) const { return vell::LoadBE<uint32_t>(file.data() + offset); }
};

// Leading zeros are dropped, but zeros after the first printed digit and the last digit itself are
// kept: 0x1F0 gives "0x1F0" and 0 gives "0x0".
std::string Hex(uint32_t v)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    bool started = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
        uint32_t d = (v >> shift) & 15;
        if (d != 0 || started || shift == 0) {
            s += digits[d];
            started = true;
        }
    }
    return s;
}

// Walks one scene's description the way the restore does and lists its
// elements; false with a reason when the description does not fit a block.
bool WalkDescription(const Reader& in, uint32_t version, uint32_t sceneIndex,
                     std::span<const uint8_t> desc, uint32_t& nextRecord, uint32_t recordsStart,
                     const TemplateKnown& templateKnown, LibraryScene& scene, std::string& reason)
{
    const uint32_t recordBytes = LibraryRecordBytes(version);
    const uint32_t limit = LibraryLayerLimit(version);
    const std::string where = "scene " + std::to_string(sceneIndex) + ": ";
    uint32_t p = 0;
    uint32_t layer = 0;
    for (;;) {
        while (p < desc.size() && desc[p] == kDescCloseLayer) {
            ++layer;
            ++p;
        }
        if (p >= desc.size()) {
            reason = where + "description has no end byte";
            return false;
        }
        // The end byte is tested before the layer limit, so close bytes may carry the count past
        // the limit as long as no element follows them.
        if (desc[p] == kDescEnd)
            return true;
        if (layer >= limit) {
            reason = where + "description names more than " + std::to_string(limit) + " layers";
            return false;
        }
        for (uint32_t e = 0;; ++e) {
            // Besides an end byte inside a run, this catches a run whose first byte is neither a
            // template id, a close byte nor the end.
            if (desc[p] >= kDescFirstNonTemplate) {
                reason = where + "element run of layer " + std::to_string(layer) +
                         " is not closed by 0xFF";
                return false;
            }
            if (e >= kSceneLayerElements) {
                reason = where + "layer " + std::to_string(layer) + " has more than 8 elements";
                return false;
            }
            // nextRecord counts records across the whole library. If scene 0 has two elements, it
            // uses record 0, they use records 1 and 2, and scene 1 starts at record 3.
            uint64_t offset = uint64_t(recordsStart) + uint64_t(nextRecord) * recordBytes;
            if (!in.has(offset, recordBytes)) {
                reason = where + "element record " + std::to_string(nextRecord) +
                         " lies beyond the end of the file";
                return false;
            }
            // The template comes from the element's record; the description byte only shows that
            // an element stands here. The range test precedes the narrowing to a byte, otherwise
            // 0x105 would pass as template 5.
            uint32_t id = in.u32(uint32_t(offset) + kElemTemplateId);
            if (id >= kDescFirstNonTemplate || !templateKnown(uint8_t(id))) {
                reason = where + "element record " + std::to_string(nextRecord) +
                         " names unknown template " + Hex(id);
                return false;
            }
            scene.elements.push_back(
                {uint32_t(offset), uint8_t(layer), uint8_t(e), uint8_t(p), uint8_t(id)});
            ++nextRecord;
            ++p;
            // Keeps p inside the description for the reads of desc[p] below and at the top of the
            // next round.
            if (p >= desc.size()) {
                reason = where + "description has no end byte";
                return false;
            }
            if (desc[p] == kDescCloseLayer) {
                ++p;
                ++layer;
                break;
            }
        }
    }
}

} // namespace

LibraryCheck CheckSceneLibrary(std::span<const uint8_t> file, const TemplateKnown& templateKnown,
                               LibraryLayout& layout, std::string& reason)
{
    // Cleared first, so a layout that is used again carries no scenes over from an earlier check.
    layout = LibraryLayout{};
    Reader in{file};
    if (!in.has(0, kLibraryHeaderBytes)) {
        reason = "shorter than its 80-byte header (" + std::to_string(file.size()) + " bytes)";
        return LibraryCheck::Corrupt;
    }
    if (in.u32(kLibraryMarkerOffset) == 0) {
        reason = "header word at offset 64 is zero";
        return LibraryCheck::NoMarker;
    }
    const uint32_t body = in.u32(kLibraryBodyOffsetField);
    const uint32_t count = in.u32(kLibraryCountField);
    layout.bodyOffset = body;
    if (!in.has(uint64_t(body) + kLibraryVersionOffset, 4)) {
        reason = "body offset " + Hex(body) + " leaves no room for the version word";
        return LibraryCheck::Corrupt;
    }
    const uint32_t storedVersion = in.u32(body + kLibraryVersionOffset);
    // A version above the highest known one is read by the rules of the highest, and the layout
    // reports that lowered number.
    const uint32_t version =
        storedVersion > kLibraryMaxVersion ? kLibraryMaxVersion : storedVersion;
    layout.version = version;

    if (version >= 1) {
        if (!in.has(uint64_t(body) + kLibraryFirstBankOffset, 1)) {
            reason = "file ends before the first-scene bytes";
            return LibraryCheck::Corrupt;
        }
        layout.firstBlock = file[body + kLibraryFirstBlockOffset];
        layout.firstBank = file[body + kLibraryFirstBankOffset];
    }
    if (version >= 2) {
        std::string name;
        bool terminated = false;
        for (uint32_t i = 0; i < kLibraryFolderBytes; ++i) {
            uint64_t at = uint64_t(body) + kLibraryFolderOffset + i;
            // Running off the file leaves terminated false, so it is reported like a name that has
            // no zero within its 16 bytes.
            if (!in.has(at, 1))
                break;
            uint8_t c = file[at];
            if (c == 0) {
                terminated = true;
                break;
            }
            name += char(c);
        }
        if (!terminated) {
            reason = "image folder name is not terminated within 16 bytes";
            return LibraryCheck::Corrupt;
        }
        // A folder name, not a path: it must not lead out of the image folder's parent.
        if (name.find_first_of("\\/:") != std::string::npos || name == "." || name == "..") {
            reason = "image folder name \"" + name + "\" is not a plain folder name";
            return LibraryCheck::Corrupt;
        }
        layout.hasFolderName = true;
        layout.folderName = name;
    }

    // The stored count is one more than the number of scenes: 5 means 4 scenes. Counts 0 and 1
    // both mean none, which also keeps the unsigned subtraction from wrapping.
    const uint32_t scenes = count <= 1 ? 0 : count - 1;
    if (scenes > kLibraryMaxScenes) {
        reason = "holds " + std::to_string(scenes) + " scenes, more than 256";
        return LibraryCheck::Corrupt;
    }
    const uint32_t recordBytes = LibraryRecordBytes(version);
    const uint32_t recordsStart = body + LibraryRecordsStart(version);
    // The sum above is 32-bit, so one that wrapped comes out smaller than body.
    if (recordsStart < body) {
        reason = "body offset " + Hex(body) + " is out of range";
        return LibraryCheck::Corrupt;
    }
    const bool newRecords = version >= 4;
    uint32_t record = 0;
    for (uint32_t s = 0; s < scenes; ++s) {
        uint64_t offset = uint64_t(recordsStart) + uint64_t(record) * recordBytes;
        if (!in.has(offset, recordBytes)) {
            reason = "scene " + std::to_string(s) + " lies beyond the end of the file";
            return LibraryCheck::Corrupt;
        }
        // Steps past the scene's own record before the walk, which takes the records after it for
        // the scene's elements and leaves the counter at the next scene.
        ++record;
        LibraryScene scene;
        scene.offset = uint32_t(offset);
        scene.block = file[offset + (newRecords ? kSceneBlockNew : kSceneBlockOld)];
        scene.bank = file[offset + (newRecords ? kSceneBankNew : kSceneBankOld)];
        if (scene.bank >= kSceneBanks || scene.block >= kBankBlocks) {
            reason = "scene " + std::to_string(s) + " names bank " + std::to_string(scene.bank) +
                     ", block " + std::to_string(scene.block) + " (both must be 0..15)";
            return LibraryCheck::Corrupt;
        }
        // The description begins at the first byte of the scene's record, and its length depends
        // on the version.
        std::span<const uint8_t> desc =
            file.subspan(scene.offset, LibraryDescriptionBytes(version));
        if (!WalkDescription(in, version, s, desc, record, recordsStart, templateKnown, scene,
                             reason))
            return LibraryCheck::Corrupt;
        // Reached only after a successful walk, so the list holds accepted scenes in file order;
        // two scenes naming the same block are both listed.
        layout.scenes.push_back(std::move(scene));
    }
    return LibraryCheck::Ok;
}

} // namespace scenes
