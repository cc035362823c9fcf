// The procedural solid's frame: when it builds, the values it prepares for the
// styles, the fixed seed around a seeded style, and the per-frame draw of the
// retained slot.
#include "game/elements/solid/solid.h"

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_frame.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "platform/crt/crt.h"

namespace {

namespace k = img::eb;
namespace p = solid::param;
using elements_b::ScratchMatrix;
using solid::BuildContext;

constexpr int32_t kFirstSlot = 1;
constexpr int32_t kLastSlot = 16;
constexpr int32_t kStaticMode = 26;
// Scratch matrices: 0..3 the draw step, 4 the shape rotation, 5..9 the styles.
constexpr uint32_t kShapeRotation = 4;

// Palette entry of a colour number with the alpha byte cleared; numbers outside
// the palette read its last entry.
uint32_t PaletteColour(vell::GuestBlock state, int32_t index)
{
    const uint32_t size = gs::CycleColours.size();
    const uint32_t i = uint32_t(index) < size ? uint32_t(index) : size - 1;
    return uint32_t(state[gs::CycleColours][i]) & 0xFFFFFF00u;
}

float ShapeAngle(int32_t flags, int32_t first, int32_t second)
{
    float angle = k::kBase();
    if (flags & first)
        angle = k::kShapeAngle();
    if (flags & second)
        angle = k::kAngleOffset();
    return angle;
}

void BuildShapeRotation(int32_t flags, GuestAddr out)
{
    const GuestAddr rx = ScratchMatrix(5), ry = ScratchMatrix(6), rz = ScratchMatrix(7);
    Mat_RotationAxis(rx, 'x', ShapeAngle(flags, solid::kShapeAngleX, solid::kAngleOffsetX));
    Mat_RotationAxis(ry, 'y', ShapeAngle(flags, solid::kShapeAngleY, solid::kAngleOffsetY));
    Mat_Multiply(ry, rx, ry);
    Mat_RotationAxis(rz, 'z', ShapeAngle(flags, solid::kShapeAngleZ, solid::kAngleOffsetZ));
    Mat_Multiply(rz, ry, out);
}

BuildContext MakeContext(const Element& e, vell::GuestBlock state)
{
    BuildContext c;
    c.slot = e.IntValue[p::kSlot];
    c.ringCount = int32_t(uint32_t(int32_t(e.IntValue[p::kRings])) + 1u);
    c.stepCount = int32_t(uint32_t(int32_t(e.IntValue[p::kSteps])) + 1u);
    for (int i = 0; i < 4; ++i) {
        c.colour[i] = PaletteColour(state, e.IntValue[p::kColours + i]);
        c.alpha[i] = e.IntValue[p::kAlphas + i];
        c.size[i] = k::kSizeScale() * float(e.FloatValue[p::kSizeA + i]);
        c.angle[i] = k::kAngleScale() * float(e.FloatValue[p::kAngleA + i]);
    }
    for (int i = 0; i < 3; ++i)
        c.step[i] = e.FloatValue[p::kStepX + i];
    const float base = k::kBase();
    for (auto& v : c.corner)
        v = {base, base, base};
    c.texScaleInput = e.FloatValue[p::kTexScale];
    return c;
}

void RunStyle(uint32_t style, const Element& e, BuildContext& c)
{
    using namespace solid;
    static void (*const kStyles[8])(const Element&, BuildContext&) = {
        Element16_BuildStyle0, Element16_BuildStyle1, Element16_BuildStyle2, Element16_BuildStyle3,
        Element16_BuildStyle4, Element16_BuildStyle5, Element16_BuildStyle6, Element16_BuildStyle7};
    const uint32_t seed = StyleSeed(int32_t(style));
    if (seed == 0u) {
        kStyles[style](e, c);
        return;
    }
    // The build's own draws leave no trace: the sequence continues from one
    // value drawn before it.
    const int32_t kept = crt::rand();
    crt::srand(seed);
    kStyles[style](e, c);
    crt::srand(uint32_t(kept));
}

// Returns false when the build asks for nothing to be drawn this run.
bool Build(Element& e, vell::GuestBlock state)
{
    e.Built = 1;
    BuildContext c = MakeContext(e, state);
    const int32_t flags = e.IntValue[p::kFlags];
    if ((flags & 0xF) == 0)
        return false;
    c.shapeRotation = ScratchMatrix(kShapeRotation);
    BuildShapeRotation(flags, c.shapeRotation);
    const uint32_t style = uint32_t(int32_t(e.IntValue[p::kStyle]));
    if (style < 8u)
        RunStyle(style, e, c);
    state[gs::ModelTexture][uint32_t(c.slot)] = int32_t(e.IntValue[p::kTexture]);
    state[gs::ModelMode][uint32_t(c.slot)] = 0;
    return true;
}

void Draw(const Element& e, vell::GuestBlock state, int32_t slot, GuestAddr view)
{
    if (e.Visible == 0) // built as usual but never drawn
        return;
    Tex_BindSlot0(state[gs::ModelTexture][uint32_t(slot)]);
    Shader_SelectDrawingMode(state[gs::ModelMode][uint32_t(slot)]);
    const GuestAddr t = ScratchMatrix(0), rx = ScratchMatrix(1), ry = ScratchMatrix(2),
                    m = ScratchMatrix(3);
    Mat_Translation(t, k::kBase(), k::kBase(), k::kViewDepth());
    // Trigger group k of player p is entry 4k + p.
    const float tiltX = k::kAngleUnit() * float(state[gs::SourceTriggerOutputs][12]);
    const float tiltY = k::kAngleUnit() * float(state[gs::SourceTriggerOutputs][8]);
    Mat_RotationAxis(rx, 'x', tiltX);
    Mat_RotationAxis(ry, 'y', tiltY);
    Mat_Multiply(ry, rx, ry);
    Mat_RotationAxis(m, 'z', k::kBase());
    Mat_Multiply(m, ry, m);
    Mat_Multiply(m, t, m);
    Mat_Multiply(m, view, m);
    Mat_SetSlot(m, 0);
    Batch_DrawRetained(slot);
    Mat_SetSlot(view, 0);
}

} // namespace

namespace solid {

uint32_t StyleSeed(int32_t style)
{
    switch (style) {
    case 0:
    case 1:
        return 0xF1055BAAu;
    case 4:
    case 5:
        return 0x3EF47215u;
    case 6:
    case 7:
        return 0x8F3746F3u;
    default:
        return 0u;
    }
}

} // namespace solid

void Element16_Run(GuestAddr addr, GuestAddr view)
{
    vell::GuestBlock state = Game_State();
    Element* e = Element_At(addr);
    if (e == nullptr || !state || state[gs::RegisteredType14Element] == 0u)
        return;
    if (Element_SetupRequested(*e)) {
        e->Built = 0;
        Element_CompleteSetup(*e);
    }
    const int32_t slot = e->IntValue[p::kSlot];
    // Only the batcher's slots are recorded, drawn and given table entries: any
    // other number would overwrite another slot or words beyond the tables.
    const bool slotValid = slot >= kFirstSlot && slot <= kLastSlot;
    if (e->Built != 0 && (int32_t(e->IntValue[p::kFlags]) & solid::kStaticModel) != 0) {
        if (!slotValid)
            return;
        state[gs::ModelMode][uint32_t(slot)] = kStaticMode;
    } else if (!slotValid) {
        e->Built = 1;
        return;
    } else if (!Build(*e, state)) {
        return;
    }
    Draw(*e, state, slot, view);
}

void Solid_RegisterElementTypes()
{
    ElementType_Register(element_type::kProceduralSolid,
                         {element_call::WithView<Element16_Run>, Element_DestroyNone});
}
