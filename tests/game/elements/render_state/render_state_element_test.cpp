/*
 * Checks the type-33 element, which stores its flags word in the render state and, with the
 * depth-test flag set, also publishes sixteen shader constants. Shader 6 then adds three more
 * constants to the text batch. The fixture supplies a zeroed element with known values and a
 * simple screen matrix. The tests run the element directly or through the type table, then read
 * the game state and the text batch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/elements/render_state/render_state_element.h"
#include "game/render/matrix.h"
#include "game/render/render_access.h"
#include "tests/support/render_fixture.h"

namespace {

// Sample constants: K0 = 0, K1 = 1, K2 = 0.5, K3 = 2.
struct RenderStateFixture : vell::test::RenderFixture {
    vell::GuestAddr addr = 0;
    Element* element = nullptr;
    RenderStateFixture()
    {
        addr = memory.heap().alloc(kElementSize);
        std::memset(memory.translate(addr), 0, kElementSize);
        element = Element_At(addr);
        element->Type = 33;
        // The values 1 to 11 are all different, so a published constant shows which field it came
        // from.
        for (int i = 0; i < 11; ++i)
            element->FloatValue[i] = float(i + 1);
        // Screen matrix: scale by 2 and move by (10, 20, 30).
        const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};
        Mat_SetScreenMatrix(Matrix(m));
        render::TextBatch().extraCount = 0;
    }
    float Constant(uint32_t i) { return Game_State()[gs::StateConstantBlock][i]; }
};

TEST(RenderStateElement, WithoutDepthTestOnlyTheFlagsChange)
{
    RenderStateFixture game;
    // A marker value: it survives only if the run leaves the constant block alone.
    Game_State()[gs::StateConstantBlock][0] = 77.0f;
    game.element->IntValue[1] = int32_t(0x12340080);
    // Shader 6 is the one with extra constants, so a count of 0 below shows that they too depend
    // on the depth test.
    game.element->IntValue[2] = 6;
    Element33_Run(game.addr);
    EXPECT_EQ(uint32_t(Game_State()[gs::RenderStateFlags]), 0x12340080u); // all 32 bits kept
    EXPECT_EQ(game.Constant(0), 77.0f);
    EXPECT_EQ(int32_t(render::TextBatch().extraCount), 0);
}

TEST(RenderStateElement, RunsThroughTheElementTypeTable)
{
    RenderStateFixture game;
    ElementType_ClearAll();
    RenderState_RegisterElementTypes();
    game.element->IntValue[1] = 0x80;
    ElementType_Handlers(33).run(ElementCall{game.addr, 0, 0, 0});
    EXPECT_EQ(uint32_t(Game_State()[gs::RenderStateFlags]), 0x80u);
    EXPECT_EQ(ElementType_Handlers(33).destroy, &Element_DestroyNone);
    ElementType_ClearAll();
}

TEST(RenderStateElement, DepthTestPublishesTheConstantsAndShaderSixItsScaleAndRotation)
{
    RenderStateFixture game;
    game.element->IntValue[1] = 0x200;
    game.element->IntValue[2] = 3;
    Element33_Run(game.addr);
    // The first three values are the point (1, 2, 3) taken through the screen matrix: 1 x 2 + 10 =
    // 12, 2 x 2 + 20 = 24, 3 x 2 + 30 = 36. The values 4 to 10 pass through unchanged, with zeros
    // as padding.
    const float expected[16] = {12, 24, 36, 1, 4, 5, 6, 0, 7, 8, 9, 0, 10, 0, 0, 0};
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(game.Constant(i), expected[i]) << i;
    EXPECT_EQ(int32_t(render::TextBatch().extraCount), 0);

    for (float source : {11.0f, -11.0f}) {
        game.element->FloatValue[10] = source;
        game.element->IntValue[2] = 6;
        Element33_Run(game.addr);
        const auto& text = render::TextBatch();
        ASSERT_EQ(int32_t(text.extraCount), 3);
        EXPECT_EQ(int32_t(text.extraFirstRegister), 20);
        // The scale uses the size of the source without its sign: log(11 + 1) x K2. The angle
        // below keeps the sign, giving 22 or -22 radians.
        const float s = float(std::log(12.0)) * 0.5f;
        const float a = source * 2.0f;
        EXPECT_FLOAT_EQ(float(text.extraConstants[0].x), s); // the same for -source
        EXPECT_FLOAT_EQ(float(text.extraConstants[0].w), 1.0f);
        EXPECT_FLOAT_EQ(float(text.extraConstants[1].y), std::cos(a));
        EXPECT_FLOAT_EQ(float(text.extraConstants[1].z), std::sin(a));
        EXPECT_FLOAT_EQ(float(text.extraConstants[2].y), -std::sin(a));
    }
}

} // namespace
