// The help pages and the credits roll of the options menu. The help of the
// current language is a list of titled pages, shown one at a time and paged
// with the shoulder buttons; the credits are the lines of a section of the
// image, laid out once and rolled up through a clip band, then the end card.
#include <algorithm>
#include <bit>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/pad_buttons.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/image_layout_options.h"
#include "game/render/render_state.h"
#include "game/text/hud_text.h"
#include "game/text/text_draw.h"
#include "game/text/text_records.h"
#include "platform/crt/crt.h"
#include "platform/gfx/gfx.h"

namespace fe {

namespace {

// A credits line whose first byte is this character gets the line advance of font 1 and is drawn
// in style 1. Other lines use font 0 and style 0.
constexpr uint8_t kHeadingMark = '1';
// Once no line is visible the frame counter stops here, so an idle end card does not keep
// counting.
constexpr int32_t kCreditsFrameLimit = 1000;
// The counter is raised before it is compared, so a frame that starts at 120 already shows the
// card.
constexpr int32_t kEndCardFrame = 121;

// Leaves style 1 selected, so the caller has to choose its own style afterwards. HelpStep goes
// back to style 0 on both of its exits.
void DrawScreenTitle(uint32_t titleRow)
{
    const FrontEndGlobals& g = Globals();
    if (g.returnScreen == fe_state::kPauseMenu)
        FrontEnd_DrawPanel();
    const float x = float(int32_t(g.menuX));
    DrawRow(titleRow, 1, x, img::FrontEndTitleY());
    Text_SelectStyle(1);
    DrawRow(40, 0, x, img::FrontEndCaptionY());
}

// The help pages of the current language and their count.
void HelpPages(GuestAddr& pages, int32_t& count)
{
    const text::TextStateText& fields = text::TextFields();
    const uint32_t language = uint32_t(int32_t(text::Globals().languageIndex));
    pages = 0;
    count = 0;
    // A negative language index becomes a huge unsigned value, so this one comparison rejects both
    // ends of the range.
    if (language >= img::kRecordSectionCount)
        return;
    pages = fields.recordLists[language];
    // A missing list reports a count of 0, so the caller need only test the count and not the
    // address.
    count = pages != 0u ? int32_t(fields.recordCounts[language]) : 0;
}

GuestAddr DeviceAddr()
{
    return Game_State()[gs::GraphicsDevice];
}

float LineAdvance(uint32_t font)
{
    // The field holds the bit pattern of a float as an integer. An ordinary numeric conversion
    // would give a wrong, usually enormous, advance.
    return std::bit_cast<float>(uint32_t(text::TextFields().fonts[font].lineAdvance));
}

// Works out the clip band and the unscrolled y of each line. CreditsStep calls it only while
// creditsLaidOut is 0, and the later frames reuse the saved rectangle, the band and the y table.
void LayOutCredits(ScreenGlobals& s)
{
    text::TextStateText& fields = text::TextFields();
    // The rectangle has to be saved before CreditsStep installs the credits band, because
    // RestoreScissor puts this copy back.
    Gfx_GetScissorRect(DeviceAddr(), VELL_GLOBAL_ADDR(::fe::ScreenBlock, savedScissor));
    const float base = float(int32_t(fields.displayHeight)) * img::CreditsClipK0();
    // Only the top and bottom edges follow the display height. The left and right edges are left
    // wide open, so lines are cut vertically only.
    s.creditsClip[0] = 0;
    s.creditsClip[1] = crt::trunc_sat(base * img::CreditsClipK1());
    s.creditsClip[2] = 65535;
    s.creditsClip[3] = crt::trunc_sat(base * img::CreditsClipK2());
    const int32_t count = std::max(int32_t(fields.lineCount), 0);
    const GuestAddr index = text::Globals().lineIndex;
    // One 4-byte float per line, so 5 lines take 20 bytes. The address is 0 when there are no
    // lines, no index or no memory.
    s.creditsLineY = count > 0 && index != 0u ? crt::malloc(4 * uint32_t(count)) : 0u;
    // Without a table the line count is dropped to 0, which keeps the loop below from writing
    // through a null address.
    if (s.creditsLineY == 0u)
        fields.lineCount = 0;
    vell::GuestMemory& memory = vell::Memory();
    float y = img::CreditsRollOrigin();
    for (int32_t i = 0; i < int32_t(fields.lineCount); ++i) {
        memory.write<float>(s.creditsLineY + 4 * uint32_t(i), y);
        const GuestAddr line = memory.read<uint32_t>(index + 4 * uint32_t(i));
        const bool heading = memory.read<uint8_t>(line) == kHeadingMark;
        // The fraction of the advance is dropped for each line, so an advance of 18.7 moves the
        // next line by 18.
        y += float(crt::trunc_sat(LineAdvance(heading ? 1 : 0)));
    }
    s.creditsLaidOut = 1;
}

// Puts back the rectangle saved by LayOutCredits and turns clipping off. CreditsStep may call it
// twice in a frame, and the second call sets the same state again.
void RestoreScissor()
{
    Gfx_SetScissorRect(DeviceAddr(), VELL_GLOBAL_ADDR(::fe::ScreenBlock, savedScissor));
    Gfx_SetScissorEnable(DeviceAddr(), 0);
}

} // namespace

void HelpStep()
{
    FrontEndGlobals& g = Globals();
    DrawScreenTitle(img::OptionsMenuRows[0]);
    GuestAddr pages = 0;
    int32_t n = 0;
    HelpPages(pages, n);
    // With no pages only the title is drawn. menuInput is left alone, so a cancel press still
    // reaches HelpCreditsBack.
    if (n <= 0) {
        Text_SelectStyle(0);
        return;
    }
    // A first line outside the pages (left by an older text) starts again at
    // the first page.
    if (g.helpFirstLine < 0 || g.helpFirstLine >= n)
        g.helpFirstLine = 0;
    FrontEnd_DrawMessageBox(pages, g.helpFirstLine, text::TextFields().widescreen);
    ScreenGlobals& s = Screens();
    // Each mark shows only if there is a page in that direction. With 3 pages, page 1 shows both,
    // page 0 only the second and page 2 only the first.
    const GuestAddr up = g.helpFirstLine >= 1 ? RowText(29) : img::HelpEmptyMark.addr;
    const GuestAddr down = g.helpFirstLine < n - 1 ? RowText(30) : img::HelpEmptyMark.addr;
    FrontEnd_FormatString(VELL_GLOBAL_ADDR(::fe::ScreenBlock, marksBuffer), sizeof(s.marksBuffer),
                          img::HelpMarksFormat.addr, up, down);
    Text_SelectStyle(1);
    Text_DrawString(CurrentFont(), VELL_GLOBAL_ADDR(::fe::ScreenBlock, marksBuffer), 0xFFFFFFFF, 0,
                    float(int32_t(g.menuX)), img::HelpMarksY());
    // Paging stops at the first and last page without wrapping, but the press is used up even
    // there. Left wins when both shoulders are set.
    if (g.menuInput & pad::kLeftShoulder) {
        if (g.helpFirstLine >= 1)
            g.helpFirstLine = g.helpFirstLine - 1;
        g.menuInput = 0;
    } else if (g.menuInput & pad::kRightShoulder) {
        if (g.helpFirstLine < n - 1)
            g.helpFirstLine = g.helpFirstLine + 1;
        g.menuInput = 0;
    }
    Text_SelectStyle(0);
}

void CreditsStep(FrontEndContext& context)
{
    FrontEndGlobals& g = Globals();
    ScreenGlobals& s = Screens();
    if (g.returnScreen == fe_state::kPauseMenu)
        FrontEnd_DrawPanel();
    if (s.creditsLaidOut == 0)
        LayOutCredits(s);
    const float x = float(int32_t(g.menuX));
    DrawRow(img::OptionsMenuRows[3], 1, x, img::FrontEndTitleY());
    // The scroll comes from the frame counter rather than from elapsed time, so the roll moves a
    // fixed distance per frame.
    const float scroll = float(double(int32_t(g.creditsFrame)) * img::CreditsRollSpeed());
    Text_SelectStyle(1);
    DrawRow(40, 0, x, img::FrontEndCaptionY());
    Text_SelectStyle(0);
    // Clipping starts only after the title and caption are drawn, since the band would otherwise
    // cut them too.
    Gfx_SetScissorRect(DeviceAddr(), VELL_GLOBAL_ADDR(::fe::ScreenBlock, creditsClip));
    Gfx_SetScissorEnable(DeviceAddr(), 1);

    const vell::GuestMemory& memory = vell::Memory();
    const int32_t count = text::TextFields().lineCount;
    const GuestAddr index = text::Globals().lineIndex;
    int32_t visible = 0;
    for (int32_t i = 0; i < count && s.creditsLineY != 0u && index != 0u; ++i) {
        // A growing scroll makes y smaller. With a top of 50, a stored y of 100 and a scroll of
        // 30, the line is drawn at 120.
        const float y =
            img::CreditsRollTop() + memory.read<float>(s.creditsLineY + 4 * uint32_t(i)) - scroll;
        // Both limits are exclusive. Skipped lines do not count as visible, and that count decides
        // when the end card may appear.
        if (!(img::CreditsLowerLimit() < y && y < img::CreditsUpperLimit()))
            continue;
        const GuestAddr line = memory.read<uint32_t>(index + 4 * uint32_t(i));
        const uint8_t mark = memory.read<uint8_t>(line);
        // This is the same test as in LayOutCredits, so the style drawn agrees with the spacing
        // reserved for the line.
        Text_SelectStyle(mark == kHeadingMark ? 1 : 0);
        // The mark is never drawn; an empty line has none to skip.
        Text_DrawString(CurrentFont(), mark != 0 ? line + 1 : line, 0xFFFFFFFF, 1, x, y);
        ++visible;
    }
    if (visible > 0) {
        // No limit applies while lines are visible, because a long roll may need more than
        // kCreditsFrameLimit frames to finish.
        g.creditsFrame = g.creditsFrame + 1;
    } else {
        if (g.creditsFrame < kCreditsFrameLimit)
            g.creditsFrame = g.creditsFrame + 1;
        if (g.creditsFrame >= kEndCardFrame) {
            BindPicture(LogoTexture(context));
            // The logo and the two closing texts are placed outside the roll, so the band is
            // lifted before they are drawn.
            RestoreScissor();
            Render_DrawQuad(img::CreditsLogoWidth(), img::CreditsLogoHeight(), 0xFFFFFFFF,
                            img::CreditsLogoX(), img::CreditsLogoY(), img::FrontEndQuadZ(), 0, 0);
            Text_SelectStyle(0);
            Text_DrawString(CurrentFont(), img::CreditsEndText1.addr, 0xFFFFFFFF, 1, x,
                            img::CreditsEndY1());
            Text_DrawString(CurrentFont(), img::CreditsEndText2.addr, 0xFFFFFFFF, 1, x,
                            img::CreditsEndY2());
        }
    }
    // Needed on the frames without the end card, or the band would go on clipping whatever is
    // drawn next.
    RestoreScissor();
    Text_SelectStyle(0);
}

void HelpCreditsBack()
{
    FrontEndGlobals& g = Globals();
    const int32_t screen = g.screen;
    // Serves both screens and ignores cancel on any other, so it can be called without checking
    // the screen first.
    if ((screen != fe_state::kHelp && screen != fe_state::kCredits) ||
        (g.menuInput & pad::kCancel) == 0)
        return;
    // Both positions are reset whichever screen was open, so help reopens at its first page and
    // the credits at the start of the roll. The credits layout itself is kept.
    g.creditsFrame = 0;
    g.helpFirstLine = 0;
    g.menuInput = 0;
    g.screen = fe_state::kOptions;
}

} // namespace fe
