// The five scenes of the sample data that the drawing benchmarks and the
// drawing tests look at (the title, the main menu, level 1, level 9 and the
// first interlude), and the scripted play that reaches each of them. Level 9
// is chosen at the level select with the d-pad; the interlude is reached from
// a prepared state, level 1 cleared as the last level before it (a bot plays
// into it from the first frame in run_play_test.cpp).
#pragma once

#include <vector>

#include "game/core/game_state_fields.h"
#include "game/core/phase_globals.h"
#include "game/core/player_avatar.h"
#include "game/flow/phase_machine.h"
#include "game/frontend/frontend.h"
#include "game/world/image_layout_world.h"
#include "tests/integration/scripted_play.h"

namespace vell::test {

enum SampleScene : int64_t { kTitle, kMainMenu, kLevelOne, kLevelNine, kInterlude };

inline Step::Condition FrontEndScreenIs(int32_t id)
{
    return [id](PlaySession&) { return Memory().read<int32_t>(FrontEnd_ScreenAddr()) == id; };
}

inline PlayerAvatar* ScenePlayer(PlaySession& play)
{
    const uint32_t avatar = play.State()[gs::PlayerAvatarPtr];
    return avatar != 0 ? Memory().as<PlayerAvatar>(avatar) : nullptr;
}

// The level select's cursor moved right, a press of the d-pad at a time, from
// level index `from` to `to`.
inline void AddCursorRight(std::vector<Step>& script, int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i)
        script.push_back(Step("right moves the cursor")
                             .Press(input::kDpadRight)
                             .Frames(5)
                             .Until([i](PlaySession&) {
                                 return phases::Phase_Globals().selectCursor == i + 1;
                             }));
}

// Plays into the scene; `there` tells whether the game is still in it.
inline std::vector<Step> IntoSampleScene(SampleScene scene, Step::Condition& there)
{
    std::vector<Step> script = {Step("title screen").Frames(600).Until(FrontEndScreenIs(990))};
    there = FrontEndScreenIs(990);
    if (scene == kTitle)
        return script;
    script.push_back(
        Step("main menu").Press(input::kButtonA).Frames(30).Until(FrontEndScreenIs(0)));
    there = FrontEndScreenIs(0);
    if (scene == kMainMenu)
        return script;
    script.push_back(
        Step("start choice").Press(input::kButtonA).Frames(30).Until(InPhase(PhaseStartChoice)));
    script.push_back(
        Step("level select").Press(input::kButtonA).Frames(30).Until(InPhase(PhaseLevelSelect)));
    if (scene == kLevelNine)
        AddCursorRight(script, 0, 8);
    const int32_t level = scene == kLevelNine ? 9 : 1;
    script.push_back(
        Step("level").Press(input::kButtonA).Frames(30).Until([level](PlaySession& play) {
            return InPhase(play, PhasePlaying) && play.State()[gs::LevelNumber] == level;
        }));
    script.push_back(Step("the player arrives").Frames(300).Until([](PlaySession& play) {
        PlayerAvatar* p = ScenePlayer(play);
        return p != nullptr && float(p->transitionOffset) == 0.0f;
    }));
    there = InPhase(PhasePlaying);
    if (scene != kInterlude)
        return script;
    // The level cleared as its last before the interlude.
    script.back().Check([](PlaySession& play) {
        play.State()[gs::InterludeCountdown] = 1;
        ScenePlayer(play)->levelEndWord = 1;
        ScenePlayer(play)->transitionOffset = img::ProgressCompleteMark() - 0.05f;
    });
    script.push_back(Step("the level ends")
                         .Frames(60)
                         .Until([](PlaySession& play) {
                             PlayerAvatar* p = ScenePlayer(play);
                             return p != nullptr && int32_t(p->levelEndTimer) > 0;
                         })
                         .Check([](PlaySession& play) { ScenePlayer(play)->levelEndTimer = 400; }));
    script.push_back(Step("the interlude").Frames(120).Until(InPhase(PhaseInterlude)));
    there = InPhase(PhaseInterlude);
    return script;
}

} // namespace vell::test
