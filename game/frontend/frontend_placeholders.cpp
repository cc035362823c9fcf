/*
 * Keeps the front end moving without an online session or a leaderboard read: the session step
 * clears the request marks and picks the next screen, the screen step handles back, and the other
 * two functions do nothing.
 */
#include "game/frontend/frontend_placeholders.h"

#include "game/frontend/frontend_internal.h"

void Placeholder_FrontEnd_TearDownSession() {}

bool Placeholder_FrontEnd_ContinueSession(FrontEndContext&, uint32_t)
{
    fe::FrontEndGlobals& g = fe::Globals();
    g.request = 0;
    g.onlineBusy = 0;
    // The upload screen ends the chain here; from other screens, true lets the leaderboard step
    // follow.
    if (g.screen == fe_state::kUpload) {
        g.screen = fe_state::kResults;
        return false;
    }
    return true;
}

void Placeholder_FrontEnd_TakeLeaderboardRows(FrontEndContext&) {}

void Placeholder_FrontEnd_ScreenStep(FrontEndContext& context)
{
    fe::FrontEndGlobals& g = fe::Globals();
    switch (int32_t(g.screen)) {
    case fe_state::kLeaderboard:
        if (g.menuInput & fe::kBack) {
            g.screen = int32_t(g.returnScreen);
            g.menuInput = 0;
        }
        break;
    case fe_state::kResults:
        if (g.menuInput & fe::kBack) {
            context.endedRunScore = 0;
            g.returnScreen = 0;
            g.screen = fe_state::kMainMenu;
        }
        break;
    default:
        break;
    }
}
