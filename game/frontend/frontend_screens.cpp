// The screens between switching on and the main menu (splash, title, sign-in,
// the signed-out and not-online notices), the profile states, the message
// boxes, the wait panel and the quit confirmation.
#include <algorithm>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/pad_buttons.h"
#include "game/frontend/frontend_internal.h"
#include "game/render/render_state.h"
#include "game/render/shaders.h"
#include "game/sound/sound.h"
#include "game/text/hud_text.h"
#include "game/text/string_rows.h"
#include "game/text/text_draw.h"
#include "platform/sys/sys_locale.h"
#include "platform/sys/sys_ui.h"

namespace fe {

namespace {

constexpr int32_t kSplashCueFrame = 279; // the second timer's value when its cue starts
constexpr uint32_t kRegionWithText = 255;

// These kinds draw the storage text and answer both A and B; the other kinds answer A alone. A
// kind added here also needs a case in both switches of AnswerMessageBox: without one its buttons
// are consumed and the box stays up.
bool LongBox(int32_t kind)
{
    return kind == 1 || kind == 2 || kind == 6 || kind == 7 || kind == 8;
}

// Kind 1 (the profile could not be read) offers its retry at once: waiting
// for a storage notification first would leave the player no way out.
bool RetryOffered(int32_t kind, const FrontEndContext& context)
{
    // For the write kinds B stays without effect until storageChanged is set. CollectRequest
    // clears it again after a completed write, so a later failure needs a new change before its
    // retry is offered.
    return kind == 1 || context.storageChanged != 0;
}

// Only draws; AnswerMessageBox acts on the buttons. Both test LongBox and RetryOffered, which
// keeps the footer in step with the buttons that work, so a change to either test has to serve
// both.
void DrawMessageBox(const FrontEndGlobals& g, const FrontEndContext& context)
{
    DrawBackdrop(context);
    Text_SelectStyle(0);
    const int32_t kind = g.messageBox;
    const float x = float(int32_t(g.menuX));
    const int32_t language = text::Globals().languageIndex;
    if (LongBox(kind)) {
        DrawRow(text_row::kStorageProblem, 1, x, img::FrontEndTitleY());
        Text_SelectStyle(1);
        // Languages 2 and 3 draw the body lines at their own scale. It stays set through the plain
        // continue footer, while the retry footer is drawn after the reset.
        if (language == 2 || language == 3)
            SetFontScale(img::FrontEndReducedScale(), img::FrontEndReducedScale());
        DrawRow(kind == 1 ? text_row::kProfileReadFailed : text_row::kProfileWriteFailed, 1, x,
                img::FrontEndBodyY[0]);
        DrawRow(kind == 1 ? text_row::kDefaultsInUse : text_row::kProgressNotStored, 1, x,
                img::FrontEndBodyY[1]);
        DrawRow(language == 3 ? text_row::kCheckStorageLanguage3 : text_row::kCheckStorage, 1, x,
                img::FrontEndBodyY[2]);
        if (!RetryOffered(kind, context)) {
            DrawRow(text_row::kContinue, 0, x, img::FrontEndFooterY());
        } else {
            DrawRow(text_row::kStorageChanged, 1, x, img::FrontEndBodyY[3]);
            DrawRow(text_row::kTryAgainNow, 1, x, img::FrontEndBodyY[4]);
            SetFontScale(img::FrontEndUnit(), img::FrontEndUnit());
            // Kind 1's A leads back to the title.
            DrawRow(kind == 1 ? text_row::kTitleOrRetryFooter : text_row::kRetryFooter, 0, x,
                    img::FrontEndFooterY());
        }
        // Needed for the path without a retry, which has not reset the scale yet; after a retry
        // footer it repeats the same setting.
        SetFontScale(img::FrontEndUnit(), img::FrontEndUnit());
    } else if (kind == 4 || kind == 5 || kind == kStorageBox) {
        DrawRow(kind == kStorageBox ? text_row::kStorageProblem : text_row::kOnlineProblem, 1, x,
                img::FrontEndTitleY());
        Text_SelectStyle(1);
        // FailureBox gives kind 4 to the leaderboard and list waits, 5 to a failed upload, and
        // kStorageBox to a failed device choice, enumeration or content creation.
        const uint32_t body = kind == 4   ? text_row::kBoardReadFailed
                              : kind == 5 ? text_row::kUploadFailed
                                          : text_row::kStorageUnusable;
        DrawRow(body, 1, x, img::FrontEndShortBodyY());
        DrawRow(text_row::kContinue, 0, x, img::FrontEndFooterY());
    } else {
        // Boxes without a text of their own still tell the player how to go on.
        Text_SelectStyle(1);
        // Kind 0 from FailureBox ends here, for instance after a failed awards request.
        DrawRow(text_row::kContinue, 0, x, img::FrontEndFooterY());
    }
    Text_SelectStyle(0);
}

// The box consumes the buttons it answers, so that the screen it returns to
// does not act on them in the same frame.
void AnswerMessageBox(FrontEndGlobals& g, const FrontEndContext& context)
{
    // Copied first because the word is cleared below; a and b must still tell what was pressed.
    const uint32_t input = g.menuInput;
    const bool a = (input & pad::kAccept) != 0;
    const bool b = (input & pad::kCancel) != 0;
    const int32_t kind = g.messageBox;
    if (a || b)
        g.menuInput = 0;
    if (!LongBox(kind)) {
        // B alone has already been consumed above, but it does not close a short box.
        if (!a)
            return;
        g.screen = int32_t(g.returnScreen);
        // The box's way back is spent once taken. The storage screen is one
        // of the main menu's: what lies under it is the main menu again, which
        // is drawn only while that is so (else its backdrop alone shows when
        // the storage screen's B leads there).
        if (g.screen == fe_state::kStorage)
            g.returnScreen = fe_state::kMainMenu;
        return;
    }
    // A's switch runs before B's. If both buttons arrive in one frame and the retry is offered,
    // B's choice of screen is the one that stands.
    if (a) {
        switch (kind) {
        case 1:
            // Back to the title: nothing was read, so nothing is lost; the
            // next A there reads the profile again.
            g.screen = fe_state::kTitle;
            g.request = 0;
            // With no start pending, the next completed read stops at the main menu instead of
            // making CollectRequest return true.
            g.startPending = 0;
            break;
        case 2:
            g.screen = int32_t(g.returnScreen);
            break;
        case 6:
        case 7:
            g.screen = fe_state::kOptions;
            break;
        case 8:
            g.screen = fe_state::kResults;
            // Marks the save as finished although it failed. FrontEnd_ResultsStep then lets the
            // player leave; with request at 0 it could start the same save again and bring this
            // box back.
            g.request = kRequestWriteDone;
            // A player who is already quitting skips the results, so this overrides both
            // assignments above.
            if (g.quitToMenu != 0) {
                g.screen = fe_state::kMainMenu;
                g.request = 0;
            }
            break;
        default:
            break;
        }
    }
    if (!b || !RetryOffered(kind, context))
        return;
    switch (kind) {
    case 1:
        g.screen = fe_state::kProfileRead;
        g.request = 0;
        // Once the read completes, CollectRequest finds this flag, clears it and returns true. The
        // read itself waits for the next RunNoticeDrawing, whose test for kProfileRead comes
        // before the box is answered.
        g.startPending = 1;
        break;
    // No save is issued here. If the box returns to kProfileWrite, the cleared request makes
    // RunNoticeDrawing save again on its next pass.
    case 2:
        g.request = 0;
        g.screen = int32_t(g.returnScreen);
        break;
    // The screen set with the retry matters: FailureBox picks kind 6 for the audio screen and 7
    // otherwise, so a second failure shows the same box. On success CollectRequest uses it to
    // place the options cursor.
    case 6:
        FrontEnd_SaveProfile(kRequestOptionsWrite);
        g.screen = fe_state::kAudio;
        break;
    case 7:
        FrontEnd_SaveProfile(kRequestOptionsWrite);
        g.screen = fe_state::kController;
        break;
    case 8:
        FrontEnd_SaveProfile(kRequestWrite);
        // A repeated failure on this screen gives kind 8 again; on another screen FailureBox would
        // give kind 2.
        g.screen = fe_state::kResults;
        break;
    default:
        break;
    }
}

void DrawNotOnline(const FrontEndGlobals& g, const FrontEndContext& context)
{
    DrawBackdrop(context);
    const float x = float(int32_t(g.menuX));
    Text_SelectStyle(0);
    DrawRow(text_row::kNotOnlineTitle, 1, x, img::FrontEndTitleY());
    Text_SelectStyle(1);
    // Relies on the four text rows being numbered consecutively from kNotOnlineLine1, each with
    // its own entry in FrontEndBodyY.
    for (uint32_t line = 0; line < 4; ++line)
        DrawRow(text_row::kNotOnlineLine1 + line, 1, img::FrontEndCentreX(),
                img::FrontEndBodyY[line]);
    DrawRow(text_row::kNotOnlineFooter, 0, x, img::FrontEndFooterY());
    Text_SelectStyle(0);
}

// True when the run starts.
bool AnswerNotOnline(FrontEndGlobals& g, const FrontEndContext& context)
{
    // Tested before A, so B wins when both are pressed. Clearing startPending keeps a later
    // profile read from starting a run the player declined.
    if (g.menuInput & pad::kCancel) {
        g.screen = fe_state::kMainMenu;
        g.startPending = 0;
        g.menuInput = 0;
        return false;
    }
    if ((g.menuInput & pad::kAccept) == 0)
        return false;
    // The profile has to be read before the run in this case: startPending carries the start
    // across the read, and CollectRequest reports it on completion. Otherwise the run starts at
    // once.
    if (g.profileLoaded == 0 && SignInState(context) == 2) {
        g.screen = fe_state::kProfileRead;
        g.startPending = 1;
        return false;
    }
    return true;
}

void SignedOutStep(FrontEndGlobals& g, FrontEndContext& context)
{
    g.cursor = 0;
    if (g.returnScreen == fe_state::kPauseMenu)
        FrontEnd_DrawPanel();
    DrawBackdrop(context);
    Text_SelectStyle(1);
    const int32_t language = text::Globals().languageIndex;
    float scaleX = img::FrontEndUnit();
    // Only the width changes. Language 6 must be tested before the wider range: 5 gets the first
    // narrow scale, 6 the second, and 3 keeps the unit.
    if (language == 6)
        scaleX = img::FrontEndNarrowScale2();
    else if (language >= 4)
        scaleX = img::FrontEndNarrowScale();
    SetFontScale(scaleX, img::FrontEndUnit());
    const float x = float(int32_t(g.menuX));
    DrawRow(text_row::kSignedOut, 1, x, img::FrontEndBodyY[1]);
    SetFontScale(img::FrontEndUnit(), img::FrontEndUnit());
    Text_SelectStyle(1);
    DrawRow(text_row::kResultsContinue, 0, x, img::FrontEndFooterY());
    Text_SelectStyle(0);
    if (g.menuInput & pad::kAccept) {
        // The mask keeps the index within the four users; a userIndex of -1 would select entry 3.
        context.signedOutFlags[uint32_t(int32_t(g.userIndex)) & 3] = 0;
        g.screen = fe_state::kTitle;
        // RunNoticeInput tests for the title right after this step, in the same call. Left set,
        // this A would also be answered by TitleStep.
        g.menuInput = 0;
    }
}

// Also runs while the sign-in is open, so the title stays drawn behind it; A is answered only in
// the title state itself.
void TitleStep(FrontEndGlobals& g, FrontEndContext& context)
{
    BindPicture(LogoTexture(context));
    Render_DrawQuad(img::FrontEndLogoWidth() * float(g.layoutScale), img::FrontEndLogoHeight(),
                    0xFFFFFFFF, img::FrontEndCentreX(), img::FrontEndLogoY(), img::FrontEndQuadZ(),
                    0, 0);
    g.cursor = 0;
    Text_SelectStyle(0);
    DrawRowOnPanel(text_row::kPressStart, 65, img::FrontEndCentreX(), img::FrontEndPromptY());
    if (g.screen != fe_state::kTitle || (g.menuInput & pad::kAccept) == 0)
        return;
    if (SignInState(context) == 0) {
        // The state changes only when the call answers 0. After any other answer the title stays,
        // and another A can try again.
        if (context.guideVisible == 0 && Sys_ShowSigninUI(1, 0) == 0) {
            g.screen = fe_state::kSigninOpen;
            context.guideVisible = 1;
        }
    } else if (g.profileLoaded == 0) {
        // A read begun from the title leads to the main menu, not into a run.
        g.startPending = 0;
        g.screen = fe_state::kProfileRead;
    }
}

// Two timers run one after the other: the first holds the first picture, the second drives the
// size and fade of the second picture and ends the splash.
void SplashStep(FrontEndGlobals& g, const FrontEndContext& context)
{
    if (g.splashStarted == 0) {
        g.splashStarted = 1;
        g.splashTimerA = img::SplashTimerAStart();
        g.splashTimerB = img::SplashTimerBStart();
    }
    // The second timer starts stepping in the frame the first runs out.
    bool stepB = true;
    // With the first timer at 1 and the second at 280, this frame makes them 0 and 279: the second
    // picture and its cue start together. From then on the first timer stays at 0 and stepB stays
    // true.
    if (g.splashTimerA > 0) {
        g.splashTimerA = g.splashTimerA - 1;
        stepB = g.splashTimerA == 0;
    }
    if (stepB) {
        if (g.splashTimerB > 0)
            g.splashTimerB = g.splashTimerB - 1;
        if (g.splashTimerB < 1) {
            g.screen = fe_state::kTitle;
            return;
        }
    }
    Text_SelectStyle(0);
    Shader_SelectDrawingMode(26);
    const int32_t a = g.splashTimerA;
    const int32_t b = g.splashTimerB;
    // The cue starts with the second picture: its timer counts down from 280.
    if (b == kSplashCueFrame)
        Sound_PlayCue(cue::kSplash);
    const float scale = g.layoutScale;
    const float centre = img::FrontEndCentreX();
    if (a > 0) {
        BindPicture(SplashTexture(context, 0));
        Render_DrawQuad(img::SplashWidthA() * scale, img::SplashHeightA(),
                        0xFFFFFF00 | SplashAlpha(b), centre, centre, img::FrontEndQuadZ(), 0, 0);
    } else {
        BindPicture(SplashTexture(context, 1));
        // The size is linear in the timer. Each frame changes it by SplashGrowthB1 times
        // SplashGrowthB3, and it grows as the timer falls while both factors are positive.
        const float d = float(b) * img::SplashGrowthB1() - img::FrontEndUnit();
        const float size = img::SplashSizeB2() - d * img::SplashGrowthB3();
        Render_DrawQuad(size * scale, size, 0xFFFFFF00 | SplashAlpha(b), centre, centre,
                        img::FrontEndQuadZ(), 0, 0);
    }
    if (Sys_GetGameRegion() == kRegionWithText) {
        Text_SelectStyle(1);
        SetFontScale(img::SplashRegionScale(), img::SplashRegionScale());
        Text_DrawString(CurrentFont(), img::SplashRegionText.addr, 0xFFFFFFFF, 1,
                        float(int32_t(g.menuX)), img::FrontEndFooterY());
    }
    // Outside the region test, so later text gets the unit scale whether or not the region line
    // was drawn.
    SetFontScale(img::FrontEndUnit(), img::FrontEndUnit());
    Text_SelectStyle(0);
}

} // namespace

// Alpha of the splash pictures from the second timer: it fades in over the
// timer's first 64 frames counted from 280 and out over its last 64.
uint32_t SplashAlpha(int32_t b)
{
    // Gives 252 at 63 and 0 at 0; a negative timer is held at 0. The result must stay within
    // 0..255 because callers OR it into the low byte of a colour.
    if (b < 64)
        return uint32_t(std::max(0, 4 * b));
    // 216 is where the other ramp reaches full: 1120 - 4 * 216 is 256, one above the largest
    // alpha.
    if (b <= 216)
        return 255;
    // Gives 0 at 280, 4 at 279 and 252 at 217; the clamp holds a timer above 280 at 0.
    return uint32_t(std::clamp(1120 - 4 * b, 0, 255));
}

void DrawWaitPanel(FrontEndContext&)
{
    FrontEndGlobals& g = Globals();
    if (g.returnScreen == fe_state::kPauseMenu)
        FrontEnd_DrawPanel();
    // While this is set FrontEnd_ResultsStep does not draw the results. HandleFailure and the end
    // of the upload chain clear it.
    g.onlineBusy = 1;
    Text_SelectStyle(0);
    Text_DrawStringOnPanel(CurrentFont(), RowText(text_row::kPleaseWait), 0xFFFFFFFF, 1,
                           float(int32_t(g.menuX)), img::FrontEndTitleY(), img::FrontEndPanelCap(),
                           img::FrontEndPanelHeight(), img::FrontEndPanelWidth());
    Text_SelectStyle(1);
}

// Draws the question without reading the answer, and returns with text style 1 selected.
void DrawQuitConfirm(const FrontEndContext& context)
{
    const FrontEndGlobals& g = Globals();
    if (g.returnScreen == fe_state::kPauseMenu)
        FrontEnd_DrawPanel();
    DrawBackdrop(context);
    const float x = float(int32_t(g.menuX));
    Text_SelectStyle(0);
    SetFontScale(img::FrontEndQuitTitleScale(), img::FrontEndQuitTitleScale());
    DrawRow(text_row::kQuitTitle, 1, x, img::FrontEndTitleY());
    SetFontScale(img::FrontEndUnit(), img::FrontEndUnit());
    Text_SelectStyle(1);
    DrawRow(text_row::kQuitWarning, 1, x, img::FrontEndBodyY[0]);
    DrawRow(text_row::kQuitQuestion, 1, x, img::FrontEndBodyY[1]);
    DrawRow(text_row::kQuitFooter, 0, x, img::FrontEndFooterY());
}

void RunNoticeDrawing(FrontEndContext& context)
{
    FrontEndGlobals& g = Globals();
    // The test for 0 keeps a save from being issued again. CollectRequest turns a completed write
    // into kRequestWriteDone rather than 0, so a finished save is not repeated while this screen
    // stands.
    if (g.screen == fe_state::kProfileWrite && g.request == 0)
        FrontEnd_SaveProfile(kRequestWrite);
    if (g.screen == fe_state::kProfileRead)
        StartProfileRead(context);
    if (g.screen == fe_state::kNotOnline)
        DrawNotOnline(g, context);
    // Comes last, so a screen chosen by answering the box is first acted on here in the next call.
    if (g.screen == fe_state::kMessageBox) {
        DrawMessageBox(g, context);
        AnswerMessageBox(g, context);
    }
}

// Returns true only when the not-online notice lets the run start, and then skips the other steps.
// Each test reads the screen afresh, so the order counts: the signed-out notice can pass to the
// title within one call, while the splash, tested after the title, reaches it in the next.
bool RunNoticeInput(FrontEndContext& context)
{
    FrontEndGlobals& g = Globals();
    if (g.screen == fe_state::kNotOnline && AnswerNotOnline(g, context))
        return true;
    if (g.screen == fe_state::kSignedOut)
        SignedOutStep(g, context);
    if (g.screen == fe_state::kTitle || g.screen == fe_state::kSigninOpen)
        TitleStep(g, context);
    if (g.screen == fe_state::kSplash)
        SplashStep(g, context);
    return false;
}

} // namespace fe
