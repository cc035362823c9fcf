// The object map (type 17): one small square per target of the world, placed
// on the screen plane by the target's surface coordinates.
#pragma once

#include <cstdint>

#include "game/core/image_layout.h"
#include "runtime/memory/guest_memory.h"

namespace img {
namespace object_map_layout {
inline constexpr GuestAddr kValues = region::kElements + 0x12000;
inline constexpr ImageValue<float> MapScale{kValues + 0x00};
inline constexpr ImageValue<float> MapOffset{kValues + 0x04};
inline constexpr ImageValue<double> ScreenScale{kValues + 0x08};
inline constexpr ImageValue<float> HalfSize{kValues + 0x10};
inline constexpr ImageValue<float> Depth{kValues + 0x14};
} // namespace object_map_layout
} // namespace img

// The handler: draws the world's active targets while a player is registered.
void Element17_Run(vell::GuestAddr element);
// Registers type 17 in the element-type table.
void ObjectMap_RegisterElementTypes();
