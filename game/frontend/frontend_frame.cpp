// FrontEnd_Run: one frame of the front end. The head picks the language and
// the menu user, applies the sign-out rules and the phase machine's event,
// collects the request in flight; the per-state code follows the system
// screens; the shared screen code draws and answers the screens; the tail
// computes the result.
#include <bit>

#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/pad_buttons.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/frontend_online.h"
#include "game/render/render_state.h"
#include "game/render/texture_bind.h"
#include "game/text/text_draw.h"
#include "game/text/text_records.h"
#include "platform/crt/crt.h"
#include "platform/sys/sys_ui.h"

namespace fe {

namespace {

// Frames a system screen may take to appear before the front end stops
// waiting for it (the platform posts "guide visible" within a few frames).
constexpr int32_t kGuideWaitLimit = 600;

// The lowest-numbered present controller with a button held or newly pressed wins: with 1 and 3
// both pressed the result is 1. With no button down it is 0, so an idle title screen falls back to
// user 0.
uint32_t SelectUser(const vell::GuestBlock& state, const FrontEndContext& context)
{
    for (uint32_t u = 0; u < 4; ++u) {
        const bool pressed =
            state[gs::PlayerButtons][u] != 0u || state[gs::PlayerButtonsPressed][u] != 0u;
        if (pressed && context.controllerPresent[u] != 0)
            return u;
    }
    return 0;
}

// Folds the stick words into the direction bits, so the screens test one set of bits for both.
// Only the sign counts: a positive vertical is up, a positive horizontal is right, and zero adds
// nothing.
uint32_t MenuInput(const vell::GuestBlock& state, const FrontEndContext& context, uint32_t user)
{
    uint32_t input = state[gs::PlayerButtonsPressed][user];
    // START is dropped during the results phase, before the stick bits are added, so no screen
    // sees it in menuInput.
    if (Game_Phase(state) == PhaseResults)
        input &= ~pad::kStart;
    if (int32_t(context.stickVertical[user]) > 0)
        input |= pad::kUp;
    if (int32_t(context.stickVertical[user]) < 0)
        input |= pad::kDown;
    if (int32_t(context.stickHorizontal[user]) > 0)
        input |= pad::kRight;
    if (int32_t(context.stickHorizontal[user]) < 0)
        input |= pad::kLeft;
    return input;
}

// Lists the screens that a missing sign-in ends. The title, the results, the message box and the
// system screen waits are not among them and stay where they are.
bool SignOutState(int32_t screen)
{
    switch (screen) {
    case fe_state::kMainMenu:
    case fe_state::kLeaderboard:
    case fe_state::kOptions:
    case fe_state::kPauseMenu:
    case fe_state::kAudio:
    case fe_state::kHelp:
    case fe_state::kController:
    case fe_state::kCredits:
    case fe_state::kNotOnline:
        return true;
    default:
        return false;
    }
}

void Layout(FrontEndGlobals& g, const vell::GuestBlock& state)
{
    const bool wide = text::TextFields().widescreen != 0;
    const float scale = wide ? img::FrontEndWidescreenScaleX() : img::FrontEndUnit();
    g.layoutScale = scale;
    g.menuX = crt::trunc_sat(img::FrontEndMenuColumnX() * scale);
    g.listIndent = crt::trunc_sat(img::FrontEndGridScale() * scale);
    vell::GuestBlock s = state;
    // Stores the bit pattern 0x00000001 in a float field, not the number 1.0f, whose pattern is
    // 0x3F800000.
    s[gs::InputChannels][0] = std::bit_cast<float>(1u);
    g.textLayout.scaleX = img::FrontEndSpanScale();
    g.textLayout.scaleY = img::FrontEndSpanScale();
    g.textLayout.size = 24;
    g.textLayout.colour = 0xFFFFFF10;
    Tex_BindStatic0(6);
}

// The system screens: waiting for the guide to appear and to close again.
void SystemScreens(FrontEndGlobals& g, const FrontEndContext& context)
{
    const bool visible = context.guideVisible != 0;
    const int32_t screen = g.screen;
    const bool waiting =
        screen == fe_state::kOverlayWait || screen == fe_state::kAchievementsWait ||
        screen == fe_state::kBoardOverlayWait || screen == fe_state::kPlayerCardWait;
    // Counts consecutive frames in one of the four wait states without the guide; the guide
    // appearing or any other state sets it back to 0.
    g.guideWaitFrames = waiting && !visible ? g.guideWaitFrames + 1 : 0;
    switch (screen) {
    case fe_state::kOverlayWait:
        if (visible)
            g.screen = fe_state::kOverlayOpen;
        break;
    case fe_state::kAchievementsWait:
        if (visible)
            g.screen = fe_state::kAchievementsOpen;
        break;
    case fe_state::kBoardOverlayWait:
        if (visible)
            g.screen = fe_state::kBoardOverlayOpen;
        break;
    case fe_state::kPlayerCardWait:
        if (visible)
            g.screen = fe_state::kPlayerCardOpen;
        break;
    case fe_state::kLeaderboardGuide:
        if (visible)
            g.screen = fe_state::kLeaderboard;
        break;
    case fe_state::kOverlayOpen:
    case fe_state::kBoardOverlayOpen:
        if (!visible) {
            // Signed out while the overlay was open: kMainMenu is in SignOutState, so if the user
            // is still signed out there, the head of the next frame moves on to the rest state.
            if (SignInState(context) == 0) {
                g.screen = fe_state::kMainMenu;
            } else if (screen == fe_state::kBoardOverlayOpen) {
                g.screen = fe_state::kLeaderboardGuide;
            } else {
                g.screen = fe_state::kAchievementsWait;
                Sys_ShowAchievementsUI(uint32_t(int32_t(g.userIndex)));
            }
        }
        break;
    case fe_state::kAchievementsOpen:
        if (!visible)
            g.screen = int32_t(g.returnScreen);
        break;
    case fe_state::kPlayerCardOpen:
        if (!visible) {
            g.screen = fe_state::kLeaderboard;
            Online().guideOpened = 0;
        }
        break;
    default:
        break;
    }
    if (g.guideWaitFrames > kGuideWaitLimit) {
        // The system screen never appeared: carry on as if it had closed.
        g.guideWaitFrames = 0;
        // Reached on the 601st waiting frame. The state waited in picks the way out: achievements
        // go to the return screen, the first overlay to the main menu, and the board overlay and
        // player card to the leaderboard.
        g.screen = screen == fe_state::kAchievementsWait ? int32_t(g.returnScreen)
                   : screen == fe_state::kOverlayWait    ? fe_state::kMainMenu
                                                         : fe_state::kLeaderboard;
    }
}

// Runs only when neither CollectRequest nor RunScreens ended the frame. The screen is read here,
// after the screens ran, so a change they made already decides this frame's result. The results
// and upload screens come before the pause menu test, so they win even when the return screen is
// still kPauseMenu.
int32_t Tail(FrontEndGlobals& g, FrontEndContext& context)
{
    Render_SetBlend(render::blend::kOn, render::blend::kOne, render::blend::kOne);
    const uint32_t user = uint32_t(int32_t(g.userIndex)) & 3;
    // Clearing the stick words makes a deflection count once; left standing, MenuInput would turn
    // the same value into another step next frame.
    context.stickVertical[user] = 0;
    context.stickHorizontal[user] = 0;
    const int32_t screen = g.screen;
    if (screen == fe_state::kResults || screen == fe_state::kUpload)
        return kFrontEndResults;
    if (g.returnScreen == fe_state::kPauseMenu)
        return kFrontEndInGameMenu;
    if (screen == fe_state::kSplash)
        return kFrontEndSplash;
    return kFrontEndNothing;
}

} // namespace

int32_t SignInState(const FrontEndContext& context)
{
    return context.signinStates[uint32_t(int32_t(Globals().userIndex)) & 3];
}

bool SignedOutFlag(const FrontEndContext& context)
{
    return context.signedOutFlags[uint32_t(int32_t(Globals().userIndex)) & 3] != 0;
}

int32_t SignOutRestState(const FrontEndContext& context)
{
    return SignedOutFlag(context) ? fe_state::kSignedOut : fe_state::kTitle;
}

} // namespace fe

vell::GuestAddr FrontEnd_ScreenAddr()
{
    // This is the address of the live word, so a value written through it is the screen that the
    // next FrontEnd_Run tests.
    return VELL_GLOBAL_ADDR(::fe::FrontEndBlock, screen);
}

vell::GuestAddr FrontEnd_ResultLevelAddr()
{
    return VELL_GLOBAL_ADDR(::fe::FrontEndBlock, resultLevel);
}

int32_t FrontEnd_Run()
{
    using namespace fe;
    vell::GuestBlock state = Game_State();
    FrontEndContext* contextPtr = FrontEnd_Context();
    if (!state || !contextPtr)
        return kFrontEndNothing;
    FrontEndContext& context = *contextPtr;
    FrontEndGlobals& g = Globals();

    Text_SelectConsoleLanguage();
    // The user is picked anew on each title frame; on other screens this step leaves the choice
    // alone, so another controller cannot take over the menu here.
    if (g.screen == fe_state::kTitle) {
        g.returnScreen = fe_state::kMainMenu;
        g.userIndex = int32_t(SelectUser(state, context));
    }
    const uint32_t user = uint32_t(int32_t(g.userIndex)) & 3;
    // The masked index is written back so that it fits the four-entry arrays: 5 becomes 1 and -1
    // becomes 3.
    g.userIndex = int32_t(user);
    g.menuInput = MenuInput(state, context, user);

    // A finished write also triggers this, whatever the screen. Setting the request to 0 keeps its
    // follow-up from running for a user who is no longer signed in.
    if (context.signinStates[user] == 0 &&
        (SignOutState(g.screen) || g.request == kRequestWriteDone)) {
        g.request = 0;
        g.screen = SignOutRestState(context);
    }
    if (context.guideVisible == 0 && g.screen == fe_state::kSigninOpen)
        g.screen = SignOutRestState(context);

    Layout(g, state);

    // The event is applied after the sign-out rules, so it overrides the screen they chose for
    // this frame. Clearing runState makes it act once; otherwise every later frame would force the
    // same screen again.
    if (context.runState == 1) {
        context.runState = 0;
        g.screen = fe_state::kResults;
    }
    if (context.runState == 2)
        g.screen = fe_state::kPauseMenu;
    context.runState = 0;

    Render_SetBlend(render::blend::kOn, render::blend::kSourceAlpha,
                    render::blend::kOneMinusSourceAlpha);

    // This comes before any screen is drawn, so a screen change made by the completion shows in
    // the same frame. A true result starts the run at once and skips both the screens and Tail.
    if (g.requestInFlight != 0 && CollectRequest(context))
        return kFrontEndStartRun;

    // The per-state screens run from the first overlay wait to the quit
    // confirmation.
    if (g.screen >= fe_state::kOverlayWait && g.screen <= fe_state::kQuitConfirm) {
        SystemScreens(g, context);
        // The screen is read again because SystemScreens may just have changed it.
        if (g.screen == fe_state::kLeaderboardWait || g.screen == fe_state::kUpload ||
            g.screen == fe_state::kListStatsWait)
            DrawWaitPanel(context);
        if (g.screen == fe_state::kQuitConfirm)
            DrawQuitConfirm(context);
    }

    int32_t result = kFrontEndNothing;
    // True means a screen has set the result itself, which is returned as it is, without Tail's
    // blend change and stick reset.
    if (RunScreens(context, result))
        return result;
    return Tail(g, context);
}
