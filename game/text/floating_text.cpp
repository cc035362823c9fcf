// Floating texts: spawning, the per-frame advance and drawing of the six kinds,
// and the styled drawing of one line through the dot-matrix font.
#include "game/text/floating_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "game/core/front_end_context.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/random.h"
#include "game/services/colour.h"
#include "game/services/vector.h" // Batch_SetFloatConstant
#include "game/sound/sound.h"
#include "game/text/vector_font.h"
#include "platform/crt/crt.h"

namespace {

using namespace text;
namespace k = img::float_text;

// Runs floating texts from spawn to removal and draws styled lines of dot-matrix text. Spawn
// copies a definition's motion values into a slot and prepares its bank of items. Each later
// update moves the slot's timer, turns it into per-line progress, and lets DrawSlot set colours
// and scales in the bank before each line goes to FloatText_UpdateItem. That function makes a
// working copy of the item, measures the text, and passes both to the font drawing. The slots, the
// working copy and the line starts are shared static memory, so one line must be finished before
// the next is begun.
constexpr uint32_t kPaletteSize = gs::CycleColours.size(); // the colour palette the cycles fill

// Gives the low byte of a 0xRRGGBBAA colour. The mask wraps and does not clamp, so the fraction
// has to keep the product within 0 to 255.
uint32_t Alpha(float fraction)
{
    return uint32_t(crt::trunc_sat(k::A() * fraction)) & 0xFF;
}

// Progress of each line: finished lines U, the line under way its fraction, the
// lines after it Z.
std::array<float, kFloatingTextLines> Progress(float l)
{
    std::array<float, kFloatingTextLines> p{};
    int32_t n = crt::trunc_sat(l);
    float fraction = float(std::fmod(double(l), k::D()));
    for (int32_t j = 0; j < int32_t(kFloatingTextLines); ++j)
        p[j] = j < n ? k::U() : (j == n ? fraction : k::Z());
    return p;
}

// One slot seen together with its definition. The definition is a reference straight into guest
// memory, so the caller checks that it is committed before building a view, and a view lasts for
// one frame's drawing only.
struct SlotView {
    FloatingTextBlock& block;
    uint32_t slot;
    const FloatingTextDefinition& def;

    FloatingTextItem& Item(uint32_t k) const { return block.banks[slot][k]; }

    // Colours c = 0..count-1 of item k from colour group k of the definition.
    void SetColours(uint32_t k, uint32_t alpha, uint32_t count) const
    {
        vell::GuestBlock state = Game_State();
        FloatingTextItem& item = Item(k);
        for (uint32_t c = 0; c < count; ++c) {
            // Colour numbers come from the definition's data; one past the palette's end takes the
            // last entry and can't read beyond the array.
            uint32_t number = std::min<uint32_t>(def.lineColours[k][c], kPaletteSize - 1);
            // Alpha is ORed in, so it comes out as given only where the palette entry's low byte
            // is 0.
            item.colours[c] = alpha | uint32_t(state[gs::CycleColours][number]);
        }
    }
    void SetScales(uint32_t k, float scaleX, float scaleY) const
    {
        Item(k).scaleX = scaleX;
        Item(k).scaleY = scaleY;
    }
    GuestAddr Line(uint32_t k) const
    {
        // A line the text doesn't have gives address 0, which FloatText_UpdateItem skips. Kinds 4
        // and 5 rely on this: they draw two lines even for a text of one.
        if (int32_t(k) >= int32_t(block.lineCount[slot]))
            return 0;
        return vell::Memory().read<uint32_t>(block.lines[slot] + 4 * k);
    }
    void Draw(uint32_t k, uint32_t line, float x, float y, float shaderValue) const
    {
        Batch_SetFloatConstant(shaderValue);
        // The line picks the words and k picks the style, so several items can draw the same line
        // as overlaid copies. Item 3 of slot 2 lies 56 x (16 x 2 + 3) = 1,960 bytes into the
        // banks.
        FloatText_UpdateItem(Line(line),
                             FloatingTextAddr(offsetof(FloatingTextBlock, banks)) +
                                 uint32_t(sizeof(FloatingTextItem)) * (kBankItems * slot + k),
                             x, y);
    }
    void Draw(uint32_t k, uint32_t line, float x, float y) const
    {
        Draw(k, line, x, y, def.shaderValue);
    }
};

void Spawn(FloatingTextBlock& block, GuestAddr definition, int32_t kind)
{
    const vell::GuestMemory& memory = vell::Memory();
    // A definition that is not in memory spawns nothing.
    if (!memory.isCommitted(definition, sizeof(FloatingTextDefinition)))
        return;
    const auto& def = *memory.as<FloatingTextDefinition>(definition);

    // The last slot is the default, so when all 16 are in use the text in slot 15 is replaced and
    // the new one still appears.
    uint32_t s = kFloatingTextSlots - 1;
    for (uint32_t i = 0; i < kFloatingTextSlots; ++i)
        if (block.active[i] == 0u) {
            s = i;
            break;
        }

    block.timer[s] = k::Z();
    block.definition[s] = definition;
    block.kind[s] = kind;
    block.active[s] = 1;
    block.lines[s] = def.lines;
    block.rate[s] = def.rate;
    block.posX[s] = def.posX;
    block.velX[s] = def.velX;
    block.posY[s] = def.posY;
    block.velY[s] = def.velY;
    int32_t count = 0;
    // Stops at 16 even without a null pointer, because the progress array, the colour groups and
    // the item bank hold 16 entries each.
    while (count < int32_t(kFloatingTextLines) &&
           memory.read<uint32_t>(uint32_t(def.lines) + 4 * uint32_t(count)) != 0)
        ++count;
    block.lineCount[s] = count;

    GuestAddr templateItem = img::FloatItemTemplate();
    FloatingTextItem item{};
    memory.readBytes(templateItem, {reinterpret_cast<uint8_t*>(&item), sizeof(item)});
    // Every item is reset, since a reused slot still holds the colours and scales of its previous
    // text.
    for (FloatingTextItem& bankItem : block.banks[s]) {
        bankItem = item;
        bankItem.offsetX = k::Z();
        bankItem.offsetY = k::Z();
        bankItem.align = 2;
    }

    switch (kind) {
    case 0:
        // The mask is shared by all slots, so it is cleared here to let the new announcement's
        // lines tick again.
        block.lineCueMask = 0;
        break;
    case 1: {
        float vx = Rand_Float(k::M()) - k::X();
        block.velX[s] = vx;
        // The start is a multiple of the velocity, so the text begins displaced along the
        // direction it then moves in.
        block.posX[s] = vx * k::T();
        float vy = Rand_Float(k::M()) - k::X();
        block.velY[s] = vy;
        block.posY[s] = vy * k::T();
        break;
    }
    case 3: {
        float vx = Rand_Float(k::U()) - k::H();
        block.velX[s] = vx;
        float vy = Rand_Float(k::U()) - k::H();
        block.velY[s] = vy + float(def.velX);
        block.posX[s] = k::G();
        block.posY[s] = k::Q();
        break;
    }
    case 4:
    case 5:
        block.posX[s] = k::Z();
        block.velX[s] = k::Z();
        block.velY[s] = k::Z();
        block.posY[s] = kind == 4 ? k::F4() : k::W();
        break;
    default:
        break;
    }
}

// Kind 0: lines revealed one by one with a tick, held, then faded out together.
void DrawAnnouncement(const SlotView& v, float l, const std::array<float, kFloatingTextLines>& p)
{
    FloatingTextBlock& block = v.block;
    const uint32_t s = v.slot;
    const int32_t c = block.lineCount[s];
    const float spacing = k::P() * v.def.scaleY;
    // Three lines give 7: the lines appear while l runs from 0 to 3, stand until 7, then fade.
    // From 10 lines on the limit stays at 14, so longer texts stand for less time.
    const float limit = float(c <= 10 ? c + 4 : 14);
    // Moves the first line up by the share H of the whole text's height, counted over all lines,
    // so the lines already shown don't shift as more appear.
    const float y0 = block.posY[s] - float(c) * k::H() * spacing * k::L();
    const float posX = block.posX[s];

    if (l < limit) {
        float y = y0;
        for (int32_t line = 0; line < c; ++line) {
            if (!(p[line] > k::Z()))
                continue;
            // The reveal branch runs every frame, so the bit keeps each line's cue from being
            // played again.
            uint32_t bit = 1u << line;
            if ((block.lineCueMask & bit) == 0) {
                block.lineCueMask = block.lineCueMask | bit;
                Sound_PlayCue(cue::kLineReveal);
            }
            v.SetColours(line, Alpha(p[line]), 4);
            // The extra size is largest when the line appears and is gone when its progress
            // reaches U, so the line settles into its defined scale.
            float grow = (k::U() - p[line]) * k::G();
            v.SetScales(line, v.def.scaleX + grow, v.def.scaleY + grow);
            v.Draw(line, line, posX, y);
            y += spacing * k::L();
        }
        return;
    }
    // Clamped, so that a text whose fade is over stays at its end values until the timer frees the
    // slot.
    float f = std::clamp(k::H() * (l - limit), k::Z(), k::U());
    uint32_t alpha = Alpha(k::U() - f);
    for (int32_t line = 0; line < c; ++line) {
        v.SetColours(line, alpha, 4);
        v.SetScales(line, v.def.scaleX + f * k::G(), v.def.scaleY + f * k::G());
        v.Draw(line, line, posX, y0 + float(line) * spacing * k::L());
    }
}

// Draws the slot's text for this frame; false when its kind's window has ended
// and the slot is to be freed.
bool DrawSlot(const SlotView& v, float l, const std::array<float, kFloatingTextLines>& p, bool held)
{
    FloatingTextBlock& block = v.block;
    const uint32_t s = v.slot;
    const FloatingTextDefinition& def = v.def;
    const float x2 = block.posX[s] + block.posX[s];
    const float y2 = block.posY[s] + block.posY[s];

    switch (int32_t(block.kind[s])) {
    case 0:
        DrawAnnouncement(v, l, p);
        return true;
    case 1: {
        // Written as a negated comparison, so a progress that is not a number also ends the text.
        if (!(l < k::U()))
            return false;
        uint32_t alpha = Alpha(k::U() - p[0]);
        for (uint32_t copy = 0; copy < 4; ++copy) {
            v.SetColours(copy, alpha, 4);
            // Copy 0 keeps the defined scale while copies 1 to 3 spread further with their number,
            // all fading together.
            float spread = float(copy) * k::E() * p[0];
            v.SetScales(copy, def.scaleX + spread, def.scaleY + spread);
            v.Draw(copy, 0, x2, y2);
        }
        return true;
    }
    case 2: {
        if (!(l < k::T()))
            return false;
        for (uint32_t copy = 0; copy < 7; ++copy) {
            bool pulse = copy == 1;
            // Copy 3 fades while l runs from 3 to 4, and the others likewise in their own turn.
            // Copy 1 takes entry 7 instead, so it stays until l passes 7, with its shader value
            // swinging meanwhile.
            v.SetColours(copy, Alpha(k::U() - p[pulse ? 7 : copy]), 4);
            v.SetScales(copy, def.scaleX + p[copy] * (float(copy) * k::R()) * k::X(),
                        def.scaleY + p[copy] * k::T());
            float shaderValue = def.shaderValue;
            if (pulse)
                shaderValue = def.shaderValue + def.shaderValue *
                                                    (k::U() + float(std::sin(double(l * k::W())))) *
                                                    k::E();
            // With posY = 10 the copies stand at 10, 0, -10 and so on down to -50, so the drift in
            // posY also changes their spacing.
            v.Draw(copy, 0, x2, block.posY[s] - float(copy) * block.posY[s], shaderValue);
        }
        return true;
    }
    case 3: {
        if (!(l < k::U()))
            return false;
        v.SetColours(0, Alpha(k::U() - p[0]), 2);
        v.SetScales(0, def.scaleX + k::Z() * p[0], def.scaleY + k::Z() * p[0]);
        v.Draw(0, 0, x2, y2);
        return true;
    }
    case 4:
    case 5: {
        // A held text outlives its window; the branch below then draws it at full alpha and final
        // scale, whatever its progress.
        if (!(l < k::T()) && !held)
            return false;
        const float g = block.kind[s] == 4 ? k::SX4() : k::SX5();
        const float spacing = k::P() * def.scaleY;
        for (uint32_t line = 0; line < 2; ++line) {
            const float fk = float(line);
            if (held) {
                v.SetColours(line, 0xFF, 2);
                v.SetScales(line, def.scaleX + fk * g, def.scaleY + fk * k::SY());
            } else {
                uint32_t alpha = p[7] > k::Z() ? Alpha(k::U() - p[7]) : Alpha(p[line]);
                v.SetColours(line, alpha, 2);
                v.SetScales(line, def.scaleX + fk * g * p[0], def.scaleY + fk * k::SY() * p[0]);
            }
            v.Draw(line, line, x2, y2 + fk * spacing * k::L());
        }
        return true;
    }
    default:
        return true;
    }
}

void UpdateAll(FloatingTextBlock& block)
{
    vell::GuestBlock state = Game_State();
    const vell::GuestMemory& memory = vell::Memory();
    const bool paused = state[gs::WorldPaused] != 0;
    const bool held = state[gs::HoldFloatingTexts] != 0u;
    const FrontEndContext* context = FrontEnd_Context();
    const float speed = context ? float(context->speedOption) : k::U();

    float factor = 1.0f;
    GuestAddr avatar = state[gs::PlayerAvatarPtr];
    if (avatar != 0 && memory.read<float>(avatar + kAvatarCountdown) != k::Z())
        factor = memory.read<float>(avatar + kAvatarTimeFactor);

    for (uint32_t s = 0; s < kFloatingTextSlots; ++s) {
        if (block.active[s] == 0u)
            continue;
        // A pause stops the timer and, further down, the movement, but the text is still drawn.
        if (!paused)
            block.timer[s] = block.timer[s] + speed * block.rate[s] * factor;
        // A held text is pinned at U and keeps its slot. After the hold ends, the next step that
        // takes the timer past U frees it.
        if (block.timer[s] > k::U()) {
            block.timer[s] = k::U();
            if (!held)
                block.active[s] = 0;
        }
        if (block.active[s] == 0u)
            continue;
        // A definition that left memory frees its slot.
        GuestAddr definition = block.definition[s];
        if (!memory.isCommitted(definition, sizeof(FloatingTextDefinition))) {
            block.active[s] = 0;
            continue;
        }
        SlotView view{block, s, *memory.as<FloatingTextDefinition>(definition)};
        float l = block.timer[s] * k::S();
        if (!DrawSlot(view, l, Progress(l), held)) {
            block.active[s] = 0;
            continue;
        }
        if (!paused) {
            // Moved after drawing, so the first frame shows the spawn position. The step is per
            // frame and ignores speed and factor, which act on the timer alone.
            block.posY[s] = block.posY[s] + block.velY[s];
            block.posX[s] = block.posX[s] + block.velX[s];
        }
    }
}

} // namespace

int32_t UpdateFloatingTexts(vell::GuestAddr definition, int32_t kind, int32_t spawn)
{
    if (spawn != 0)
        Spawn(FloatingTexts(), definition, kind);
    else
        UpdateAll(FloatingTexts());
    return 0;
}

void FloatText_ResetState()
{
    // The other arrays may keep old values, because Spawn rewrites them when it takes a slot.
    for (auto& active : FloatingTexts().active)
        active = 0;
}

uint32_t Text_CycleColour()
{
    FloatingTextBlock& block = FloatingTexts();
    const int32_t frame = Game_State()[gs::FrameCounter];
    if ((frame & 15) == 0)
        block.cycleStep = (block.cycleStep + 1) & 3;
    int32_t step = block.cycleStep & 3;
    // Step 3 blends entries 3 and 4, which is why four steps need five colours. In frame 37 the
    // weight is 5 x K, from the low four bits of the frame number.
    return Colour_Lerp(img::CycleColours[uint32_t(step)], img::CycleColours[uint32_t(step + 1)],
                       float(frame & 15) * k::K());
}

void VectorText_SetupItem(vell::GuestAddr templateItem, vell::GuestAddr out)
{
    vell::GuestMemory& memory = vell::Memory();
    if (!memory.isCommitted(templateItem, sizeof(FloatingTextItem)) ||
        !memory.isCommitted(out, sizeof(FloatingTextItem)))
        return;
    // Taken by value before anything is written, so templateItem and out may be the same address.
    const FloatingTextItem source = *memory.as<FloatingTextItem>(templateItem);
    FloatingTextItem& copy = *memory.as<FloatingTextItem>(out);
    copy = source;
    copy.word8 = 6;
    if (source.flags & kItemFixedScale) {
        copy.scaleX = k::C0();
        copy.scaleY = k::C0();
    }
    if (source.flags & kItemBlink) {
        // Odd frames show colour 0 and even frames colour 1. Only the copy changes, so the item
        // keeps both colours for the next frame.
        bool odd = (Game_State()[gs::FrameCounter] & 1) != 0;
        copy.colours[0] = odd ? uint32_t(source.colours[0]) : uint32_t(source.colours[1]);
    }
    if (source.flags & kItemCycle) {
        // Comes after the blink, so cycling wins when both flags are set. The OR keeps the alpha
        // byte at 0x10 or more.
        uint32_t colour = Text_CycleColour() | 0x10;
        copy.colours[0] = colour;
        copy.colours[1] = colour;
    }
}

void FloatText_UpdateItem(vell::GuestAddr textAddr, vell::GuestAddr item, float x, float y)
{
    if (textAddr == 0)
        return;
    FloatingTextBlock& block = FloatingTexts();
    const GuestAddr copyAddr = FloatingTextAddr(offsetof(FloatingTextBlock, workingItem));
    VectorText_SetupItem(item, copyAddr);
    const FloatingTextItem& copy = block.workingItem;
    // Read from the working copy, because the fixed-scale flag may have replaced the item's own
    // scales.
    const float sx = copy.scaleX;
    const float sy = copy.scaleY;

    // Widths of the sub-lines and the tallest glyph.
    const vell::GuestMemory& memory = vell::Memory();
    std::array<float, kMaxSubLines> width{};
    uint32_t lines = 1;
    float tallest = k::Z();
    width[0] = k::Z();
    for (GuestAddr p = textAddr;; ++p) {
        uint8_t b = memory.read<uint8_t>(p);
        if (b == 0)
            break;
        // A tilde and the byte after it select a colour and take no width. A tilde at the very end
        // stops the loop, since stepping on would pass the terminator.
        if (b == '~') {
            if (memory.read<uint8_t>(++p) == 0)
                break;
            continue;
        }
        if (b == kLineBreak) {
            // Eleven breaks fill the 12 widths; a twelfth ends the measuring, so the array is not
            // overrun.
            if (lines == kMaxSubLines)
                break;
            width[lines++] = k::Z();
            continue;
        }
        VectorGlyph glyph = VectorFont_Glyph(b);
        width[lines - 1] = width[lines - 1] + float(glyph.advance) * sx;
        tallest = std::max(tallest, float(glyph.rows) * sy);
    }

    const uint32_t align = copy.align;
    // Each sub-line is shifted by its own width. At scale 2, advances of 5 and 7 make a width of
    // 24, so the line starts 24 x H left of x.
    for (uint32_t line = 0; line < lines; ++line)
        block.lineStarts[line] = (align == 0 || align == 2) ? x - width[line] * k::H() : x;
    const float top = align == 2 ? y - tallest * k::H() : y;

    std::array<float, kMaxSubLines> starts{};
    // The block stores big-endian values, while the drawing call takes a span of host floats, so
    // the starts are converted into a local array.
    for (uint32_t line = 0; line < lines; ++line)
        starts[line] = block.lineStarts[line];
    Text_DrawVectorString(textAddr, copyAddr, std::span<const float>(starts.data(), lines),
                          copy.offsetX, top + float(copy.offsetY));
}
