// Start-up shape tables: fourteen flat outline shapes traced once at start-up
// into ShapeProfiles, ShapeDirections and ShapePoints for element type 15. A
// shape is a pen path of 65 equal steps whose heading turns by the codes of one
// of seven image strings; shapes 7..13 repeat 0..6 with every turn reversed.
#pragma once

#include <cstdint>

inline constexpr uint32_t kShapeCount = 14;
inline constexpr uint32_t kShapePointCount = 65;
inline constexpr uint32_t kShapeProfileWords = 66;

void StartupTables_Build();
