// The options menu and the audio settings screen, whose two settings live in
// the profile record and are written back when the player leaves.
#include <algorithm>

#include "game/core/game_online.h"
#include "game/core/pad_buttons.h"
#include "game/frontend/frontend_internal.h"
#include "game/text/hud_text.h"
#include "game/text/text_draw.h"
#include "game/text/text_records.h"

namespace fe {

namespace {

constexpr int32_t kOptionEntries = 5;
constexpr int32_t kMaxSetting = 10;
constexpr int32_t kRepeatFrames = 10;
constexpr uint32_t kLeft = 0x0004, kRight = 0x0008;

// Returns a reference into the context's profile, so a step on the audio screen changes the stored
// word itself. Any k other than 0 gives the sound volume.
be<int32_t>& Setting(FrontEndContext& context, int32_t k)
{
    return k == 0 ? context.profile.musicVolumeOption : context.profile.volumeOption;
}

void LeaveOptions(FrontEndGlobals& g)
{
    g.cursor = 0;
    g.screen = int32_t(g.returnScreen);
    // The press must be gone by now: MainMenuInput can run later in this frame with the cursor at
    // 0, where an accept still set would choose play.
    g.menuInput = 0;
    g.leaderboardStartRank = 1;
    g.leaderboardView = 2;
    g.audioScreenOpen = 0;
}

} // namespace

void DrawOptions(FrontEndContext&)
{
    FrontEndGlobals& g = Globals();
    if (g.returnScreen == fe_state::kPauseMenu)
        FrontEnd_DrawPanel();
    const float x = float(int32_t(g.menuX));
    DrawRow(img::MainMenuRows[3], 1, x, img::FrontEndTitleY());
    Text_SelectStyle(1);
    DrawRow(27, 0, x, img::FrontEndCaptionY());
    Text_SelectStyle(0);
    GameOnline_SetPresence(3, -1);
    const float s = img::FrontEndListScale();
    for (int32_t k = 0; k < kOptionEntries; ++k) {
        const uint32_t row = img::OptionsMenuRows[uint32_t(k)];
        // Each row moves on by the indent in x and by 48 units times the scale in y. With an
        // indent of 10 and a scale of 1, row 2 stands 20 and 96 from row 0.
        const float ex = float(k * int32_t(g.listIndent)) - img::OptionsListX();
        const float ey = float(k) * 48.0f * s - img::OptionsListTop();
        if (k == g.cursor)
            DrawRowOnPanel(row, 1, ex, ey);
        else
            DrawRow(row, 4, ex, ey);
    }
    g.textLayout.listMode = 2;
    Text_SelectStyle(0);
}

void OptionsInput(FrontEndContext&)
{
    FrontEndGlobals& g = Globals();
    const uint32_t input = g.menuInput;
    int32_t cursor = g.cursor;
    if (input & pad::kUp)
        --cursor;
    if (input & pad::kDown)
        ++cursor;
    // The cursor wraps over 0..4: up from 0 gives -1 and then 4, down from 4 gives 5 and then 0.
    if (cursor < 0)
        cursor = kOptionEntries - 1;
    if (cursor >= kOptionEntries)
        cursor = 0;
    g.cursor = cursor;
    if (input & pad::kCancel) {
        LeaveOptions(g);
        return;
    }
    if ((input & pad::kAccept) == 0)
        return;
    g.menuInput = 0;
    switch (cursor) {
    case 0:
        g.screen = fe_state::kHelp;
        break;
    case 1:
        g.screen = fe_state::kController;
        break;
    case 2:
        g.screen = fe_state::kAudio;
        g.audioScreenOpen = 1;
        break;
    case 3:
        g.screen = fe_state::kCredits;
        break;
    // The last entry, 4, leaves just as cancel does.
    default:
        LeaveOptions(g);
        break;
    }
}

// Draws both settings first and takes input afterwards, so a step made in this frame shows in the
// next one.
void AudioStep(FrontEndContext& context)
{
    FrontEndGlobals& g = Globals();
    if (g.returnScreen == fe_state::kPauseMenu)
        FrontEnd_DrawPanel();
    const float x = float(int32_t(g.menuX));
    DrawRow(img::OptionsMenuRows[2], 1, x, img::FrontEndTitleY());
    Text_SelectStyle(1);
    DrawRow(31, 0, x, img::FrontEndCaptionY());
    Text_SelectStyle(0);
    const float indent = float(int32_t(g.listIndent));
    const int32_t language = text::Globals().languageIndex;
    for (int32_t k = 0; k < 2; ++k) {
        // A stored value outside 0..10 shows, and steps, from the nearest end
        // of the range; the stored word changes only when the player steps.
        const int32_t value = std::clamp(int32_t(Setting(context, k)), 0, kMaxSetting);
        FrontEnd_FormatString(VELL_GLOBAL_ADDR(::fe::FrontEndBlock, valueText), sizeof(g.valueText),
                              img::AudioValueFormat.addr, value);
        const float y = float(k * 96) - img::AudioTop();
        const float labelX = x + indent;
        const float valueX = x + indent + indent * img::AudioValueOffset();
        const GuestAddr label = RowText(img::AudioSettingRows[uint32_t(k)]);
        // Columns 5 and 6 hold longer texts: they are drawn narrower.
        if (language == 5 || language == 6)
            SetFontScale(img::FrontEndNarrowScale(), img::FrontEndUnit());
        if (k == g.cursor) {
            Text_DrawStringOnPanel(CurrentFont(), label, 0xFFFFFFFF, 0, labelX, y,
                                   img::FrontEndPanelCap(), img::FrontEndPanelHeight(),
                                   img::FrontEndPanelWidth());
            Text_DrawStringOnPanel(CurrentFont(), VELL_GLOBAL_ADDR(::fe::FrontEndBlock, valueText),
                                   0xFFFFFFFF, 8, valueX, y, img::FrontEndPanelCap(),
                                   img::FrontEndPanelHeight(), img::AudioValueWidth());
        } else {
            Text_DrawString(CurrentFont(), label, 0xFFFFFFFF, 0, labelX, y);
            Text_DrawString(CurrentFont(), VELL_GLOBAL_ADDR(::fe::FrontEndBlock, valueText),
                            0xFFFFFFFF, 0, valueX, y);
        }
        // Put back in each pass, so the narrower scale does not carry over to text drawn later.
        SetFontScale(img::FrontEndUnit(), img::FrontEndUnit());
    }
    g.textLayout.listMode = 2;

    // While the write of the settings is in flight the screen takes no input,
    // back included, so the write is never issued twice on one record.
    const uint32_t input = g.request == kRequestOptionsWrite ? 0u : uint32_t(g.menuInput);
    int32_t cursor = g.cursor;
    if (input & pad::kUp)
        --cursor;
    if (input & pad::kDown)
        ++cursor;
    // This list does not wrap. A cursor of 2, left by the options entry that opened the screen,
    // becomes 1, the sound volume.
    cursor = std::clamp(cursor, 0, 1);
    g.cursor = cursor;
    be<int32_t>& setting = Setting(context, cursor);
    const int32_t value = std::clamp(int32_t(setting), 0, kMaxSetting);
    // Both tests use the value read before either step. A stored 14 counts as 10, so left stores 9
    // and right does nothing; a stored -7 counts as 0, so right stores 1.
    if ((input & kLeft) && value > 0 && g.audioRepeatTimer == 0) {
        setting = value - 1;
        // ApplyVolume reads just the sound volume, so a step of the music setting has nothing to
        // pass to it.
        if (cursor == 1)
            ApplyVolume(context);
    }
    if ((input & kRight) && value < kMaxSetting && g.audioRepeatTimer == 0) {
        setting = value + 1;
        if (cursor == 1)
            ApplyVolume(context);
    }
    // The timer paces a held direction. The step comes at 0, then the timer counts 1 to 10 and
    // returns to 0, so a held button steps on frames 1, 12 and 23. Releasing it sets 0, and the
    // next press steps at once.
    if (input & (kLeft | kRight))
        g.audioRepeatTimer = g.audioRepeatTimer >= kRepeatFrames ? 0 : g.audioRepeatTimer + 1;
    else
        g.audioRepeatTimer = 0;
    g.menuInput = 0;
    // Tests the local copy, as the shared word was cleared just above. The profile is written even
    // when nothing was changed, and g.screen is not touched here; the request set by
    // FrontEnd_SaveProfile holds back further input while it stands.
    if (input & pad::kCancel) {
        g.creditsFrame = 0;
        g.helpFirstLine = 0;
        FrontEnd_SaveProfile(kRequestOptionsWrite);
    }
}

} // namespace fe
