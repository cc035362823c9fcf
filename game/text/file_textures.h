// Pictures of the image folder (named by the scene library, "Qiv" by default)
// loaded as textures: slot i of the file textures is texture number 47 + i.
#pragma once

#include <cstdint>

#include "runtime/memory/guest_memory.h"

namespace text {

inline constexpr uint32_t kFileTextureSlots = 64;
// Pictures loaded from the folder besides the fixed one in slot 0.
inline constexpr int32_t kMaxFolderPictures = 62;
inline constexpr uint32_t kNameSlots = 256;
inline constexpr uint32_t kNameSlotBytes = 256;
inline constexpr uint32_t kPathBytes = 256;

} // namespace text

// Lists the entries matching the listing root + path: up to 255 names are copied
// into the 256-byte name slots (an array of 256 guest pointers) with the low
// words of their sizes; the slot pointer after the last name becomes null.
void ListFolder(vell::GuestAddr path, vell::GuestAddr nameSlots, vell::GuestAddr sizes);
// Loads the fixed picture and up to 62 pictures of the folder, pattern after
// pattern, and sets FileTextureCount.
void LoadFileTextures();
// Releases every loaded file texture and clears its word.
void ReleaseFileTextures();
