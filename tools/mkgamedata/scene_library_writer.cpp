/*
 * Serialises a SceneLibrarySpec into one big-endian byte vector. A fixed header comes first, then
 * a body of equally sized records in which each scene record is followed directly by the records
 * of its elements. The version decides the record size, where the scene fields lie and whether
 * elements carry bindings and source lanes. WriteSceneLibrary moves a running offset through the
 * body and hands each element to WriteElement, both writing through Out, which extends the vector
 * on demand with zeros. Bytes that no field covers therefore read as zero.
 */
#include "tools/mkgamedata/scene_library_writer.h"

#include <algorithm>
#include <cstring>

#include "game/display/scene_library.h"
#include "runtime/memory/be.h"

namespace mkgamedata {
namespace {

using namespace scenes;

// Writes at absolute offsets into a vector owned by the caller, which must outlive this object.
// Every write grows the vector first, so fields can be written in any order.
class Out {
  public:
    explicit Out(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    void grow(size_t end)
    {
        // Only ever extends: a smaller end leaves the bytes already written untouched.
        if (bytes_.size() < end)
            bytes_.resize(end, 0);
    }
    template <class T> void put(size_t at, T v)
    {
        grow(at + sizeof(T));
        vell::StoreBE<T>(bytes_.data() + at, v);
    }
    void putBytes(size_t at, const uint8_t* data, size_t n)
    {
        grow(at + n);
        std::memcpy(bytes_.data() + at, data, n);
    }

  private:
    std::vector<uint8_t>& bytes_;
};

void WriteElement(Out& out, size_t at, uint32_t version, const SceneElementSpec& e)
{
    // Reserves the full record up front, so that the last record of the file has its whole length
    // even if its final bytes belong to no field.
    out.grow(at + LibraryRecordBytes(version));
    out.put<uint32_t>(at + kElemTemplateId, e.templateId);
    out.put<int32_t>(at + kElemPlayer, e.player);
    out.put<int32_t>(at + kElemInputDelay, e.inputDelay);
    for (uint32_t k = 0; k < 16; ++k) {
        out.put<int32_t>(at + kElemIntValues + 4 * k, e.ints[k]);
        out.put<float>(at + kElemFloatValues + 4 * k, e.floats[k]);
    }
    // Records before version 4 have no place for bindings or source lanes, so those members of the
    // spec are dropped.
    if (version < 4)
        return;
    // A binding record is 24 words of 4 bytes, hence the stride of 96: word 5 of slot 2 lies 96 *
    // 2 + 4 * 5 = 212 bytes into the bindings.
    for (uint32_t m = 0; m < 16; ++m)
        for (uint32_t w = 0; w < 24; ++w)
            out.put<uint32_t>(at + kElemBindings + 96 * m + 4 * w, e.bindings[m][w]);
    for (uint32_t k = 0; k < 32; ++k) {
        out.put<float>(at + kElemSourcePhase + 4 * k, e.sourcePhase[k]);
        out.put<float>(at + kElemSourceOffset + 4 * k, e.sourceOffset[k]);
        out.put<float>(at + kElemSourceAmplitude + 4 * k, e.sourceAmplitude[k]);
    }
    out.putBytes(at + kElemSourceFlags, e.sourceFlags.data(), 32);
    out.putBytes(at + kElemSourceOscillator, e.sourceOscillator.data(), 32);
    out.putBytes(at + kElemSourceKind, e.sourceKind.data(), 32);
}

} // namespace

std::vector<uint8_t> WriteSceneLibrary(const SceneLibrarySpec& spec)
{
    std::vector<uint8_t> bytes;
    Out out(bytes);
    const uint32_t version = spec.version;
    const size_t body = spec.bodyOffset;
    // Covers the header and the folder name field even when there are no scenes.
    out.grow(
        std::max<size_t>(kLibraryHeaderBytes, body + kLibraryFolderOffset + kLibraryFolderBytes));
    // sizeof counts the terminating zero, so 14 bytes are stored for the 13 characters.
    const char magic[] = "scene library";
    out.putBytes(0, reinterpret_cast<const uint8_t*>(magic), sizeof(magic));
    out.put<uint32_t>(kLibraryMarkerOffset, spec.marker);
    out.put<uint32_t>(kLibraryBodyOffsetField, spec.bodyOffset);
    // The stored count is one more than the number of scenes; an empty library stores 1.
    out.put<uint32_t>(kLibraryCountField, uint32_t(spec.scenes.size() + 1));

    const uint32_t recordBytes = LibraryRecordBytes(version);
    size_t at = body + LibraryRecordsStart(version);
    for (const SceneSpec& scene : spec.scenes) {
        out.grow(at + recordBytes);
        const bool newRecords = version >= 4;
        // A description longer than its field is cut to fit, and a shorter one leaves zeros behind
        // it.
        size_t descBytes =
            std::min<size_t>(scene.description.size(), LibraryDescriptionBytes(version));
        out.putBytes(at, scene.description.data(), descBytes);
        out.putBytes(at + (newRecords ? kSceneExtraNew : kSceneExtraOld), scene.extra.data(),
                     LibraryExtraBytes(version));
        out.put<int32_t>(at + (newRecords ? kSceneKeptLayerNew : kSceneKeptLayerOld),
                         scene.keptLayer);
        out.put<uint8_t>(at + (newRecords ? kSceneBlockNew : kSceneBlockOld), scene.block);
        out.put<uint8_t>(at + (newRecords ? kSceneBankNew : kSceneBankOld), scene.bank);
        at += recordBytes;
        // Elements take whole records of the same size as scenes, so a scene with three elements
        // moves the offset on by four records.
        for (const SceneElementSpec& e : scene.elements) {
            WriteElement(out, at, version, e);
            at += recordBytes;
        }
    }
    // The library fields, in the tail of the first scene record from version 4 on.
    out.put<uint32_t>(body + kLibraryVersionOffset, version);
    out.put<uint8_t>(body + kLibraryFirstBlockOffset, spec.firstBlock);
    out.put<uint8_t>(body + kLibraryFirstBankOffset, spec.firstBank);
    // The folder name is cut to 15 characters and the field is written in full, so the rest of it
    // is zero.
    std::vector<uint8_t> name(kLibraryFolderBytes, 0);
    std::copy_n(spec.folderName.begin(), std::min<size_t>(spec.folderName.size(), 15),
                name.begin());
    out.putBytes(body + kLibraryFolderOffset, name.data(), name.size());
    return bytes;
}

} // namespace mkgamedata
