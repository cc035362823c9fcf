/*
 * Records the element's newest point in a ring of 256 entries on each completed run, then draws a
 * shape from the image at points going back along that ring. Element04_Run sets up the ring when
 * SetupState asks for it, binds textures and works out position, angle and colour per copy. It
 * hands each shape point to Element04_BuildGeometry, which opens a batch, applies the symmetry
 * mask and passes the results to Element04_EmitPrimitive for the vertices. The open batch is
 * tracked in the game state's ShapeBatchKind, so Run has to close it after a copy.
 * Element04_Destroy releases the ring.
 */
#include "game/display/element_trails.h"

#include "game/core/error.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/layer_records.h"
#include "game/display/scene_globals.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/services/game_mem.h"
#include "game/services/vector.h"
#include "platform/crt/crt.h"

namespace {

using namespace scenes;

// Value of ShapeBatchKind while no batch is open. BuildGeometry checks for it before calling
// Batch_End, and Run puts it back after closing one.
constexpr int32_t kNoShapeBatch = 12;
// The palette of a layer's colour source lies this far into its record.
constexpr uint32_t kPaletteSourceOffset = 0x1C00;
// A shape list without its end word (or a copy count past reason) is not
// followed further than this.
constexpr uint32_t kMaxShapeWords = 65536;

TrailVec Add(TrailVec a, TrailVec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// Works in place in scratch vector 4 and returns a copy, so the next call may reuse the slot.
TrailVec Transform(GuestAddr matrix, TrailVec p)
{
    Vec3& s = Scratch().vector[4];
    s.x = p.x;
    s.y = p.y;
    s.z = p.z;
    Vec_TransformCoord(matrix, ScratchVector(4), ScratchVector(4));
    return {s.x, s.y, s.z};
}

// Allocates the new ring before freeing the old one. If that fails, the old buffer and the
// non-zero SetupState stay, and the next run tries again.
bool SetUp(Element& element)
{
    GuestAddr buffer = GameMem_Alloc(int32_t(sizeof(ShapeHistory)));
    if (buffer == 0) {
        Game_SetError(kErrorOutOfMemory, img::scenes::TrailAllocText.addr, 0);
        return false;
    }
    if (element.Private[0] != 0u)
        GameMem_Free(element.Private[0]);
    element.Private[0] = buffer;
    ShapeHistory& history = *vell::Memory().as<ShapeHistory>(buffer);
    const float zero = img::RestValue();
    // Run may read slots that have not been written yet, so the entries need defined values: early
    // copies sit at the rest position with no angle of their own.
    for (ShapeHistoryEntry& e : history.Entries) {
        e.X = zero;
        e.Y = zero;
        e.Z = zero;
        e.Reserved = -1;
        e.Angle = zero;
    }
    history.WriteCount = 0;
    element.SetupState = 0;
    return true;
}

// (x, y) of one orientation of the square's symmetry group, by mask bit index.
void Orient(uint32_t bit, float x, float y, float& ox, float& oy)
{
    // Bits 4 to 7 repeat the signs of bits 0 to 3 after swapping x and y: (3, 1) gives (-3, 1) for
    // bit 1 and (-1, 3) for bit 5. Bits 0, 2, 5 and 7 are rotations; the other four are
    // reflections and reverse the winding.
    switch (bit) {
    case 0:
        ox = x;
        oy = y;
        break;
    case 1:
        ox = -x;
        oy = y;
        break;
    case 2:
        ox = -x;
        oy = -y;
        break;
    case 3:
        ox = x;
        oy = -y;
        break;
    case 4:
        ox = y;
        oy = x;
        break;
    case 5:
        ox = -y;
        oy = x;
        break;
    case 6:
        ox = -y;
        oy = -x;
        break;
    default:
        ox = y;
        oy = -x;
        break;
    }
}

} // namespace

// Clearing the pointer makes a second call do nothing instead of freeing the buffer twice.
void Element04_Destroy(GuestAddr elementAddr)
{
    Element* element = Element_At(elementAddr);
    if (element != nullptr && element->Private[0] != 0u) {
        GameMem_Free(element->Private[0]);
        element->Private[0] = 0;
    }
}

// Writes vertices into the batch that BuildGeometry has already opened; its kind must suit the
// style. Here a is a corner and b and c are the sides leading from it. Unknown styles write
// nothing.
void Element04_EmitPrimitive(TrailVec a, TrailVec b, TrailVec c, uint32_t colour, int32_t style,
                             float depth, GuestAddr elementAddr)
{
    if (style == shape_trails::kStylePoints) {
        Batch_ColourVertex(colour, a.x, a.y, a.z);
        return;
    }
    const TrailVec ab = Add(a, b), abc = Add(ab, c), ac = Add(a, c);
    if (style == shape_trails::kStyleQuads) {
        Batch_VertexColourTexel(colour, 0, 0, 0, 0, a.x, a.y, a.z);
        Batch_VertexColourTexel(colour, 256, 0, 256, 0, ab.x, ab.y, ab.z);
        Batch_VertexColourTexel(colour, 256, 256, 256, 256, abc.x, abc.y, abc.z);
        Batch_VertexColourTexel(colour, 0, 256, 0, 256, ac.x, ac.y, ac.z);
        return;
    }
    if (style != shape_trails::kStylePrisms && style != shape_trails::kStylePyramids)
        return;
    const Element* element = Element_At(elementAddr);
    const float farAlpha =
        element ? float(element->FloatValue[shape_trails::param::kFarAlpha]) : 0.0f;
    // The far plane lies at a.z plus the size of depth, whatever its sign. With a.z = 1 and depth
    // = -3, the sum -2 is below 1, so farZ becomes 4.
    float farZ = a.z + depth;
    if (farZ < a.z)
        farZ = a.z - depth;
    // Alpha is the low byte of the colour. The whole integer is ORed in, so kFarAlpha has to stay
    // within 0 to 255 to affect that byte alone.
    const uint32_t farColour = (colour & 0xFFFFFF00u) | uint32_t(crt::trunc_sat(farAlpha));
    if (style == 2) {
        // The first corner is repeated at the end so that ring[e + 1] needs no wrap. The four
        // quads are the side walls; neither end is closed.
        const TrailVec ring[5] = {a, ab, abc, ac, a};
        for (int e = 0; e < 4; ++e) {
            const TrailVec p = ring[e], q = ring[e + 1];
            Batch_VertexColourTexel(colour, 0, 0, 0, 0, p.x, p.y, p.z);
            Batch_VertexColourTexel(colour, 256, 0, 256, 0, q.x, q.y, q.z);
            Batch_VertexColourTexel(farColour, 256, 256, 256, 256, q.x, q.y, farZ);
            Batch_VertexColourTexel(farColour, 0, 256, 0, 256, p.x, p.y, farZ);
        }
        return;
    }
    const float half = img::scenes::CentreFactor();
    const TrailVec apex{a.x + half * b.x, a.y + half * c.y, farZ};
    struct Corner {
        TrailVec p;
        int32_t u, v;
    };
    const Corner ring[5] = {{a, 0, 0}, {ab, 256, 0}, {abc, 256, 256}, {ac, 0, 256}, {a, 0, 0}};
    // One triangle per edge of the base, twelve vertices in all, with the apex at the middle texel
    // 128 of the 0 to 256 range.
    for (int e = 0; e < 4; ++e) {
        const Corner& p = ring[e];
        const Corner& q = ring[e + 1];
        Batch_VertexColourTexel(colour, p.u, p.v, p.u, p.v, p.p.x, p.p.y, p.p.z);
        Batch_VertexColourTexel(colour, q.u, q.v, q.u, q.v, q.p.x, q.p.y, q.p.z);
        Batch_VertexColourTexel(farColour, 128, 128, 128, 128, apex.x, apex.y, apex.z);
    }
}

// Draws one primitive for each of the low eight bits set in mask. Higher bits are ignored here;
// Run handles kDepthMirror itself.
void Element04_BuildGeometry(TrailVec point, int32_t mask, uint32_t colour, TrailVec b, TrailVec c,
                             int32_t style, float depth, GuestAddr element)
{
    vell::GuestBlock state = Game_State();
    TrailVec corner = point;
    if (style != 0) {
        const float half = img::scenes::CentreFactor();
        // Moves from the centre of the quad to its corner. With a factor of 0.5, point (10, 10)
        // and sides (4, 0) and (0, 2) give (8, 9).
        corner.x = point.x - half * (b.x + c.x);
        corner.y = point.y - half * (b.y + c.y);
    }
    const render::BatchKind kind =
        style == 0 ? render::kSprites : (style < 3 ? render::kQuads : render::kTriangleList);
    // The batch stays open between calls of the same kind, so all points of a copy share it. A
    // change of kind must end the old batch before beginning another.
    if (kind != state[gs::ShapeBatchKind]) {
        if (state[gs::ShapeBatchKind] != kNoShapeBatch)
            Batch_End();
        Batch_Begin(kind, 1, 1);
        state[gs::ShapeBatchKind] = kind;
    }
    for (uint32_t bit = 0; bit < 8; ++bit) {
        if (!(uint32_t(mask) & (1u << bit)))
            continue;
        TrailVec a2 = corner, b2 = b, c2 = c;
        // The corner and both sides go through the same orientation, so the whole quad is mirrored
        // or turned as one; z is kept.
        Orient(bit, corner.x, corner.y, a2.x, a2.y);
        Orient(bit, b.x, b.y, b2.x, b2.y);
        Orient(bit, c.x, c.y, c2.x, c2.y);
        Element04_EmitPrimitive(a2, b2, c2, colour, style, depth, element);
    }
}

void Element04_Run(GuestAddr elementAddr, GuestAddr layerAddr, int32_t /*unused*/,
                   int32_t alphaScale)
{
    vell::GuestMemory& memory = vell::Memory();
    vell::GuestBlock state = Game_State();
    Element* element = Element_At(elementAddr);
    Layer* current = state ? memory.as<Layer>(state[gs::CurrentLayer]) : nullptr;
    if (element == nullptr || current == nullptr)
        return;
    namespace param = shape_trails::param;
    auto I = [&](int i) { return int32_t(element->IntValue[i]); };
    auto F = [&](int i) { return float(element->FloatValue[i]); };
    const float zero = img::RestValue(), half = img::scenes::CentreFactor();
    const float w = current->Width, h = current->Height;
    // Size of one grid cell: a layer 640 wide at scale 1 with 16 columns gives 40.
    const float gx = w * F(param::kScaleX) / F(param::kGridX),
                gy = h * F(param::kScaleY) / F(param::kGridY);
    const TrailVec sideX{F(param::kSideX) * gx, zero, zero},
        sideY{zero, F(param::kSideY) * gy, zero};

    if (element->SetupState != 0 && !SetUp(*element))
        return;
    ShapeHistory* history = memory.as<ShapeHistory>(element->Private[0]);
    if (history == nullptr)
        return;
    int32_t alpha = crt::trunc_sat(F(param::kAlpha));
    // 256 means unchanged, so an alpha of 200 with a scale of 128 becomes 100. The product is
    // taken unsigned, where overflow is defined.
    if (alphaScale >= 0)
        alpha = int32_t(uint32_t(alpha) * uint32_t(alphaScale)) >> 8;

    Tex_BindSlot0(I(param::kTexture0));
    if (I(param::kTexture1) != 0)
        Tex_BindSlot1(I(param::kTexture1));
    if (I(param::kTexture2) != 0)
        Tex_BindSlot2(I(param::kTexture2));
    else
        Tex_BindStatic2(6);
    Batch_SetPointSize(img::scenes::ShapePointSize());
    Shader_SelectDrawingMode(I(param::kDrawingMode));

    // A shape number past the table finds no list and draws nothing.
    const GuestAddr list = img::scenes::ShapeListTable[uint32_t(I(param::kShape))];

    // Masking keeps the slots in sequence even when the 32-bit count wraps, because 256 divides
    // its range.
    const uint32_t s0 = history->WriteCount & 255;
    ShapeHistoryEntry& newest = history->Entries[s0];
    newest.X = F(param::kX) * (half * (w * F(param::kScaleX)));
    newest.Y = F(param::kY) * (half * (h * F(param::kScaleY)));
    newest.Z = F(param::kZ);
    newest.Angle = F(param::kAngle);
    // The point is stored before the list is examined, so the trail advances even on runs that
    // draw nothing.
    history->WriteCount = history->WriteCount + 1;

    auto word = [&](uint32_t i) { return memory.read<int32_t>(list + 4 * i); };
    // Word 0 holds the number of copies, then come that many palette offsets, then x, y pairs up
    // to the end word. With 3 copies, the offsets are words 1 to 3 and the pairs start at word 4.
    const int32_t copies = list != 0 ? word(0) : 0;
    if (copies <= 0)
        return;
    const Layer* argument = memory.as<Layer>(layerAddr);
    const GuestAddr paletteSource = argument ? GuestAddr(argument->PaletteSource) : 0;
    const GuestAddr rotation = ScratchMatrix(0);
    float acc = zero;
    for (uint32_t k = 0; k < uint32_t(copies) && k < kMaxShapeWords; ++k) {
        // Copy 0 is the newest point. Unsigned wrap and the mask step back past slot 0: from slot
        // 2 with a spacing of 4, copy 1 reads slot 254.
        const ShapeHistoryEntry& e =
            history->Entries[(s0 - k * uint32_t(I(param::kCopySpacing))) & 255];
        Mat_RotateScaledAngle(rotation, 'z', acc + float(e.Angle));
        uint32_t index = uint32_t(I(param::kPaletteBase)) + uint32_t(word(1 + k));
        uint32_t c;
        if (paletteSource != 0) {
            // Only a layer's own palette is shifted by the counter, which cycles its colours as
            // the counter advances.
            index += uint32_t(state[gs::FrameCounter]);
            c = memory.read<uint32_t>(paletteSource + kPaletteSourceOffset + 4 * (index & 255));
        } else {
            c = state[gs::FrameColourTable][index & 255];
        }
        const uint32_t a = ((c & 0xFF) * uint32_t(alpha)) >> 8;
        // A non-zero kBlue fills bits 8 to 15 in place of the palette: 0x11223344 with 0x55 gives
        // 0x11225500 before alpha is added.
        const uint32_t base = I(param::kBlue) != 0
                                  ? (c & 0xFFFF0000u) | (uint32_t(I(param::kBlue)) << 8)
                                  : c & 0xFFFFFF00u;
        const uint32_t colour = base | a;
        const TrailVec position{e.X, e.Y, e.Z};

        bool emitted = false;
        for (uint32_t p = uint32_t(copies) + 1; p < kMaxShapeWords; p += 2) {
            const int32_t x = word(p);
            if (uint32_t(x) == img::scenes::kShapeListEnd)
                break;
            const int32_t y = word(p + 1);
            TrailVec point{float(x) * gx, float(y) * gy, zero};
            if (I(param::kStyle) != 0)
                point = Transform(rotation, point);
            const TrailVec sideB = Transform(rotation, sideX), sideC = Transform(rotation, sideY);
            // The trail position is added after the turn, so a copy rotates about its own origin
            // and not about the layer's.
            point = Add(point, position);
            Element04_BuildGeometry(point, I(param::kSymmetry), colour, sideB, sideC,
                                    I(param::kStyle), F(param::kDepth), elementAddr);
            if (uint32_t(I(param::kSymmetry)) & shape_trails::kDepthMirror) {
                point.z = -point.z;
                Element04_BuildGeometry(point, I(param::kSymmetry), colour, sideB, sideC,
                                        I(param::kStyle), -F(param::kDepth), elementAddr);
            }
            emitted = true;
        }
        // BuildGeometry opens a batch on every call, so emitted means there is one to close. A
        // list with no points must skip Batch_End.
        if (emitted) {
            Batch_End();
            state[gs::ShapeBatchKind] = kNoShapeBatch;
        }
        acc = acc + F(param::kAngleStep);
    }
}
