// Start-up shape tables: heading profiles, traced paths, directions and centring.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/core/game_state_fields.h"
#include "game/render/image_layout_render.h"
#include "game/services/image_layout_services.h"
#include "game/services/shape_tables.h"
#include "tests/support/game_state_fixture.h"

namespace vell::test {
namespace {

struct ShapeFixture : GameStateFixture {
    // Replaces string s of the image (64 turn codes, then the closed mark or not).
    void SetString(uint32_t s, const std::string& text)
    {
        std::string bytes = text;
        bytes.resize(img::kShapeStringCapacity, '\0');
        memory.writeBytes(img::ShapeStrings + img::kShapeStringCapacity * s,
                          {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    }
    float Profile(uint32_t shape, uint32_t word) const
    {
        return state[gs::ShapeProfiles][kShapeProfileWords * shape + word];
    }
    float Point(uint32_t shape, uint32_t k, uint32_t c) const
    {
        return state[gs::ShapePoints][3 * (kShapePointCount * shape + k) + c];
    }
    float Direction(uint32_t shape, uint32_t k, uint32_t c) const
    {
        return state[gs::ShapeDirections][3 * (kShapePointCount * shape + k) + c];
    }
};

TEST(ShapeTables, StraightStringGivesALineCentredOnTheOrigin)
{
    ShapeFixture game;
    game.SetString(2, std::string(64, '.') + "*");
    StartupTables_Build();
    const float start = img::ShapeStartA();
    const float length = img::ShapeStepLength();
    for (uint32_t shape : {2u, 9u}) {
        for (uint32_t k = 0; k < 65; ++k) {
            EXPECT_EQ(game.Profile(shape, k), start);
            for (uint32_t c = 0; c < 3; ++c)
                EXPECT_EQ(game.Direction(shape, k, c), game.Direction(shape, 0, c));
        }
        EXPECT_EQ(game.Profile(shape, 65), img::TexUnitConstant());
        // With heading 0 the steps run along x; the box is 64 steps wide, 0 high.
        const float w = (64.0f * length - 0.0f) * img::ParticleCentringFactor();
        EXPECT_EQ(game.Point(shape, 0, 0), -w);
        EXPECT_EQ(game.Point(shape, 0, 1), 0.0f);
        for (uint32_t k = 1; k < 65; ++k)
            EXPECT_NEAR(game.Point(shape, k, 0) - game.Point(shape, k - 1, 0), length, 1e-5);
        EXPECT_NEAR(game.Point(shape, 64, 0), w, 1e-4);
        EXPECT_EQ(game.Point(shape, 32, 2), img::TexOriginConstant());
    }
    // The direction across the path is a unit vector at right angles to it.
    EXPECT_NEAR(game.Direction(2, 0, 0), 0.0f, 1e-6);
    EXPECT_NEAR(std::fabs(game.Direction(2, 0, 1)), 1.0f, 1e-6);
}

TEST(ShapeTables, TurnCodesAccumulateAndMirrorShapesTurnTheOtherWay)
{
    ShapeFixture game;
    game.SetString(0, "0123456." + std::string(56, '.') + "*");
    game.SetString(4, "1" + std::string(63, '.')); // open, starts at the origin value
    StartupTables_Build();
    const float start = img::ShapeStartA();
    float v = start;
    for (uint32_t c = 0; c < 7; ++c) {
        v = v + img::ShapeTurnSteps[c];
        EXPECT_EQ(game.Profile(0, c), v) << c;
    }
    EXPECT_EQ(game.Profile(0, 7), game.Profile(0, 6));
    EXPECT_EQ(game.Profile(0, 64), game.Profile(0, 0)); // closed: the first heading again
    EXPECT_EQ(game.Profile(0, 65), img::TexUnitConstant());

    // Open: word 64 keeps what the block held, word 65 is the open flag.
    EXPECT_EQ(game.Profile(4, 64), 0.0f);
    EXPECT_EQ(game.Profile(4, 65), img::TexOriginConstant());

    // Shape 7 starts where shape 0 does and turns by the negated steps; with a
    // start heading of 0 its path is shape 0's mirrored in the x axis.
    ASSERT_EQ(start, 0.0f);
    for (uint32_t k = 0; k < 64; ++k)
        EXPECT_EQ(game.Profile(7, k), -game.Profile(0, k)) << k;
    for (uint32_t k = 0; k < 65; ++k) {
        EXPECT_NEAR(game.Point(7, k, 0), game.Point(0, k, 0), 1e-3) << k;
        EXPECT_NEAR(game.Point(7, k, 1), -game.Point(0, k, 1), 1e-3) << k;
    }
}

TEST(ShapeTables, SampleShapesAreCentredAndTheirDirectionsAreUnitVectors)
{
    ShapeFixture game;
    StartupTables_Build();
    for (uint32_t shape = 0; shape < kShapeCount; ++shape) {
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (uint32_t k = 0; k < 65; ++k) {
            minX = std::fmin(minX, game.Point(shape, k, 0));
            maxX = std::fmax(maxX, game.Point(shape, k, 0));
            minY = std::fmin(minY, game.Point(shape, k, 1));
            maxY = std::fmax(maxY, game.Point(shape, k, 1));
            const float dx = game.Direction(shape, k, 0);
            const float dy = game.Direction(shape, k, 1);
            EXPECT_NEAR(dx * dx + dy * dy, 1.0f, 1e-5) << shape << " " << k;
        }
        EXPECT_NEAR(minX + maxX, 0.0f, 1e-3) << shape;
        EXPECT_NEAR(minY + maxY, 0.0f, 1e-3) << shape;
    }
}

} // namespace
} // namespace vell::test
