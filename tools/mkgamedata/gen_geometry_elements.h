// The sample values of the geometry element types' templates (2, 15, 22, 23,
// 26, 27; their template ids are their type codes) and the scene elements that
// place them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/display/element_record.h"
#include "tools/mkgamedata/scene_library_writer.h"

namespace mkgamedata {

// The six types in the order the sample layer places them.
inline constexpr uint8_t kGeometryTypes[] = {
    element_type::kTunnel,      element_type::kTrailField,   element_type::kSourcePlot,
    element_type::kHistoryPlot, element_type::kSpringChains, element_type::kPyramidTube};

// The template values of a geometry type; false for any other type.
bool GeometryTemplateValues(int32_t type, std::array<int32_t, 16>& ints,
                            std::array<float, 16>& floats);

// One scene element per geometry type, in kGeometryTypes order, with the
// template's values.
std::vector<SceneElementSpec> GeometrySceneElements();

} // namespace mkgamedata
