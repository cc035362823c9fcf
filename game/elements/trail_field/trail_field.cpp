// The trail field's set-up with its four layouts and its frame.
#include "game/elements/trail_field/trail_field.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/core/game_state.h"
#include "game/core/random.h"
#include "game/display/element_frame.h"
#include "game/render/batch.h"
#include "game/render/shaders.h"
#include "game/services/colour.h"
#include "game/services/colour_ramps.h"
#include "game/services/vector.h"
#include "game/services/wave_tables.h"
#include "platform/crt/crt.h"

namespace {

using namespace trail_field;
namespace k = img::trail_field;
namespace g = img::geometry;

constexpr uint32_t kMaxPictureLines = 256;
constexpr uint32_t kMaxPictureLine = 256;

// The pointer is a direct view of guest memory, so writes through it last between frames. Null
// means that slot 0 is empty or the field's full size is not committed.
TrailItemField* FieldOf(const Element& element)
{
    const GuestAddr addr = element.Private[0];
    if (addr == 0u || !vell::Memory().isCommitted(addr, sizeof(TrailItemField)))
        return nullptr;
    return vell::Memory().as<TrailItemField>(addr);
}

// With both alternate bits set (0x3000) an odd item gets 0x3 and an even one 0; Element22_DrawItem
// later negates the matching drift axes.
uint32_t AlternateFlags(int32_t bits, bool odd)
{
    if (!odd)
        return 0;
    uint32_t flags = 0;
    if ((bits & kAlternateNegateX) != 0)
        flags |= kFlagNegateX;
    if ((bits & kAlternateNegateY) != 0)
        flags |= kFlagNegateY;
    return flags;
}

// Puts the item at rest with an empty trail. All 64 points are reset, not just the first `length`,
// because an empty point is known only by its z and the trail length can change after set-up.
void InitItem(TrailItem& item, float x, float y, int32_t length, uint32_t flags)
{
    const float base = g::BaseValue();
    item.position[0] = x;
    item.position[1] = y;
    item.position[2] = g::FlatDepth();
    for (int i = 0; i < 3; ++i)
        item.velocity[i] = base;
    for (auto& point : item.trail)
        point[0] = base, point[1] = base, point[2] = base;
    item.writeIndex = 0;
    item.lengthCopy = length;
    item.flags = flags;
}

// Gives each item an x from the product of two sines and a y that grows by dy. Steps depend on n,
// not on the items placed: with n = 300, the first 256 of 300 steps are laid out. An n of -1 makes
// the divisor zero, but then no item is placed.
int32_t LineLayout(TrailItemField& field, const Element& e, int32_t n, int32_t w, int32_t h)
{
    auto F = [&](int i) { return float(e.FloatValue[i]); };
    const int32_t i0 = crt::trunc_sat(k::SinePhaseScale() * F(param::kLinePhaseA));
    const int32_t i1 = crt::trunc_sat(k::SinePhaseScale() * F(param::kLinePhaseB));
    const int32_t i2 = crt::trunc_sat(k::SineStepScale() * F(param::kLineStepA));
    const int32_t i5 = crt::trunc_sat(k::SineStepScale() * F(param::kLineStepB));
    const float step = g::UnitValue() / float(n + 1);
    const float a = float(w) * F(param::kLineWidth);
    const float c = step * a - float(w) * g::HalfExtentScale();
    const float dy = step * (F(param::kLineHeight) * float(h));
    float y = g::BaseValue();
    const int32_t placed = std::min(n, kItemCapacity);
    for (int32_t i = 0; i < placed; ++i) {
        // Unsigned arithmetic lets a large phase wrap instead of overflowing a signed int. With i1
        // = 10 and i5 = 3, item 4 looks up 22.
        const uint32_t ku = uint32_t(i);
        const float s1 = SineTable_Lookup(int32_t(uint32_t(i1) + ku * uint32_t(i5)));
        const float s0 = SineTable_Lookup(int32_t(uint32_t(i0) + ku * uint32_t(i2)));
        const float x = s1 * s0 * a + c;
        InitItem(field.items[i], x, y, e.IntValue[param::kTrailLength], 0);
        y = y + dy;
    }
    return n;
}

// The "*" cells of a picture in reading order; a list or line that cannot be
// read ends the picture there.
int32_t PictureLayout(TrailItemField& field, const Element& e, int32_t w, int32_t h)
{
    vell::GuestMemory& memory = vell::Memory();
    // The mask keeps the index inside the four-entry table: 5 picks entry 1 and -1 picks entry 3.
    const GuestAddr list = k::PictureTable[uint32_t(int32_t(e.IntValue[param::kPicture])) & 3];
    std::vector<std::string> lines;
    size_t longest = 0;
    for (uint32_t r = 0; r < kMaxPictureLines; ++r) {
        const GuestAddr entry = list + 4 * r;
        if (list == 0u || !memory.isCommitted(entry, 4))
            break;
        const GuestAddr text = memory.read<uint32_t>(entry);
        if (text == 0u)
            break;
        // Text that is not committed becomes an empty row: it holds no items but still counts in
        // the picture's height.
        lines.push_back(memory.isCommitted(text, 1) ? memory.readString(text, kMaxPictureLine)
                                                    : "");
        longest = std::max(longest, lines.back().size());
    }
    if (lines.empty())
        return 0;
    auto F = [&](int i) { return float(e.FloatValue[i]); };
    // The added 1 keeps the divisor above zero when every line is empty; a longest line of 3
    // divides the width by 4.
    const float sx =
        k::PictureScale() * F(param::kPictureWidth) * float(w) / float(int32_t(longest) + 1);
    const float sy =
        k::PictureScale() * F(param::kPictureHeight) * float(h) / float(int32_t(lines.size()) + 1);
    const float unit = g::UnitValue();
    int32_t count = 0;
    for (size_t r = 0; r < lines.size(); ++r)
        for (size_t c = 0; c < lines[r].size(); ++c) {
            if (lines[r][c] != '*')
                continue;
            if (count >= kItemCapacity)
                return count;
            const float x = (float(int32_t(c)) + unit) * sx;
            const float y = -((float(int32_t(r)) + unit) * sy);
            // The row decides the alternate flags here, not the item number, so all stars of one
            // line get the same ones.
            InitItem(field.items[count], x, y, e.IntValue[param::kTrailLength],
                     AlternateFlags(e.IntValue[param::kFlags], (r & 1) != 0));
            ++count;
        }
    return count;
}

// Walks an angle in equal steps, taking x from its sine and y from the cosine of the angle times
// `gain`. It divides by n, so the caller must pass at least 1. With n = 300, 256 of the 300 steps
// are placed and the sweep stops short.
int32_t CircleLayout(TrailItemField& field, const Element& e, int32_t n, int32_t w, int32_t h)
{
    auto F = [&](int i) { return float(e.FloatValue[i]); };
    const float unit = g::UnitValue();
    const float pf = g::PeriodFactor();
    const float step = (F(param::kCircleTurns) * pf + unit) * k::TurnAngle() / float(n);
    const float gain = F(param::kCircleGain) * pf + unit;
    const float hw = float(w >> 1), hh = float(h >> 1);
    float a = g::BaseValue();
    const int32_t placed = std::min(n, kItemCapacity);
    for (int32_t j = 0; j < placed; ++j) {
        const float x = hw * ((F(param::kCircleRadiusX) + unit) * Math_Sin(a) + unit);
        const float y = hh * ((F(param::kCircleRadiusY) + unit) * Math_Cos(a * gain) + unit);
        InitItem(field.items[j], x, y, e.IntValue[param::kTrailLength],
                 AlternateFlags(e.IntValue[param::kFlags], (j & 1) != 0));
        a = a + step;
    }
    return n;
}

// Each item takes two random numbers, x first; separate statements fix that order, which a single
// argument list would not. Items above the capacity take none.
int32_t RandomLayout(TrailItemField& field, const Element& e, int32_t n, int32_t w, int32_t h)
{
    const int32_t placed = std::min(n, kItemCapacity);
    for (int32_t i = 0; i < placed; ++i) {
        const float x = float(int32_t(Rand_Int(uint32_t(w) & 0xFFFF)) - (w >> 1));
        const float y = float(int32_t(Rand_Int(uint32_t(h) & 0xFFFF)) - (h >> 1));
        InitItem(field.items[i], x, y, e.IntValue[param::kTrailLength],
                 AlternateFlags(e.IntValue[param::kFlags], (i & 1) != 0));
    }
    return n;
}

} // namespace

// Every early return leaves before Element_CompleteSetup, so set-up is reported complete only once
// the items are laid out.
void Element22_Setup(GuestAddr elementAddr)
{
    vell::GuestBlock state = Game_State();
    Element* element = Element_At(elementAddr);
    if (!state || element == nullptr)
        return;
    const int32_t w = state[gs::LayerTargetWidth];
    const int32_t h = state[gs::LayerTargetHeight];
    if (Element_EnsurePrivate(*element, 0, int32_t(sizeof(TrailItemField)), k::AllocMessage(), 0) ==
        0u)
        return;
    TrailItemField* field = FieldOf(*element);
    if (field == nullptr)
        return;
    // Records the side of 128 the trigger source is on now, so that set-up itself does not count
    // as a crossing. A source of 100 gives the sign of 28, one of 200 the sign of -72.
    field->triggerSign = Math_SignInt(
        int32_t(uint32_t(128) - uint32_t(int32_t(element->IntValue[param::kTriggerSource]))));
    const int32_t n = element->IntValue[param::kItemCount];
    // More items than the field holds are not laid out; the count says how
    // many were.
    int32_t count = 0;
    switch (int32_t(element->IntValue[param::kLayout])) {
    case kLayoutLine:
        count = LineLayout(*field, *element, n, w, h);
        break;
    case kLayoutPicture:
        count = PictureLayout(*field, *element, w, h);
        break;
    case kLayoutCircle:
        // CircleLayout divides by n, so zero and negative counts bypass it.
        count = n < 1 ? n : CircleLayout(*field, *element, n, w, h);
        break;
    default:
        count = RandomLayout(*field, *element, n, w, h);
        break;
    }
    // Only the upper end is cut: 300 becomes 256, while -5 is stored as it is and Element22_Run
    // then draws nothing.
    field->count = std::min(count, kItemCapacity);
    Element_CompleteSetup(*element);
}

// Set-up may allocate the field, so FieldOf is asked after it, and a recorded error ends the frame
// before the batch opens. After Batch_Begin there is no return, which keeps it paired with
// Batch_End.
void Element22_Run(GuestAddr elementAddr)
{
    vell::GuestBlock state = Game_State();
    Element* element = Element_At(elementAddr);
    if (!state || element == nullptr)
        return;
    if (Element_SetupRequested(*element))
        Element22_Setup(elementAddr);
    if (Element_ErrorRecorded())
        return;
    TrailItemField* field = FieldOf(*element);
    if (field == nullptr)
        return;
    auto I = [&](int i) { return int32_t(element->IntValue[i]); };
    auto F = [&](int i) { return float(element->FloatValue[i]); };

    Shader_SelectDrawingMode(I(param::kDrawingMode));
    Batch_Begin(render::kQuads, 1, 10);

    // The action goes out only in the frame where the sign differs from the stored one: a source
    // going 100, 200, 200, 100 fires on the second and fourth values.
    const int32_t sign = Math_SignInt(int32_t(uint32_t(128) - uint32_t(I(param::kTriggerSource))));
    int32_t trigger = 0;
    if (sign != field->triggerSign) {
        field->triggerSign = sign;
        trigger = I(param::kTriggerAction);
        // The turn is written back into the parameter and adds up: from 10 with a step of 45, two
        // crossings give 100.
        if (trigger == kActionTurn)
            element->FloatValue[param::kAngle] = F(param::kAngle) + F(param::kTurnStep);
    }
    Mat_RotateScaledAngle(kRotationAddr, 'z', F(param::kAngle));

    Element_BindTexture(0, I(param::kTexture0));
    if (I(param::kTexture1) != 0)
        Element_BindTexture(1, I(param::kTexture1));
    if (I(param::kTexture2) != 0)
        Element_BindTexture(2, I(param::kTexture2));
    const GuestAddr layer = state[gs::CurrentLayer];
    const uint32_t colourA = ValueTable_Get(I(param::kColourA), 0, layer);
    const uint32_t colourB = ValueTable_Get(I(param::kColourB), 0, layer);

    const int32_t n = std::min(int32_t(field->count), kItemCapacity);
    if (n > 0) {
        float t = img::geometry::BaseValue();
        const float dt = img::geometry::UnitValue() / float(n);
        const float driftScale = k::DriftScale(), driftStep = k::DriftStepScale();
        for (int32_t i = 0; i < n; ++i) {
            uint32_t c1 = colourA, c2 = colourB;
            if ((I(param::kFlags) & kColourAcrossItems) != 0) {
                // Equal colours make Element22_DrawItem skip its blend along the trail. With four
                // items, the last has taken three of the four steps towards colourB.
                c1 = c2 = Colour_Lerp(colourA, colourB, t);
                t = t + dt;
            }
            const float fi = float(i);
            // Item i gets the shared drift plus i times the per-item drift, which makes the items
            // spread out over time.
            const float dx = std::fma(driftScale, F(param::kDriftX),
                                      driftStep * (F(param::kDriftXPerItem) * fi));
            const float dy = std::fma(driftScale, F(param::kDriftY),
                                      driftStep * (F(param::kDriftYPerItem) * fi));
            // Only the polar bit of the flags is let through, because the mirror bits share the
            // low byte with the trigger and would read as one.
            const uint32_t flagsWord =
                (uint32_t(I(param::kFlags)) & kPolarMapping) | uint32_t(trigger);
            // Item 2, for example, lies 12 + 2 * 804 = 1620 bytes into the field.
            const GuestAddr item = uint32_t(element->Private[0]) + offsetof(TrailItemField, items) +
                                   uint32_t(i) * sizeof(TrailItem);
            const trail_field::ItemDraw draw{
                .drift = {dx, dy, img::geometry::BaseValue()},
                .colourHead = c1,
                .colourTail = c2,
                .sizeHead = I(param::kSizeHead),
                .sizeTail = I(param::kSizeTail),
                .length = I(param::kTrailLength),
                .flagsWord = flagsWord,
                .bits = uint32_t(I(param::kFlags)),
                .rotation = kRotationAddr,
                .alphaHead = F(param::kAlphaHead),
                .alphaTail = F(param::kAlphaTail),
                .pointMask = uint32_t(I(param::kPointMask)),
                .polarScale = F(param::kTurnStep),
            };
            Element22_DrawItem(item, draw, elementAddr);
        }
    }
    Batch_End();
}

void TrailField_RegisterElementTypes()
{
    ElementType_Register(element_type::kTrailField,
                         {&element_call::ElementOnly<&Element22_Run>, &Element_FreePrivateBuffer});
}
