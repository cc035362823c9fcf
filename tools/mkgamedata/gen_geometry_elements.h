// The geometry element types' templates as the sample scenes place them.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mkgamedata/scene_library_writer.h"

namespace mkgamedata {

// Template ids of the six geometry element types' sample templates.
enum GeometryTemplate : uint8_t {
    kTunnelTemplate = 112, // type 15
    kTrailFieldTemplate,   // type 22
    kSourcePlotTemplate,   // type 2
    kHistoryPlotTemplate,  // type 23
    kChainsTemplate,       // type 26
    kPyramidTemplate,      // type 27
    kGeometryTemplateEnd,
};

// One scene element per template, in template order, with the template's values.
std::vector<SceneElementSpec> GeometrySceneElements();

} // namespace mkgamedata
