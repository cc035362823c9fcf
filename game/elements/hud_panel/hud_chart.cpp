// The HUD panel's chart form: reference, profile and run scores per level on
// one scale, with a level cursor the active player moves and a view that
// toggles between the run's range and all 100 levels. Every level index is kept
// inside the 100-entry tables, whatever the stored profile and run words say.
#include <algorithm>
#include <cmath>

#include "game/core/front_end_context.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/phase_globals.h"
#include "game/elements/hud_panel/hud_panel.h"
#include "game/render/batch.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/text/text_records.h"
#include "platform/crt/crt.h"

namespace {

namespace k = img::hud_panel_layout;
using namespace hud_panel;

// Levels are numbered from 0, so this is the last valid index of the per-level tables.
constexpr int32_t kLastLevel = kLevels - 1;
constexpr int32_t kMinimumSpan = 8;
constexpr int32_t kChartTexture = 9;
constexpr int32_t kTexelTop = 256;
using hud_panel::kWhite;
constexpr uint32_t kGreen = 0x00FF00FF;
constexpr uint32_t kViewButtons = 0x4 | 0x8;
constexpr uint32_t kReferencePalette = 25;
constexpr uint32_t kRunPalette = 3;

int32_t Level(int32_t k)
{
    return std::clamp(k, 0, kLastLevel);
}

// Sends one chart vertex, with the colour and the texture coordinates ahead of the position. The
// same texel pair is given twice, and all vertices share the panel's depth.
void Vertex(uint32_t colour, int32_t u, int32_t v, float x, float y)
{
    Batch_Colour(colour);
    Batch_TexCoordTexel(u, v);
    Batch_TexCoordTexel(u, v);
    Batch_VertexEntry(x, y, k::PanelDepth());
}

// Maps levels and scores to chart positions. Level low lands on the left edge at -half; with low =
// 10, half = 100 and step = 20, level 15 lies at 0. max is a divisor and must not be 0.
struct Scale {
    int32_t low = 0;
    float half = 0, step = 0, max = 1;
    float X(int32_t level) const { return -half + float(level - low) * step; }
    float Y(int32_t score) const
    {
        return (float(score) / max) * k::ChartHeight() - k::ChartTopY();
    }
};

// Clamps the index itself, so callers may pass level + 1 at the end of the table.
int32_t RunScore(int32_t level)
{
    return phases::Phase_Globals().runLevelScores[uint32_t(Level(level))];
}

int32_t ProfileScore(const FrontEndContext& context, int32_t level)
{
    return context.profile.bestTotalScore[Level(level)];
}

// Address of the word that receives the cursor level. While it is 0, the word below stands in.
vell::GuestAddr g_cursorLevelWord = 0;
be<int32_t> g_ownCursorLevel;

} // namespace

void hud_panel::SetCursorLevelWord(vell::GuestAddr word)
{
    g_cursorLevelWord = word;
}

// Gathers the words the chart works on. The cursor address is looked up on each call, so a newly
// set word takes effect at the next one.
hud_panel::ChartWords hud_panel::Chart()
{
    phases::PhaseGlobals& g = phases::Phase_Globals();
    be<int32_t>* cursor =
        g_cursorLevelWord != 0u ? vell::Memory().as<be<int32_t>>(g_cursorLevelWord) : nullptr;
    return {g.resultWords[0], g.resultWords[1], g.startLevelCopy, g.resultLevel,
            cursor != nullptr ? *cursor : g_ownCursorLevel};
}

void hud_panel::DrawChart(float bound)
{
    const FrontEndContext* context = FrontEnd_Context();
    vell::GuestBlock state = Game_State();
    // Leaves before any input or request is handled, so a pending reset waits until the chart is
    // drawn again.
    if (context == nullptr || int32_t(context->resultsPanelFlag) != 0)
        return;
    HudGlobals& g = Globals();
    const float base = img::RestValue(), unit = img::UnitValue();
    ChartWords w = Chart();
    const int32_t first = Level(w.runFirstLevel), last = Level(w.runLastLevel);
    bound = std::min(bound, float(kLastLevel));

    float cursor = g.chartCursor;
    // A reset puts the cursor on the run's last level and fits the window to the run, at least 8
    // levels wide. Levels 5 to 7 give 5 to 13; levels 95 to 97 would reach 103, so the window
    // becomes 91 to 99.
    if (int32_t(w.resetRequest) != 0) {
        cursor = float(last);
        int32_t low = first, high = last;
        if (last - first < kMinimumSpan) {
            high = first + kMinimumSpan;
            if (high >= kLevels)
                low = kLevels - 1 - kMinimumSpan, high = kLastLevel;
        }
        g.chartLow = float(low);
        g.chartHigh = float(high);
        g.chartCursor = cursor;
        w.resetRequest = 0;
    }
    const uint32_t user = uint32_t(int32_t(context->activeUser)) & 3u;
    // Either button toggles the view, and pressing both in one frame toggles it just once.
    if ((uint32_t(state[gs::PlayerButtonsPressed][user]) & kViewButtons) != 0)
        w.fullView = int32_t(w.fullView) ^ 1;
    const float stick = state[gs::PlayerAxis2][user];
    if (std::fabs(double(stick)) > k::StickDeadZone()) {
        // A positive stick value moves the cursor to lower levels. The fraction is kept in
        // chartCursor, so slow movement adds up over frames.
        cursor = float(double(cursor) - double(stick) * k::CursorSpeed());
        // The upper limit is applied before the lower one, so a bound below the rest value still
        // leaves the cursor at the rest value.
        if (bound < cursor)
            cursor = bound;
        if (cursor < base)
            cursor = base;
        g.chartCursor = cursor;
    }
    const int32_t cursorLevel = crt::trunc_sat(cursor);
    w.cursorLevel = cursorLevel;
    // A run of a single level has no width to fill, so its range is widened by one: 42 becomes 42
    // to 43, and 99 becomes 98 to 99. The filled area below reads these words again, not first and
    // last.
    if (first == last) {
        w.runLastLevel = last + 1;
        if (last >= kLastLevel)
            w.runFirstLevel = kLastLevel - 1, w.runLastLevel = kLastLevel;
    }

    int32_t low = 0, high = kLastLevel;
    // The run view stretches to keep the cursor visible without changing the stored window. With a
    // window of 20 to 28 and the cursor at 15.5, it shows 14 to 28.
    if (int32_t(w.fullView) == 0) {
        low = cursor - unit < float(g.chartLow) ? crt::trunc_sat(cursor - unit)
                                                : crt::trunc_sat(float(g.chartLow));
        high = cursor > float(g.chartHigh) ? cursorLevel : crt::trunc_sat(float(g.chartHigh));
        // A cursor at level 0 would otherwise start the window at -1, outside the score tables.
        low = std::max(low, 0);
    }
    high = std::min(high, kLastLevel);

    // All three series share the highest score in the shown range, so their heights can be
    // compared directly.
    int32_t max = 0;
    for (int32_t level = low; level <= high; ++level)
        max = std::max({max, int32_t(k::LevelReferenceScores[uint32_t(level)]), RunScore(level),
                        ProfileScore(*context, level)});
    Scale s;
    s.low = low;
    // Every shown score 0: the curves lie on the base line.
    s.max = max > 0 ? float(max) : unit;
    // Without a text state the narrow width factor applies.
    const GuestAddr textState = state[gs::TextState];
    const bool wide =
        textState != 0 && vell::Memory().read<int32_t>(textState + text::kWidescreenOffset) != 0;
    const float wf = wide ? unit : k::NarrowWidthFactor();
    s.half = wf * k::ChartHalfWidth();
    const int32_t n = high - low;
    // The span is divided among the gaps between levels, one fewer than the levels shown. A single
    // level takes the whole span, which avoids dividing by 0.
    s.step = n == 0 ? k::ChartSpan() * s.half : k::ChartSpan() * s.half / float(n);

    const float baseY = k::ChartBaseY(), topY = k::ChartTopY();
    Shader_SelectVertexShader(7);
    Shader_SelectDrawingMode(0);
    Batch_SetLineWidth(k::HalfFactor());
    Tex_BindStatic0(kChartTexture);
    // Vertices go in pairs, one pair per line: the base line, the left axis and the cursor line.
    Batch_Begin(render::kProjectedSegments, 1, 2);
    Vertex(kWhite, 0, 0, -s.half, baseY);
    Vertex(kWhite, 0, 0, s.half, baseY);
    Vertex(kWhite, 0, 0, -s.half, baseY);
    Vertex(kWhite, 0, 0, -s.half, topY);
    // The truncated cursor makes the line stand on a whole level while the stored cursor moves
    // smoothly.
    const float xc = s.X(crt::trunc_sat(float(g.chartCursor)));
    Vertex(kWhite, 0, 0, xc, baseY);
    Vertex(kWhite, 0, kTexelTop, xc, topY);
    Batch_End();

    Batch_SetLineWidth(k::GraphLineWidth());
    Batch_Begin(render::kProjectedSegments, 1, 2);
    // The low byte is alpha, forced to full here so that the lines stay opaque whatever the
    // palette entry holds.
    const uint32_t colourA =
        (uint32_t(state[gs::CycleColours][kReferencePalette]) & 0xFFFFFF00u) | 0xFF;
    const uint32_t colourC = (uint32_t(state[gs::CycleColours][kRunPalette]) & 0xFFFFFF00u) | 0xFF;
    const float lx0 = k::LegendX() - s.half, lx1 = k::LegendX() + wf * k::LegendLength() - s.half;
    const float legendY[3] = {k::MultC(), k::LegendY2(), k::LegendY3()};
    const uint32_t legendColour[3] = {colourA, kGreen, colourC};
    for (int i = 0; i < 3; ++i) {
        Vertex(legendColour[i], 0, 0, lx0, legendY[i]);
        Vertex(legendColour[i], 0, 0, lx1, legendY[i]);
    }
    if (low < high) {
        // Stops one short of high because each step joins a level to the next. With high at most
        // 99, level + 1 stays inside the tables.
        for (int32_t level = low; level < high; ++level) {
            Vertex(colourA, 0, 0, s.X(level), s.Y(k::LevelReferenceScores[uint32_t(level)]));
            Vertex(colourA, 0, kTexelTop, s.X(level) + s.step,
                   s.Y(k::LevelReferenceScores[uint32_t(level + 1)]));
        }
        for (int32_t level = low; level < high; ++level) {
            Vertex(kGreen, 0, 0, s.X(level), s.Y(ProfileScore(*context, level)));
            Vertex(kGreen, 0, kTexelTop, s.X(level) + s.step,
                   s.Y(ProfileScore(*context, level + 1)));
        }
    }
    Batch_End();

    Shader_SelectVertexShader(0);
    Shader_SelectDrawingMode(0);
    Tex_BindStatic0(kChartTexture);
    Batch_Begin(render::kQuads, 1, 2);
    // Sets the low six alpha bits and keeps the upper two from the palette: an alpha of 0 becomes
    // 63, and 255 stays 255.
    const uint32_t area = uint32_t(state[gs::CycleColours][kRunPalette]) | 0x3F;
    const int32_t start = Level(w.runFirstLevel);
    float x = -s.half + float(start - low) * s.step;
    // One quad per gap between levels, from the base line up to the run scores at both sides. A
    // run from 5 to 8 fills the gaps starting at 5, 6 and 7, and a last level at or below the
    // start fills nothing.
    for (int32_t i = start; i < std::min<int32_t>(w.runLastLevel, kLastLevel); ++i) {
        Vertex(area, 0, 0, x, baseY);
        Vertex(area, 0, kTexelTop, x, s.Y(RunScore(i)));
        Vertex(area, kTexelTop, kTexelTop, x + s.step, s.Y(RunScore(i + 1)));
        Vertex(area, kTexelTop, 0, x + s.step, baseY);
        x = x + s.step;
    }
    Batch_End();
}
