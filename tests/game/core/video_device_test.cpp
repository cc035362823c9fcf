/*
 * Checks how creating the video device turns a display mode into a back buffer and the shared
 * display globals. Each case sets the mode first, because initialization reads it, and then
 * compares the globals. A recording backend takes the place of a real graphics device.
 */
#include <gtest/gtest.h>

#include "game/core/core_globals.h"
#include "game/core/hresult.h"
#include "game/core/video_device.h"
#include "platform/sys/sys_video.h"
#include "runtime/gpu/backend.h"
#include "runtime/gpu/recording/recording_backend.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace vell;

struct VideoFixture : test::GameFixture {
    VideoFixture() { gpu::InstallBackend(std::make_shared<gpu::RecordingBackend>(true)); }
    ~VideoFixture()
    {
        // The device is released while its backend is still installed.
        ReleaseVideoDevice();
        sys::SetDisplayMode({});
        gpu::InstallBackend(nullptr);
    }
};

TEST(VideoDevice, TheBackBufferFollowsTheDisplay)
{
    struct Case {
        sys::DisplayMode display;
        uint32_t width, height, multisample, lowRes, widescreen;
        bool wideAspect;
    };
    // With the fourth field set, the back buffer is 1280 by 720 whatever the display size;
    // otherwise it copies the display. The third field drives widescreen and the aspect ratio.
    // Multisampling and low resolution are expected only where both are false.
    const Case cases[] = {
        {{640, 480, false, false}, 640, 480, 1, 1, 0, false},
        {{854, 480, true, false}, 854, 480, 0, 0, 1, true},
        {{800, 800, false, false}, 800, 800, 1, 1, 0, false},
        {{640, 480, false, true}, 1280, 720, 0, 0, 0, false},
        {{1920, 1080, true, true}, 1280, 720, 0, 0, 1, true},
    };
    for (const Case& c : cases) {
        VideoFixture f;
        sys::SetDisplayMode(c.display);
        ASSERT_EQ(InitVideoDevice(), S_OK);
        const core::CoreGlobals& g = core::Globals();
        EXPECT_NE(g.videoDevice, 0u);
        EXPECT_EQ(g.presentParams.backBufferWidth, c.width);
        EXPECT_EQ(g.presentParams.backBufferHeight, c.height);
        EXPECT_EQ(g.presentParams.multiSampleType, c.multisample);
        EXPECT_EQ(g.presentParams.backBufferFormat, gfx::kFormatArgb8);
        EXPECT_EQ(g.presentParams.autoDepthStencilFormat, gfx::kFormatDepth24Stencil8);
        EXPECT_EQ(g.presentParams.presentationInterval, 1u);
        EXPECT_EQ(g.videoLowRes, c.lowRes);
        EXPECT_EQ(g.widescreen, c.widescreen);
        EXPECT_EQ(g.displayWidth, c.width);
        EXPECT_EQ(g.displayHeight, c.height);
        EXPECT_EQ(float(g.aspectRatio),
                  c.wideAspect ? img::AspectRatioWide() : img::AspectRatioStandard());
        // The fixture's destructor releases again, so a release without a device must be accepted.
        ReleaseVideoDevice();
        EXPECT_EQ(core::Globals().videoDevice, 0u);
    }
}

} // namespace
