// Listing the image folder and loading its pictures as file textures.
#include "game/text/file_textures.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/render/texture_record.h"
#include "game/text/image_layout_text.h"
#include "platform/gfx/gfx_tex.h"
#include "platform/sys/sys_find.h"
#include "runtime/memory/guest_globals.h"

namespace {

using vell::be;
using vell::GuestAddr;
using namespace text;

// Fills the file-texture slots in the game state with a fixed picture and the pictures of one
// folder. LoadFileTextures borrows a block for the names, has ListFolder fill it once per file
// pattern, and hands each name to LoadInto, which creates the texture and writes its handle and
// record. The paths, the find record and the out word live in one static FileListing in guest
// memory, because the platform calls take guest addresses. Each step overwrites the path of the
// step before, so two loads must not overlap. ReleaseFileTextures empties the slots again.
constexpr uint32_t kListingBlockBytes = kNameSlots * kNameSlotBytes; // 65,536
constexpr uint32_t kMaxListedNames = kNameSlots - 1;
constexpr uint32_t kRootChars = 64;
constexpr uint32_t kListedPathChars = 128;
constexpr uint32_t kPrefixBytes = 10;

// The listing's static buffers and the out word of a load.
struct FileListing {
    char path[kPathBytes];   // a listing or loading path
    char search[kPathBytes]; // listing root + path
    vell::sys::GuestFindData findData;
    be<uint32_t> nameSlots[kNameSlots]; // FileNameSlots
    be<uint32_t> sizes[kNameSlots];     // FileSizes
    be<uint32_t> texture;
};
// The struct is laid over a fixed area of the image, so one that outgrows it has to stop the
// build.
static_assert(sizeof(FileListing) <= img::text_layout::kFileListingSize);

using ListingBlock = vell::GuestGlobals<FileListing, img::text_layout::kFileListing>;
FileListing& Listing()
{
    return ListingBlock::Get();
}

// Writes text into a path buffer; false when it does not fit (the path is then
// not used, rather than a truncated one naming another file).
bool SetPath(char (&buffer)[kPathBytes], const std::string& text)
{
    // The terminator needs a byte as well: 255 characters fit, with the zero at index 255, and 256
    // are refused.
    if (text.size() >= kPathBytes)
        return false;
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return true;
}

std::string FolderName()
{
    return vell::Memory().readString(Game_State().addressOf(gs::ImageFolderName),
                                     gs::ImageFolderName.size() - 1);
}

// Loads one picture into file-texture slot i and fills its record; true on success.
bool LoadInto(const std::string& path, uint32_t slot)
{
    FileListing& listing = Listing();
    if (!SetPath(listing.path, path))
        return false;
    vell::GuestBlock state = Game_State();
    // Cleared first, so that a handle left by an earlier load can't pass for this one in the test
    // below.
    listing.texture = 0;
    int32_t result = GfxTex_LoadTextureFromFile(
        state[gs::GraphicsDevice], VELL_GLOBAL_ADDR(ListingBlock, path), vell::gfx::kSizeDefault,
        vell::gfx::kSizeDefault, 1, 0, vell::gfx::kFormatFromFile, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0,
        0, VELL_GLOBAL_ADDR(ListingBlock, texture));
    if (result < 0 || listing.texture == 0u)
        return false;
    // The word is filled before Tex_InitRecords is given its address. Slot 3 uses the fourth
    // record and the word 12 bytes into the handle array.
    state[gs::FileTextureHandles][slot] = listing.texture;
    Tex_InitRecords(state.addressOf(gs::FileTextures) + slot * gs::kTextureRecordSize, 1,
                    state.addressOf(gs::FileTextureHandles) + 4 * slot);
    return true;
}

} // namespace

void ListFolder(vell::GuestAddr path, vell::GuestAddr nameSlots, vell::GuestAddr sizes)
{
    vell::GuestMemory& memory = vell::Memory();
    FileListing& listing = Listing();
    std::string search = memory.readString(img::ListingRoot(), kRootChars);
    search += memory.readString(path, kListedPathChars);
    // Cut to 255 characters, the most SetPath accepts, so the call below can't refuse it.
    search.resize(std::min<size_t>(search.size(), kPathBytes - 1));
    SetPath(listing.search, search);

    uint32_t stored = 0;
    const GuestAddr findData = VELL_GLOBAL_ADDR(ListingBlock, findData);
    uint32_t handle = Sys_FindFirstFile(VELL_GLOBAL_ADDR(ListingBlock, search), findData);
    if (handle != 0xFFFFFFFF) {
        bool more = true;
        while (more && stored < kMaxListedNames) {
            std::string name(listing.findData.fileName,
                             strnlen(listing.findData.fileName, sizeof(listing.findData.fileName)));
            GuestAddr slot = memory.read<uint32_t>(nameSlots + 4 * stored);
            // A name that does not fit its slot is left out of the listing.
            if (name.size() < kNameSlotBytes && slot != 0 &&
                memory.writeBytes(
                    slot, {reinterpret_cast<const uint8_t*>(name.c_str()), name.size() + 1})) {
                // Only a stored name moves the index on. After a name is left out, the next entry
                // takes the same slot, which keeps names and sizes paired by index.
                memory.write<uint32_t>(sizes + 4 * stored, listing.findData.sizeLow);
                ++stored;
            }
            more = Sys_FindNextFile(handle, findData) != 0;
        }
    }
    // At most 255 names are stored, so the end mark fits in the 256 pointers. With no match it
    // lands in element 0 and the list reads as empty.
    memory.write<uint32_t>(nameSlots + 4 * stored, 0);
}

void LoadFileTextures()
{
    // When the block can't be had, the handles and FileTextureCount keep their values.
    GuestAddr block = GameMem_Alloc(int32_t(kListingBlockBytes));
    if (block == 0)
        return;
    vell::GuestMemory& memory = vell::Memory();
    vell::GuestBlock state = Game_State();
    FileListing& listing = Listing();
    for (uint32_t i = 0; i < kFileTextureSlots; ++i)
        state[gs::FileTextureHandles][i] = 0;

    const std::string folder = FolderName();
    const std::string listingPrefix =
        memory.readString(img::ListingPathPrefix.addr, kPrefixBytes - 1);
    const std::string loadingPrefix = img::LoadingPathPrefix();
    const std::string listingSeparator = img::ListingSeparator();
    const std::string loadingSeparator = img::LoadingSeparator();

    int32_t loaded = 0; // next slot
    for (uint32_t pattern = 0; pattern < img::FilePatterns.size(); ++pattern) {
        GuestAddr patternText = img::FilePatterns[pattern];
        if (patternText == 0)
            break;
        // ListFolder ends its list by nulling a pointer, so the pointers are laid out afresh for
        // each pattern. Name 3 gets block + 768.
        for (uint32_t j = 0; j < kNameSlots; ++j)
            listing.nameSlots[j] = block + kNameSlotBytes * j;
        std::string path = listingPrefix + folder + listingSeparator +
                           memory.readString(patternText, kListedPathChars);
        if (!SetPath(listing.path, path))
            continue;
        ListFolder(VELL_GLOBAL_ADDR(ListingBlock, path), VELL_GLOBAL_ADDR(ListingBlock, nameSlots),
                   VELL_GLOBAL_ADDR(ListingBlock, sizes));

        uint32_t name = 0;
        while (name < kNameSlots && listing.nameSlots[name] != 0u && loaded <= kMaxFolderPictures) {
            // The first name found brings in the fixed picture, so a folder without matches loads
            // nothing and leaves the count at 0. Slot 0 counts as used even if the fixed picture
            // is switched off or fails to load.
            if (loaded == 0) {
                loaded = 1;
                if (state[gs::FileTextureNoFixed] == 0u)
                    LoadInto(img::FixedPictureName(), 0);
                continue; // the first name is still to be loaded
            }
            std::string file = memory.readString(listing.nameSlots[name], kNameSlotBytes - 1);
            // A picture that fails to load leaves its slot to the next name, so the folder's
            // pictures fill slots 1, 2, 3 and on without gaps. The last one possible goes into
            // slot 62, which makes the count 63.
            if (LoadInto(loadingPrefix + folder + loadingSeparator + file, uint32_t(loaded)))
                ++loaded;
            ++name;
        }
    }
    state[gs::FileTextureCount] = loaded;
    GameMem_Free(block);
}

void ReleaseFileTextures()
{
    vell::GuestBlock state = Game_State();
    // Goes by the handle words, not by FileTextureCount, because slot 0 can be counted and still
    // be empty.
    for (uint32_t i = 0; i < kFileTextureSlots; ++i) {
        if (state[gs::FileTextureHandles][i] != 0u)
            Tex_ReleaseRecord(state.addressOf(gs::FileTextures) + i * gs::kTextureRecordSize);
        state[gs::FileTextureHandles][i] = 0;
    }
}
