// The five scenes of the sample data that the drawing benchmarks and the
// drawing tests look at (the title, the main menu, level 1, level 9 and the
// first interlude), and the scripted play that reaches each of them. Level 9
// is chosen at the level select with the d-pad; the interlude is reached from
// a prepared state, level 1 cleared as the last level before it (a bot plays
// into it from the first frame in run_play_test.cpp).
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
    // The level cleared as its last before the interlude.
    script.back().Check([](PlaySession& play) {
        play.State()[gs::InterludeCountdown] = 1;
        Avatar(play)->levelEndWord = 1;
        Avatar(play)->transitionOffset = img::ProgressCompleteMark() - 0.05f;
    });
    script.push_back(Step("the level ends")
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
