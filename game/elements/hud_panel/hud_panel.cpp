// The HUD panel's frame: the form choice and the score counter with its pictures.
#include "game/elements/hud_panel/hud_panel.h"

#include <algorithm>

#include "game/core/front_end_context.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_frame.h"
#include "game/render/batch.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"

namespace {

namespace k = img::hud_panel_layout;
using namespace hud_panel;

// Change of intensity per drawn frame. A new digit goes from 0 to full in 8 frames, while an old
// one at 253 needs 16 to vanish, so the two overlap in a cross-fade.
constexpr int32_t kFallStep = 16;
constexpr int32_t kRiseStep = 32;
// A rise past 255 lands here. The next step overshoots again, so a settled digit stays at 253.
constexpr int32_t kOverflowIntensity = 253;
using hud_panel::kWhite;
constexpr int32_t kPictureFixed = 30;
constexpr int32_t kPictureValues = 31;
constexpr int32_t kPictureFrame = 41;
constexpr uint32_t kCounterPalette = 25;

// Gives null until set-up has allocated the block, and callers have to check for that.
HudDigitRecord* Counter(const Element& element)
{
    return element.Private[0] != 0u ? vell::Memory().as<HudDigitRecord>(element.Private[0])
                                    : nullptr;
}

// One picture as its own quad batch: corners in order with the texture's corners.
void Picture(int32_t picture, uint32_t colour, float x0, float y0, float x1, float y1, float z)
{
    const float b = img::RestValue(), u = img::UnitValue();
    Tex_BindFile0(picture);
    Batch_Begin(render::kQuads, 1, 4);
    Batch_VertexColourTex(colour, b, b, b, b, x0, y0, z);
    Batch_VertexColourTex(colour, u, b, u, b, x1, y0, z);
    Batch_VertexColourTex(colour, u, u, u, u, x1, y1, z);
    Batch_VertexColourTex(colour, b, u, b, u, x0, y1, z);
    Batch_End();
}

// Splits the score into digits, makes them the targets of the rightmost positions, then fades and
// draws every position. The fades advance only when this runs, so they stand still while the chart
// is shown.
void DrawCounter(const Element& element, HudDigitRecord* counter)
{
    vell::GuestBlock state = Game_State();
    int32_t digits[kPositions] = {0};
    int32_t d = 1;
    int32_t score = state[gs::Score];
    // Digits are stored from the units up: 1234 gives 4, 3, 2, 1 with d = 4. A score of 0 or below
    // keeps d = 1 and shows a single 0.
    if (score > 0) {
        d = 0;
        // The second condition protects the array: digits beyond kPositions are dropped from the
        // high end.
        while (score != 0 && d < kPositions) {
            digits[d++] = score % 10;
            score /= 10;
        }
    }
    const float width = element.FloatValue[param::kDigitWidth],
                height = element.FloatValue[param::kDigitHeight];
    const float adv = width + img::UnitValue();
    float x0 = k::CounterLeft(), y0 = k::CounterTop();
    const bool centred = element.IntValue[param::kCentred] != 0;
    if (centred) {
        // Shifts the row so that the digits in use are centred, not all the positions. With adv =
        // 21, d = 4 and a half factor of 0.5, x0 is -(126 + 42) = -168. Position 6 then starts at
        // -42, and four digits from there span 84 around 0.
        x0 = -(float(10 - d) * adv + float(d) * adv * k::HalfFactor());
        y0 = -(height * k::CounterCentreY());
    }
    Shader_SelectDrawingMode(element.IntValue[param::kDrawingMode]);
    Tex_BindSlot1(element.IntValue[param::kTexture1]);
    Tex_BindSlot2(element.IntValue[param::kTexture2]);
    // Right-aligns the number by putting the units in the last position.
    for (int32_t i = 0; i < d; ++i)
        counter[kPositions - 1 - i].target = digits[i];
    // Red and green come from the palette and blue from the parameter. The parameters are not
    // masked, so they have to stay within 0..255 to leave the upper bytes alone. The low byte is
    // replaced by each digit's intensity below.
    const uint32_t colour = (uint32_t(state[gs::CycleColours][kCounterPalette]) & 0xFFFF0000u) |
                            (uint32_t(int32_t(element.IntValue[param::kColourBlue])) << 8) |
                            uint32_t(int32_t(element.IntValue[param::kColourLow]));
    const float b = img::RestValue(), u = img::UnitValue();
    for (int32_t p = 0; p < kPositions; ++p) {
        HudDigitRecord& record = counter[p];
        const float x = x0 + float(p) * adv;
        // All ten digits of a position are stepped, not just the target, because an earlier target
        // may still be fading out.
        for (int32_t v = 0; v < 10; ++v) {
            int32_t intensity = record.intensity[v];
            if (v == record.target) {
                intensity += int32_t(record.riseStep);
                if (intensity > 255)
                    intensity = kOverflowIntensity;
            } else {
                intensity -= int32_t(record.fallStep);
                if (intensity < 0)
                    intensity = 0;
            }
            record.intensity[v] = intensity;
            // The new intensity is already stored, so skipping the quad of a dark digit loses no
            // state.
            if (intensity <= 0)
                continue;
            const uint32_t c = (colour & 0xFFFFFF00u) | (uint32_t(intensity) & 0xFF);
            // Each digit value has its own depth, two units apart, so the overlapping quads of a
            // cross-fade do not coincide.
            const float z = k::PanelDepth() + float(2 * v);
            Tex_BindFile0(v + 1);
            Batch_Begin(render::kQuads, 1, 4);
            Batch_VertexColourTex(c, b, b, b, b, x, y0, z);
            Batch_VertexColourTex(c, u, b, u, b, x + width, y0, z);
            Batch_VertexColourTex(c, u, u, u, u, x + width, y0 - height, z);
            Batch_VertexColourTex(c, b, u, b, u, x, y0 - height, z);
            Batch_End();
        }
    }
    // The centred form is the bare number, without the multiplier, lives and other pictures.
    if (centred)
        return;
    const float z = k::PanelDepth();
    float t = state[gs::MultiplierTimer];
    const float cx = k::MultX() - (t * k::MultA() - k::MultC());
    const float cy = -(t * k::MultB() - k::MultA());
    // The timer stretches the picture sideways and flattens it: with half sizes of 20 and 30 and t
    // = 0.5, they become 30 and 20. At t = 0 it has its plain size.
    float hw = k::MultHalfW() + t * k::MultHalfW();
    float hh = k::MultHalfH() - t * k::MultHalfW();
    // The value is an offset from picture 31, so a multiplier of 3 selects picture 34. A value of
    // 10 would select picture 41, the frame, so multiplier and lives have to stay within 0..9.
    Picture(kPictureValues + int32_t(state[gs::Multiplier]), kWhite, cx - hw, cy - hh, cx + hw,
            cy + hh, z);
    t = state[gs::MultiplierTimer];
    hw = k::FrameHalfW() + t * k::FrameHalfW();
    hh = k::FrameHalfH() - t * k::FrameHalfW();
    // The frame uses the multiplier's centre, so the two move together as the timer runs.
    Picture(kPictureFrame, kWhite, cx - hw, cy - hh, cx + hw, cy + hh, z);
    Picture(kPictureValues + int32_t(state[gs::Lives]), kWhite, k::BonusX0(), k::BonusY0(),
            k::BonusX1(), k::BonusY1(), z);
    Picture(kPictureFixed, kWhite, k::FixedX0(), k::FixedY0(), k::FixedX1(), k::FixedY1(), z);
}

} // namespace

void Element20_Alloc(GuestAddr addr)
{
    Element* element = Element_At(addr);
    if (!element)
        return;
    // Completed before the allocation, so a failed allocation does not leave the request standing.
    Element_CompleteSetup(*element);
    // A repeated set-up (every frame of a layer's rebuild countdown) starts the
    // counter afresh in the block the element already has.
    HudDigitRecord* counter = Counter(*element);
    if (counter == nullptr) {
        const GuestAddr block = Element_AllocPrivate(*element, 0, kCounterBytes, 0, 0);
        if (block == 0)
            return; // no counter: the in-play form draws nothing
        counter = vell::Memory().as<HudDigitRecord>(block);
    }
    for (int32_t p = 0; p < kPositions; ++p) {
        HudDigitRecord& record = counter[p];
        // Every position starts with a full 0 and no target, as -1 matches no digit. Positions the
        // score does not reach therefore fade from 0 to dark within 16 drawn frames.
        for (int32_t v = 0; v < 10; ++v)
            record.intensity[v] = v == 0 ? 255 : 0;
        record.target = -1;
        record.fallStep = kFallStep;
        record.riseStep = kRiseStep;
    }
}

// Handles a set-up request first, then picks one form for the frame: chart, counter or nothing.
// Set-up comes ahead of the choice, so it also happens while the panel is hidden.
void Element20_Run(GuestAddr addr, GuestAddr /*view*/)
{
    Element* element = Element_At(addr);
    if (!element)
        return;
    vell::GuestBlock state = Game_State();
    const FrontEndContext* context = FrontEnd_Context();
    float bound = k::CursorMaxDefault();
    // Turns the highest level into a 0-based cursor limit: a highest level of 12 gives 11. Without
    // a context, or with the word at 0, the default limit holds.
    if (context != nullptr && int32_t(context->word1816) != 0)
        bound = float(Profile_HighestLevel(context->profile) - 1);
    if (Element_SetupRequested(*element))
        Element20_Alloc(addr);
    HudGlobals& g = Globals();
    // While this flag is set, the chart replaces whatever form was chosen. formLatched records
    // that the panel itself wrote the 1.
    if (int32_t(state[gs::UnsmoothedInputFlag]) != 0) {
        g.panelForm = 1;
        g.formLatched = 1;
        DrawChart(bound);
        return;
    }
    // Nothing else writes the form word back once the flag clears: the 1 the
    // panel wrote is taken back, any other value is the phase machine's.
    if (int32_t(g.formLatched) != 0) {
        if (int32_t(g.panelForm) == 1)
            g.panelForm = 0;
        g.formLatched = 0;
    }
    // Negative hides the panel, positive shows the chart and 0 shows the score counter.
    const int32_t form = g.panelForm;
    if (form < 0)
        return;
    if (form > 0) {
        DrawChart(bound);
        return;
    }
    if (HudDigitRecord* counter = Counter(*element))
        DrawCounter(*element, counter);
}

void HudPanel_RegisterElementTypes()
{
    // The view adapter matches the run's second argument, which this element ignores. The second
    // entry is there for the private counter block.
    ElementType_Register(element_type::kHudPanel,
                         {&element_call::WithView<&Element20_Run>, &Element_FreePrivateBuffer});
}
