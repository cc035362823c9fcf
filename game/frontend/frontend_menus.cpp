// The menus: the shared list drawing, the main menu, the in-game pause menu
// and the quit confirmation's input; and the order of the screens in a frame.
#include "game/core/game_online.h"
#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/pad_buttons.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/frontend_online.h"
#include "game/render/render_state.h"
#include "game/render/texture_bind.h"
#include "game/text/hud_text.h"
#include "game/text/string_rows.h"
#include "game/text/text_draw.h"
#include "platform/sys/sys_ui.h"
#include "platform/sys/users.h"

namespace fe {

namespace {

constexpr int32_t kMainEntries[6] = {0, 1, 2, 3, 4, 5};
// Entry 1 is left out while the other numbers keep their meaning as cursor values. PauseMenuInput
// steps over 1 for the same reason; otherwise the cursor could rest on an entry that is not drawn.
constexpr int32_t kPauseEntries[5] = {0, 2, 3, 4, 5};
constexpr int32_t kButtonHoldOffFrames = 60;

// Compares the cursor with the entry's number, not its place in the list, so the pause list marks
// the right row although its numbers jump from 0 to 2.
void DrawEntry(int32_t entry, uint32_t row, float x, float y)
{
    if (entry == Globals().cursor)
        DrawRowOnPanel(row, 1, x, y);
    else
        DrawRow(row, 4, x, y);
}

void DrawMainMenu(FrontEndGlobals& g, const FrontEndContext& context)
{
    // RunScreens also draws this menu behind an overlay screen. The buttons are then dropped, so
    // steps later in the frame find no menu input.
    if (g.screen != fe_state::kMainMenu)
        g.menuInput = 0;
    GameOnline_SetPresence(3, -1);
    Text_SelectStyle(1);
    const float x = float(int32_t(g.menuX));
    DrawRow(text_row::kMainMenuTitle, 0, x, img::FrontEndTitleY());
    BindPicture(LogoTexture(context));
    Render_DrawQuad(img::FrontEndLogoWidth() * float(g.layoutScale), img::FrontEndLogoHeight(),
                    0xFFFFFFFF, img::FrontEndCentreX(), img::FrontEndLogoY(), img::FrontEndQuadZ(),
                    0, 0);
    Text_SelectStyle(0);
    const float scale = img::FrontEndListScale();
    for (int32_t p = 0; p < 6; ++p) {
        const int32_t entry = kMainEntries[p];
        // Rows stand 48 units times the scale apart, and each row from the second on is moved by
        // the gap as well. At scale 1, rows 0 and 1 are 48 plus the gap apart, while rows 1 and 2
        // are 48 apart.
        float y = float(p) * 48.0f * scale + img::FrontEndListOffset() - img::FrontEndListBase();
        if (p >= 1)
            y += img::FrontEndListGap();
        DrawEntry(entry,
                  entry == 0 ? uint32_t(text_row::kPlay) : img::MainMenuRows[uint32_t(entry)],
                  x + 64.0f, y);
    }
    g.textLayout.listMode = 2;
    Text_SelectStyle(0);
}

// True when the run starts.
bool MainMenuInput(FrontEndGlobals& g, FrontEndContext& context)
{
    const uint32_t input = g.menuInput;
    int32_t cursor = g.cursor;
    // The cursor wraps over 0..5: up from 0 gives 5, down from 5 gives 0. It moves before the
    // accept test, so a direction and accept pressed together act on the entry just reached.
    if (input & pad::kUp)
        cursor = cursor - 1 < 0 ? 5 : cursor - 1;
    if (input & pad::kDown)
        cursor = cursor >= 5 ? 0 : cursor + 1;
    g.cursor = cursor;
    if ((input & pad::kAccept) == 0)
        return false;
    // The mask keeps the index into signinStates within 0..3 whatever userIndex holds; -1 would
    // become 3.
    const uint32_t user = uint32_t(int32_t(g.userIndex)) & 3;
    switch (cursor) {
    case 0:
        context.activeUser = int32_t(user);
        g.quitToMenu = 0;
        context.awardCount = 0;
        for (AwardEntry& entry : context.awardQueue) {
            entry.controller = kAwardEmpty;
            entry.award = kAwardEmptyNumber;
        }
        // The run starts at once for a player who is signed in online with the profile loaded.
        // Without the profile, startPending records that play was chosen and the profile-read
        // screen comes first; any other sign-in state leads to the not-online screen.
        if (context.signinStates[user] == int32_t(vell::sys::kSignedInOnline)) {
            if (g.profileLoaded != 0)
                return true;
            g.screen = fe_state::kProfileRead;
            g.startPending = 1;
        } else {
            g.screen = fe_state::kNotOnline;
        }
        break;
    case 1:
        OpenLeaderboards(context, fe_state::kMainMenu, true);
        break;
    case 2:
        if (context.signinStates[user] != 0) {
            g.screen = fe_state::kAchievementsWait;
            Sys_ShowAchievementsUI(user);
        }
        break;
    case 3:
        g.screen = fe_state::kOptions;
        g.cursor = 0;
        break;
    case 4:
        g.screen = fe_state::kStorage;
        g.cursor = 0;
        break;
    case 5:
        Game_SetPhase(Game_State(), PhaseQuit);
        break;
    default:
        break;
    }
    g.menuInput = 0;
    return false;
}

void DrawPauseMenu(FrontEndGlobals& g)
{
    FrontEnd_DrawPanel();
    const float x0 = float(int32_t(g.menuX));
    DrawRow(text_row::kPausedTitle, 1, x0, img::FrontEndTitleY());
    Text_SelectStyle(1);
    DrawRow(text_row::kResumeFooter, 0, x0, img::FrontEndFooterY());
    Text_SelectStyle(0);
    if (g.screen != fe_state::kPauseMenu)
        GameOnline_SetPresence(3, -1);
    const float s = img::FrontEndListScale();
    for (int32_t k = 0; k < 5; ++k) {
        const int32_t entry = kPauseEntries[k];
        // The place k, not the entry number, sets the position, so the skipped entry 1 leaves no
        // hole. With an indent of 10, x runs -140, -130, -120, -110, -100.
        const float x = -140.0f + float(k) * float(int32_t(g.listIndent));
        const float y =
            48.0f * float(k) * s + (240.0f * s + img::PauseListK1()) * img::PauseListK2();
        DrawEntry(entry, img::PauseMenuRows[uint32_t(entry)], x, y);
    }
    g.textLayout.listMode = 2;
}

void Resume(FrontEndGlobals& g)
{
    Render_SetBlend(render::blend::kOn, render::blend::kOne, render::blend::kOne);
    g.screen = fe_state::kMainMenu;
    g.leaderboardStartRank = 1;
    g.leaderboardView = 2;
    g.cursor = 0;
    g.returnScreen = fe_state::kMainMenu;
}

// True when the run resumes.
bool PauseMenuInput(FrontEndGlobals& g, const FrontEndContext& context)
{
    // LeaveOptions and a cancelled quit confirmation find their way back here through this word.
    g.returnScreen = fe_state::kPauseMenu;
    const uint32_t input = g.menuInput;
    const bool guideHidden = context.guideVisible == 0;
    int32_t cursor = g.cursor;
    // The cursor wraps over 0..5 and then steps over 1: up from 2 passes 1 to 0, and down from 0
    // passes 1 to 2.
    if (input & pad::kUp) {
        cursor = cursor - 1 < 0 ? 5 : cursor - 1;
        if (cursor == 1)
            cursor = 0;
    }
    if (input & pad::kDown) {
        cursor = cursor >= 5 ? 0 : cursor + 1;
        if (cursor == 1)
            cursor = 2;
    }
    g.cursor = cursor;
    // While the guide is visible, neither these buttons nor the resume entry below resumes play.
    if ((input & (pad::kCancel | pad::kStart)) != 0 && guideHidden) {
        Resume(g);
        return true;
    }
    if ((input & pad::kA) == 0)
        return false;
    // The A that chose an entry (resume among them) must not reach the
    // player as a press once play goes on.
    vell::Memory().write<int32_t>(text::kResumeDelayAddr, kButtonHoldOffFrames);
    const uint32_t user = uint32_t(int32_t(g.userIndex)) & 3;
    // OptionsInput runs later in the same frame when options is chosen, so the press is cleared
    // here and cannot choose an entry there too.
    g.menuInput = 0;
    switch (cursor) {
    case 0:
        if (guideHidden) {
            Resume(g);
            return true;
        }
        break;
    case 2:
        g.screen = fe_state::kOptions;
        break;
    case 3:
        OpenLeaderboards(context, fe_state::kPauseMenu, false);
        break;
    case 4:
        if (context.signinStates[user] != 0) {
            g.screen = fe_state::kAchievementsWait;
            Sys_ShowAchievementsUI(user);
        }
        break;
    case 5:
        g.cursor = 0;
        g.leaderboardStartRank = 1;
        g.leaderboardView = 2;
        g.screen = fe_state::kQuitConfirm;
        break;
    default:
        break;
    }
    return false;
}

void QuitConfirmInput(FrontEndGlobals& g)
{
    const uint32_t input = g.menuInput;
    if ((input & (pad::kAccept | pad::kCancel)) == 0)
        return;
    if (input & pad::kAccept) {
        // Has to come before returnScreen is copied to the screen below: accepting goes to the
        // main menu, while cancelling keeps the screen that PauseMenuInput stored.
        g.returnScreen = fe_state::kMainMenu;
        g.quitToMenu = 1;
    }
    g.screen = int32_t(g.returnScreen);
    g.cursor = 0;
    // The screen chosen here takes its own input later in this frame. A cancel still set could
    // resume play from the pause menu, and an accept would choose play on the main menu, as the
    // cursor is 0.
    g.menuInput = 0;
    g.leaderboardStartRank = 1;
    g.leaderboardView = 2;
}

// Depends on the numeric order of the screen states: a state numbered between these two counts as
// an overlay, and RunScreens draws the menu named by returnScreen along with it.
bool OverlayState(int32_t screen)
{
    return screen >= fe_state::kOverlayWait && screen <= fe_state::kAchievementsOpen;
}

} // namespace

bool RunScreens(FrontEndContext& context, int32_t& result)
{
    FrontEndGlobals& g = Globals();
    // Drawing, in one fixed order.
    RunNoticeDrawing(context);
    // The two menus are chosen from this copy, while the later tests read g.screen again, so a
    // step that changes the screen affects which steps still run in this frame.
    const int32_t screen = g.screen;
    if ((screen == fe_state::kMainMenu || OverlayState(screen)) && g.returnScreen == 0)
        DrawMainMenu(g, context);
    if (screen == fe_state::kPauseMenu ||
        (OverlayState(screen) && g.returnScreen == fe_state::kPauseMenu))
        DrawPauseMenu(g);
    if (g.screen == fe_state::kOptions)
        DrawOptions(context);
    if (g.screen == fe_state::kAudio)
        AudioStep(context);
    if (g.screen == fe_state::kHelp)
        HelpStep();
    if (g.screen == fe_state::kCredits)
        CreditsStep(context);
    HelpCreditsBack();
    if (g.screen == fe_state::kController)
        ControllerStep(context);
    if (g.screen == fe_state::kStorage)
        StorageStep(context);
    if (g.screen == fe_state::kLeaderboard || g.screen == fe_state::kPlayerCardOpen ||
        g.screen == fe_state::kPlayerCardWait)
        LeaderboardStep(context);
    FrontEnd_ResultsStep(context);

    // Input: the quit confirmation first, then the menus, then the notices.
    if (g.screen == fe_state::kQuitConfirm)
        QuitConfirmInput(g);
    if (g.screen == fe_state::kPauseMenu && PauseMenuInput(g, context)) {
        result = kFrontEndResume;
        return true;
    }
    if (g.screen == fe_state::kOptions)
        OptionsInput(context);
    if (g.screen == fe_state::kMainMenu && MainMenuInput(g, context)) {
        result = kFrontEndStartRun;
        return true;
    }
    if (RunNoticeInput(context)) {
        result = kFrontEndStartRun;
        return true;
    }
    return false;
}

} // namespace fe
