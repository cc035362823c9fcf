// The five scenes of the sample data that the drawing benchmarks and the
// drawing tests look at (the title, the main menu, level 1, level 9 and the
// first interlude), and the scripted play that reaches each of them. Level 9
// is chosen at the level select with the d-pad. The interlude is reached from
// a prepared state: level 1 is made the last level before it, so this set-up
// enters it after level 1 (a run enters it after level 2). The tests that play
// into it from the first frame, after level 2, are
// RunPlay.ABotClearsTwoLevelsAndPlaysTheInterludeWhichLeftAloneEndsAndLevelThreeStarts
// (run_play_test.cpp) and LevelFrameGl.TheInterludeShowsTheCreatureTheItemsAndTheLitLanes
// (level_frame_gl_test.cpp).
#pragma once

#include <vector>

#include "game/core/game_state_fields.h"
#include "game/core/player_avatar.h"
#include "game/flow/phase_machine.h"
#include "game/frontend/frontend.h"
#include "game/world/image_layout_world.h"
#include "tests/integration/level_view.h"
#include "tests/integration/scripted_play.h"

namespace vell::test {

enum SampleScene : int64_t { kTitle, kMainMenu, kLevelOne, kLevelNine, kInterlude };

// Each scene's name, as the drawing tests name their cases.
inline constexpr const char* kSampleSceneNames[] = {"Title", "MainMenu", "LevelOne", "LevelNine",
                                                    "Interlude"};

// Plays into the scene; `there` tells whether the game is still in it.
inline std::vector<Step> IntoSampleScene(SampleScene scene, Step::Condition& there)
{
    there = OnScreen(fe_state::kTitle);
    if (scene == kTitle)
        return {TheSplashRunsOut()};
    there = OnScreen(0);
    if (scene == kMainMenu)
        return {TheSplashRunsOut(), TheMainMenuOpens()};
    std::vector<Step> script = ToTheStartChoice();
    script.push_back(TheLevelSelectOpens());
    if (scene == kLevelNine)
        AddCursorRight(script, 0, 8);
    const int32_t level = scene == kLevelNine ? 9 : 1;
    script.push_back(
        Step("the level starts").Press(input::kButtonA).Frames(30).Until(Playing(level)));
    script.push_back(ThePlayerArrives());
    there = InPhase(PhasePlaying);
    if (scene != kInterlude)
        return script;
    // Steps that write the game's state, named "prepared: ..." (the first runs
    // no frame of its own: its writes follow the player's arrival at once).
    script.push_back(Step("prepared: level 1 cleared as its last level before the interlude")
                         .Frames(0)
                         .Check([](PlaySession& play) {
                             play.State()[gs::InterludeCountdown] = 1;
                             Avatar(play)->levelEndWord = 1;
                             Avatar(play)->transitionOffset = img::ProgressCompleteMark() - 0.05f;
                         }));
    script.push_back(Step("prepared: the level ends, its timer moved on to its last frames")
                         .Frames(60)
                         .Until([](PlaySession& play) {
                             PlayerAvatar* p = Avatar(play);
                             return p != nullptr && int32_t(p->levelEndTimer) > 0;
                         })
                         .Check([](PlaySession& play) { Avatar(play)->levelEndTimer = 400; }));
    script.push_back(Step("the interlude").Frames(120).Until(InPhase(PhaseInterlude)));
    there = InPhase(PhaseInterlude);
    return script;
}

} // namespace vell::test
