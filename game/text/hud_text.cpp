// The HUD block, the menu list, the dimming panel and the message box.
#include "game/text/hud_text.h"
#include "game/core/game_phase.h"

#include <bit>
#include <cstring>

#include "game/core/front_end_context.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/render/batch.h"
#include "game/render/render_state.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/services/colour.h"
#include "game/text/floating_text.h"
#include "game/text/sections.h"
#include "game/text/text_draw.h"
#include "game/text/text_glyphs.h"
#include "platform/crt/crt.h"

namespace {

using namespace text;
namespace k = img::hud_text;

// Draws the HUD text, menus, panel and message box, cutting guest strings into pieces in scratch
// buffers that themselves lie in guest memory, because Text_DrawString takes a guest address. The
// HUD block is a small state machine spread over the game state and HudText(): the ticker scrolls
// one page, then pauses the world and starts a timer, and the pause message lifts the pause when
// the timer runs out or a button is pressed. Font scale, text style and blending are shared
// settings, so the code that changes them sets them again for whoever draws next.
constexpr uint32_t kTextColour = 0xF0F0F0FF;
constexpr uint32_t kMenuTextColour = 0x1EBBFFFF;
constexpr uint32_t kBarColour = 0xCF350BFF;
constexpr uint32_t kHighlightColour = 0xE0FF00FF;
constexpr int32_t kTickerPage = 640;
constexpr int32_t kTickerStep = 4;
constexpr int32_t kTickerY = -168;
constexpr int32_t kPauseMessageFrames = 480;
constexpr int32_t kResumeDelayFrames = 60;
constexpr uint32_t kFaceButtons = 0xF000;
constexpr int32_t kWorldPausedByHud = 2;
constexpr uint8_t kLineEnd = 0xC0;
constexpr uint8_t kBreakSign = 0xAC;
constexpr int32_t kPanelIcon = 5;
constexpr int32_t kMenuIcon = 4;

GuestAddr CurrentFont()
{
    return TextFields().currentFont;
}

// The metrics file keeps the line advance as float bits in an integer word, so it is bit-cast, not
// converted, and then scaled by the font's yScale. Without a font record the step is 0.
float LineStep(GuestAddr font)
{
    const Font* record = FontOrNull(font);
    return record ? std::bit_cast<float>(uint32_t(record->lineAdvance)) * float(record->yScale)
                  : 0.0f;
}

void SetPenX(GuestAddr font, float x)
{
    if (Font* record = FontOrNull(font))
        record->penX = x;
}

float PenX(GuestAddr font, float otherwise)
{
    const Font* record = FontOrNull(font);
    return record ? float(record->penX) : otherwise;
}

// A growing text in one of the blocks' guest buffers; bytes beyond its
// capacity are dropped.
struct Buffer {
    // host and addr name the same bytes: host is for writing here, addr is what the drawing calls
    // receive.
    char* host;
    GuestAddr addr;
    uint32_t length = 0;

    void Append(uint8_t b)
    {
        // One byte stays reserved for the terminator, so at most 255 of the 256 bytes hold text
        // and the string is terminated after each append.
        if (length + 1 < kHudLineBytes)
            host[length++] = char(b);
        host[length] = '\0';
    }
    void Clear()
    {
        length = 0;
        host[0] = '\0';
    }
    bool Empty() const { return length == 0; }
};

// There is a single line buffer and taking it clears it, so a second user would wipe the text of
// one still in progress. The message box has its own segment buffer.
Buffer LineBuffer()
{
    Buffer b{HudText().line, VELL_GLOBAL_ADDR(HudTextBlock, line)};
    b.Clear();
    return b;
}

Buffer SegmentBuffer()
{
    Buffer b{HudText().segment, VELL_GLOBAL_ADDR(HudTextBlock, segment)};
    b.Clear();
    return b;
}

void BindIcon(int32_t icon)
{
    uint32_t texture = Icon(icon).texture;
    Tex_SetFetchConstant(0, texture);
    Tex_SetFetchConstant(1, texture);
}

float PlayerCountdown()
{
    GuestAddr avatar = Game_State()[gs::PlayerAvatarPtr];
    return avatar != 0 ? vell::Memory().read<float>(avatar + kAvatarCountdown) : k::Z();
}

uint32_t ActiveButtons()
{
    const FrontEndContext* context = FrontEnd_Context();
    // Without a context the player becomes 4, which fails the range test below and reads as no
    // buttons pressed.
    int32_t player = context ? int32_t(context->activeUser) : 4;
    if (player < 0 || player >= 4)
        return 0;
    return Game_State()[gs::PlayerButtonsPressed][uint32_t(player)] & 0xFFFF;
}

void HintTicker(int32_t language)
{
    vell::GuestBlock state = Game_State();
    const int32_t pos = state[gs::HintTickerPos];
    const int32_t page = pos / kTickerPage;
    const int32_t base = state[gs::HintTickerBase];
    Render_SetBlend(render::blend::kOn, render::blend::kSourceAlpha,
                    render::blend::kOneMinusSourceAlpha);
    // Two neighbouring pages are drawn because a scrolled page leaves room for the next. At
    // position 1000 the page is 1, so its row starts at 640 - 1000 = -360 and the following row at
    // 280.
    for (int32_t n = 0; n < 2; ++n) {
        uint32_t row = img::HintRowTable[uint32_t(base + page + n)];
        Text_DrawLines(StringTableText(row, uint32_t(language)), (page + n) * kTickerPage - pos,
                       kTickerY);
    }
    Render_SetBlend(render::blend::kOn, render::blend::kOne, render::blend::kOne);
}

// State 0 arms the ticker, state 1 scrolls it, and any other state rests until HintTickerState is
// 0 again. One page takes 640 / 4 = 160 scrolling calls, after which the state becomes -1 and the
// pause begins.
void AdvanceTicker()
{
    vell::GuestBlock state = Game_State();
    switch (int32_t(state[gs::HintTickerState])) {
    case 0:
        state[gs::HintTickerLeft] = kTickerPage;
        state[gs::HintTickerState] = 1;
        break;
    case 1:
        state[gs::HintTickerLeft] = state[gs::HintTickerLeft] - kTickerStep;
        state[gs::HintTickerPos] = state[gs::HintTickerPos] + kTickerStep;
        if (state[gs::HintTickerLeft] <= 0) {
            state[gs::HintTickerState] = -1;
            HudText().pauseMessageTimer = kPauseMessageFrames;
            state[gs::WorldPaused] = kWorldPausedByHud;
        }
        break;
    default:
        break;
    }
}

void PauseMessage(int32_t language, uint32_t buttons)
{
    vell::GuestBlock state = Game_State();
    Render_SetBlend(render::blend::kOn, render::blend::kSourceAlpha,
                    render::blend::kOneMinusSourceAlpha);
    Text_DrawStringOnPanel(CurrentFont(),
                           StringTableText(img::kPauseMessageRow, uint32_t(language)), kTextColour,
                           0x60, k::Z(), k::PY(), k::PC(), k::PH(), k::Z());
    Render_SetBlend(render::blend::kOn, render::blend::kOne, render::blend::kOne);
    HudTextGlobals& hud = HudText();
    int32_t before = hud.pauseMessageTimer;
    hud.pauseMessageTimer = before - 1;
    // The value before the decrement is tested, so a timer of 480 closes the message on its 480th
    // call, after drawing it that last time. Any button in the face mask closes it early. Either
    // way the world resumes and the resume delay starts.
    if (before == 1 || (buttons & kFaceButtons) != 0) {
        state[gs::WorldPaused] = 0;
        hud.resumeDelay = kResumeDelayFrames;
    }
}

void DrawMenuLabel(const MenuLabel& label, GuestAddr text, float f, float xo, float yo,
                   bool selected, uint32_t colour)
{
    float x = label.x;
    // The sentinel is compared with the raw table x, before offset and factor. The negated form
    // also rejects a NaN.
    if (!(x < k::N()) || label.enabled == 0u)
        return;
    uint32_t flags = uint32_t(label.flags) | 0x02;
    // The offset is added before the horizontal factor, so it is scaled along with x; y takes its
    // offset unscaled.
    float px = f * (x + xo);
    float py = float(label.y) + yo;
    if (selected)
        Text_DrawStringOnPanel(CurrentFont(), text, colour, flags, px, py, k::PC(), k::MH(),
                               k::Z());
    else
        Text_DrawString(CurrentFont(), text, kMenuTextColour, flags, px, py);
}

void DrawMenuBar(const vell::be<float> (&bar)[4], float f, float xo, float yo)
{
    if (!(float(bar[0]) < k::N()))
        return;
    Render_DrawBar(32, kBarColour, f * (bar[0] + xo), bar[1] + yo, f * (bar[2] + xo), bar[3] + yo,
                   k::Z3());
}

} // namespace

void Text_DrawLines(vell::GuestAddr textAddr, int32_t x, int32_t y)
{
    const vell::GuestMemory& memory = vell::Memory();
    Buffer line = LineBuffer();
    // The font is looked up again for each line. The step is truncated to an integer, so a step of
    // 18.7 moves y by 18.
    auto flush = [&] {
        GuestAddr font = CurrentFont();
        Text_DrawString(font, line.addr, kTextColour, 0x20, float(x), float(y));
        y += crt::trunc_sat(LineStep(font));
        line.Clear();
    };
    for (GuestAddr p = textAddr;; ++p) {
        uint8_t b = memory.read<uint8_t>(p);
        if (b == 0)
            break;
        if (b == kLineEnd) {
            flush();
            // Stops here when the text ends right after the line end; stepping over the second
            // byte would otherwise jump past the terminator.
            if (memory.read<uint8_t>(p + 1) == 0)
                break;
            ++p;
            continue;
        }
        // The current byte is the first half of a two-byte break sign, so neither byte is added to
        // the line. Looking ahead is possible because the current byte is not the terminator.
        if (memory.read<uint8_t>(p + 1) == kBreakSign) {
            flush();
            ++p;
            continue;
        }
        line.Append(b);
    }
    // Draws the last line, which has no line end of its own.
    flush();
}

void Text_DrawHudBlock(int32_t language)
{
    vell::GuestBlock state = Game_State();
    const uint32_t buttons = ActiveButtons();
    if (Game_Phase(state) == PhasePause)
        return;

    const vell::GuestMemory& memory = vell::Memory();
    GuestAddr styleAddr = img::HudTextStyle();
    if (memory.isCommitted(styleAddr, sizeof(FloatingTextItem))) {
        FloatingTextItem& style = *memory.as<FloatingTextItem>(styleAddr);
        style.scaleX = k::X();
        style.scaleY = k::X();
        style.word8 = 24;
        style.colours[1] = 0x10FFFFFF;
        style.align = 0;
    }
    Text_SelectStyle(1);
    Text_SetScale(CurrentFont(), k::HS(), k::HS());

    if (PlayerCountdown() <= k::M())
        HintTicker(language);
    // Runs even when the countdown keeps the ticker hidden, so the scroll still progresses. It
    // comes before the WorldPaused test so that the message appears in the same call that starts
    // the pause.
    AdvanceTicker();
    if (state[gs::WorldPaused] == kWorldPausedByHud)
        PauseMessage(language, buttons);

    // The scale is reset before the style changes back, while the font that was scaled above is
    // still the current one.
    Text_SetScale(CurrentFont(), k::U(), k::U());
    Text_SelectStyle(0);
}

uint32_t Text_CycleColourSlow()
{
    HudTextGlobals& hud = HudText();
    const int32_t frame = Game_State()[gs::FrameCounter];
    // Each call made on a frame divisible by 32 moves the step, so several calls in one such frame
    // would skip colours. Steps run 0 to 3, and step 3 blends entries 3 and 4, the last of the
    // five.
    if ((frame & 31) == 0)
        hud.slowCycleStep = (hud.slowCycleStep + 1) & 3;
    int32_t step = hud.slowCycleStep & 3;
    return Colour_Lerp(img::SlowCycleColours[uint32_t(step)],
                       img::SlowCycleColours[uint32_t(step + 1)], float(frame & 15) * k::K());
}

void FrontEnd_DrawTextBlock(vell::GuestAddr items, int32_t language, int32_t wide,
                            const int32_t (&codes)[text::kMenuSlots], int32_t selected,
                            float xOffset, float yOffset)
{
    const vell::GuestMemory& memory = vell::Memory();
    if (!memory.isCommitted(items, sizeof(MenuItemLayout) * kMenuSlots))
        return;
    const float f = wide != 0 ? k::Wd() : k::U();
    Text_SetScale(CurrentFont(), k::MS(), k::MS());
    for (uint32_t i = 0; i < kMenuSlots; ++i) {
        if (codes[i] == -1)
            continue;
        const MenuItemLayout& item = memory.as<MenuItemLayout>(items)[i];
        // Bars and labels need different drawing modes, so both the mode and the icon are set
        // again for each slot instead of once before the loop.
        Shader_SelectDrawingMode(0);
        BindIcon(kMenuIcon);
        DrawMenuBar(item.barA, f, xOffset, yOffset);
        DrawMenuBar(item.barB, f, xOffset, yOffset);
        Shader_SelectDrawingMode(37);
        GuestAddr text =
            StringTableText(img::MenuTextRowTable[uint32_t(codes[i])], uint32_t(language));
        const bool isSelected = int32_t(i) == selected;
        // Only the selected slot asks for the cycling colour, so the cycle is advanced at most
        // once per list. The OR forces the low byte, the alpha, to full.
        const uint32_t colour = isSelected ? Text_CycleColourSlow() | 0xFF : kMenuTextColour;
        DrawMenuLabel(item.labelA, text, f, xOffset, yOffset, isSelected, colour);
        DrawMenuLabel(item.labelB, text, f, xOffset, yOffset, isSelected, colour);
    }
    Text_SetScale(CurrentFont(), k::U(), k::U());
}

void FrontEnd_DrawPanel()
{
    BindIcon(kPanelIcon);
    Shader_SelectVertexShader(0);
    Shader_SelectDrawingMode(26);
    Render_DrawQuad(k::DW(), k::DH(), 0x000000A0, k::Z(), k::Z(), k::Z3(), 0, 0);
}

void FrontEnd_DrawMessageBox(vell::GuestAddr records, int32_t index, int32_t wide)
{
    const vell::GuestMemory& memory = vell::Memory();
    if (index < 0)
        return;
    GuestAddr recordAddr = records + uint32_t(index) * uint32_t(sizeof(TitledRecord));
    if (records == 0 || !memory.isCommitted(recordAddr, sizeof(TitledRecord)))
        return;
    const TitledRecord record = *memory.as<TitledRecord>(recordAddr);

    const float c = wide != 0 ? k::Wd() : k::U();
    const int32_t a = crt::trunc_sat(k::TK() * c);
    const float titleX = float(crt::trunc_sat((c * k::S() - float(a)) - k::C0()));

    BindIcon(kPanelIcon);
    Shader_SelectVertexShader(0);
    Shader_SelectDrawingMode(26);
    Render_DrawQuad(c * k::BW(), k::BH(), 0x000000FF, k::Z(), k::BY(), k::Z3(), 0, 0);

    Text_SelectStyle(0);
    GuestAddr font = CurrentFont();
    Text_DrawString(font, record.title, kMenuTextColour, 3, titleX, k::TY());
    SetPenX(font, titleX);

    float y = TextFields().language == 7 ? k::BY7() : k::BY0();
    Text_SetScale(font, k::U(), k::U());
    Text_SelectStyle(1);
    // The style change may have altered the current font, so it is read again and scaled too; the
    // body below uses this one.
    font = CurrentFont();
    Text_SetScale(font, k::U(), k::U());

    Buffer segment = SegmentBuffer();
    float x = titleX;
    bool highlight = false;
    auto drawSegment = [&] {
        if (segment.Empty())
            return;
        Text_DrawString(font, segment.addr, highlight ? kHighlightColour : 0xFFFFFFFF,
                        highlight ? 0x02 : 0, x, y);
    };
    // A null body skips the loop, leaving just the box and the title.
    for (GuestAddr p = record.body; record.body != 0; ++p) {
        uint8_t b = memory.read<uint8_t>(p);
        if (b == 0 || b == '#')
            break;
        if (b == '$') {
            // The segment is drawn before the toggle because it belongs to the old highlight
            // state, and the next one starts where the pen stopped. In "Press $A$ now" followed by
            // CR, "Press " is plain, "A" highlighted and " now" plain again.
            drawSegment();
            x = PenX(font, x);
            segment.Clear();
            highlight = !highlight;
        } else if (b == '\r') {
            drawSegment();
            y += LineStep(font);
            // A line that opens with "$" has no segment to draw, so x is taken straight from the
            // pen; without this reset it would start at the previous line's end.
            SetPenX(font, titleX);
            x = titleX;
            segment.Clear();
            if (memory.read<uint8_t>(p + 1) != 0)
                ++p; // the line feed after it
        } else {
            segment.Append(b);
        }
    }
    Text_SelectStyle(0);
}

// Submits one segment whose two ends each set the colour and both texel coordinates before their
// position. The texture runs from texel 0 to 256 along the bar whatever its length, and the caller
// has to bind it beforehand, as the menu list does with BindIcon.
void Render_DrawBar(int32_t width, uint32_t colour, float x0, float y0, float x1, float y1, float z)
{
    Batch_SetLineWidth(float(width) * k::B());
    Batch_Begin(render::kSegments, 1, 2);
    Batch_Colour(colour);
    Batch_TexCoordTexel(0, 0);
    Batch_TexCoordTexel(0, 0);
    Batch_VertexEntry(x0, y0, z);
    Batch_Colour(colour);
    Batch_TexCoordTexel(256, 0);
    Batch_TexCoordTexel(256, 0);
    Batch_VertexEntry(x1, y1, z);
    Batch_End();
}
