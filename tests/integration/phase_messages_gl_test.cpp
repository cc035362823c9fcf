// The phase machine's messages as a player meets them: runs from the
// process's first frame driven by the simulated controller alone, drawn by the
// gl back end in a hidden window (run under Xvfb); MessageShows checks that
// the scene's message element is on while the screen word holds the message
// and that its dots reach the picture.
//
// The six messages and what selects them:
//   0 "PRESS START"  the title menu (and the first frame): no title scene
//                    places the element, since the front end's screens and
//                    menus all stand over the title's scene;
//   1 "GAME OVER"    a run lost (the game-over scene; level_frame_gl_test
//                    checks it at the end of the idle player's run) or quit
//                    from the pause menu (the title's scene);
//   2 "GET READY"    the start choice, and on through the level select into
//                    the run: the start choice's scene shows it;
//   3 "WELL DONE"    the end of the tutorial's last level: the results;
//   4 "ALL CLEAR"    the end of the hundredth level: the results; from the
//                    first frame a run reaches it only after clearing at least
//                    ninety-one levels (a new profile starts at the ninth at
//                    most), far beyond a test's few seconds;
//   5 "BONUS"        selected by nothing: no phase writes it.
#include <SDL.h>

#include <gmock/gmock.h>

#include "game/core/game_state_fields.h"
#include "game/flow/phase_machine.h"
#include "game/frontend/frontend.h"
#include "tests/integration/gl_drawing.h"
#include "tests/integration/phase_message_check.h"

namespace vell::test {
namespace {

class PhaseMessagesGl : public LaunchFixture {
  protected:
    PhaseMessagesGl() { dummyVideo_ = false; }

    void Run(const std::vector<Step>& script)
    {
        auto window = HiddenGlWindow::Create(320, 180);
        ASSERT_TRUE(window) << SDL_GetError();
        ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
        runner.Run(script);
        EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
    }
};

// A change of scene fades the picture out and in again over about a second.
constexpr int32_t kSceneFadeIn = 90;

TEST_F(PhaseMessagesGl, TheStartChoiceSaysGetReady)
{
    std::vector<Step> script = ToTheStartChoice();
    script.push_back(
        Step("the start choice's scene fades in").Frames(kSceneFadeIn).Check(MessageShows(2)));
    Run(script);
}

// The tutorial's levels played through, a button letting each hint's wait go
// on; the results of the tutorial follow its last level.
TEST_F(PhaseMessagesGl, TheTutorialsEndSaysWellDone)
{
    std::vector<Step> script = ToTheStartChoice();
    script.push_back(Step("X on the start choice starts the tutorial")
                         .Press(input::kButtonX)
                         .Frames(5)
                         .Until(InPhase(PhasePlaying)));
    script.push_back(Step("the tutorial plays to its end")
                         .PlayedBy(LetTheTutorialsWaitsGoOn)
                         .Frames(6 * 60 * 60)
                         .Until(InPhase(PhaseResults)));
    script.push_back(
        Step("the results' scene fades in").Frames(kSceneFadeIn).Check(MessageShows(3)));
    Run(script);
}

} // namespace
} // namespace vell::test
