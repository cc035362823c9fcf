// The tunnel's record set-up, parameter latch and path clock, and its frame
// with the camera that rides between keys 8 and 9.
#include "game/elements/tunnel/tunnel.h"

#include <cstring>

#include "game/core/game_state.h"
#include "game/display/element_frame.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/render/shaders.h"
#include "game/services/vector.h"

namespace {

using namespace tunnel;
namespace k = img::tunnel;

struct V3 {
    float x, y, z;
};

// Gives a at f = 0 and approaches b as f nears 1. From 2 to 6 at f = 0.25 the result is 3.
V3 Lerp(V3 a, V3 b, float f)
{
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

void Store(GuestAddr out, V3 v)
{
    vell::GuestMemory& memory = vell::Memory();
    memory.write<float>(out, v.x);
    memory.write<float>(out + 4, v.y);
    memory.write<float>(out + 8, v.z);
}

// The mask drops the top four bits, which choose the key, and the lowest two, so the fraction
// moves in steps of 4 time units.
float Fraction(uint32_t time)
{
    return float(time & 0x0FFFFFFCu) * k::FractionScale();
}

// Copies this frame's parameters into the record, where the path update and the drawing read them,
// so it has to run before both. The integer products are formed unsigned so that overflow wraps: a
// step length of 5 is stored as 20.
void Latch(TunnelRecord& record, const Element& e)
{
    record.pitchInput = float(e.FloatValue[param::kPitch]);
    record.yawInput = float(e.FloatValue[param::kYaw]);
    record.morphWeight = float(e.FloatValue[param::kMorph]);
    record.uStart = float(e.FloatValue[param::kUStart]);
    record.outlineB = int32_t(e.IntValue[param::kOutlineB]);
    const float scale = k::TextureStepScale();
    record.uStep = float(int32_t(uint32_t(int32_t(e.IntValue[param::kTilingU])) * 8u)) * scale;
    record.vStep = float(int32_t(uint32_t(int32_t(e.IntValue[param::kTilingV])) * 4u)) * scale;
    record.outlineA = int32_t(e.IntValue[param::kOutlineA]);
    record.stepLength = int32_t(uint32_t(int32_t(e.IntValue[param::kStepLength])) * 4u);
    record.tint = int32_t(e.IntValue[param::kBlue]);
}

void Element15_Dispatch(const ElementCall& call)
{
    // The dispatcher's skip count is always 0: the path is rebuilt every frame.
    Element15_Run(call.element, call.view, 0);
}

} // namespace

namespace tunnel {

// The whole record must be committed, not just its first byte, since callers index far into it.
// Callers have to handle null.
TunnelRecord* RecordOf(const Element& element)
{
    const GuestAddr addr = element.Private[0];
    if (addr == 0u || !vell::Memory().isCommitted(addr, sizeof(TunnelRecord)))
        return nullptr;
    return vell::Memory().as<TunnelRecord>(addr);
}

} // namespace tunnel

void Element15_Alloc(GuestAddr elementAddr)
{
    Element* element = Element_At(elementAddr);
    if (element == nullptr)
        return;
    // Read before the slot is filled; afterwards a new record could not be told from a kept one.
    const bool fresh = Element_Private(*element, 0) == 0u;
    if (Element_EnsurePrivate(*element, 0, int32_t(sizeof(TunnelRecord)), k::AllocMessage(), 0) ==
        0u)
        return;
    TunnelRecord* record = RecordOf(*element);
    if (record == nullptr)
        return;
    // A new record starts from a cleared block (path time 0); a kept one keeps
    // its time and grid.
    if (fresh)
        std::memset(static_cast<void*>(record), 0, sizeof(TunnelRecord));
    // Element15_Update acts on this request: it refills the turn slots, zeroes the segment counter
    // and then clears the request.
    record->resetRequest = 1;
    // Path time 0 gives segment 0, which differs from -3, so the first update of a cleared record
    // takes in a new segment.
    record->lastSegmentIndex = -3;
    Element_CompleteSetup(*element);
}

// The top nibble is a signed segment, and flipping its high bit adds 8: 0 reads keys 8 and 9, 0xF
// reads keys 7 and 8. Time 0xF8000000 is half way from key 7 to key 8. Segment 7 pairs key 15 with
// key 0. The record address is not checked here.
void Element15_LerpB(GuestAddr out, uint32_t time, GuestAddr recordAddr)
{
    const TunnelRecord& record = *vell::Memory().as<TunnelRecord>(recordAddr);
    const uint32_t index = (time >> 28) ^ 8u;
    const uint32_t next = (index + 1) & 15u;
    const auto& a = record.grid[kCentreRow][index].position;
    const auto& b = record.grid[kCentreRow][next].position;
    Store(out, Lerp({a[0], a[1], a[2]}, {b[0], b[1], b[2]}, Fraction(time)));
}

void Element15_LerpDirection(GuestAddr out, uint32_t time, GuestAddr recordAddr)
{
    const TunnelRecord& record = *vell::Memory().as<TunnelRecord>(recordAddr);
    // Callers pass a time whose top nibble is 0 (key 8); the pair stays inside
    // the keys whatever the time.
    int32_t index = (int32_t(time) >> 28) + 8;
    // Index 14 is the last that still has a key after it, so segment 7 reads keys 14 and 15
    // instead of wrapping as Element15_LerpB does.
    index = index < 0 ? 0 : (index > kKeys - 2 ? kKeys - 2 : index);
    const auto& a = record.grid[0][index].direction;
    const auto& b = record.grid[0][index + 1].direction;
    Store(out, Lerp({a[0], a[1], a[2]}, {b[0], b[1], b[2]}, Fraction(time)));
    // A blend of two unit vectors is shorter than one unless they are equal, hence the rescaling
    // in place.
    Vec3_Normalize(out, out);
}

void Element15_Run(GuestAddr elementAddr, GuestAddr layerView, int32_t skipCount)
{
    vell::GuestBlock state = Game_State();
    Element* element = Element_At(elementAddr);
    if (!state || element == nullptr)
        return;
    if (Element_SetupRequested(*element))
        Element15_Alloc(elementAddr);
    if (Element_ErrorRecorded())
        return;
    Shader_SelectDrawingMode(element->IntValue[param::kDrawingMode]);
    TunnelRecord* record = RecordOf(*element);
    if (record != nullptr) {
        Latch(*record, *element);
        // The unsigned sum lets the time wrap from segment 7 to -8. A speed of 0x400000 adds
        // 0x800000 a frame, so a segment of 0x10000000 lasts 32 frames.
        if (!geometry::WorldPaused(state))
            record->pathTime =
                int32_t(uint32_t(int32_t(record->pathTime)) +
                        2u * uint32_t(int32_t(element->IntValue[param::kPathSpeed])));
    }
    if (skipCount < 1) {
        if (record != nullptr)
            record->segmentIndex = int32_t(record->pathTime) >> 28;
        // Called even without a record, because the update is what reports that error.
        Element15_Update(elementAddr);
        if (Element_ErrorRecorded())
            return;
    }
    if (record == nullptr)
        return;

    // Placement: Rz x Ry x Rx x T x the layer's view.
    const GuestAddr t = VELL_GLOBAL_ADDR(TunnelBlock, place);
    // Each matrix is sixteen floats, 64 bytes, so these are the second to fourth entries of place.
    const GuestAddr rx = t + 64, ry = t + 128, rz = t + 192;
    const GuestAddr work = VELL_GLOBAL_ADDR(TunnelBlock, work);
    const GuestAddr view = VELL_GLOBAL_ADDR(TunnelBlock, view);
    auto F = [&](int i) { return float(element->FloatValue[i]); };
    Mat_Translation(t, F(param::kX), -F(param::kY), F(param::kZ));
    Mat_RotationAxis(ry, 'y', F(param::kAngleY));
    Mat_RotationAxis(rx, 'x', F(param::kAngleX));
    Mat_RotationAxis(rz, 'z', F(param::kAngleZ));
    Mat_Multiply(ry, rx, work);
    // Here and below the output is also an input, so Mat_Multiply has to allow that.
    Mat_Multiply(rz, work, work);
    Mat_Multiply(work, t, work);
    Mat_Multiply(work, layerView, work);

    // The camera between keys 8 and 9, looking at the point one key behind.
    const GuestAddr recordAddr = element->Private[0];
    // With the segment bits cleared, both lookups below start from key 8. The segment itself has
    // already gone into the path through segmentIndex.
    const uint32_t f = uint32_t(int32_t(record->pathTime)) & 0x0FFFFFFCu;
    const GuestAddr eye = VELL_GLOBAL_ADDR(TunnelBlock, eye);
    const GuestAddr up = VELL_GLOBAL_ADDR(TunnelBlock, up);
    const GuestAddr target = VELL_GLOBAL_ADDR(TunnelBlock, target);
    Element15_LerpDirection(up, f, recordAddr);
    Element15_LerpB(eye, f, recordAddr);
    // Subtracting 0x10000000 goes back one key, and the 4 is one fraction step ahead. At f =
    // 0x0FFFFFFC the result is 0, exactly key 8.
    Element15_LerpB(target, f + 4u - 0x10000000u, recordAddr);
    Mat_LookAt(view, eye, up, target);
    Mat_Multiply(view, work, view);
    Element_SetWorldTransform(view);

    record->textureA = int32_t(element->IntValue[param::kTexture0]);
    record->textureB = int32_t(element->IntValue[param::kTexture1]);
    // The eye goes along because the walls are shifted by their distance from it.
    Element15_Draw(view, recordAddr, element->IntValue[param::kBrightness], eye, elementAddr);
    Batch_End();
    Mat_SetSlot(layerView, 0);
}

void Tunnel_RegisterElementTypes()
{
    ElementType_Register(element_type::kTunnel, {&Element15_Dispatch, &Element_FreePrivateBuffer});
}
