// What the scenes of the sample library place: every element type the game
// registers stands in some scene, so that the running game shows each of them,
// and the levels' surfaces and solids run every mode and turn they have.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/display/image_layout_display.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/scene_library.h"
#include "game/elements/image_layout_elements_b.h"
#include "game/elements/set_piece/set_piece.h"
#include "game/flow/element_registry.h"
#include "runtime/memory/be.h"
#include "tests/support/game_fixture.h"
#include "tests/support/game_state_fixture.h"

namespace {

// The sample scene library's bytes and its layout (empty when it does not check).
struct Library {
    std::vector<uint8_t> bytes;
    scenes::LibraryLayout layout;
};

Library SampleLibrary()
{
    Library library;
    const auto& files = vell::test::SampleData().files;
    auto found = files.find(img::scenes::kSceneLibraryFileName);
    EXPECT_NE(found, files.end());
    std::string reason;
    auto known = [](uint8_t id) { return img::ElementTemplateTable[id] != 0; };
    if (found == files.end() || scenes::CheckSceneLibrary(found->second, known, library.layout,
                                                          reason) != scenes::LibraryCheck::Ok) {
        ADD_FAILURE() << reason;
        library.layout.scenes.clear();
        return library;
    }
    library.bytes = found->second;
    return library;
}

// The element types of every element of every sample scene.
std::set<int32_t> PlacedTypes()
{
    std::set<int32_t> placed;
    const Library library = SampleLibrary();
    for (const scenes::LibraryScene& scene : library.layout.scenes)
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

// An integer parameter of a scene element as the library stores it.
int32_t IntParameter(const Library& library, const scenes::LibraryElement& e, uint32_t k)
{
    return vell::LoadBE<int32_t>(library.bytes.data() + e.offset + scenes::kElemIntValues + 4 * k);
}

// The levels (banks 1 and up) between them run every surface mode (integer
// parameter 8 bits 0x30) and both turned curves (0x40, 0x80) of the surface,
// and every shape-angle bit of the solids (integer parameter 13 bits
// 0x10..0x200), whether they draw themselves (templates 2..9 after the
// surface's) or record models for the world draw pass (template 12 after it).
TEST(SampleScenes, TheLevelsRunEverySurfaceModeTurnAndShapeAngle)
{
    vell::test::GameFixture game;
    namespace L = img::elements_b_layout;
    const Library library = SampleLibrary();
    std::set<int32_t> modes;
    int32_t turns = 0, angles = 0, levels = 0;
    for (const scenes::LibraryScene& scene : library.layout.scenes) {
        if (scene.bank < 1)
            continue;
        ++levels;
        for (const scenes::LibraryElement& e : scene.elements) {
            if (e.templateId == L::kFirstTemplate) {
                const int32_t options = IntParameter(library, e, 8);
                modes.insert((options >> 4) & 3);
                turns |= options & 0xC0;
            } else if ((e.templateId >= L::kFirstTemplate + 2 &&
                        e.templateId < L::kFirstTemplate + 10) ||
                       e.templateId == L::kFirstTemplate + 12) {
                angles |= IntParameter(library, e, 13) & 0x3F0;
            }
        }
    }
    EXPECT_EQ(levels, 100);
    EXPECT_EQ(modes, (std::set<int32_t>{0, 1, 2, 3})) << "surface modes";
    EXPECT_EQ(turns, 0xC0) << "turned curves";
    EXPECT_EQ(angles, 0x3F0) << "shape-angle bits";
}

// Every interlude's rim, where the creature and the items meet, lies wholly in
// the picture of the layers' own view (in front of its near plane and inside
// its edges) and reaches well out from its middle.
TEST(SampleScenes, EveryInterludesRimFillsTheLayersView)
{
    vell::test::GameStateFixture game; // the game's pools, which the set-up allocates from
    namespace k = img::set_piece_layout;
    constexpr uint8_t kSetPieceTemplate = 24;
    const Library library = SampleLibrary();
    // The layers' look-at: from (0, 0, eye height) towards (0, 1, 0), up along z.
    const float eyeZ = img::LayerEyeHeight(), upZ = img::LayerUpZ(), near = img::LayerNear();
    const float half = img::LayerDefaultSize() / 2.0f;
    const float fl = std::sqrt(1.0f + eyeZ * eyeZ);
    const float f[3] = {0.0f, 1.0f / fl, -eyeZ / fl};
    // right = up x forward, normalised; down the picture = forward x right.
    const float r[3] = {-upZ * f[1] / std::fabs(upZ * f[1]), 0.0f, 0.0f};
    const float u[3] = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2],
                        f[0] * r[1] - f[1] * r[0]};
    int32_t interludes = 0;
    for (const scenes::LibraryScene& scene : library.layout.scenes) {
        if (scene.bank != 0 || scene.block < 4)
            continue;
        for (const scenes::LibraryElement& e : scene.elements) {
            if (e.templateId != kSetPieceTemplate)
                continue;
            ++interludes;
            const GuestAddr addr = vell::Memory().heap().alloc(kElementSize, 16);
            ASSERT_NE(addr, 0u);
            Element& element = *vell::Memory().as<Element>(addr);
            std::memset(&element, 0, sizeof element);
            element.Type = 24;
            for (uint32_t i : {0u, 8u})
                element.IntValue[i] = IntParameter(library, e, i);
            for (uint32_t i : {0u, 1u, 4u, 12u})
                element.FloatValue[i] = vell::LoadBE<float>(library.bytes.data() + e.offset +
                                                            scenes::kElemFloatValues + 4 * i);
            ASSERT_TRUE(Element24_Setup(addr));
            const auto* track =
                vell::Memory().as<set_piece::TrackPoint>(uint32_t(element.Private[1]));
            ASSERT_NE(track, nullptr);
            float widest = 0.0f;
            for (int32_t i = 0; i < set_piece::kTrackPoints; ++i) {
                const float p[3] = {float(track[i].x) + float(track[i].nx) * k::ClawOffset(),
                                    float(track[i].y) + float(track[i].ny) * k::ClawOffset(),
                                    k::RimConstant() - eyeZ};
                const float depth = p[0] * f[0] + p[1] * f[1] + p[2] * f[2];
                ASSERT_GT(depth, near) << "block " << int(scene.block) << ", rim point " << i;
                const float across = (p[0] * r[0] + p[1] * r[1] + p[2] * r[2]) * near / depth;
                const float down = (p[0] * u[0] + p[1] * u[1] + p[2] * u[2]) * near / depth;
                EXPECT_LE(std::fabs(across), half)
                    << "block " << int(scene.block) << ", rim point " << i;
                EXPECT_LE(std::fabs(down), half)
                    << "block " << int(scene.block) << ", rim point " << i;
                widest = std::max(widest, std::fabs(across));
            }
            EXPECT_GT(widest, 0.3f * half) << "block " << int(scene.block);
            Element24_Destroy(addr);
        }
    }
    EXPECT_EQ(interludes, 12);
}

} // namespace
