/*
 * Simulates a rope of points held in guest memory. Trail_Create allocates the points, lays them
 * out and fills in the parameters; after that Trail_Update advances the chain in place, while
 * Trail_PointPair offers the same link force for two points the caller picks. Both find the points
 * through PointsOf and share AddPull. Nothing here moves point 0 after creation, so the chain
 * follows only when its owner moves that point.
 */
#include "game/services/trail.h"

#include <cmath>
#include <cstdint>

#include "game/core/error.h"
#include "game/core/game_mem.h"
#include "game/render/image_layout_render.h"
#include "game/services/image_layout_services.h"

namespace {

// The trail's point array when the whole of it lies in guest memory.
TrailPoint* PointsOf(const Trail& trail)
{
    const int32_t count = trail.count;
    // A trail whose allocation failed has points 0 and is turned away here, whatever its count
    // still holds.
    if (trail.points == 0 || count <= 0)
        return nullptr;
    auto bytes = vell::Memory().span(trail.points, uint64_t(count) * sizeof(TrailPoint));
    return reinterpret_cast<TrailPoint*>(bytes.data());
}

// The difference runs from j to i, so the force added draws j toward i; point i gets no
// counterforce.
void AddPull(const Trail& trail, const TrailPoint* points, int32_t i, int32_t j, float rest,
             float force[3])
{
    float d[3];
    for (uint32_t c = 0; c < 3; ++c)
        d[c] = points[i].position[c] - points[j].position[c];
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Links only pull: a slack or compressed link exerts no force.
    if (!(length > rest))
        return;
    // Dividing by length makes d a direction, leaving stiffness times stretch. With stiffness 0.5,
    // rest 2 and d = (3, 4, 0), length is 5 and k is 0.3, adding (0.9, 1.2, 0): a pull of 1.5.
    const float k = float(trail.stiffness) * (length - rest) / length;
    for (uint32_t c = 0; c < 3; ++c)
        force[c] += d[c] * k;
}

} // namespace

void Trail_Create(vell::GuestAddr address, int32_t count, vell::GuestAddr position)
{
    Trail* trail = vell::Memory().as<Trail>(address);
    auto anchor = vell::Memory().span(position, 12);
    if (!trail || !anchor.data())
        return;
    // A size beyond the allocator's signed byte count cannot be served.
    const int64_t size = int64_t(count) * int64_t(sizeof(TrailPoint));
    const vell::GuestAddr points = size <= INT32_MAX ? GameMem_Alloc(int32_t(size)) : 0;
    trail->points = points;
    if (points == 0) {
        Game_SetError(kErrorOutOfMemory, img::TrailAllocFailedText.addr, count);
        return;
    }
    const float rest = img::EdgeLow();
    const float spacing = img::EdgeHigh();
    const float x = vell::LoadBE<float>(anchor.data());
    const float y = vell::LoadBE<float>(anchor.data() + 4);
    const float z = vell::LoadBE<float>(anchor.data() + 8);
    auto bytes = vell::Memory().span(points, uint64_t(count > 0 ? count : 0) * sizeof(TrailPoint));
    auto* p = reinterpret_cast<TrailPoint*>(bytes.data());
    for (int32_t i = 0; p && i < count; ++i) {
        p[i].position[0] = x;
        p[i].position[1] = y;
        p[i].position[2] = z + float(i) * spacing;
        for (auto& v : p[i].velocity)
            v = rest;
    }
    // Stored only after the allocation succeeded; the failure path above leaves the old count in
    // place.
    trail->count = count;
    for (auto& g : trail->gravity)
        g = rest;
    trail->step = img::ProjectedWidthScale();
    trail->restLength = img::TrailRestLength();
    trail->stiffness = img::TrailStiffness();
    trail->mass = img::TrailMass();
    trail->drag = img::TrailDrag();
}

void Trail_PointPair(int32_t i, int32_t j, vell::GuestAddr force, vell::GuestAddr address,
                     float rest)
{
    Trail* trail = vell::Memory().as<Trail>(address);
    auto* out = vell::Memory().as<vell::be<float>[3]>(force);
    TrailPoint* points = trail ? PointsOf(*trail) : nullptr;
    if (!points || !out || i < 0 || j < 0 || i >= trail->count || j >= trail->count)
        return;
    // The sum continues from what the caller's force already holds, so pulls of several links can
    // be gathered by repeated calls.
    float f[3] = {(*out)[0], (*out)[1], (*out)[2]};
    AddPull(*trail, points, i, j, rest, f);
    for (uint32_t c = 0; c < 3; ++c)
        (*out)[c] = f[c];
}

void Trail_Update(vell::GuestAddr address)
{
    Trail* trail = vell::Memory().as<Trail>(address);
    if (!trail || trail->count < 2)
        return;
    TrailPoint* points = PointsOf(*trail);
    if (!points)
        return;
    const float unit = img::EdgeHigh();
    // Point u moves before point u + 1 is computed, so u + 1 feels u's new place.
    for (int32_t u = 1; u < trail->count; ++u) {
        float force[3] = {img::EdgeLow(), img::EdgeLow(), img::EdgeLow()};
        const float rest = trail->restLength;
        AddPull(*trail, points, u - 1, u, rest, force);
        // The last point has no successor and hangs from one link only.
        if (u < trail->count - 1)
            AddPull(*trail, points, u + 1, u, rest, force);
        const float step = trail->step;
        const float drag = trail->drag;
        const float inverseMass = unit / float(trail->mass);
        for (uint32_t c = 0; c < 3; ++c) {
            const float v = points[u].velocity[c];
            // Gravity is added after the division by mass, so it acts alike on light and heavy
            // points. The step scales only the acceleration; the new velocity is then added whole,
            // which makes it a distance per update.
            const float acceleration = (force[c] - drag * v) * inverseMass + trail->gravity[c];
            points[u].velocity[c] = v + step * acceleration;
            points[u].position[c] = points[u].position[c] + points[u].velocity[c];
        }
    }
}
