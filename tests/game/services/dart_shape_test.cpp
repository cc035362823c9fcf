// The retained dart shape: 48 vertices in one triangle-list batch, recorded into
// its slot or drawn at once for slot 0.
#include <gtest/gtest.h>

#include "game/core/game_state_fields.h"
#include "game/render/batch.h"
#include "game/services/dart_shape.h"
#include "game/services/image_layout_services.h"
#include "tests/support/render_fixture.h"

namespace vell::test {
namespace {

using gpu::Topology;

// Byte offsets in the 76-byte batch vertex.
constexpr uint32_t kPosition = 0, kNormal = 12, kTexCoord0 = 28, kTexCoord1 = 36;

TEST(DartShape, RecordsFourNestedDartsIntoItsSlot)
{
    RenderFixture game;
    DartShape_Record(3);
    EXPECT_TRUE(game.Draws().empty());
    // Slots are numbered from 1 and their counts from 0, so slot 3 is found at index 2.
    EXPECT_EQ(game.state[gs::RetainedCounts][2], 48);

    Batch_DrawRetained(3);
    ASSERT_EQ(game.Draws().size(), 1u);
    const gpu::RecordedDraw& draw = game.Draws()[0];
    EXPECT_EQ(draw.topology, Topology::Triangles);
    ASSERT_EQ(draw.vertexCount, 48u);

    // Half width and depth start at the outermost dart and shrink at the end of each level.
    float w = img::DartHalfWidth();
    float d = img::DartDepth();
    const float u = img::DartTailU();
    for (uint32_t level = 0; level < 4; ++level) {
        struct Expected {
            float x, y, z, u, v;
        };
        // A dart is two flat triangles that share the edge from its centre to its tip at +d. The
        // pair is listed twice with the same winding, giving 12 vertices a level and 48 over four
        // levels.
        const Expected vertices[12] = {
            {-w, 0, -d, u, 0}, {0, 0, d, 0, 1},  {0, 0, 0, 0, 0},   {0, 0, 0, 0, 0},
            {0, 0, d, 0, 1},   {w, 0, -d, 1, 0}, {-w, 0, -d, u, 0}, {0, 0, d, 0, 1},
            {0, 0, 0, 0, 0},   {0, 0, 0, 0, 0},  {0, 0, d, 0, 1},   {w, 0, -d, 1, 0},
        };
        for (uint32_t i = 0; i < 12; ++i) {
            const uint32_t v = 12 * level + i;
            const Expected& e = vertices[i];
            SCOPED_TRACE(v);
            EXPECT_EQ(draw.FloatAt(v, kPosition + 0), e.x);
            EXPECT_EQ(draw.FloatAt(v, kPosition + 4), e.y);
            EXPECT_EQ(draw.FloatAt(v, kPosition + 8), e.z);
            EXPECT_EQ(draw.FloatAt(v, kNormal + 0), 0.0f);
            EXPECT_EQ(draw.FloatAt(v, kNormal + 4), 1.0f);
            EXPECT_EQ(draw.FloatAt(v, kNormal + 8), 0.0f);
            EXPECT_EQ(draw.FloatAt(v, kTexCoord0 + 0), e.u);
            EXPECT_EQ(draw.FloatAt(v, kTexCoord0 + 4), e.v);
            // Both texture coordinate sets carry the same values.
            EXPECT_EQ(draw.FloatAt(v, kTexCoord1 + 0), e.u);
            EXPECT_EQ(draw.FloatAt(v, kTexCoord1 + 4), e.v);
        }
        // The product is formed in double and rounded to float at every level, and the next level
        // starts from the rounded value. The comparisons are exact, so scaling from the first size
        // by a power of the factor could differ in the last bit.
        w = float(double(w) * img::DartLevelFactor());
        d = float(double(d) * img::DartLevelFactor());
    }
}

TEST(DartShape, SlotZeroDrawsAtOnceAndARecordingIsReplaced)
{
    RenderFixture game;
    DartShape_Record(0);
    ASSERT_EQ(game.Draws().size(), 1u);
    EXPECT_EQ(game.Draws()[0].vertexCount, 48u);

    // 0x10005 keeps 5 in its low half, so both calls record into slot 5. The second replaces the
    // first, which is why the count is 48 and not 96.
    DartShape_Record(0x10005); // only the low 16 bits count
    DartShape_Record(5);
    EXPECT_EQ(game.Draws().size(), 1u);
    EXPECT_EQ(game.state[gs::RetainedCounts][4], 48);
    Batch_DrawRetained(5);
    // Recording added no draw, so the second one comes from drawing the slot.
    ASSERT_EQ(game.Draws().size(), 2u);
    EXPECT_EQ(game.Draws()[1].vertexCount, 48u);
}

} // namespace
} // namespace vell::test
