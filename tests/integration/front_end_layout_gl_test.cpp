// The front end's screens drawn by the gl back end (run under Xvfb) as a
// player walks through them from the first frame: every text row lies inside
// the picture and inside the panel it is drawn on, no two rows overlap, and
// each row stands out from what is behind it.
#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "game/core/game_state_fields.h"
#include "game/flow/phase_machine.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_globals.h"
#include "game/frontend/frontend_online.h"
#include "game/render/render_access.h"
#include "game/text/hud_text.h"
#include "platform/gfx/gfx_objects.h"
#include "platform/online/content_folders.h"
#include "platform/online/online_store.h"
#include "platform/sys/sys_files.h"
#include "platform/sys/sys_ui.h"
#include "runtime/kernel/data_roots.h"
#include "runtime/ui/message_box.h"
#include "tests/integration/front_end_projection.h"
#include "tests/integration/gl_drawing.h"
#include "tests/platform/online/filled_database.h"

namespace vell::test {
namespace {

class FrontEndLayoutGl : public LaunchFixture {
  protected:
    FrontEndLayoutGl() { dummyVideo_ = false; }
};

int32_t FrontEndScreen()
{
    return Memory().read<int32_t>(FrontEnd_ScreenAddr());
}

int32_t FrontEndWord(size_t offset)
{
    return Memory().read<int32_t>(fe::FrontEndBlock::At(offset));
}

// Two minutes of play at 60 frames a second.
constexpr int32_t kTwoMinutes = 2 * 60 * 60;

// A box in pixels of the picture, y down.
struct Box {
    float x0, y0, x1, y1;
};

// A text row: the glyph quads of one string.
struct Row {
    Box box;
    size_t order; // its draw's place in the frame
};

// A picture drawn as one quad over its whole texture (a panel, a message
// box's backdrop, the logo, the controller), and the texture coordinates at
// its edges, which give its shape through the texture's alpha.
struct Piece {
    Box box;
    float uLeft, uRight, vTop, vBottom;
    const gpu::RecordedTexture* texture;
    uint8_t solid; // half the texture's highest alpha: covered from there on
};

// Pieces drawn one after the other at one height make one panel: the
// highlight behind a selected entry is its two ends and its middle.
struct Panel {
    Box box;
    std::vector<Piece> pieces;
    size_t last; // the place of its last piece's draw
};

struct Layout {
    std::vector<Row> rows;
    std::vector<Panel> panels;
};

uint8_t AlphaAt(const Piece& piece, float x, float y)
{
    const gpu::RecordedTexture& t = *piece.texture;
    const float u = piece.uLeft + (x - piece.box.x0) / (piece.box.x1 - piece.box.x0) *
                                      (piece.uRight - piece.uLeft);
    const float v = piece.vTop + (y - piece.box.y0) / (piece.box.y1 - piece.box.y0) *
                                     (piece.vBottom - piece.vTop);
    const uint32_t tx =
        uint32_t(std::clamp(int32_t(std::floor(u * float(t.width))), 0, int32_t(t.width) - 1));
    const uint32_t ty =
        uint32_t(std::clamp(int32_t(std::floor(v * float(t.height))), 0, int32_t(t.height) - 1));
    return t.levels[0][(size_t(ty) * t.width + tx) * 4 + 3];
}

// Strings are drawn one draw each, as glyph quads of one height, each over a
// small part of the font's texture; pictures are single quads over their
// whole texture.
Layout ReadLayout(const gpu::RecordingBackend& frame, float width, float height)
{
    Layout layout;
    const std::vector<const gpu::RecordedDraw*> draws = FrontEndDraws(frame);
    for (size_t order = 0; order < draws.size(); ++order) {
        const gpu::RecordedDraw* d = draws[order];
        const gpu::VertexElement* uv = FindElement(*d, gpu::kUsageTexCoord);
        if (d->topology != gpu::Topology::Quads || d->vertexCount < 4 || d->vertexCount % 4 != 0 ||
            !uv)
            continue;
        Box all{1e9f, 1e9f, -1e9f, -1e9f};
        float quadHeight = -1;
        bool oneHeight = true;
        float u0 = 1e9f, u1 = -1e9f, v0 = 1e9f, v1 = -1e9f;
        Piece piece{};
        for (uint32_t q = 0; q < d->vertexCount; q += 4) {
            float top = 1e9f, bottom = -1e9f;
            for (uint32_t k = 0; k < 4; ++k) {
                const ScreenVertex s = Project(*d, q + k);
                const float px = (s.x + 1.0f) * 0.5f * width;
                const float py = (1.0f - s.y) * 0.5f * height;
                const float u = d->FloatAt(q + k, uv->offset);
                u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, s.v),
                v1 = std::max(v1, s.v);
                if (px < all.x0)
                    all.x0 = px, piece.uLeft = u;
                if (px > all.x1)
                    all.x1 = px, piece.uRight = u;
                if (py < all.y0)
                    all.y0 = py, piece.vTop = s.v;
                if (py > all.y1)
                    all.y1 = py, piece.vBottom = s.v;
                top = std::min(top, py);
                bottom = std::max(bottom, py);
            }
            if (quadHeight >= 0 && std::abs((bottom - top) - quadHeight) > 0.5f)
                oneHeight = false;
            quadHeight = bottom - top;
        }
        if (d->vertexCount == 4 && u1 - u0 > 0.9f && v1 - v0 > 0.9f) {
            // The scene's picture behind the whole screen is no panel.
            auto texture = frame.textures.find(d->textures[0]);
            if ((all.x0 <= 0.5f && all.y0 <= 0.5f && all.x1 >= width - 0.5f &&
                 all.y1 >= height - 0.5f) ||
                texture == frame.textures.end() || texture->second.levels.empty())
                continue;
            piece.box = all;
            piece.texture = &texture->second;
            uint8_t most = 0;
            for (size_t i = 3; i < texture->second.levels[0].size(); i += 4)
                most = std::max(most, texture->second.levels[0][i]);
            piece.solid = uint8_t(most / 2);
            Panel* before = layout.panels.empty() ? nullptr : &layout.panels.back();
            if (before && before->last + 1 == order && std::abs(before->box.y0 - all.y0) < 0.5f &&
                std::abs(before->box.y1 - all.y1) < 0.5f) {
                before->box.x0 = std::min(before->box.x0, all.x0);
                before->box.x1 = std::max(before->box.x1, all.x1);
                before->pieces.push_back(piece);
                before->last = order;
            } else {
                layout.panels.push_back(Panel{all, {piece}, order});
            }
            continue;
        }
        // A row the scissor cuts (the credits' roll entering and leaving its
        // band) is not seen whole: only rows it leaves mostly whole count.
        if (d->state.scissorEnable) {
            const float full = all.y1 - all.y0;
            all.x0 = std::max(all.x0, float(d->state.scissor.left));
            all.x1 = std::min(all.x1, float(d->state.scissor.right));
            all.y0 = std::max(all.y0, float(d->state.scissor.top));
            all.y1 = std::min(all.y1, float(d->state.scissor.bottom));
            if (all.x1 <= all.x0 || all.y1 - all.y0 < 0.6f * full)
                continue;
        }
        if (oneHeight)
            layout.rows.push_back(Row{all, order});
    }
    return layout;
}

// The part of a row's box its letters take: in the sample fonts a line is
// some four fifths of its cell, the rest the room of the glyphs' halos split
// above and below it, and the line holds its spacing (a sixth of it) above
// and below the letters.
Box Letters(const Box& b)
{
    const float h = b.y1 - b.y0;
    const float spacing = 0.1f * h + 0.8f * h / 6.0f;
    return {b.x0 + 1.0f, b.y0 + spacing, b.x1 - 1.0f, b.y1 - spacing};
}

// The panel a row is drawn on: the last one drawn before it under its letters.
const Panel* PanelOf(const Layout& layout, const Row& row)
{
    const Box l = Letters(row.box);
    const Panel* found = nullptr;
    for (const Panel& p : layout.panels)
        if (p.last < row.order && std::min(l.x1, p.box.x1) - std::max(l.x0, p.box.x0) > 1.0f &&
            std::min(l.y1, p.box.y1) - std::max(l.y0, p.box.y0) > 1.0f)
            found = &p;
    return found;
}

// Whether the row's letters lie where its panel's picture covers the screen:
// inside its quad and, at the letters' corners, on the opaque part of its
// texture (not on its soft edge or rounded corners).
bool InsidePanel(const Panel& panel, const Row& row)
{
    const Box l = Letters(row.box);
    for (float x : {l.x0, l.x1})
        for (float y : {l.y0, l.y1}) {
            bool covered = false;
            for (const Piece& piece : panel.pieces)
                if (x >= piece.box.x0 - 0.5f && x <= piece.box.x1 + 0.5f &&
                    y >= piece.box.y0 - 0.5f && y <= piece.box.y1 + 0.5f &&
                    AlphaAt(piece, x, y) >= piece.solid)
                    covered = true;
            if (!covered)
                return false;
        }
    return true;
}

// Relative luminance of a pixel (sRGB).
double Luminance(const uint8_t* px)
{
    auto channel = [](uint8_t c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(px[0]) + 0.7152 * channel(px[1]) + 0.0722 * channel(px[2]);
}

// The contrast of a row's text with what is behind it: the brightest strokes
// (the 98th percentile) against the middle of the row's box, where most
// pixels are background.
double RowContrast(const Picture& p, const Box& row)
{
    std::vector<double> l;
    const uint32_t x0 = uint32_t(std::max(0.0f, row.x0)),
                   x1 = uint32_t(std::min(float(p.width), row.x1));
    const uint32_t y0 = uint32_t(std::max(0.0f, row.y0)),
                   y1 = uint32_t(std::min(float(p.height), row.y1));
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            l.push_back(Luminance(&p.rgba[(size_t(y) * p.width + x) * 4]));
    if (l.size() < 16)
        return 0;
    std::sort(l.begin(), l.end());
    const double text = l[l.size() * 98 / 100];
    const double back = l[l.size() / 2];
    return (std::max(text, back) + 0.05) / (std::min(text, back) + 0.05);
}

// How much darker a pixel is than a colour: the most any channel lost.
int DarkerBy(const uint8_t* px, const uint8_t* than)
{
    int most = 0;
    for (int c = 0; c < 3; ++c)
        most = std::max(most, int(than[c]) - int(px[c]));
    return most;
}

// A highlight shows whole behind its letters: along the middle of its row,
// every pixel from the first letter to the last (the strokes and the room
// between them) is at least as light as the highlight itself, which shows
// where its ends reach past the letters' cells. Glyph cells drawn opaque, or
// the dark halo round each glyph, leave the highlight only at its ends and
// between the words.
void ChecksTheHighlightShowsBehindItsLetters(const Picture& picture, const Panel& panel,
                                             const Row& row)
{
    const Box l = Letters(row.box);
    const float middle = 0.5f * (l.y0 + l.y1);
    const uint32_t y = uint32_t(std::clamp(middle, 0.0f, float(picture.height - 1)));
    auto at = [&](float x) {
        const uint32_t px = uint32_t(std::clamp(x, 0.0f, float(picture.width - 1)));
        return &picture.rgba[(size_t(y) * picture.width + px) * 4];
    };
    // The highlight's colour: the middle of the widest part of its pieces
    // beyond the row's cells, where its picture is solid.
    const uint8_t* own = nullptr;
    float widest = 1.0f;
    for (const auto& [from, to] : {std::pair{panel.box.x0, row.box.x0}, {row.box.x1, panel.box.x1}})
        for (const Piece& piece : panel.pieces) {
            const float a = std::max(from, piece.box.x0), b = std::min(to, piece.box.x1);
            if (b - a > widest && AlphaAt(piece, 0.5f * (a + b), middle) >= piece.solid)
                widest = b - a, own = at(0.5f * (a + b));
        }
    ASSERT_NE(own, nullptr) << "the highlight shows beyond its letters' cells";
    int darkest = 0;
    float where = l.x0;
    for (float x = l.x0; x < l.x1; x += 1.0f)
        if (const int d = DarkerBy(at(x), own); d > darkest)
            darkest = d, where = x;
    EXPECT_LE(darkest, 40) << "behind its letters the highlight (" << int(own[0]) << ","
                           << int(own[1]) << "," << int(own[2]) << ") is hidden at " << int(where)
                           << "," << y << " (" << int(at(where)[0]) << "," << int(at(where)[1])
                           << "," << int(at(where)[2]) << ")";
}

// Every row of the screen inside the picture, apart from the others, standing
// out from what is behind it, and inside the panel it is drawn on; at least
// onPanels rows (kEveryRow: all) lie on a panel.
constexpr int32_t kEveryRow = -1;

void ChecksTheRows(PlaySession& play, const std::string& screen, int32_t onPanels)
{
    const Picture& picture = play.LastDrawn().presented;
    ASSERT_EQ(picture.width, 1280u) << screen;
    const float w = float(picture.width), h = float(picture.height);
    const Layout layout = ReadLayout(play.LastFrame(), w, h);
    const std::vector<Row>& rows = layout.rows;
    ASSERT_FALSE(rows.empty()) << screen << ": text on the screen";
    int32_t panelled = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Box& r = rows[i].box;
        SCOPED_TRACE(screen + " row " + std::to_string(i) + " at " + std::to_string(int(r.x0)) +
                     "," + std::to_string(int(r.y0)) + ".." + std::to_string(int(r.x1)) + "," +
                     std::to_string(int(r.y1)));
        EXPECT_GE(r.x0, -0.5f);
        EXPECT_GE(r.y0, -0.5f);
        EXPECT_LE(r.x1, w + 0.5f);
        EXPECT_LE(r.y1, h + 0.5f);
        EXPECT_GE(RowContrast(picture, r), 3.0) << "the text stands out";
        if (const Panel* panel = PanelOf(layout, rows[i])) {
            ++panelled;
            EXPECT_TRUE(InsidePanel(*panel, rows[i]))
                << "inside its panel at " << int(panel->box.x0) << "," << int(panel->box.y0) << ".."
                << int(panel->box.x1) << "," << int(panel->box.y1);
            // A highlight (its two caps and its middle) rounds off both sides
            // of its text: its caps lie beyond the letters, not under them.
            if (panel->pieces.size() == 3) {
                const Box l = Letters(r);
                const float cap = (panel->box.y1 - panel->box.y0) * 0.15f;
                EXPECT_LE(panel->box.x0, l.x0 - cap)
                    << "its highlight's left cap lies under its first letter";
                EXPECT_GE(panel->box.x1, l.x1 + cap)
                    << "its highlight's right cap lies under its last letter";
                ChecksTheHighlightShowsBehindItsLetters(picture, *panel, rows[i]);
            }
        }
        // Boxes include the font's line spacing: overlap is judged on boxes
        // shrunk by a quarter of their height.
        for (size_t j = i + 1; j < rows.size(); ++j) {
            const Box& o = rows[j].box;
            const float mi = (r.y1 - r.y0) * 0.25f, mj = (o.y1 - o.y0) * 0.25f;
            const bool apart =
                r.x1 <= o.x0 || o.x1 <= r.x0 || r.y1 - mi <= o.y0 + mj || o.y1 - mj <= r.y0 + mi;
            EXPECT_TRUE(apart) << "overlaps row " << j << " at " << int(o.x0) << "," << int(o.y0)
                               << ".." << int(o.x1) << "," << int(o.y1);
        }
    }
    EXPECT_GE(panelled, onPanels == kEveryRow ? int32_t(rows.size()) : onPanels)
        << screen << ": rows on their panels";
}

// Draws the next frames, checks the last, and stops drawing.
Step Shows(const std::string& screen, int32_t onPanels, int32_t frames = 3)
{
    return Step("the " + screen + " in the picture")
        .Frames(frames)
        .Check([screen, onPanels](PlaySession& play) {
            ChecksTheRows(play, screen, onPanels);
            play.Draw(false);
        });
}

// The rows of a footer of two lines, drawn in columns: each row of its lower
// line starts, ends or has its middle where a row of the upper line does.
void ChecksTheFooterColumns(PlaySession& play, const std::string& screen)
{
    const Layout layout = ReadLayout(play.LastFrame(), 1280.0f, 720.0f);
    float lowest = 0;
    for (const Row& r : layout.rows)
        lowest = std::max(lowest, r.box.y0);
    std::vector<Box> lower, upper;
    for (const Row& r : layout.rows) {
        const float h = r.box.y1 - r.box.y0;
        if (std::abs(r.box.y0 - lowest) < 0.5f * h)
            lower.push_back(r.box);
        else if (std::abs(r.box.y0 - (lowest - 2.0f * h)) < 0.5f * h)
            upper.push_back(r.box);
    }
    ASSERT_GE(lower.size(), 2u) << screen << ": the footer's lower line";
    ASSERT_GE(upper.size(), 2u) << screen << ": the footer's upper line";
    for (const Box& b : lower) {
        bool inLine = false;
        for (const Box& a : upper)
            inLine = inLine || std::abs(a.x0 - b.x0) < 2.0f || std::abs(a.x1 - b.x1) < 2.0f ||
                     std::abs((a.x0 + a.x1) - (b.x0 + b.x1)) < 4.0f;
        EXPECT_TRUE(inLine) << screen << ": the footer's row at " << int(b.x0) << ".." << int(b.x1)
                            << " lines up with none of the line above it";
    }
}

// The backend id of the game's vertex shader that takes positions as they
// are given (its thick lines, which the batcher has already projected).
uint32_t PassThroughVertexShader()
{
    constexpr uint32_t kThickLines = 7;
    auto shader = gfx::FindResource<gfx::Shader>(render::Globals().vertexShaders[kThickLines],
                                                 gfx::ResourceKind::VertexShader, "the test");
    return shader ? shader->backendId : 0u;
}

// A thick line's axis on the picture, in pixels: from the middle of one end of
// its quad to the middle of the other.
struct Stroke {
    float ax, ay, bx, by;
};

// The thick lines of the frame (the level chart's axes, curves and legend),
// drawn into the picture the front end draws over.
std::vector<Stroke> ThickLines(const gpu::RecordingBackend& frame, float width, float height)
{
    std::vector<Stroke> strokes;
    const uint32_t shader = PassThroughVertexShader();
    for (const gpu::RecordedDraw& d : frame.draws) {
        const gpu::VertexElement* pos = FindElement(d, gpu::kUsagePosition);
        if (shader == 0 || d.vertexShader != shader || d.topology != gpu::Topology::Quads || !pos)
            continue;
        auto at = [&](uint32_t i) {
            return std::pair((d.FloatAt(i, pos->offset) + 1.0f) * 0.5f * width,
                             (1.0f - d.FloatAt(i, pos->offset + 4u)) * 0.5f * height);
        };
        for (uint32_t q = 0; q + 3 < d.vertexCount; q += 4) {
            // Corners a+n, b+n, b-n, a-n of the segment from a to b.
            const auto [x0, y0] = at(q);
            const auto [x1, y1] = at(q + 1);
            const auto [x2, y2] = at(q + 2);
            const auto [x3, y3] = at(q + 3);
            strokes.push_back(
                {(x0 + x3) * 0.5f, (y0 + y3) * 0.5f, (x1 + x2) * 0.5f, (y1 + y2) * 0.5f});
        }
    }
    return strokes;
}

bool Crosses(const Stroke& s, const Box& b)
{
    constexpr int kSteps = 64;
    for (int k = 0; k <= kSteps; ++k) {
        const float t = float(k) / kSteps;
        const float x = s.ax + (s.bx - s.ax) * t, y = s.ay + (s.by - s.ay) * t;
        if (x > b.x0 && x < b.x1 && y > b.y0 && y < b.y1)
            return true;
    }
    return false;
}

// The results over the level chart: no line of the chart passes through a
// row's letters, and the first row (the heading) stands apart from the large
// message across the top of the picture by at least its height.
void ChecksTheResultsClearOfTheChart(PlaySession& play)
{
    const gpu::RecordingBackend& frame = play.LastFrame();
    const Layout layout = ReadLayout(frame, 1280.0f, 720.0f);
    ASSERT_FALSE(layout.rows.empty());
    const std::vector<Stroke> strokes = ThickLines(frame, 1280.0f, 720.0f);
    ASSERT_GE(strokes.size(), 5u) << "the chart's axes, cursor, legend and curves";
    for (const Row& row : layout.rows) {
        const Box l = Letters(row.box);
        for (const Stroke& s : strokes)
            EXPECT_FALSE(Crosses(s, l))
                << "the chart's line " << int(s.ax) << "," << int(s.ay) << ".." << int(s.bx) << ","
                << int(s.by) << " crosses the row at " << int(row.box.x0) << "," << int(row.box.y0)
                << ".." << int(row.box.x1) << "," << int(row.box.y1);
    }
    // The large message: the scene picture's draw of many small quads (its
    // dots) in the top fifth of the picture.
    const std::vector<const gpu::RecordedDraw*> own = FrontEndDraws(frame);
    float messageBottom = -1;
    for (const gpu::RecordedDraw& d : frame.draws) {
        if (d.topology != gpu::Topology::Quads || d.vertexCount < 200 ||
            (!own.empty() && d.target == own.back()->target))
            continue;
        float top = 1e9f, bottom = -1e9f;
        for (uint32_t i = 0; i < d.vertexCount; ++i) {
            const ScreenVertex v = Project(d, i);
            const float y = (1.0f - v.y) * 0.5f * 720.0f;
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
        if (top >= 0 && bottom < 144 && bottom - top < 100)
            messageBottom = std::max(messageBottom, bottom);
    }
    ASSERT_GT(messageBottom, 0) << "the large message across the top";
    const Box* heading = nullptr;
    for (const Row& row : layout.rows)
        if (!heading || row.box.y0 < heading->y0)
            heading = &row.box;
    const Box l = Letters(*heading);
    EXPECT_GE(l.y0 - messageBottom, heading->y1 - heading->y0)
        << "the heading stands right under the large message";
}

Step DrawFromNow()
{
    return Step("draw from now on").Check([](PlaySession& play) { play.Draw(true); });
}

Step Press(const std::string& what, uint16_t button, int32_t frames = 3)
{
    return Step(what).Press(button).Frames(frames);
}

// The screen's panels, as its drawing has them: onPanels rows at least lie
// on one (the selected entry's highlight, a box, a table, the backdrop).
void Visit(std::vector<Step>& script, const std::string& screen, int32_t onPanels,
           int32_t frames = 3)
{
    script.push_back(DrawFromNow());
    script.push_back(Shows(screen, onPanels, frames));
}

// From the first frame: the splash runs out by itself, A leaves the title.
std::vector<Step> ToTheMainMenu()
{
    std::vector<Step> script;
    script.push_back(TheSplashRunsOut());
    Visit(script, "title", 1); // the prompt on its panel
    script.push_back(
        Step("A opens the main menu").Press(input::kButtonA).Frames(10).Until(OnScreen(0)));
    Visit(script, "main menu", 1); // the selected entry
    return script;
}

void RunScript(ui::SDLWindowedAppContext& context, const launcher::PathConfig& paths,
               const std::vector<Step>& script)
{
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context, paths, GlDrawingOfDrawnFrames(window));
    runner.Run(script);
}

TEST_F(FrontEndLayoutGl, TitleMainMenuOptionsAndHelpPages)
{
    std::vector<Step> script = ToTheMainMenu();
    for (int i = 0; i < 3; ++i)
        script.push_back(Press("down to Options", input::kDpadDown, 2));
    script.push_back(Press("A opens the options", input::kButtonA));
    Visit(script, "options menu", 1); // the selected entry
    script.push_back(Press("A opens the help", input::kButtonA));
    Visit(script, "help page 1", 6); // the page in its box
    script.push_back(Press("RB: the next page", input::kRightShoulder));
    Visit(script, "help page 2", 6);
    script.push_back(Press("RB: the last page", input::kRightShoulder));
    Visit(script, "help page 3", 4);
    RunScript(context_, paths_, script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

TEST_F(FrontEndLayoutGl, ControllerSetUpAudioAndCredits)
{
    std::vector<Step> script = ToTheMainMenu();
    for (int i = 0; i < 3; ++i)
        script.push_back(Press("down to Options", input::kDpadDown, 2));
    script.push_back(Press("A opens the options", input::kButtonA));
    script.push_back(Press("down to the controller set-up", input::kDpadDown, 2));
    script.push_back(Press("A opens it", input::kButtonA));
    Visit(script, "controller set-up", 5); // the labels on the picture
    script.push_back(Press("START keeps the controls", input::kStart, 10));
    script.push_back(Step("the options again").Frames(30).Until(OnScreen(24)));
    script.push_back(Press("down to the audio settings", input::kDpadDown, 2));
    script.push_back(Press("A opens them", input::kButtonA));
    Visit(script, "audio settings", 2); // the selected setting and its value
    script.push_back(Press("B: back", input::kButtonB, 10));
    script.push_back(Step("the options again").Frames(30).Until(OnScreen(24)));
    script.push_back(Press("down to the credits", input::kDpadDown, 2));
    script.push_back(Press("A opens them", input::kButtonA, 45));
    Visit(script, "credits", 0);
    RunScript(context_, paths_, script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

TEST_F(FrontEndLayoutGl, EmptyLeaderboardsStartChoiceAndLevelSelect)
{
    std::vector<Step> script = ToTheMainMenu();
    script.push_back(Press("down to the leaderboards", input::kDpadDown, 2));
    script.push_back(Press("A opens them", input::kButtonA, 10));
    script.push_back(Step("the board is read").Frames(30).Until(OnScreen(5)));
    Visit(script, "empty leaderboards", 3); // the board, the view and the notice on the table
    script.push_back(DrawFromNow());
    script.push_back(Step("the leaderboards' footer in columns").Frames(3).Check([](auto& play) {
        ChecksTheFooterColumns(play, "empty leaderboards");
        play.Draw(false);
    }));
    script.push_back(Step("B: back").Press(input::kButtonB).Frames(5).Until(OnScreen(0)));
    script.push_back(Press("up to Play", input::kDpadUp, 2));
    script.push_back(Press("A on Play opens the start choice", input::kButtonA, 20));
    Visit(script, "start choice", 0);
    script.push_back(Press("A opens the level select", input::kButtonA, 20));
    Visit(script, "level select", 0);
    RunScript(context_, paths_, script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// A board of ten players whose names take the whole name field, in the
// widest letters: the rows of its first page lie apart on the table.
TEST_F(FrontEndLayoutGl, TenRowsOfTheLongestNames)
{
    {
        auto store = online::OnlineStore::Open(paths_.user_data_root / "online.db");
        ASSERT_TRUE(store);
        std::vector<online::BoardWrite> writes;
        for (uint32_t i = 0; i < 12; ++i)
            writes.push_back({fe::kBoardViews[0], 0x1000 + i, std::string(15, 'W'),
                              int64_t(2000000000) - i, int32_t(99)});
        ASSERT_TRUE(store->writeBoards(writes));
    }
    std::vector<Step> script = ToTheMainMenu();
    script.push_back(Press("down to the leaderboards", input::kDpadDown, 2));
    script.push_back(Press("A opens them", input::kButtonA, 10));
    script.push_back(Step("the board is read").Frames(30).Until(OnScreen(5)));
    script.push_back(
        Step("X: the view by rank").Press(input::kButtonX).Frames(60).Until([](PlaySession&) {
            return FrontEndScreen() == 5 && fe::Online().rowCount >= 10;
        }));
    // On the table: the board and the view, four headings and forty texts of rows.
    Visit(script, "ten rows of the longest names", 46);
    RunScript(context_, paths_, script);
}

// A run played to its end by a player who leaves the controller alone after
// a look at the pause menu and its quit confirmation; the results upload the
// score, which the leaderboards then show.
TEST_F(FrontEndLayoutGl, PauseMenuQuitConfirmationResultsAndTheLeaderboardsWithTheRunsScore)
{
    std::vector<Step> script = ToTheMainMenu();
    script.push_back(Press("A on Play opens the start choice", input::kButtonA, 20));
    script.push_back(Press("A opens the level select", input::kButtonA, 20));
    script.push_back(Press("A starts level 1", input::kButtonA, 120));
    script.push_back(
        Step("START pauses the run").Press(input::kStart).Frames(30).Until(OnScreen(25)));
    Visit(script, "pause menu", kEveryRow);
    for (int i = 0; i < 4; ++i)
        script.push_back(Press("down to Quit", input::kDpadDown, 2));
    script.push_back(
        Step("A asks whether to quit").Press(input::kButtonA).Frames(5).Until(OnScreen(31)));
    Visit(script, "quit confirmation", kEveryRow);
    script.push_back(
        Step("B: back to the pause menu").Press(input::kButtonB).Frames(5).Until(OnScreen(25)));
    script.push_back(Step("B resumes").Press(input::kButtonB).Frames(10).Until(OnScreen(0)));
    script.push_back(TheResultsUploadTheScore(kTwoMinutes));
    Visit(script, "results after a game over", 0);
    script.push_back(Step("B leaves the results for the main menu")
                         .Press(input::kButtonB)
                         .Frames(10)
                         .Until(OnScreen(0)));
    script.push_back(Press("down to the leaderboards", input::kDpadDown, 2));
    script.push_back(Step("A opens them").Press(input::kButtonA).Frames(60).Until([](PlaySession&) {
        return FrontEndScreen() == 5 && fe::Online().rowCount >= 1;
    }));
    // On the table: the board and the view, four headings and the run's row.
    Visit(script, "leaderboards with the run's score", 10);
    RunScript(context_, paths_, script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// A on the main menu's Storage entry, until the storage screen shows with the
// front end's request at `request` (42: a device chosen, 43: one holding a package).
Step OpenStorage(const char* what, int request)
{
    return Step(what).Press(input::kButtonA).Frames(30).Until([request](PlaySession&) {
        return FrontEndScreen() == fe_state::kStorage &&
               FrontEndWord(offsetof(fe::FrontEndGlobals, request)) == request;
    });
}

// From the first frame to the storage screen, its device chosen and listed.
std::vector<Step> ToTheStorageScreen()
{
    std::vector<Step> script = ToTheMainMenu();
    for (int i = 0; i < 4; ++i)
        script.push_back(Press("down to Storage", input::kDpadDown, 2));
    script.push_back(OpenStorage("A opens it, and the device chosen is listed", 42));
    return script;
}

// The storage screen with the device the selector chose, before and after a
// saved-content package is made on it; closing the selector without a device
// leads back to the main menu with no box.
TEST_F(FrontEndLayoutGl, StorageScreenBeforeAndAfterSavingAndTheClosedSelector)
{
    std::vector<Step> script = ToTheStorageScreen();
    Visit(script, "storage screen", 1); // the selected entry
    script.push_back(Step("A on Create saved content makes a package")
                         .Press(input::kButtonA)
                         .Frames(30)
                         .Until(OnScreen(0)));
    for (int i = 0; i < 2; ++i)
        script.push_back(Press("down to Storage", input::kDpadDown, 2));
    script.push_back(OpenStorage("A opens it again, and the device holds the package", 43));
    Visit(script, "storage screen with the package on the device", 1);
    script.push_back(Step("the selector waits for the player from now on").Check([](PlaySession&) {
        sys::SetSystemDialogAutoAnswer(false);
    }));
    script.push_back(Step("Y opens the selector again")
                         .Press(input::kButtonY)
                         .Frames(10)
                         .Until([](PlaySession&) { return sys::OpenSystemDialog().has_value(); }));
    script.push_back(Step("the player closes it without a device").Check([](PlaySession&) {
        EXPECT_TRUE(sys::AnswerSystemDialog(kernel::kDialogClosed));
    }));
    script.push_back(Step("back in the main menu").Frames(10).Until(OnScreen(0)));
    Visit(script, "main menu after the closed selector", 1);
    script.push_back(
        Step("no box came up").Check([](PlaySession&) { EXPECT_EQ(FrontEndScreen(), 0); }));
    RunScript(context_, paths_, script);
    sys::SetSystemDialogAutoAnswer(true);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// The profile settings records the database at path holds, as their bytes.
std::vector<std::vector<uint8_t>> StoredSettings(const std::filesystem::path& path)
{
    std::vector<std::vector<uint8_t>> records;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT data FROM settings ORDER BY player_id, setting_id", -1, &s,
                           nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(s, 0));
            records.emplace_back(bytes, bytes + sqlite3_column_bytes(s, 0));
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return records;
}

// Saves of a profile's setting and a score, merged into the database file.
void SaveASettingAndAScore(const std::filesystem::path& database)
{
    {
        auto store = online::OnlineStore::Open(database);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->putSetting(0x1234, 7, {2, std::vector<uint8_t>(544, 0x5D)}));
        ASSERT_TRUE(store->writeBoards({{fe::kBoardViews[0], 0x1234, "Ada", 900, 4}}));
    }
    ASSERT_TRUE(online::CheckpointDatabase(database));
}

// A start on saves whose leaderboards have a damaged page, from the first
// frame with the controller alone: the player is told once what was kept and
// lost, the damaged file lies aside, and the game goes on to its menus with
// the profile settings as they were saved.
TEST_F(FrontEndLayoutGl, ADamagedDatabaseIsToldAndTheGameGoesOnWithTheSettingsKept)
{
    // A notice's box is not shown here: its text goes to the log instead.
    SetMessageBoxThreadHook([] { return false; });
    struct Unhook {
        ~Unhook() { SetMessageBoxThreadHook({}); }
    } unhook;
    const std::filesystem::path database = paths_.user_data_root / "online.db";
    SaveASettingAndAScore(database);
    const std::vector<std::vector<uint8_t>> saved = StoredSettings(database);
    ASSERT_EQ(saved.size(), 1u);
    test::DamageRootOf(database, "board_rows");

    std::vector<Step> script = ToTheMainMenu();
    for (int i = 0; i < 4; ++i)
        script.push_back(Press("down to Storage", input::kDpadDown, 2));
    script.push_back(OpenStorage("A opens it, and the device chosen is listed", 42));
    RunScript(context_, paths_, script);

    EXPECT_EQ(StoredSettings(database), saved) << "the settings the game goes on with";
    std::vector<std::string> told;
    for (const std::string& line : Lines(spdlog::level::warn))
        if (line.find("were damaged. Kept whole: your settings and progress") != std::string::npos)
            told.push_back(line);
    EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(Lines(spdlog::level::warn));
    EXPECT_THAT(told, ::testing::Each(::testing::HasSubstr("Lost: the leaderboards.")));
    bool aside = false;
    for (const auto& entry : std::filesystem::directory_iterator(paths_.user_data_root))
        aside = aside || entry.path().filename().string().rfind("online.db.unusable-", 0) == 0;
    EXPECT_TRUE(aside) << "the damaged file is kept aside";
}

// A start on damaged saves whose reading is stopped by its time bound, from
// the first frame with the controller alone: the player is told that the
// reading did not finish, the damaged file stays where it was with nothing
// set aside, and the game goes on to its menus on what was read.
TEST_F(FrontEndLayoutGl, ADamagedDatabaseReadOnlyInPartStaysForTheNextStart)
{
    SetMessageBoxThreadHook([] { return false; });
    online::SetSalvageTimeBound(std::chrono::milliseconds(0));
    struct Unhook {
        ~Unhook()
        {
            SetMessageBoxThreadHook({});
            online::SetSalvageTimeBound(std::chrono::milliseconds(20000));
        }
    } unhook;
    const std::filesystem::path database = paths_.user_data_root / "online.db";
    SaveASettingAndAScore(database);
    test::DamageRootOf(database, "board_rows");
    std::ifstream in(database, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::vector<Step> script = ToTheMainMenu();
    for (int i = 0; i < 4; ++i)
        script.push_back(Press("down to Storage", input::kDpadDown, 2));
    script.push_back(OpenStorage("A opens it, and the device chosen is listed", 42));
    RunScript(context_, paths_, script);

    std::vector<std::string> told;
    for (const std::string& line : Lines(spdlog::level::warn))
        if (line.find("Reading them took too long and was stopped.") != std::string::npos)
            told.push_back(line);
    EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(Lines(spdlog::level::warn));
    EXPECT_THAT(told, ::testing::Each(::testing::HasSubstr(
                          "The damaged file stays where it is; start the game again")));
    std::ifstream now(database, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(now)), std::istreambuf_iterator<char>()),
              bytes)
        << "the damaged file is where it was";
    for (const auto& entry : std::filesystem::directory_iterator(paths_.user_data_root))
        EXPECT_EQ(entry.path().filename().string().find(".unusable-"), std::string::npos)
            << "nothing set aside: " << entry.path();
}

// A start on saves whose write-ahead log (a killed run's) has a damaged
// header, from the first frame with the controller alone: the player is told
// once that the latest saves were lost, the log lies copied aside, and the
// game goes on with the saves made before it.
TEST_F(FrontEndLayoutGl, ADamagedLogIsToldAndTheGameGoesOnWithTheSavesBeforeIt)
{
    SetMessageBoxThreadHook([] { return false; });
    struct Unhook {
        ~Unhook() { SetMessageBoxThreadHook({}); }
    } unhook;
    const std::filesystem::path database = paths_.user_data_root / "online.db";
    const std::filesystem::path log = database.string() + "-wal";
    const std::filesystem::path held = paths_.user_data_root / "held";
    {
        auto store = online::OnlineStore::Open(database);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->putSetting(0x1234, 7, {2, std::vector<uint8_t>(544, 0x5D)}));
        ASSERT_TRUE(online::CheckpointDatabase(database));
        // A later save the killed run left in the log only.
        ASSERT_TRUE(store->putSetting(0x1234, 8, {2, std::vector<uint8_t>(544, 0x6E)}));
        std::filesystem::create_directories(held);
        std::filesystem::copy_file(database, held / "online.db");
        std::filesystem::copy_file(log, held / "online.db-wal");
    }
    for (const char* name : {"online.db", "online.db-wal"})
        std::filesystem::copy_file(held / name, paths_.user_data_root / name,
                                   std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(held);
    std::filesystem::remove(database.string() + "-shm");
    {
        std::fstream bytes(log, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(16);
        bytes.write("\x11\x22\x33\x44", 4); // the header's salts
    }

    std::vector<Step> script = ToTheMainMenu();
    for (int i = 0; i < 4; ++i)
        script.push_back(Press("down to Storage", input::kDpadDown, 2));
    script.push_back(OpenStorage("A opens it, and the device chosen is listed", 42));
    RunScript(context_, paths_, script);

    const std::vector<std::vector<uint8_t>> now = StoredSettings(database);
    EXPECT_THAT(now, ::testing::Contains(std::vector<uint8_t>(544, 0x5D)))
        << "the save made before the log is kept";
    std::vector<std::string> told;
    for (const std::string& line : Lines(spdlog::level::warn))
        if (line.find("Some of the latest saves in ") != std::string::npos &&
            line.find("were damaged (in its log, online.db-wal)") != std::string::npos)
            told.push_back(line);
    EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(Lines(spdlog::level::warn));
    EXPECT_THAT(told, ::testing::Each(::testing::HasSubstr(
                          "cannot be read: they changed your settings and progress.")))
        << "what the lost saves were";
    bool aside = false;
    for (const auto& entry : std::filesystem::directory_iterator(paths_.user_data_root))
        aside = aside || entry.path().filename().string().rfind("online.db-wal.unusable-", 0) == 0;
    EXPECT_TRUE(aside) << "the damaged log is kept aside";
}

// What the user data's Content folder holds: each folder ("name/") and file
// ("name:size") by its path under it, in order.
std::vector<std::string> ContentEntries(const std::filesystem::path& user)
{
    std::vector<std::string> entries;
    const std::filesystem::path content = user / "Content";
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(content, ec)) {
        const std::string name = entry.path().lexically_relative(content).string();
        entries.push_back(entry.is_directory() ? name + "/"
                                               : name + ":" + std::to_string(entry.file_size()));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The package made again from the storage screen: its new record is put in
// place whole as a new folder (the earlier one stays until then), with
// nothing else left in the Content folder.
TEST_F(FrontEndLayoutGl, SavedContentMadeAgainFromTheStorageScreenIsOneWholePackage)
{
    auto made = std::make_shared<std::vector<std::string>>();
    auto folder = std::make_shared<std::filesystem::path>();
    auto inode = std::make_shared<ino_t>(0);
    auto inodeOf = [](const std::filesystem::path& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    std::vector<Step> script = ToTheStorageScreen();
    script.push_back(Step("A on Create saved content makes the package")
                         .Press(input::kButtonA)
                         .Frames(30)
                         .Until(OnScreen(0))
                         .Check([this, made, folder, inode, inodeOf](PlaySession&) {
                             *made = ContentEntries(paths_.user_data_root);
                             ASSERT_EQ(made->size(), 4u)
                                 << "the player's folder, the package, its record and the copy "
                                    "of its descriptor";
                             EXPECT_THAT((*made)[2], ::testing::EndsWith("/record.dat:24"));
                             EXPECT_THAT(made->back(), ::testing::EndsWith("/~descriptor:308"));
                             const std::string package = (*made)[1];
                             *folder = paths_.user_data_root / "Content" /
                                       package.substr(0, package.size() - 1);
                             *inode = inodeOf(*folder);
                         }));
    for (int i = 0; i < 2; ++i)
        script.push_back(Press("down to Storage", input::kDpadDown, 2));
    script.push_back(OpenStorage("A opens it again, and the device holds the package", 43));
    for (int i = 0; i < 2; ++i)
        script.push_back(Press("down to Create saved content", input::kDpadDown, 2));
    script.push_back(Step("A makes it again")
                         .Press(input::kButtonA)
                         .Frames(30)
                         .Until(OnScreen(0))
                         .Check([this, made, folder, inode, inodeOf](PlaySession&) {
                             EXPECT_EQ(kernel::DataMounts().count("save"), 0u);
                             EXPECT_EQ(ContentEntries(paths_.user_data_root), *made);
                             EXPECT_NE(inodeOf(*folder), *inode)
                                 << "the new package took the earlier one's place";
                         }));
    RunScript(context_, paths_, script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
    EXPECT_THAT(Lines(spdlog::level::warn), ::testing::IsEmpty());
}

// Saved content that cannot be made (a file where the user data's Content
// folder should be): the storage message box says so in words, the log names
// the file in the way, and A goes back to the storage screen.
// A on the storage screen's Create saved content, which fails: the storage
// message box comes up and says so in words, and its A goes back to the
// storage screen, which lists what the device holds (the request at
// `listed`, 42: no package); B from there leads to the main menu, drawn with
// its title and entries as after a package that was made.
void CreatingFailsWithTheStorageBox(std::vector<Step>& script, const std::string& what, int listed)
{
    script.push_back(Step("A on Create saved content fails, and the storage box comes up")
                         .Press(input::kButtonA)
                         .Frames(30)
                         .Until(OnScreen(fe_state::kMessageBox))
                         .Check([](PlaySession&) {
                             EXPECT_EQ(FrontEndWord(offsetof(fe::FrontEndGlobals, messageBox)), 9)
                                 << "the storage problem's box";
                         }));
    script.push_back(DrawFromNow());
    script.push_back(Step("the box in the picture says what went wrong")
                         .Frames(3)
                         .Check([what](PlaySession& play) {
                             ChecksTheRows(play, "storage message box of " + what, kEveryRow);
                             // Its title, at least one row of text and what A does: not an empty
                             // box.
                             EXPECT_GE(ReadLayout(play.LastFrame(), 1280.0f, 720.0f).rows.size(),
                                       3u);
                             play.Draw(false);
                         }));
    script.push_back(Step("A: back to the storage screen, listing the device")
                         .Press(input::kButtonA)
                         .Frames(30)
                         .Until([listed](PlaySession&) {
                             return FrontEndScreen() == fe_state::kStorage &&
                                    FrontEndWord(offsetof(fe::FrontEndGlobals, request)) == listed;
                         }));
    script.push_back(Step("B: back to the main menu")
                         .Press(input::kButtonB)
                         .Frames(10)
                         .Until(OnScreen(fe_state::kMainMenu)));
    script.push_back(DrawFromNow());
    script.push_back(Step("the main menu is drawn whole, as after a package that was made")
                         .Frames(3)
                         .Check([what](PlaySession& play) {
                             ChecksTheRows(play, "main menu after the storage box of " + what, 1);
                             // Its title and its six entries, not the backdrop alone.
                             EXPECT_GE(ReadLayout(play.LastFrame(), 1280.0f, 720.0f).rows.size(),
                                       7u);
                             play.Draw(false);
                         }));
}

TEST_F(FrontEndLayoutGl, SavedContentThatCannotBeMadeShowsTheStorageBoxAndTheLogSaysWhy)
{
    const std::filesystem::path inTheWay = paths_.user_data_root / "Content";
    std::filesystem::create_directories(paths_.user_data_root);
    std::ofstream(inTheWay) << "a file";
    std::vector<Step> script = ToTheStorageScreen();
    CreatingFailsWithTheStorageBox(script, "content that cannot be made", 42);
    RunScript(context_, paths_, script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::Contains(::testing::HasSubstr(
                                               inTheWay.string() + " is a file, not a folder")));
}

// Saved content whose record file cannot be written (the disk is full: its
// write fails as a full disk's does): the package is not saved, the storage
// box says so as a failed profile save's box does, and the storage screen
// it returns to lists no package; the log gives the file and the cause.
TEST_F(FrontEndLayoutGl, SavedContentWhoseFileCannotBeWrittenShowsTheStorageBox)
{
    struct Unhook {
        ~Unhook() { sys::SetFileCallHook(nullptr); }
    } unhook;
    sys::SetFileCallHook([](sys::FileCall call, const std::filesystem::path& file) {
        return call == sys::FileCall::Write && file.filename() == "record.dat" ? ENOSPC : 0;
    });
    std::vector<Step> script = ToTheStorageScreen();
    CreatingFailsWithTheStorageBox(script, "content that could not be written", 42);
    script.push_back(Step("nothing is left of the package").Check([this](PlaySession&) {
        EXPECT_EQ(kernel::DataMounts().count("save"), 0u);
        const std::vector<std::string> left = ContentEntries(paths_.user_data_root);
        EXPECT_TRUE(std::none_of(left.begin(), left.end(), [](const std::string& e) {
            return e.find("record.dat") != std::string::npos;
        })) << ::testing::PrintToString(left);
    }));
    RunScript(context_, paths_, script);
    EXPECT_THAT(Lines(spdlog::level::err),
                ::testing::Contains(::testing::HasSubstr("record.dat: No space left on device")));
    EXPECT_THAT(Lines(spdlog::level::err),
                ::testing::Contains(::testing::HasSubstr(
                    "is not saved: record.dat could not be written; the package is removed")));
}

// The user data folder renamed under the running game after it made a
// package, and a new folder made under the old name (a second game started
// there): Create saved content fails with the storage box, the player is told
// once, nothing lands in the new folder, and the renamed one keeps the
// package and its index entry as they were.
TEST_F(FrontEndLayoutGl, SavedContentAfterTheUserFolderWasMovedLandsNowhereAndIsTold)
{
    // A notice's box is not shown here: its text goes to the log instead.
    SetMessageBoxThreadHook([] { return false; });
    struct Unhook {
        ~Unhook() { SetMessageBoxThreadHook({}); }
    } unhook;
    const std::filesystem::path user = paths_.user_data_root;
    const std::filesystem::path moved = folder_ / "user-old";
    auto made = std::make_shared<std::vector<std::string>>();
    std::vector<Step> script = ToTheStorageScreen();
    script.push_back(Step("A on Create saved content makes the package")
                         .Press(input::kButtonA)
                         .Frames(30)
                         .Until(OnScreen(0))
                         .Check([user, made](PlaySession&) {
                             *made = ContentEntries(user);
                             ASSERT_EQ(
                                 made->size(),
                                 4u); // its folder, the package, its record, its descriptor's copy
                         }));
    for (int i = 0; i < 2; ++i)
        script.push_back(Press("down to Storage", input::kDpadDown, 2));
    script.push_back(OpenStorage("A opens it again, and the device holds the package", 43));
    script.push_back(Step("the folder is renamed, another made under its name").Check([=](auto&) {
        std::filesystem::rename(user, moved);
        std::filesystem::create_directories(user);
        std::ofstream(user / "theirs") << "the second game's";
    }));
    for (int i = 0; i < 2; ++i)
        script.push_back(Press("down to Create saved content", input::kDpadDown, 2));
    CreatingFailsWithTheStorageBox(script, "content after the folder moved", 42);
    RunScript(context_, paths_, script);

    std::vector<std::string> there;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(user))
        there.push_back(entry.path().lexically_relative(user).string());
    EXPECT_EQ(there, std::vector<std::string>{"theirs"}) << "the new folder as it was made";
    EXPECT_EQ(ContentEntries(moved), *made);
    auto store = online::OnlineStore::Open(moved / "online.db");
    ASSERT_TRUE(store);
    ASSERT_EQ(store->contentIndex().size(), 1u);
    std::vector<std::string> told;
    for (const std::string& line : Lines(spdlog::level::warn))
        if (line.find(user.string() + " was renamed or moved while the game ran") !=
            std::string::npos)
            told.push_back(line);
    EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(Lines(spdlog::level::warn));
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::Contains(::testing::HasSubstr(
                                               "Nothing is written at " + user.string())));
}

// The user data folder renamed under the running game while the close of a
// package made again runs (as its new files are marked whole, on a slow disk),
// and a second game's folder put under the old name, holding that package's
// earlier files as a close of its own left them: the close fails with the
// storage box, the player is told once, nothing of the second game's folder is
// written, renamed or removed, and the renamed folder holds the package whole
// with nothing beside it.
TEST_F(FrontEndLayoutGl, SavedContentWhoseFolderMovesDuringItsCloseLandsNowhereAndIsTold)
{
    SetMessageBoxThreadHook([] { return false; });
    struct Unhook {
        ~Unhook()
        {
            SetMessageBoxThreadHook({});
            online::SetContentStepHook(nullptr);
        }
    } unhook;
    const std::filesystem::path user = paths_.user_data_root;
    const std::filesystem::path moved = folder_ / "user-old";
    auto theirs = std::make_shared<std::vector<std::string>>();
    std::vector<Step> script = ToTheStorageScreen();
    script.push_back(Step("A on Create saved content makes the package")
                         .Press(input::kButtonA)
                         .Frames(30)
                         .Until(OnScreen(0)));
    for (int i = 0; i < 2; ++i)
        script.push_back(Press("down to Storage", input::kDpadDown, 2));
    script.push_back(OpenStorage("A opens it again, and the device holds the package", 43));
    script.push_back(
        Step("the folder is to move as the close marks the new files whole").Check([=](auto&) {
            online::SetContentStepHook([=](online::ContentStep step) {
                if (step != online::ContentStep::MarkReady || std::filesystem::exists(moved))
                    return online::StepAnswer::Go;
                std::filesystem::rename(user, moved);
                std::string package;
                for (const std::string& entry : ContentEntries(moved))
                    if (entry.find('~') == std::string::npos &&
                        std::count(entry.begin(), entry.end(), '/') == 2)
                        package = entry.substr(0, entry.size() - 1);
                const std::filesystem::path players =
                    user / "Content" / std::filesystem::path(package).parent_path();
                const std::string name = std::filesystem::path(package).filename().string();
                std::filesystem::create_directories(players / (name + "~old"));
                std::ofstream(players / (name + "~old") / "record.dat") << "the second game's";
                std::ofstream(players / (name + "~descriptor")) << std::string(308, 's');
                *theirs = ContentEntries(user);
                return online::StepAnswer::Go;
            });
        }));
    for (int i = 0; i < 2; ++i)
        script.push_back(Press("down to Create saved content", input::kDpadDown, 2));
    CreatingFailsWithTheStorageBox(script, "content whose folder moved as it closed", 42);
    RunScript(context_, paths_, script);

    ASSERT_FALSE(theirs->empty()) << "the close marked the new files whole";
    EXPECT_EQ(ContentEntries(user), *theirs) << "the second game's folder as it made it";
    std::vector<std::string> kept = ContentEntries(moved);
    EXPECT_EQ(kept.size(), 4u) << ::testing::PrintToString(kept)
                               << ": the player's folder, the package, its record, its copy";
    EXPECT_TRUE(std::none_of(kept.begin(), kept.end(), [](const std::string& e) {
        return e.find('~') != std::string::npos && e.find("/~descriptor") == std::string::npos;
    })) << ::testing::PrintToString(kept);
    std::vector<std::string> told;
    for (const std::string& line : Lines(spdlog::level::warn))
        if (line.find(user.string() + " was renamed or moved while the game ran") !=
            std::string::npos)
            told.push_back(line);
    EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(Lines(spdlog::level::warn));
}

// A profile store that cannot be opened (a folder where its file should be,
// made before the launch): leaving the title reads the profile, the read
// fails, and the message box says so; B tries again, A goes back to the title.
TEST_F(FrontEndLayoutGl, AProfileThatCannotBeReadShowsItsMessageBox)
{
    std::filesystem::create_directories(paths_.user_data_root / "online.db" / "unreadable");
    auto theBox = [](PlaySession&) {
        return FrontEndScreen() == fe_state::kMessageBox &&
               FrontEndWord(offsetof(fe::FrontEndGlobals, messageBox)) == 1;
    };
    std::vector<Step> script;
    script.push_back(TheSplashRunsOut());
    script.push_back(Step("A on the title reads the profile, which fails")
                         .Press(input::kButtonA)
                         .Frames(30)
                         .Until(theBox));
    Visit(script, "message box of a failed profile read", kEveryRow);
    script.push_back(Step("B tries again").Press(input::kButtonB).Frames(1).Check([](PlaySession&) {
        EXPECT_EQ(FrontEndScreen(), fe_state::kProfileRead);
    }));
    script.push_back(Step("which fails again").Frames(30).Until(theBox));
    script.push_back(Step("A: back to the title")
                         .Press(input::kButtonA)
                         .Frames(5)
                         .Until(OnScreen(fe_state::kTitle)));
    RunScript(context_, paths_, script);
}

// The results as a player meets them: from the first frame, with only the
// controller, the idle player loses the run in level 1 and the results come
// up; their texts are readable. Only the last frames keep their records.
TEST_F(FrontEndLayoutGl, TheResultsOfARunLostByAnIdlePlayer)
{
    auto screen = [](int32_t id) { return [id](PlaySession&) { return FrontEndScreen() == id; }; };
    std::vector<Step> script{
        TheSplashRunsOut(),
        Step("A opens the main menu").Press(input::kButtonA).Frames(30).Until(screen(0)),
        Step("Play opens the start choice")
            .Press(input::kButtonA)
            .Frames(30)
            .Until(InPhase(PhaseStartChoice)),
        Step("A opens the level select")
            .Press(input::kButtonA)
            .Frames(5)
            .Until(InPhase(PhaseLevelSelect)),
        Step("A starts level 1").Press(input::kButtonA).Frames(5).Until(InPhase(PhasePlaying)),
        Step("the idle player loses every life").Frames(2 * 60 * 60).Until(InPhase(PhaseGameOver)),
        Step("the results are ready to be left").Frames(600).Until([](PlaySession&) {
            return FrontEndScreen() == 30 &&
                   Memory().read<int32_t>(VELL_GLOBAL_ADDR(::fe::FrontEndBlock, request)) == 55;
        }),
        Step("draw from now on").Check([](PlaySession& play) {
            play.Draw(true);
            play.Record(true);
        }),
        Shows("results after a game over", 0),
        DrawFromNow(),
        Step("the results clear of the chart and the message").Frames(3).Check([](auto& play) {
            ChecksTheResultsClearOfTheChart(play);
            play.Draw(false);
        }),
    };
    auto window = HiddenGlWindow::Create(320, 180);
    ASSERT_TRUE(window) << SDL_GetError();
    ScriptRunner runner(context_, paths_, GlDrawingOfDrawnFrames(window));
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), ::testing::IsEmpty());
}

// The tutorial's wait after its first hint, as a player meets it from the
// first frame: "A: continue" on its highlight stands clear of the ship (its
// body, its gun pods and its tail's beads, the scene's small models about
// the near rim) by at least half a row's height, and its highlight shows
// whole behind its letters.
TEST_F(FrontEndLayoutGl, TheTutorialsWaitStandsClearOfTheShip)
{
    std::vector<Step> script = ToTheMainMenu();
    script.push_back(Press("A on Play opens the start choice", input::kButtonA, 20));
    script.push_back(Step("X starts the tutorial")
                         .Press(input::kButtonX)
                         .Frames(10)
                         .Until(InPhase(PhasePlaying)));
    script.push_back(
        Step("its first hint comes in, and the world waits").Frames(600).Until([](PlaySession&) {
            return text::HudText().pauseMessageTimer > 0;
        }));
    script.push_back(DrawFromNow());
    script.push_back(Step("A: continue clear of the ship").Frames(3).Check([](PlaySession& play) {
        const gpu::RecordingBackend& frame = play.LastFrame();
        const Layout layout = ReadLayout(frame, 1280.0f, 720.0f);
        // The wait's words on their highlight, in the lower half of the picture.
        const Panel* wait = nullptr;
        for (const Panel& p : layout.panels)
            if (p.pieces.size() == 3 && p.box.y0 > 360.0f)
                wait = &p;
        ASSERT_NE(wait, nullptr) << "A: continue on its highlight";
        const Row* words = nullptr;
        for (const Row& r : layout.rows)
            if (PanelOf(layout, r) == wait)
                words = &r;
        ASSERT_NE(words, nullptr) << "A: continue's letters";
        ChecksTheHighlightShowsBehindItsLetters(play.LastDrawn().presented, *wait, *words);
        const std::vector<const gpu::RecordedDraw*> own = FrontEndDraws(frame);
        ASSERT_FALSE(own.empty());
        size_t models = 0;
        for (const gpu::RecordedDraw& d : frame.draws) {
            if (d.target == own.back()->target || d.topology != gpu::Topology::Triangles ||
                d.vertexCount < 24)
                continue;
            Box b{1e9f, 1e9f, -1e9f, -1e9f};
            bool seen = true;
            for (uint32_t i = 0; i < d.vertexCount; ++i) {
                const ScreenVertex v = Project(d, i);
                seen = seen && !v.behind;
                const float x = (v.x + 1.0f) * 640.0f, y = (1.0f - v.y) * 360.0f;
                b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
            }
            // The ship's parts: small models in the lower half of the picture.
            if (!seen || b.x1 - b.x0 > 200.0f || b.y1 - b.y0 > 200.0f || b.y0 < 360.0f ||
                b.x0 < 0 || b.x1 > 1280.0f || b.y1 > 720.0f)
                continue;
            ++models;
            const float clear = 0.5f * (wait->box.y1 - wait->box.y0);
            const bool apart = b.x1 + clear <= wait->box.x0 || wait->box.x1 + clear <= b.x0 ||
                               b.y1 + clear <= wait->box.y0 || wait->box.y1 + clear <= b.y0;
            EXPECT_TRUE(apart) << "the ship's part at " << int(b.x0) << "," << int(b.y0) << ".."
                               << int(b.x1) << "," << int(b.y1) << " comes within " << clear
                               << " pixels of A: continue at " << int(wait->box.x0) << ","
                               << int(wait->box.y0) << ".." << int(wait->box.x1) << ","
                               << int(wait->box.y1);
        }
        EXPECT_GE(models, 3u) << "the ship's body, its pods and its tail";
        play.Draw(false);
    }));
    RunScript(context_, paths_, script);
}

} // namespace
} // namespace vell::test
