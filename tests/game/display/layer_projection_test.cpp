/*
 * Checks the projection and view matrices that layers, camera elements and the camera record
 * produce. Each test sets sizes, planes or an eye position, calls one routine directly and
 * compares gs::ScreenMatrix with the result of Mat_PerspectiveOffCenter for extents written out by
 * hand. The tests therefore fix the extents, their signs and their rounding, and leave the matrix
 * formula to that function.
 */
#include <gtest/gtest.h>

#include "game/display/display_globals.h"
#include "game/display/image_layout_display.h"
#include "game/display/layer_projection.h"
#include "game/render/matrix.h"
#include "tests/game/display/display_fixture.h"

namespace display_test {
namespace {

struct LayerProjectionTest : testing::Test, DisplayFixture {
    // The screen matrix that Mat_PerspectiveOffCenter gives for these extents.
    std::vector<float> Expected(float top, float bottom, float left, float right, float n, float f)
    {
        // The routine writes to a guest address, so the 16 floats of 4 bytes need a 64-byte guest
        // block before they can be copied out.
        GuestAddr m = memory.heap().alloc(64, 16);
        Mat_PerspectiveOffCenter(m, top, bottom, left, right, n, f);
        std::vector<float> out(16);
        for (uint32_t i = 0; i < 16; ++i)
            out[i] = memory.read<float>(m + 4 * i);
        return out;
    }
    std::vector<float> Screen()
    {
        std::vector<float> out(16);
        for (uint32_t i = 0; i < 16; ++i)
            out[i] = state[gs::ScreenMatrix][i];
        return out;
    }
};

TEST_F(LayerProjectionTest, LayerProjectionSpansHalfTheSizeToEitherSide)
{
    Build({0x05, 0xFF, 0xFE});
    struct Case {
        float width, height;
        float top, bottom, left, right;
    };
    // Half of 5 is 2.5, which becomes 3 and -3 vertically but -2 and 2 horizontally. Even sizes
    // halve exactly: 640 x 360 gives 320 and 180.
    const Case cases[] = {
        {512, 512, 256, -256, -256, 256},
        {5, 5, 3, -3, -2, 2}, // odd sizes round differently on the two sides
        {640, 360, 180, -180, -320, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        LayerOf(0)->Width = c.width;
        LayerOf(0)->Height = c.height;
        Layer_SetProjection(Set().Layers[0]);
        // Exact comparison works because both matrices come from the same function with the same
        // inputs.
        EXPECT_EQ(Screen(), Expected(c.top, c.bottom, c.left, c.right, img::LayerNear(),
                                     img::LayerProjectionFar()));
    }
    TearDownSet();
}

TEST_F(LayerProjectionTest, CameraElementSetsItsProjectionAndMultipliesItsViewOn)
{
    Build({0x0C, 0x0C, 0xFF, 0xFE});
    Element& camera = *ElementOf(0, 0);
    for (auto& v : camera.FloatValue)
        v = 0.0f;
    // Parameters 4 and 5 are the near and far planes, 1 and 50 in the expected matrix below.
    camera.FloatValue[4] = 1.0f;
    camera.FloatValue[5] = 50.0f;
    GuestAddr view = display::kLayerViewMatrixAddr;
    Mat_Identity(view);
    state[gs::CameraLookDirection][2] = 1.0f;
    Element12_Run(ElementAddr(0, 0), view);
    float s = img::ImageOne() * img::CameraElementScale();
    // Top is -s and bottom is s, the opposite signs to a layer's own projection.
    EXPECT_EQ(Screen(), Expected(-s, s, -s, s, 1.0f, 50.0f));
    // The eye at the origin looking along +z: the look-at is the identity.
    std::vector<float> first(16);
    for (uint32_t i = 0; i < 16; ++i)
        first[i] = memory.read<float>(view + 4 * i);
    EXPECT_FLOAT_EQ(first[0], 1.0f);
    EXPECT_FLOAT_EQ(first[10], 1.0f);
    EXPECT_FLOAT_EQ(first[14], 0.0f);
    // A second camera with its eye moved multiplies its look-at onto that view.
    Element& second = *ElementOf(0, 1);
    for (auto& v : second.FloatValue)
        v = 0.0f;
    second.FloatValue[4] = 1.0f;
    second.FloatValue[5] = 50.0f;
    // Parameter 9 is the eye's z. The view still holds the identity from the first camera, so the
    // product is this look-at alone: an eye at -10 looking along +z puts the origin at 0 - (-10) =
    // 10.
    second.FloatValue[9] = -10.0f;
    Element12_Run(ElementAddr(0, 1), view);
    EXPECT_FLOAT_EQ(memory.read<float>(view + 4 * 14), 10.0f);
    // Slot 0 holds the view.
    EXPECT_FLOAT_EQ(float(state[gs::SlotMatrices][14]), 10.0f);
    TearDownSet();
}

TEST_F(LayerProjectionTest, CameraMatrixComesFromTheCameraRecord)
{
    state[gs::CameraHalfWidth] = 4.0f;
    state[gs::CameraHalfHeight] = 3.0f;
    state[gs::CameraNear] = 2.0f;
    state[gs::CameraFar] = 80.0f;
    state[gs::CameraEye][2] = -5.0f;
    state[gs::CameraUp][1] = 1.0f;
    GuestAddr out = state.addressOf(gs::CameraMatrix);
    Layer_SetCameraMatrix(state.addressOf(gs::CameraEye), out);
    // The half sizes are used as they stand, without another division: height 3 gives 3 and -3,
    // width 4 gives -4 and 4.
    EXPECT_EQ(Screen(), Expected(3.0f, -3.0f, -4.0f, 4.0f, 2.0f, 80.0f));
    EXPECT_FLOAT_EQ(float(state[gs::CameraMatrix][14]), 5.0f); // eye 5 behind the target
}

} // namespace
} // namespace display_test
