/*
 * Places effect flashes, steps objects sideways and tests them against the player. The public
 * spawners differ in the preset they hand to one shared routine, which takes an object from the
 * projectile pool and fills it in. The sideways step chooses between a closed and a bounded
 * playfield from the surface mode and the object's y. Both contact tests compare the object's
 * stored contact position, not its current position, so that copy must be up to date before they
 * are called.
 */
#include "game/world/effects.h"

#include <cmath>

#include "game/core/game_phase.h"
#include "game/sound/sound.h"
#include "game/world/world_player.h"

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/world/image_layout_world.h"
#include "game/world/world_lists.h"

using vell::GuestAddr;

namespace {

struct FlashKind {
    int32_t type;
    // Stored in the object's trailPoints field, which flashes use for this value.
    int32_t sizeShift;
    int32_t life; // index into EffectLife
    int32_t step; // index into EffectPhaseStep
    uint32_t colourA;
    uint32_t colourB;
};

constexpr FlashKind kG1{1, 5, 0, 0, 0xFF00FFFF, 0x0000FF00};
constexpr FlashKind kG2{1, 7, 1, 0, 0xFFFFFFFF, 0xFF0000F0};
constexpr FlashKind kG3{1, 7, 2, 0, 0x0000FFFF, 0xFF000000};
constexpr FlashKind kG4{1, 9, 3, 1, 0xFFFFFFFF, 0x70FF10FF};
constexpr FlashKind kG5{4, 7, 4, 1, 0x7000002F, 0xFFFF00FF};

// Gives up silently without a game state, a world or a free object, so callers need no check of
// their own and get no sign that a flash was dropped.
void SpawnFlash(const FlashKind& kind, WorldVec position, int32_t variant, int32_t onSurface)
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    GuestAddr header = state[gs::WorldHeaderPtr];
    WorldHeader* h = World_Header(header);
    if (h == nullptr || h->projectilesFree == 0u)
        return;
    GuestAddr object = h->projectilesFree;
    // The address was read beforehand because the move takes the object off the free list. The
    // fields are filled afterwards through that same address.
    World_ListMove(object, World_HeadAddress(header, &WorldHeader::projectilesFree),
                   World_HeadAddress(header, &WorldHeader::projectilesActive));
    WorldObject& o = *World_Object(object);
    World_Store(o.position, position);
    o.type = kind.type;
    o.life = 1;
    o.lifeFrames = img::EffectLife[uint32_t(kind.life)];
    o.trailPoints = kind.sizeShift;
    o.variant = variant;
    o.onSurface = onSurface;
    o.colourPhase = img::RestValue();
    o.colourPhaseStep = img::EffectPhaseStep[uint32_t(kind.step)];
    o.colourA = kind.colourA;
    o.colourB = kind.colourB;
    o.hitFlag = 0;
}

} // namespace

void World_SpawnPoolG1(WorldVec p, int32_t variant, int32_t onSurface)
{
    SpawnFlash(kG1, p, variant, onSurface);
}
void World_SpawnPoolG2(WorldVec p, int32_t variant, int32_t onSurface)
{
    SpawnFlash(kG2, p, variant, onSurface);
}
void World_SpawnPoolG3(WorldVec p, int32_t variant, int32_t onSurface)
{
    SpawnFlash(kG3, p, variant, onSurface);
}
void World_SpawnPoolG4(WorldVec p, int32_t variant, int32_t onSurface)
{
    SpawnFlash(kG4, p, variant, onSurface);
}
void World_SpawnPoolG5(WorldVec p, int32_t variant, int32_t onSurface)
{
    SpawnFlash(kG5, p, variant, onSurface);
}

void World_SpawnPoolG6(WorldVec p, int32_t variant, int32_t yOverride, uint32_t colourA,
                       uint32_t colourB)
{
    if (yOverride != 0)
        p.y = img::UnitValue();
    // Uses the last entries of both tables, life 5 of 0..5 and phase step 2 of 0..2. A changed y
    // stays local because the position is passed by value.
    SpawnFlash({1, 7, 5, 2, colourA, colourB}, p, variant, 1);
}

void World_MoveObject(WorldObject& o)
{
    const float zero = img::RestValue();
    const float unit = img::UnitValue();
    float vx = o.velocity[0];
    float x = float(o.position[0]) + vx;
    float y = o.position[1];
    int32_t mode = Game_State()[gs::SurfaceMode];
    // Mode 3 wraps at any y, mode 1 at y zero and below, mode 2 from the threshold upward. Other
    // modes, and the remaining heights of modes 1 and 2, bounce.
    bool wraps = mode == 3 || (mode == 1 && !(y > zero)) ||
                 (mode == 2 && double(y) >= img::Mode2Threshold());
    if (wraps) {
        // Keeps x in the range from zero up to but not including the unit: with a unit of 1, x
        // 0.98 and speed 0.05 give 1.03 and then 0.03. One period is corrected per call, so a step
        // has to stay shorter than that.
        if (!(x < unit))
            x -= unit;
        if (x < zero)
            x += unit;
    } else {
        // Only the edge ahead is tested, so an object already heading back in is not turned round
        // again. The step is undone as well: x 0.02 with speed -0.05 reaches -0.03, returns to
        // 0.02 and leaves with +0.05.
        bool bounce = vx > zero ? x > img::RightEdge() : x < zero;
        if (bounce) {
            x -= vx;
            o.velocity[0] = -vx;
        }
    }
    o.position[0] = x;
}

namespace {

bool Within(float a, float b, double extent)
{
    // The bound is exclusive: a distance equal to the extent is no contact.
    return std::fabs(double(a - b)) < extent;
}

} // namespace

int32_t World_CheckPlayerContact(WorldObject& o, int32_t ignoreEndFlag)
{
    WorldVec player;
    if (!World_PlayerPosition(player))
        return 0;
    if (ignoreEndFlag == 0 && World_PlayerEndFlag() != 0)
        return 0;
    vell::GuestBlock state = Game_State();
    // While the player is in a hit state or the level is being selected nothing touches, whatever
    // ignoreEndFlag says.
    if (state[gs::PlayerHitState] != 0 || Game_Phase(state) == PhaseLevelSelect)
        return 0;
    WorldVec c = World_Load(o.contactPosition);
    const double yz = img::ContactExtentYZ();
    // The player's body is tested first and leaves subState as it was, so a caller cannot tell
    // from the result alone whether subState is fresh.
    if (Within(player.x, c.x, img::ContactExtentX()) && Within(player.y, c.y, yz) &&
        Within(player.z, c.z, yz))
        return 1;
    for (int32_t k = 0; k < 2; ++k) {
        WorldVec point;
        World_PlayerPoint(k, point);
        if (Within(point.x, c.x, img::PointExtentX()) &&
            Within(point.y, c.y, img::PointExtentY()) && Within(point.z, c.z, yz)) {
            // Point 0 is tried before point 1, so an object within reach of both reports 0.
            o.subState = k;
            return 1;
        }
    }
    return 0;
}

// Stricter than the contact test: the end flag always rules a hit out, and so does a touch guard
// above zero. The object is not changed.
int32_t World_CheckPlayerHit(const WorldObject& o)
{
    WorldVec player;
    if (!World_PlayerPosition(player) || World_PlayerEndFlag() != 0 ||
        World_PlayerTouchGuard() > 0 || Game_State()[gs::PlayerHitState] != 0)
        return 0;
    WorldVec c = World_Load(o.contactPosition);
    const double yz = img::ContactExtentYZ();
    // The box has its own mix of extents: the YZ extent serves for x and z, and the points' y
    // extent for y.
    if (Within(player.x, c.x, yz) && Within(player.y, c.y, img::PointExtentY()) &&
        Within(player.z, c.z, yz)) {
        // The sound belongs to the test, so asking twice about one touch in a frame plays the cue
        // twice.
        Sound_PlayCue(cue::kPlayerTouched);
        return 1;
    }
    return 0;
}
