// The front end seen through the game camera: on the title, the main menu and
// the options menu, everything the front end draws lands inside the picture,
// can be seen, and its pictures and text stand upright.
#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include <gmock/gmock.h>

#include "game/frontend/frontend.h"
#include "tests/integration/front_end_projection.h"
#include "tests/integration/scripted_play.h"

namespace vell::test {
namespace {

using FrontEndPicture = LaunchFixture;

// Reads the current screen's number straight from the game's memory; the script below waits for 0
// as the main menu and 24 as the options menu.
int32_t FrontEndScreen()
{
    return Memory().read<int32_t>(FrontEnd_ScreenAddr());
}

// Returns void because the ASSERT macros need it; a failed one leaves only this function.
void ChecksThePicture(PlaySession& play, const std::string& screen)
{
    // These point into the recorded frame, so no frame may be played while they are in use.
    const std::vector<const gpu::RecordedDraw*> draws = FrontEndDraws(play.LastFrame());
    ASSERT_GE(draws.size(), 3u) << screen << ": the scene's picture and the screen's own draws";
    // The picture spans -1 to 1, and the extra thousandth absorbs rounding in the matrix product
    // and the divide by w.
    constexpr float kEdge = 1.0f + 1e-3f;
    size_t uprightQuads = 0;
    for (size_t n = 0; n < draws.size(); ++n) {
        const gpu::RecordedDraw& d = *draws[n];
        // One vertex with some alpha is enough, so a quad that fades out towards one side still
        // passes.
        uint32_t mostAlpha = 0;
        float farthest = 0; // from the centre, in x or y
        for (uint32_t i = 0; i < d.vertexCount; ++i) {
            const ScreenVertex s = Project(d, i);
            // Project leaves x and y at 0 for a vertex behind the camera, which would otherwise
            // pass the edge check as the centre.
            ASSERT_FALSE(s.behind) << screen << " draw " << n << " vertex " << i;
            farthest = std::max({farthest, std::abs(s.x), std::abs(s.y)});
            mostAlpha = std::max(mostAlpha, s.alpha);
        }
        EXPECT_LE(farthest, kEdge) << screen << " draw " << n << " lies inside the picture";
        EXPECT_GT(mostAlpha, 0u) << screen << " draw " << n << " can be seen";
        // A textured quad stands upright when its top edge samples the upper rows.
        if (d.topology != gpu::Topology::Quads || !FindElement(d, gpu::kUsageTexCoord))
            continue;
        // Leftover vertices that make no whole quad are skipped: with 6 vertices only q = 0 runs.
        for (uint32_t q = 0; q + 3 < d.vertexCount; q += 4) {
            std::array<ScreenVertex, 4> c;
            for (uint32_t k = 0; k < 4; ++k)
                c[k] = Project(d, q + k);
            // y grows upwards while v grows down the texture, so the highest corner of an upright
            // quad has the smaller v, say 0 against 1.
            auto [low, high] = std::minmax_element(
                c.begin(), c.end(),
                [](const ScreenVertex& a, const ScreenVertex& b) { return a.y < b.y; });
            // Both corners sample the same row, so the quad has no up or down to judge and is not
            // counted.
            if (high->v == low->v)
                continue;
            EXPECT_LT(high->v, low->v)
                << screen << " draw " << n << " quad " << q / 4 << " is upside down";
            ++uprightQuads;
        }
    }
    // Counted over all draws together, so that a screen whose quads were all skipped above cannot
    // pass.
    EXPECT_GE(uprightQuads, 3u) << screen << ": the picture and the text's glyphs";
}

TEST_F(FrontEndPicture, TitleMainMenuAndOptionsLieInsideThePictureUpright)
{
    ScriptRunner runner(context_, paths_);
    std::vector<Step> script;
    script.push_back(TheSplashRunsOut());
    script.push_back(Step("the title's picture").Frames(20).Check([](PlaySession& play) {
        ChecksThePicture(play, "title");
    }));
    script.push_back(
        Step("A opens the main menu").Press(input::kButtonA).Frames(10).Until([](PlaySession&) {
            return FrontEndScreen() == 0;
        }));
    script.push_back(Step("the main menu's picture").Frames(20).Check([](PlaySession& play) {
        ChecksThePicture(play, "main menu");
    }));
    // The selection is not checked here; the wait for screen 24 in the next step shows whether the
    // three moves reached Options.
    for (int i = 0; i < 3; ++i)
        script.push_back(Step("down to Options").Press(input::kDpadDown).Frames(2));
    script.push_back(
        Step("A opens the options menu").Press(input::kButtonA).Frames(10).Until([](PlaySession&) {
            return FrontEndScreen() == 24;
        }));
    script.push_back(Step("the options menu's picture").Frames(10).Check([](PlaySession& play) {
        ChecksThePicture(play, "options");
    }));
    // The steps above were only queued; they play here in that order, each menu reached from the
    // one before.
    runner.Run(script);
}

} // namespace
} // namespace vell::test
