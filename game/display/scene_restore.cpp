// Restoring the scene banks from the scene library at the start of play. The
// library is checked as a whole first (scene_library.h); the restore then
// follows the checked layout, so it never reads outside the file.
#include <algorithm>
#include <cstring>
#include <string>

#include "game/core/game_log.h"
#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_particles.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/layer_records.h"
#include "game/display/scene.h"
#include "game/display/scene_globals.h"
#include "game/display/scene_library.h"
#include "game/display/scene_records.h"
#include "platform/crt/exit.h"
#include "runtime/log/logging.h"

namespace scenes {
namespace {

// Fills the table of scene banks, either with a preset state or from library data in memory, and
// finds a block by bank and number. SceneBank_Restore picks the path: without usable data
// RestoreWithoutLibrary rebuilds the table, otherwise checked scene records are copied into their
// blocks and each element goes through the new or the old record format. Parameter values pass the
// template's limits on the way. The check has to come first, because the copying code tests no
// offsets itself. A table entry of 0 means the bank is not allocated.
SceneBlock* BlockOf(GuestAddr table, uint32_t bank, uint32_t block)
{
    vell::GuestMemory& memory = vell::Memory();
    GuestAddr bankAddr = memory.read<uint32_t>(table + 4 * bank);
    if (bankAddr == 0)
        return nullptr;
    return memory.as<SceneBlock>(bankAddr + block * uint32_t(sizeof(SceneBlock)));
}

// Frees the old banks up to the first empty table entry, then allocates all sixteen afresh. Block
// 0 of each bank is marked in use and the other fifteen are not; bank 0, block 0 becomes both the
// requested and the current scene.
void RestoreWithoutLibrary(vell::GuestBlock& state, GuestAddr table)
{
    vell::GuestMemory& memory = vell::Memory();
    for (uint32_t b = 0; b < kSceneBanks; ++b) {
        GuestAddr bank = memory.read<uint32_t>(table + 4 * b);
        if (bank == 0)
            break;
        GameMem_Free(bank);
        memory.write<uint32_t>(table + 4 * b, 0);
    }
    for (uint32_t b = 0; b < kSceneBanks; ++b) {
        SceneBank_Alloc(table + 4 * b);
        for (uint32_t k = 0; k < kBankBlocks; ++k)
            if (SceneBlock* block = BlockOf(table, b, k))
                block->inUse = k == 0 ? 1 : 0;
    }
    state[gs::RequestedSceneBank] = 0;
    state[gs::RequestedSceneBlock] = 0;
    state[gs::CurrentSceneBank] = 0;
    state[gs::CurrentSceneBlock] = 0;
}

// A maximum of 46, or equal limits, means the value has no range here and passes unchanged.
// Otherwise it is held between the limits: with 0 and 10, 12 becomes 10 and -3 becomes 0.
int32_t ClampInt(int32_t v, const Element& t, uint32_t k)
{
    const int32_t max = t.IntMax[k], min = t.IntMin[k];
    if (max == 46 || max == min)
        return v;
    if (v > max)
        v = max;
    if (v < min)
        v = min;
    return v;
}

// Only the texture maximum exempts a value here. Unlike in ClampInt, equal limits do not, so they
// pin the value to that one number.
float ClampFloat(float v, const Element& t, uint32_t k)
{
    const float max = t.FloatMax[k];
    if (max == img::scenes::FloatTextureMax())
        return v;
    if (v > max)
        v = max;
    if (v < float(t.FloatMin[k]))
        v = t.FloatMin[k];
    return v;
}

// Reads big-endian fields at offsets from the record's start. It has no bounds check and relies on
// the record lying inside the checked file.
struct ElementRecordView {
    const uint8_t* bytes;
    int32_t i32(uint32_t at) const { return vell::LoadBE<int32_t>(bytes + at); }
    uint32_t u32(uint32_t at) const { return vell::LoadBE<uint32_t>(bytes + at); }
    float f32(uint32_t at) const { return vell::LoadBE<float>(bytes + at); }
};

void RestoreNewElement(SceneBlock& b, uint32_t version, uint32_t L, uint32_t e,
                       const ElementRecordView& r, const Element& t)
{
    // The source arrays are indexed by one flat element number, the other arrays by layer and
    // element: layer 2, element 3 is 19.
    const uint32_t s = kSceneLayerElements * L + e;
    for (uint32_t k = 0; k < kSceneParameters; ++k)
        b.intValues[L][e][k] = r.i32(kElemIntValues + 4 * k);
    for (uint32_t k = 0; k < kSceneParameters; ++k) {
        float f = r.f32(kElemFloatValues + 4 * k);
        int32_t i = b.intValues[L][e][k];
        // The shift must come before the clamp and apply to version 4 alone: a stored 38 stays,
        // while 39 becomes 47, which ClampInt lets through because the maximum is 46.
        if (version == 4) {
            // Version 4 numbered the image-folder textures 8 lower.
            if (int32_t(t.IntMax[k]) == 46 && i > 38)
                i += 8;
            if (float(t.FloatMax[k]) == img::scenes::FloatTextureMax() &&
                f > img::scenes::FloatTextureShiftThreshold())
                f += img::scenes::FloatTextureShiftStep();
        }
        b.intValues[L][e][k] = ClampInt(i, t, k);
        b.floatValues[L][e][k] = ClampFloat(f, t, k);
    }
    // Runs after the clamp, so neither the stored value nor the template's limits decide the size;
    // the fields hold powers of two, and 2^9 is 512.
    if (int32_t(t.Type) == element_type::kParticleField) {
        // A restored particle field sizes its layer 512 x 512.
        b.intValues[L][e][particle_field::param::kWidthPower] = 9;
        b.intValues[L][e][particle_field::param::kHeightPower] = 9;
    }
    // File and block are both big-endian, so the records can be copied as bytes. Twelve records of
    // 96 bytes are taken; the block's records 12 to 15 are not written here.
    std::memcpy(&b.bindings[L][e][0], r.bytes + kElemBindings,
                kElemBindingsRead * sizeof(SlotBindingRecord));
    // 128 bytes are 32 lanes of 4-byte floats; the three byte arrays below take 32 bytes for the
    // same lanes.
    std::memcpy(b.sourcePhase[s], r.bytes + kElemSourcePhase, 128);
    std::memcpy(b.sourceOffset[s], r.bytes + kElemSourceOffset, 128);
    std::memcpy(b.sourceAmplitude[s], r.bytes + kElemSourceAmplitude, 128);
    std::memcpy(b.sourceFlags[s], r.bytes + kElemSourceFlags, 32);
    std::memcpy(b.sourceOscillator[s], r.bytes + kElemSourceOscillator, 32);
    std::memcpy(b.sourceKind[s], r.bytes + kElemSourceKind, 32);
}

// Old records end at byte 140, before any bindings or source lanes. The bindings therefore come
// from the template's slots, widened from 16 to 32 bits, and the sources from
// SceneBlock_InitElementSources; only the parameter values are read from the file.
void RestoreOldElement(SceneBlock& b, GuestAddr blockAddr, uint32_t version, uint32_t L, uint32_t e,
                       const ElementRecordView& r, const Element& t)
{
    for (uint32_t m = 0; m < uint32_t(kElementSlotCapacity); ++m) {
        const BindingGroup& g = t.Slots[m].FirstGroup;
        SlotBindingRecord& rec = b.bindings[L][e][m];
        for (uint32_t j = 0; j < 16; ++j)
            rec.entries[j] = uint32_t(uint16_t(g.ChannelEntries[j]));
        for (uint32_t j = 0; j < 8; ++j)
            rec.parameterRefs[j] = uint32_t(uint16_t(g.ParameterRefs[j]));
    }
    SceneBlock_InitElementSources(blockAddr, int32_t(kSceneLayerElements * L + e));
    const bool relative = version <= 2; // stored as offsets from the template's values
    for (uint32_t k = 0; k < kSceneParameters; ++k) {
        // The sum is done unsigned so that an overflow wraps instead of being undefined. A stored
        // -2 on a template value of 5 still gives 3.
        uint32_t i = uint32_t(r.i32(kElemIntValues + 4 * k));
        if (relative)
            i += uint32_t(int32_t(t.IntValue[k]));
        b.intValues[L][e][k] = int32_t(i);
    }
    for (uint32_t k = 0; k < kSceneParameters; ++k) {
        float f = r.f32(kElemFloatValues + 4 * k);
        if (relative)
            f += float(t.FloatValue[k]);
        // The limits apply to the final value, so the clamp has to follow the template offset
        // added for versions 0 to 2.
        b.intValues[L][e][k] = ClampInt(b.intValues[L][e][k], t, k);
        b.floatValues[L][e][k] = ClampFloat(f, t, k);
    }
}

} // namespace
} // namespace scenes

using namespace scenes;

// Copies the header to out and puts the absolute body address in the copy's word at 76, leaving
// the library data as it was. A zero marker ends the program here with code 1.
void SceneBank_ReadHeader(GuestAddr data, GuestAddr out)
{
    vell::GuestMemory& memory = vell::Memory();
    uint8_t header[kLibraryHeaderBytes] = {};
    memory.readBytes(data, header);
    memory.writeBytes(out, header);
    if (vell::LoadBE<uint32_t>(header + kLibraryMarkerOffset) == 0)
        crt::exit(1);
    memory.write<uint32_t>(out + kLibraryBodyAddressField,
                           data + vell::LoadBE<uint32_t>(header + kLibraryBodyOffsetField));
}

// The unsigned casts reject negative numbers along with those past 15. The result is 0 for a bad
// index, missing state or an unallocated bank; whether the block is in use is left to the caller.
GuestAddr Scene_BlockAt(int32_t bank, int32_t block)
{
    if (uint32_t(bank) >= kSceneBanks || uint32_t(block) >= kBankBlocks)
        return 0;
    vell::GuestBlock state = Game_State();
    if (!state)
        return 0;
    GuestAddr bankAddr = state[gs::SceneBankTable][uint32_t(bank)];
    return bankAddr == 0 ? 0 : bankAddr + uint32_t(block) * uint32_t(sizeof(SceneBlock));
}

void SceneBank_Restore(GuestAddr table, GuestAddr set)
{
    vell::GuestMemory& memory = vell::Memory();
    vell::GuestBlock state = Game_State();
    const GuestAddr data = state[gs::SceneLibraryData];
    if (data == 0) {
        RestoreWithoutLibrary(state, table);
        return;
    }
    // The heap block's size is the file length that the check measures every record against.
    const uint32_t size = memory.heap().blockSize(data);
    std::span<const uint8_t> file = memory.span(data, size);
    LibraryLayout layout;
    std::string reason;
    LibraryCheck check =
        file.data()
            ? CheckSceneLibrary(
                  file, [](uint8_t id) { return TemplateElement(id) != nullptr; }, layout, reason)
            : LibraryCheck::Corrupt;
    if (!file.data())
        reason = "the library data is not a heap block";
    // A missing marker is only logged here; control goes on to SceneBank_ReadHeader, which makes
    // the exit.
    if (check == LibraryCheck::NoMarker) {
        vell::Log(game_log::Display(), spdlog::level::err, "scene library ends the program: {}",
                  reason);
    } else if (check != LibraryCheck::Ok) {
        vell::Log(game_log::Display(), spdlog::level::err,
                  "scene library refused: {}; the banks hold the preset scene", reason);
        RestoreWithoutLibrary(state, table);
        return;
    }

    SceneBank_ReadHeader(data, ScratchLibraryHeader());
    state[gs::StoredSceneCount] = 0;
    const uint32_t version = layout.version;
    state[gs::CurrentSceneBank] = layout.firstBank;
    state[gs::CurrentSceneBlock] = layout.firstBlock;
    if (layout.hasFolderName) {
        auto folder = state[gs::ImageFolderName];
        // Clearing first keeps the tail of a longer former name from showing behind a shorter one.
        std::fill(folder.begin(), folder.end(), uint8_t(0));
        std::copy(layout.folderName.begin(), layout.folderName.end(), folder.begin());
    }
    // Versions before 5 allow layers 0 to 7 only, so the set's slots 8 to 15 are emptied.
    if (version < 5)
        if (LayerSet* layers = memory.as<LayerSet>(set))
            for (int32_t i = 8; i < kLayerSlotCount; ++i)
                layers->Layers[i] = 0;

    int32_t allocated = 0;
    int32_t highest = -1;
    for (const LibraryScene& scene : layout.scenes) {
        // The first scene allocates all sixteen banks, since any bank number exceeds -1; highest
        // then becomes 15 and no later scene gets in again. A library without scenes allocates
        // none.
        if (int32_t(scene.bank) > highest) {
            for (; allocated < int32_t(kSceneBanks); ++allocated)
                SceneBank_Alloc(table + 4 * uint32_t(allocated));
            highest = kSceneBanks - 1;
        }
        const GuestAddr bankAddr = memory.read<uint32_t>(table + 4 * scene.bank);
        if (bankAddr == 0)
            continue; // the bank could not be allocated (error 1 is recorded)
        const GuestAddr blockAddr = bankAddr + scene.block * uint32_t(sizeof(SceneBlock));
        SceneBlock& b = *memory.as<SceneBlock>(blockAddr);
        const uint8_t* rec = file.data() + scene.offset;
        const bool newRecords = version >= 4;
        // Versions before 5 supply 64 description bytes, so the second half of the block's 128 is
        // not written here.
        std::memcpy(b.description, rec, LibraryDescriptionBytes(version));
        std::memcpy(b.extraBytes, rec + (newRecords ? kSceneExtraNew : kSceneExtraOld),
                    LibraryExtraBytes(version));
        b.keptLayer =
            vell::LoadBE<int32_t>(rec + (newRecords ? kSceneKeptLayerNew : kSceneKeptLayerOld));
        b.setIndex = 0;
        int32_t count = state[gs::StoredSceneCount];
        // Block in the high byte, bank in the low one: bank 4, block 3 is stored as 0x0304.
        state[gs::StoredSceneList][uint32_t(count)] = uint16_t(scene.block * 256 + scene.bank);
        state[gs::StoredSceneCount] = count + 1;

        for (const LibraryElement& el : scene.elements) {
            ElementRecordView r{file.data() + el.offset};
            b.description[el.position] = el.templateId;
            // Dereferenced without a null test because the library check accepted only ids for
            // which TemplateElement returns an element.
            const Element& t = *TemplateElement(el.templateId);
            if (newRecords)
                RestoreNewElement(b, version, el.layer, el.index, r, t);
            else
                RestoreOldElement(b, blockAddr, version, el.layer, el.index, r, t);
            // Player and delay sit at the same offsets in both record formats and are stored
            // without a range check.
            b.players[el.layer][el.index] = r.i32(kElemPlayer);
            b.inputDelays[el.layer][el.index] = r.i32(kElemInputDelay);
        }
        // Scene_Rebuild ignores a block whose flag is 0, so the flag is set once the contents are
        // in place.
        b.inUse = 1;
    }
}
