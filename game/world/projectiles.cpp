#include "game/world/projectiles.h"

#include "game/world/effects.h"
#include "game/world/image_layout_world.h"
#include "game/world/world_lists.h"
#include "game/world/world_player.h"
#include "game/world/particles.h"
#include "game/world/world_pending.h"

using vell::GuestAddr;

namespace {

constexpr int32_t kFlashLifeMember = 5; // life constant 6 of the effect flashes
constexpr int32_t kFlashStepMember = 2; // phase step constant 3

void Release(GuestAddr object, GuestAddr header)
{
    World_ListMove(object, World_HeadAddress(header, &WorldHeader::projectilesActive),
                   World_HeadAddress(header, &WorldHeader::projectilesFree));
}

// A projectile that reached the player pays its points, bursts, and stays as a
// white flash in place.
void HitPlayer(WorldObject& o)
{
    Placeholder_World_AddScore(o.frameCount);
    World_EmitParticlesAt(World_Load(o.position), 0, 1, 300);
    World_SpawnPoolG4(World_Load(o.contactPosition), 10, 1);
    Placeholder_World_RumbleHit();
    o.colourPhase = img::K0();
    o.colourPhaseStep = img::EffectPhaseStep[kFlashStepMember];
    o.type = 1;
    o.life = 1;
    o.lifeFrames = img::EffectLife[kFlashLifeMember];
    o.trailPoints = 7;
    o.colourA = 0xFFFFFFFFu;
    o.colourB = 0xFFFFFFFFu;
    o.hitFlag = 0;
    o.variant = 10;
}

void CopyContact(WorldObject& o)
{
    for (int i = 0; i < 3; ++i)
        o.contactPosition[i] = float(o.position[i]);
}

} // namespace

void World_UpdateProjectile(GuestAddr object, GuestAddr header)
{
    WorldObject* op = World_Object(object);
    if (op == nullptr)
        return;
    WorldObject& o = *op;
    switch (int32_t(o.type)) {
    case 0:
        Placeholder_World_UpdatePulledProjectile(object, header);
        break;
    case 1:
    case 4:
        o.colourPhase = float(o.colourPhase) + float(o.colourPhaseStep);
        o.life += 1;
        CopyContact(o);
        if (float(int32_t(o.life)) > float(o.lifeFrames))
            Release(object, header);
        break;
    case 2:
        o.position[1] = float(o.position[1]) + float(o.velocity[1]);
        CopyContact(o);
        if (double(float(o.position[1])) > img::ProjectileStruckLift()) {
            World_EmitParticlesAt(World_Load(o.position), 0, 1, 50);
            Release(object, header);
        } else if (World_CheckPlayerHit(o) != 0) {
            HitPlayer(o);
        }
        break;
    case 3:
        World_MoveObject(o);
        CopyContact(o);
        if (World_PlayerHitOrGuarded())
            o.hitFlag = 1;
        if (o.hitFlag != 0) {
            World_EmitParticlesAt(World_Load(o.position), 0, 1, 50);
            Release(object, header);
        } else if (World_CheckPlayerHit(o) != 0) {
            HitPlayer(o);
        }
        break;
    default:
        break;
    }
}
