// The trail field's set-up with its four layouts and its frame.
#include "game/elements/trail_field/trail_field.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/core/game_state.h"
#include "game/display/element_frame.h"
#include "game/render/batch.h"
#include "game/render/shaders.h"
#include "game/services/colour.h"
#include "game/services/colour_ramps.h"
#include "game/services/random.h"
#include "game/services/vector.h"
#include "game/services/wave_tables.h"
#include "platform/crt/crt.h"

namespace {

using namespace trail_field;
namespace k = img::trail_field;
namespace g = img::geometry;

constexpr uint32_t kMaxPictureLines = 256;
constexpr uint32_t kMaxPictureLine = 256;

TrailItemField* FieldOf(const Element& element)
{
    const GuestAddr addr = element.Private[0];
    if (addr == 0u || !vell::Memory().isCommitted(addr, sizeof(TrailItemField)))
        return nullptr;
    return vell::Memory().as<TrailItemField>(addr);
}

uint32_t AlternateFlags(int32_t bits, bool odd)
{
    if (!odd)
        return 0;
    uint32_t flags = 0;
    if ((bits & 0x2000) != 0)
        flags |= kFlagNegateX;
    if ((bits & 0x1000) != 0)
        flags |= kFlagNegateY;
    return flags;
}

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

int32_t LineLayout(TrailItemField& field, const Element& e, int32_t n, int32_t w, int32_t h)
{
    auto F = [&](int i) { return float(e.FloatValue[i]); };
    const int32_t i0 = crt::trunc_sat(k::SinePhaseScale() * F(0));
    const int32_t i1 = crt::trunc_sat(k::SinePhaseScale() * F(1));
    const int32_t i2 = crt::trunc_sat(k::SineStepScale() * F(2));
    const int32_t i5 = crt::trunc_sat(k::SineStepScale() * F(5));
    const float step = g::UnitValue() / float(n + 1);
    const float a = float(w) * F(3);
    const float c = step * a - float(w) * g::HalfExtentScale();
    const float dy = step * (F(4) * float(h));
    float y = g::BaseValue();
    const int32_t placed = std::min(n, kItemCapacity);
    for (int32_t i = 0; i < placed; ++i) {
        const uint32_t ku = uint32_t(i);
        const float s1 = SineTable_Lookup(int32_t(uint32_t(i1) + ku * uint32_t(i5)));
        const float s0 = SineTable_Lookup(int32_t(uint32_t(i0) + ku * uint32_t(i2)));
        const float x = s1 * s0 * a + c;
        InitItem(field.items[i], x, y, e.IntValue[6], 0);
        y = y + dy;
    }
    return n;
}

// The "*" cells of a picture in reading order; a list or line that cannot be
// read ends the picture there.
int32_t PictureLayout(TrailItemField& field, const Element& e, int32_t w, int32_t h)
{
    vell::GuestMemory& memory = vell::Memory();
    const GuestAddr list = k::PictureTable[uint32_t(int32_t(e.IntValue[14])) & 3];
    std::vector<std::string> lines;
    size_t longest = 0;
    for (uint32_t r = 0; r < kMaxPictureLines; ++r) {
        const GuestAddr entry = list + 4 * r;
        if (list == 0u || !memory.isCommitted(entry, 4))
            break;
        const GuestAddr text = memory.read<uint32_t>(entry);
        if (text == 0u)
            break;
        lines.push_back(memory.isCommitted(text, 1) ? memory.readString(text, kMaxPictureLine) : "");
        longest = std::max(longest, lines.back().size());
    }
    if (lines.empty())
        return 0;
    auto F = [&](int i) { return float(e.FloatValue[i]); };
    const float sx = k::PictureScale() * F(3) * float(w) / float(int32_t(longest) + 1);
    const float sy = k::PictureScale() * F(4) * float(h) / float(int32_t(lines.size()) + 1);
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
            InitItem(field.items[count], x, y, e.IntValue[6], AlternateFlags(e.IntValue[13], (r & 1) != 0));
            ++count;
        }
    return count;
}

int32_t CircleLayout(TrailItemField& field, const Element& e, int32_t n, int32_t w, int32_t h)
{
    auto F = [&](int i) { return float(e.FloatValue[i]); };
    const float unit = g::UnitValue();
    const float pf = g::PeriodFactor();
    const float step = (F(0) * pf + unit) * k::TurnAngle() / float(n);
    const float gain = F(1) * pf + unit;
    const float hw = float(w >> 1), hh = float(h >> 1);
    float a = g::BaseValue();
    const int32_t placed = std::min(n, kItemCapacity);
    for (int32_t j = 0; j < placed; ++j) {
        const float x = hw * ((F(2) + unit) * Math_Sin(a) + unit);
        const float y = hh * ((F(3) + unit) * Math_Cos(a * gain) + unit);
        InitItem(field.items[j], x, y, e.IntValue[6], AlternateFlags(e.IntValue[13], (j & 1) != 0));
        a = a + step;
    }
    return n;
}

int32_t RandomLayout(TrailItemField& field, const Element& e, int32_t n, int32_t w, int32_t h)
{
    const int32_t placed = std::min(n, kItemCapacity);
    for (int32_t i = 0; i < placed; ++i) {
        const float x = float(int32_t(Rand_Int(uint32_t(w) & 0xFFFF)) - (w >> 1));
        const float y = float(int32_t(Rand_Int(uint32_t(h) & 0xFFFF)) - (h >> 1));
        InitItem(field.items[i], x, y, e.IntValue[6], AlternateFlags(e.IntValue[13], (i & 1) != 0));
    }
    return n;
}

} // namespace

namespace trail_field {
TrailFieldGlobals& Globals()
{
    return *vell::Memory().as<TrailFieldGlobals>(img::geometry_layout::kTrailFieldGlobals);
}
} // namespace trail_field

void Element22_Setup(GuestAddr elementAddr)
{
    vell::GuestBlock state = Game_State();
    Element* element = Element_At(elementAddr);
    if (!state || element == nullptr)
        return;
    const int32_t w = state[gs::LayerTargetWidth];
    const int32_t h = state[gs::LayerTargetHeight];
    if (Element_EnsurePrivate(*element, 0, int32_t(sizeof(TrailItemField)), k::AllocMessage(), 0) == 0u)
        return;
    TrailItemField* field = FieldOf(*element);
    if (field == nullptr)
        return;
    field->triggerSign = Math_SignInt(int32_t(uint32_t(128) - uint32_t(int32_t(element->IntValue[10]))));
    const int32_t n = element->IntValue[7];
    // More items than the field holds are not laid out; the count says how
    // many were.
    int32_t count = 0;
    switch (int32_t(element->IntValue[11])) {
    case 0: count = LineLayout(*field, *element, n, w, h); break;
    case 1: count = PictureLayout(*field, *element, w, h); break;
    case 3: count = n < 1 ? n : CircleLayout(*field, *element, n, w, h); break;
    default: count = RandomLayout(*field, *element, n, w, h); break;
    }
    field->count = std::min(count, kItemCapacity);
    Element_CompleteSetup(*element);
}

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

    Shader_SelectDrawingMode(I(9));
    Batch_Begin(render::kQuads, 1, 10);

    const int32_t sign = Math_SignInt(int32_t(uint32_t(128) - uint32_t(I(10))));
    int32_t trigger = 0;
    if (sign != field->triggerSign) {
        field->triggerSign = sign;
        trigger = I(12);
        if (trigger == 3)
            element->FloatValue[8] = F(8) + F(15);
    }
    Mat_RotateScaledAngle(kRotationAddr, 'z', F(8));

    Element_BindTexture(0, I(8));
    if (I(1) != 0)
        Element_BindTexture(1, I(1));
    if (I(3) != 0)
        Element_BindTexture(2, I(3));
    const GuestAddr layer = state[gs::CurrentLayer];
    const uint32_t colourA = ValueTable_Get(I(0), 0, layer);
    const uint32_t colourB = ValueTable_Get(I(2), 0, layer);

    const int32_t n = std::min(int32_t(field->count), kItemCapacity);
    if (n > 0) {
        float t = img::geometry::BaseValue();
        const float dt = img::geometry::UnitValue() / float(n);
        const float driftScale = k::DriftScale(), driftStep = k::DriftStepScale();
        for (int32_t i = 0; i < n; ++i) {
            uint32_t c1 = colourA, c2 = colourB;
            if ((I(13) & 0x100) != 0) {
                c1 = c2 = Colour_Lerp(colourA, colourB, t);
                t = t + dt;
            }
            const float fi = float(i);
            const float dx = std::fma(driftScale, F(9), driftStep * (F(10) * fi));
            const float dy = std::fma(driftScale, F(6), driftStep * (F(7) * fi));
            const uint32_t flagsWord = (uint32_t(I(13)) & 0x200u) | uint32_t(trigger);
            const GuestAddr item = uint32_t(element->Private[0]) + offsetof(TrailItemField, items) +
                                   uint32_t(i) * sizeof(TrailItem);
            Element22_DrawItem(item, dx, dy, img::geometry::BaseValue(), c1, c2, I(4), I(5), I(6),
                               flagsWord, uint32_t(I(13)), kRotationAddr, F(13), F(14),
                               uint32_t(I(15)), F(15), elementAddr);
        }
    }
    Batch_End();
}

void TrailField_RegisterElementTypes()
{
    ElementType_Register(element_type::kTrailField, {&element_call::ElementOnly<&Element22_Run>, &Element_FreePrivateBuffer});
}
