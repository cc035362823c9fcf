// The end-of-run results (screen 30, and the upload's wait screen 11): the
// final score, the level reached with its name and three ratings for that
// level; the upload of the run's score through an online session, the save
// of the profile, and the way back to the main menu once nothing waits.
#include <algorithm>

#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/image_layout_phases.h"
#include "game/core/pad_buttons.h"
#include "game/core/phase_globals.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/frontend_online.h"
#include "game/text/hud_text.h"
#include "game/text/image_layout_text.h"
#include "game/text/numbered_names.h"
#include "game/text/string_rows.h"
#include "game/text/text_draw.h"
#include "game/text/text_records.h"
#include "game/world/image_layout_world.h"
#include "game/world/seeded_names.h"
#include "platform/crt/crt.h"
#include "platform/sys/users.h"

namespace fe {

namespace {

constexpr uint32_t kLineColour = 0xF0F0F0FF;

void Draw(GuestAddr text, uint32_t colour, uint32_t flags, float x, float y)
{
    Text_DrawString(CurrentFont(), text, colour, flags, x, y);
}

// A rating line: the row's text, the value with its thousands separators and
// the rating the value earns at the level, into buffer B.
void FormatRating(uint32_t row, int32_t value, int32_t level)
{
    const GuestAddr a = VELL_GLOBAL_ADDR(::fe::OnlineBlock, textA);
    const GuestAddr b = VELL_GLOBAL_ADDR(::fe::OnlineBlock, textB);
    const GuestAddr rating = VELL_GLOBAL_ADDR(::fe::OnlineBlock, ratingText);
    Text_FormatThousands(value, a);
    Text_GetRankTitle(value, level, rating, 0, text::Globals().languageIndex);
    crt::sprintf(b, kFormatBufferBytes, img::FrontEndRatingFormat.addr, RowText(row), a, rating);
}

// The name of the level: generated from the seed after the level's when the
// run plays generated names (the last level has no seed after it), else the
// fixed name.
GuestAddr LevelName(const FrontEndContext& context, int32_t level)
{
    if (context.shuffledOrder == 0)
        return img::LevelNameTable[uint32_t(level)];
    const uint32_t next = uint32_t(level) + 1;
    MakeSeededName(next < img::kLevelCount ? img::LevelSeedTable[next] : 0u);
    return World_SeededNameBuffer();
}

// The heading and the score stand centred between the large message at the
// top and the level chart behind the results; the level's four lines stand
// below the chart in two columns, clear of its curves wherever they run.
void DrawResults(const FrontEndGlobals& g, const FrontEndContext& context, int32_t level)
{
    const GuestAddr a = VELL_GLOBAL_ADDR(::fe::OnlineBlock, textA);
    const GuestAddr b = VELL_GLOBAL_ADDR(::fe::OnlineBlock, textB);
    vell::GuestBlock state = Game_State();
    const float left = img::ResultsX0();
    const float right = img::ResultsX1();
    const float upper = img::ResultsHeights[2];
    const float lower = img::ResultsHeights[3];
    Text_SelectStyle(0);
    Draw(RowText(text_row::kResultsHeading), kWhite, 1, 0, img::ResultsHeights[0]);
    Text_FormatThousands(int32_t(state[gs::Score]), a);
    crt::sprintf(b, kFormatBufferBytes, img::FrontEndScoreFormat.addr,
                 RowText(text_row::kScoreLabel), a);
    Draw(b, kWhite, 1, 0, img::ResultsHeights[1]);
    Text_SelectStyle(1);
    crt::sprintf(a, kFormatBufferBytes, img::FrontEndLevelFormat.addr,
                 RowText(text_row::kColumnLevel), level + 1, LevelName(context, level));
    Draw(a, kLineColour, 0, left, upper);
    FormatRating(text_row::kTargetLabel, img::RankThresholds[uint32_t(level)], level);
    Draw(b, kLineColour, 0, right, upper);
    FormatRating(text_row::kBestBroughtIn, context.profile.bestTotalScore[level], level);
    Draw(b, kLineColour, 0, left, lower);
    // What A does; once the screen can be left, what B does is drawn at the
    // same place (below), after it on the line.
    if (Game_Phase(state) != PhaseResults)
        DrawRow(text_row::kResultsContinue, 0, float(int32_t(g.menuX)), img::FrontEndFooterY());
    const int32_t score =
        vell::Memory().read<int32_t>(phases::kRunLevelScoresAddr + 4 * uint32_t(level));
    uint32_t colour = kWhite;
    if (score <= 0) {
        crt::sprintf(b, kFormatBufferBytes, img::FrontEndNoScoreFormat.addr,
                     RowText(text_row::kThisRun));
    } else {
        FormatRating(text_row::kThisRun, score, level);
        colour = kLineColour;
    }
    Draw(b, colour, 0, right, lower);
}

// Starts the upload of the run's score for an online player.
void StartUpload(FrontEndGlobals& g, FrontEndContext& context, uint32_t user)
{
    if (FrontEnd_CreateSession(user) != 0) {
        g.request = 0;
        g.screen = fe_state::kMessageBox;
        context.endedRunScore = 0;
        g.requestInFlight = 0;
        g.messageBox = 99;
        context.awardCount = 0;
        // The box returns here, so the profile is still saved and the screen
        // can be left.
        g.returnScreen = fe_state::kResults;
        return;
    }
    g.screen = fe_state::kUpload;
    g.request = 10;
    g.requestInFlight = 1;
}

} // namespace

void FrontEnd_ResultsStep(FrontEndContext& context)
{
    FrontEndGlobals& g = Globals();
    if (g.screen != fe_state::kResults && g.screen != fe_state::kUpload)
        return;
    const bool skip = context.backRequested != 0;
    // While the results are up the HUD panel's chart beside them shows the
    // run's scores per level; its cursor chooses the level they name.
    context.resultsPanelFlag = skip ? 1 : 0;
    const int32_t level = std::clamp<int32_t>(g.resultLevel, 0, img::kLastLevelIndex);
    Text_SelectStyle(0);
    if (!skip && g.quitToMenu == 0 && g.onlineBusy == 0)
        DrawResults(g, context, level);

    // The active player's user; a word outside 0..3 keeps the menu user.
    if (uint32_t(int32_t(context.activeUser)) < 4)
        g.userIndex = int32_t(context.activeUser);
    const uint32_t user = uint32_t(int32_t(g.userIndex)) & 3;
    // Awards can be counted below zero by the award sending: that counts as
    // none waiting.
    auto awardsSent = [&] { return int32_t(context.awardCount) <= 0; };
    if (context.signinStates[user] == 0) {
        context.endedRunScore = 0;
        g.request = kRequestWriteDone;
        context.awardCount = 0;
    } else {
        if (context.endedRunScore != 0 && g.request == 0) {
            if (context.signinStates[user] != int32_t(vell::sys::kSignedInOnline)) {
                context.endedRunScore = 0;
                g.onlineBusy = 0;
            } else if (g.requestInFlight == 0) {
                StartUpload(g, context, user);
            }
        }
        if (context.endedRunScore == 0 && awardsSent() && g.request == 0)
            FrontEnd_SaveProfile(kRequestWrite);
    }

    bool ready = false;
    if (g.request == kRequestWriteDone) {
        if (!skip && g.quitToMenu == 0) {
            Text_SelectStyle(1);
            DrawRow(text_row::kResultsMenuFooter, 0, float(int32_t(g.menuX)),
                    img::FrontEndFooterY());
            Text_SelectStyle(0);
        }
        g.returnScreen = fe_state::kMainMenu;
        ready = true;
    }
    if (skip || g.quitToMenu != 0)
        g.menuInput = pad::kCancel;
    if ((g.menuInput & (pad::kAccept | pad::kCancel)) != 0 && context.endedRunScore == 0 &&
        awardsSent() && ready) {
        g.screen = fe_state::kMainMenu;
        g.request = 0;
        g.menuInput = 0;
    }
}

} // namespace fe
