// What the scenes of the sample library place: every element type the game
// registers stands in some scene, so that the running game shows each of them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/flow/element_registry.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/scene_library.h"
#include "tests/support/game_fixture.h"

namespace {

// The element types of every element of every sample scene.
std::set<int32_t> PlacedTypes()
{
    const auto& files = vell::test::SampleData().files;
    auto found = files.find(img::scenes::kSceneLibraryFileName);
    EXPECT_NE(found, files.end());
    scenes::LibraryLayout layout;
    std::string reason;
    auto known = [](uint8_t id) { return img::ElementTemplateTable[id] != 0; };
    std::set<int32_t> placed;
    if (found == files.end() ||
        scenes::CheckSceneLibrary(found->second, known, layout, reason) != scenes::LibraryCheck::Ok) {
        ADD_FAILURE() << reason;
        return placed;
    }
    for (const scenes::LibraryScene& scene : layout.scenes)
        for (const scenes::LibraryElement& e : scene.elements)
            placed.insert(vell::Memory().read<int32_t>(img::ElementTemplateTable[e.templateId]));
    return placed;
}

TEST(SampleScenes, PlaceEveryRegisteredElementType)
{
    vell::test::GameFixture game;
    Game_RegisterElementTypes();
    const std::set<int32_t> placed = PlacedTypes();
    for (int32_t type = 1; type < kElementTypeCount; ++type) {
        if (ElementType_Handlers(type).run == nullptr)
            continue;
        EXPECT_TRUE(placed.count(type)) << "element type " << type << " is in no sample scene";
    }
}

} // namespace
