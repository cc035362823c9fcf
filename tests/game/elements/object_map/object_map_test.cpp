/*
 * Checks the type 17 element by running its registered handler and counting what the recording
 * device holds. The fixture makes the map, a type 13 player and a world header, and the test links
 * targets into that header's active list. The player and the header are handed over through the
 * game state. The steps run in a fixed order, from no player to an empty list, and each relies on
 * the state and draw records left by the one before.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/elements/object_map/object_map.h"
#include "game/world/world_records.h"
#include "tests/support/render_fixture.h"

namespace {

using vell::GuestAddr;

struct ObjectMapFixture : vell::test::RenderFixture {
    ObjectMapFixture()
    {
        ElementType_ClearAll();
        ObjectMap_RegisterElementTypes();
        map = NewElement(17);
        player = NewElement(13);
        header = memory.heap().alloc(sizeof(WorldHeader), 16);
        *memory.as<WorldHeader>(header) = WorldHeader{};
        state[gs::WorldHeaderPtr] = header;
    }
    ~ObjectMapFixture() { ElementType_ClearAll(); }
    GuestAddr NewElement(int32_t type)
    {
        GuestAddr e = memory.heap().alloc(kElementSize, 16);
        std::memset(memory.translate(e), 0, kElementSize);
        memory.as<Element>(e)->Type = type;
        memory.as<Element>(e)->SetupState = 1;
        return e;
    }
    // Targets at the given x positions, linked into the active target list.
    void Targets(std::initializer_list<float> xs)
    {
        // Each object is put in front of the one before, so the last position heads the list; with
        // no positions the head stays 0.
        GuestAddr next = 0;
        for (float x : xs) {
            GuestAddr o = memory.heap().alloc(sizeof(WorldObject), 16);
            *memory.as<WorldObject>(o) = WorldObject{};
            memory.as<WorldObject>(o)->position[0] = x;
            memory.as<WorldObject>(o)->next = next;
            next = o;
        }
        memory.as<WorldHeader>(header)->targetsActive = next;
    }
    void Run() { ElementType_Handlers(17).run(ElementCall{map, 0, 0, 0}); }
    GuestAddr map = 0, player = 0, header = 0;
};

TEST(ObjectMap, DrawsOneSquarePerTargetWhileAPlayerIsRegistered)
{
    ObjectMapFixture f;
    f.Targets({0.25f, 0.5f, 0.5f});
    f.Run(); // no player registered
    EXPECT_EQ(int32_t(f.memory.as<Element>(f.map)->SetupState), 0);
    EXPECT_TRUE(f.Draws().empty());

    f.state[gs::RegisteredType13Element] = f.player;
    f.Run(); // the player has no record
    EXPECT_TRUE(f.Draws().empty());

    // A non-zero Private[0] is enough to count as a record here; its 64 bytes are not filled in.
    f.memory.as<Element>(f.player)->Private[0] = f.memory.heap().alloc(64, 16);
    f.Run();
    ASSERT_EQ(f.Draws().size(), 1u);
    const uint32_t perTarget = f.Draws()[0].vertexCount / 3;
    // The division above rounds down, so this holds only if the three targets share the vertices
    // evenly: 13 would give 4 each and only 12 back.
    EXPECT_EQ(f.Draws()[0].vertexCount, 3 * perTarget);
    EXPECT_GE(perTarget, 4u);

    f.Targets({});
    f.Run(); // an empty list opens no batch
    EXPECT_EQ(f.Draws().size(), 1u);
    EXPECT_EQ(ElementType_Handlers(17).destroy, &Element_DestroyNone);
}

} // namespace
