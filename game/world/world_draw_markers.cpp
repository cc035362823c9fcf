// Points of the world draw pass that mark things: incoming objects with their
// trails and landing places, the tips of the player's streamer trails, and the
// rows of fading dots.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/render/batch.h"
#include "game/services/trail.h"
#include "game/world/image_layout_world.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_context.h"
#include "game/world/world_draw.h"
#include "game/world/world_draw_player.h"
#include "game/world/world_frame.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "game/world/world_player.h"
#include "platform/crt/crt.h"

using vell::GuestAddr;

namespace {

// Spacing of the landing points along the playfield, per unit of mark level.
constexpr double kLandingSpacing = 0.02;
// Queue colours of launched incoming objects by letter (alpha replaced by 0xFF).
constexpr std::array<uint32_t, 14> kSurfacePointPalette = {
    0xFF000000u, 0x00FF0000u, 0x00FFFF00u, 0xFF000000u, 0xFFFFFF00u, 0xFFFFFF00u, 0xFF00FF00u,
    0x00FFFF00u, 0xFF00FF00u, 0xFF800000u, 0xFF800000u, 0x00000000u, 0x00000000u, 0x00FF0000u,
};
// Objects further back in the launch queue than this are not drawn.
constexpr int32_t kQueueDepthDrawn = 64;
constexpr int32_t kLandingPoints = 4;
constexpr int32_t kTrailRing = 16;

// Fading dots: the level per unit of the colour's alpha byte, the fade that
// turns the level back into an alpha byte, and the spacing per unit of charge.
constexpr float kDotLevelScale = 1.0f / 255.0f;
constexpr float kDotFadeScale = 255.0f;
constexpr float kDotSpacing = 0.01f;
// More dots than a point batch holds are not drawn.
constexpr int32_t kMaxDots = 4096;

// Streamer trail tips: the tip is point 15 of each of the five streamer trails.
constexpr int32_t kTipPoint = 15;
constexpr uint32_t kTipAlpha = 0xCFu;
constexpr int32_t kColourType0Entry = 1;

} // namespace

void WorldDraw_SurfacePoints(GuestAddr objectAddr, GuestAddr vertices, GuestAddr surfaceRecord)
{
    const WorldObject* o = World_Object(objectAddr);
    if (o == nullptr)
        return;
    // Places in the launch queue: negative once launched, 0 for the next to go.
    const int32_t k = int32_t(uint32_t(int32_t(o->subState)) -
                              uint32_t(int32_t(World_Globals().nextLaunchSerial)));
    if (k > kQueueDepthDrawn)
        return;
    uint32_t colour;
    if (o->markMode == 2) {
        colour = World_WorldColour() | 0xFFu;
    } else if (k < 0) {
        // Letters beyond the palette have no queue colour and are not drawn.
        const uint32_t letter = uint32_t(int32_t(o->variant)) & 0xFFu;
        if (letter >= kSurfacePointPalette.size())
            return;
        colour = kSurfacePointPalette[letter] | 0xFFu;
    } else {
        colour = 0xFFFFFF00u | ((uint32_t(k) * 252u) & 0xFFu);
    }

    // The newest ring entries first; the ring holds no more than 16.
    const int32_t points = std::min<int32_t>(o->trailPoints, kTrailRing);
    for (int32_t i = 0; i < points; ++i) {
        const auto& p = o->trail[uint32_t(int32_t(o->trailIndex) - 1 - i) & 15u];
        Batch_PointVertex(colour, p[0], p[1], p[2]);
    }
    if (o->markMode == 0)
        return;
    WorldVec q = World_Load(o->destination);
    for (int32_t i = 0; i < kLandingPoints; ++i) {
        const WorldVec p = World_SurfacePointOf(q, vertices, surfaceRecord);
        Batch_PointVertex(0xFFFFFFFFu, p.x, p.y, p.z);
        q.y = float(double(q.y) + double(float(o->markLevel)) * double(i) * kLandingSpacing);
    }
}

void WorldDraw_FadingDots(uint32_t colour, WorldVec a, WorldVec b, float amount)
{
    PlayerAvatar* player = World_Player();
    if (player == nullptr)
        return;
    const int32_t n = std::min(crt::trunc_sat(amount * world_draw::kLineDiscard), kMaxDots);
    const int32_t m = crt::trunc_sat(float(avatar::Charge(*player)));
    if (m == 0 || n < 1)
        return;
    float level = kDotLevelScale * float(colour & 0xFFu);
    const float drop = level / float(n);
    WorldVec d{b.x - a.x, b.y - a.y, b.z - a.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length != img::RestValue())
        d = {d.x / length, d.y / length, d.z / length};
    const float spacing = float(m) * kDotSpacing;
    const WorldVec step{d.x * spacing, d.y * spacing, d.z * spacing};
    for (int32_t i = 0; i < n; ++i) {
        // The alpha stays a byte: a level above the colour's own cannot spill
        // into the colour.
        const uint32_t alpha = uint32_t(std::clamp(crt::trunc_sat(level * kDotFadeScale), 0, 255));
        Batch_PointVertex((colour & 0xFFFFFF00u) | alpha, a.x, a.y, a.z);
        WorldDraw_CountStep(WorldDrawStep::ChargeDots);
        a = {a.x + step.x, a.y + step.y, a.z + step.z};
        level = std::max(level - drop, img::RestValue());
    }
}

void WorldDraw_Marker(GuestAddr playerAddr)
{
    if (playerAddr == 0u)
        return;
    PlayerAvatar& p = *vell::Memory().as<PlayerAvatar>(playerAddr);
    if (p.trails[0].points == 0u || float(avatar::BreakLevel(p)) > img::RestValue() ||
        float(avatar::Progress(p)) > world_draw::kTrailCutoff || avatar::PickupLevel(p) <= 0)
        return;
    const uint32_t colour = World_PaletteEntry(kColourType0Entry) | kTipAlpha;
    // Five streamer trails: a pickup level above five lights no more tips.
    for (int32_t i = 0; i < avatar::PickupLevel(p) && i < kStreamerTrails; ++i) {
        const Trail& trail = *vell::Memory().as<Trail>(
            playerAddr + uint32_t(offsetof(PlayerAvatar, trails) +
                                  sizeof(PlayerTrailSlot) * uint32_t(kFirstStreamerTrail + i)));
        if (trail.points == 0u || trail.count <= kTipPoint)
            continue;
        const TrailPoint& tip = vell::Memory().as<TrailPoint>(trail.points)[kTipPoint];
        Batch_PointVertex(colour, tip.position[0], tip.position[1], tip.position[2]);
    }
}
