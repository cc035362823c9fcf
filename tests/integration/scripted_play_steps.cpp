// Steps that several scripts share.
#include <gtest/gtest.h>

#include "game/core/front_end_context.h"
#include "game/core/game_state_fields.h"
#include "game/core/phase_globals.h"
#include "game/core/player_avatar.h"
#include "game/flow/game_mode.h"
#include "game/flow/phase_machine.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_globals.h"
#include "game/text/floating_text.h"
#include "game/text/image_layout_text.h"
#include "platform/online/online.h"
#include "platform/online/online_store.h"
#include "platform/sys/users.h"
#include "runtime/input/input_types.h"
#include "tests/integration/scripted_play.h"

namespace vell::test {

// Builds the steps and conditions that scripts string together to take the title from its first
// frame to a level in play, and to check the results once a run has ended. The conditions are
// closures that capture a plain number and read the game's memory when called, so a step can be
// built before the title is running. The step lists depend on their order: a step's button press
// only makes sense on the screen or phase that the previous step waited for.
Step::Condition OnScreen(int32_t screen)
{
    return
        [screen](PlaySession&) { return Memory().read<int32_t>(FrontEnd_ScreenAddr()) == screen; };
}

Step::Condition Playing(int32_t level)
{
    // The phase test must come first: it is false for an empty state, so the level number is never
    // read through a view that does not exist yet.
    return [level](PlaySession& play) {
        return InPhase(play, PhasePlaying) && play.State()[gs::LevelNumber] == level;
    };
}

Step TheSplashRunsOut()
{
    // Far more frames than any sample splash takes (its two timers' start values).
    constexpr int32_t kSplashBound = 1200;
    return Step("the splash runs out to the title screen")
        .Frames(kSplashBound)
        .Until(OnScreen(fe_state::kTitle));
}

Step TheMainMenuOpens()
{
    // A is down for the first frame only; the other 29 are there for the menu, screen 0, to
    // appear.
    return Step("A opens the main menu").Press(input::kButtonA).Frames(30).Until(OnScreen(0));
}

std::vector<Step> ToTheStartChoice()
{
    return {TheSplashRunsOut(), TheMainMenuOpens(),
            Step("Play opens the start choice")
                .Press(input::kButtonA)
                .Frames(30)
                .Until(InPhase(PhaseStartChoice))};
}

bool InPhase(PlaySession& play, int32_t phase)
{
    GuestBlock state = play.State();
    return state && state[gs::GameMode] == kModeInGame && state[gs::GamePhase] == phase;
}

Step::Condition InPhase(int32_t phase)
{
    return [phase](PlaySession& play) { return InPhase(play, phase); };
}

Step TheLevelSelectOpens()
{
    return Step("the level select")
        .Press(input::kButtonA)
        .Frames(30)
        .Until(InPhase(PhaseLevelSelect));
}

void AddCursorRight(std::vector<Step>& script, int32_t from, int32_t to)
{
    // From 2 to 4 this adds two steps, waiting for cursor 3 and then 4; when from equals to it
    // adds none.
    for (int32_t i = from; i < to; ++i)
        script.push_back(Step("right moves the cursor")
                             .Press(input::kDpadRight)
                             .Frames(5)
                             .Until([i](PlaySession&) {
                                 // The steps run after this loop has ended, so i is captured by
                                 // value.
                                 return phases::Phase_Globals().selectCursor == i + 1;
                             }));
}

Step ThePlayerArrives()
{
    return Step("the player arrives").Frames(300).Until([](PlaySession& play) {
        const uint32_t avatar = play.State()[gs::PlayerAvatarPtr];
        const PlayerAvatar* p = avatar != 0 ? Memory().as<PlayerAvatar>(avatar) : nullptr;
        return p != nullptr && float(p->transitionOffset) == 0.0f;
    });
}

std::vector<Step> IntoLevel(int32_t index, Step::Checks prepare)
{
    std::vector<Step> steps = ToTheStartChoice();
    // With no Frames or Until, this step runs its default single frame before the check.
    if (prepare)
        steps.push_back(Step("prepared: the profile's record").Check(std::move(prepare)));
    steps.push_back(TheLevelSelectOpens());
    // Each press takes a fixed three frames, one down and two released, so index 3 costs nine
    // frames. Nothing here waits for the cursor, and the next step's condition does not look at
    // the level number.
    for (int32_t i = 0; i < index; ++i)
        steps.push_back(Step("the cursor moves right").Press(input::kDpadRight).Frames(3));
    steps.push_back(
        Step("the level starts").Press(input::kButtonA).Frames(30).Until(InPhase(PhasePlaying)));
    steps.push_back(ThePlayerArrives());
    return steps;
}

Step::Checks LevelTenOpenedFor(int32_t index)
{
    return [index](PlaySession& play) {
        if (index == 9)
            Memory()
                .as<FrontEndContext>(play.State()[gs::FrontEndContextPtr])
                ->profile.highestLevel = 10;
    };
}

Step TheResultsUploadTheScore(int32_t frames, std::shared_ptr<int32_t> score)
{
    // The check always writes through the pointer, and its captured copy keeps the value alive
    // until the step runs.
    if (!score)
        score = std::make_shared<int32_t>(0);
    return Step("the results upload the score and save the profile")
        .Frames(frames)
        .Until([](PlaySession&) {
            return Memory().read<int32_t>(FrontEnd_ScreenAddr()) == fe_state::kResults &&
                   Memory().read<int32_t>(VELL_GLOBAL_ADDR(::fe::FrontEndBlock, request)) == 55;
        })
        .Check([score](PlaySession& play) {
            GuestBlock state = play.State();
            // A failed ASSERT returns from this lambda, so the reads below never go through an
            // empty state.
            ASSERT_TRUE(state);
            EXPECT_EQ(int32_t(state[gs::GameMode]), 6);
            EXPECT_EQ(int32_t(state[gs::GamePhase]), int32_t(PhaseGameOver));
            *score = state[gs::Score];
            EXPECT_GT(*score, 0);
            const FrontEndContext* fe = Memory().as<FrontEndContext>(state[gs::FrontEndContextPtr]);
            ASSERT_NE(fe, nullptr);
            EXPECT_EQ(fe->endedRunScore, 0) << "the score was flushed";
            online::OnlineStore* store = online::ServiceStore();
            ASSERT_NE(store, nullptr);
            const auto rows = store->rowsOf(3, {sys::GetUser(0).playerId});
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].rating, *score);
        });
}

std::vector<uint32_t> NoticeSlots()
{
    std::vector<uint32_t> slots;
    const text::FloatingTextBlock& texts = text::FloatingTexts();
    // Slots are gathered in ascending order; one that is active with another definition is passed
    // over.
    for (uint32_t s = 0; s < text::kFloatingTextSlots; ++s)
        if (texts.active[s] != 0u &&
            uint32_t(texts.definition[s]) == uint32_t(img::PhaseAnnouncementText))
            slots.push_back(s);
    return slots;
}

} // namespace vell::test
