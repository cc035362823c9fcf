// The tunnel's path: sixteen keys rebuilt every frame from the turn rings, each
// with the eight points of its ring taken from one outline or a blend of two.
#include <algorithm>
#include <cstring>

#include "game/core/game_state.h"
#include "game/elements/tunnel/tunnel.h"
#include "game/render/matrix.h"
#include "game/services/vector.h"

namespace {

using namespace tunnel;
namespace k = img::tunnel;

struct OutlinePoint {
    float px, py; // position
    float dx, dy; // direction
};

// a + (a - b) x s, in the order the vector routines compute it.
float Lerp(float a, float b, float s)
{
    return a + (a - b) * s;
}

// An outline of the start-up table; numbers outside the table's fourteen read
// the nearest outline.
void ReadOutline(const vell::GuestBlock& state, int32_t n, OutlinePoint* out)
{
    const uint32_t outline = uint32_t(std::clamp(n, 0, kOutlines - 1));
    auto points = state[gs::ShapePoints];
    auto directions = state[gs::ShapeDirections];
    for (uint32_t i = 0; i < uint32_t(kOutlinePoints); ++i) {
        const uint32_t at = (outline * kOutlinePoints + i) * 3;
        out[i] = {points[at], points[at + 1], directions[at], directions[at + 1]};
    }
}

} // namespace

void Element15_Update(GuestAddr elementAddr)
{
    vell::GuestBlock state = Game_State();
    const Element* element = Element_At(elementAddr);
    TunnelRecord* recordPtr = element != nullptr ? RecordOf(*element) : nullptr;
    if (!state)
        return;
    if (recordPtr == nullptr) {
        Game_SetError(kErrorStartup, k::UpdateMessage(), 0);
        return;
    }
    TunnelRecord& record = *recordPtr;
    const float origin = k::OriginConstant();
    const float limit = k::MorphLimit();

    // The cross-section: outline B at the limit, a blend strictly between the
    // bounds, outline A otherwise (a NaN weight included).
    const float w = record.morphWeight;
    OutlinePoint outline[kOutlinePoints];
    ReadOutline(state, w == limit ? int32_t(record.outlineB) : int32_t(record.outlineA), outline);
    if (origin < w && w < limit) {
        OutlinePoint other[kOutlinePoints];
        ReadOutline(state, record.outlineB, other);
        for (int32_t i = 0; i < kOutlinePoints; ++i) {
            OutlinePoint& a = outline[i];
            const OutlinePoint& b = other[i];
            a = {Lerp(a.px, b.px, -w), Lerp(a.py, b.py, -w), Lerp(a.dx, b.dx, -w),
                 Lerp(a.dy, b.dy, -w)};
        }
    }

    const float step[3] = {limit, limit, -float(int32_t(record.stepLength))};
    if (int32_t(record.resetRequest) != 0) {
        const float seed = k::TurnSeed();
        for (int32_t s = 0; s < kSlots; ++s) {
            for (int c = 0; c < 3; ++c)
                record.stepSlots[s][c] = step[c];
            record.yawSlots[s] = seed;
            record.pitchSlots[s] = seed;
        }
        record.yawSum = seed;
        record.pitchSum = seed;
        record.resetRequest = 0;
        record.segmentCounter = 0;
        record.turnWriteIndex = 96;
    }

    // A new segment: this frame's turns enter the ring, and the slot that
    // leaves the window enters the sums.
    const uint32_t c = uint32_t(int32_t(record.segmentCounter)) & 31;
    if (int32_t(record.segmentIndex) != int32_t(record.lastSegmentIndex)) {
        record.lastSegmentIndex = int32_t(record.segmentIndex);
        const uint32_t write = uint32_t(int32_t(record.turnWriteIndex)) & (kSlots - 1);
        record.yawSlots[write] = float(record.yawInput);
        record.pitchSlots[write] = float(record.pitchInput);
        record.segmentCounter = int32_t(uint32_t(int32_t(record.segmentCounter)) + 1);
        record.turnWriteIndex = int32_t((write + 1) & 31);
        record.yawSum = float(record.yawSum) + float(record.yawSlots[c]);
        record.pitchSum = float(record.pitchSum) + float(record.pitchSlots[c]);
    }

    // The keys: key 0 at the origin unturned, each next one a segment further.
    const GuestAddr m = VELL_GLOBAL_ADDR(TunnelBlock, key);
    const GuestAddr ry = VELL_GLOBAL_ADDR(TunnelBlock, yaw);
    const GuestAddr rx = VELL_GLOBAL_ADDR(TunnelBlock, pitch);
    const GuestAddr in = VELL_GLOBAL_ADDR(TunnelBlock, in);
    const GuestAddr out = VELL_GLOBAL_ADDR(TunnelBlock, out);
    TunnelGlobals& g = Globals();
    Mat_Identity(m);
    float p[3] = {origin, origin, origin};
    float yaw = record.yawSum;
    float pitch = record.pitchSum;
    uint32_t slot = uint32_t(int32_t(record.segmentCounter)) & 31;
    auto transform = [&](float x, float y, float z) {
        g.in[0] = x, g.in[1] = y, g.in[2] = z;
        Vec_TransformCoord(m, in, out);
    };
    for (int32_t key = 0; key < kKeys; ++key) {
        for (int cpt = 0; cpt < 3; ++cpt)
            record.grid[kCentreRow][key].position[cpt] = p[cpt];
        for (int32_t r = 0; r < 8; ++r) {
            const OutlinePoint& o = outline[8 * r];
            TunnelVertex& v = record.grid[r][key];
            transform(o.px, o.py, origin);
            for (int cpt = 0; cpt < 3; ++cpt)
                v.position[cpt] = float(g.out[cpt]) + p[cpt];
            transform(o.dx, o.dy, origin);
            Vec3_Normalize(out, out);
            for (int cpt = 0; cpt < 3; ++cpt)
                v.direction[cpt] = float(g.out[cpt]);
        }
        std::memcpy(static_cast<void*>(&record.grid[8][key]), &record.grid[0][key],
                    sizeof(TunnelVertex));
        slot = (slot + 1) & 31;
        transform(record.stepSlots[slot][0], record.stepSlots[slot][1], record.stepSlots[slot][2]);
        for (int cpt = 0; cpt < 3; ++cpt) {
            p[cpt] = p[cpt] + float(g.out[cpt]);
            record.stepSlots[slot][cpt] = step[cpt];
        }
        yaw = yaw + float(record.yawSlots[slot]);
        pitch = pitch + float(record.pitchSlots[slot]);
        Mat_RotateScaledAngle(ry, 'y', yaw * k::TurnScale());
        Mat_RotateScaledAngle(rx, 'x', pitch * k::TurnScale());
        Mat_Multiply(ry, rx, m);
    }
}
