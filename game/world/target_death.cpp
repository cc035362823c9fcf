/*
 * Runs a target's death in two forms chosen by mode: 0 fades where it is, 1 flies off the surface
 * as debris. World_KillTarget sets up the list, counter and motion once, and
 * World_UpdateDyingTarget then advances one step per call until it returns 1. Debris ends by
 * switching to mode 0, so it goes through the fade as well before release.
 */
#include "game/world/target_death.h"

#include <cstddef>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/sound/sound.h"
#include "game/world/image_layout_world.h"
#include "game/world/particles.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "platform/crt/crt.h"

using vell::GuestAddr;

namespace {

constexpr int32_t kFadeSteps = 32;
constexpr int32_t kDebrisLifeBase = 64;

} // namespace

void World_KillTarget(GuestAddr target, GuestAddr header, GuestAddr vertices, GuestAddr record)
{
    WorldObject* tp = World_Object(target);
    if (tp == nullptr)
        return;
    WorldObject& t = *tp;
    World_ListMove(target, World_HeadAddress(header, &WorldHeader::targetsActive),
                   World_HeadAddress(header, &WorldHeader::targetsDying));
    World_Globals().liveTargetCount -= 1;
    t.life = 0;
    t.type = 0;
    t.fade = img::RestValue();
    t.mode = float(t.position[1]) < img::DebrisLine() ? 1 : 0;
    // A pending killRequest forces debris even beyond the debris line.
    if (t.mode == 0 && t.killRequest == 0) {
        Sound_PlayCue(cue::kTargetDown);
        return;
    }
    t.mode = 1;
    // A copy is needed: position is overwritten with the 3-D point below, while point and normal
    // are both looked up by surface coordinates.
    WorldVec surface = World_Load(t.position);
    WorldVec point = World_SurfacePointOf(surface, vertices, record);
    WorldVec normal = World_SurfaceFrameOf(surface, vertices, record);
    World_Store(t.position, point);
    const float launch = img::DebrisLaunch();
    World_Store(t.velocity, {normal.x * launch, normal.y * launch, normal.z * launch});
    World_Store(t.acceleration, {img::RestValue(), img::DebrisGravityY(), img::DebrisGravityZ()});
    int32_t r = crt::rand();
    t.type = 1;
    t.killRequest = 0;
    // 64 plus 0..31 gives 64 to 95 debris steps.
    t.life = kDebrisLifeBase + (r & 31);
    Sound_PlayCue(cue::kDebrisBreaks);
}

int32_t World_UpdateDyingTarget(GuestAddr target)
{
    WorldObject* tp = World_Object(target);
    if (tp == nullptr)
        return 1;
    WorldObject& t = *tp;
    if (t.mode == 0) {
        // life counts up from 0 here, so the 33rd call asks for release.
        t.life += 1;
        t.fade = float(t.fade) + img::DeathFadeStep();
        return t.life > kFadeSteps ? 1 : 0;
    }
    t.spin = float(t.spin) + img::DebrisSpinStep();
    t.life -= 1;
    const GuestAddr position = target + uint32_t(offsetof(WorldObject, position));
    // life has counted down to 0, which is where the fade starts counting: a life of 64 means 64
    // debris steps and 33 fade steps, 97 calls in all.
    if (t.life < 1) {
        World_EmitParticlesOnSurface(position, 0, 0, 25);
        t.mode = 0;
        Sound_PlayCue(cue::kDebrisExplodes);
    }
    if ((Game_State()[gs::FrameCounter] & 3) == 0)
        World_EmitParticlesOnSurface(position, 4, 0, 15);
    for (int i = 0; i < 3; ++i) {
        t.position[i] = float(t.position[i]) + float(t.velocity[i]);
        t.velocity[i] = float(t.velocity[i]) + float(t.acceleration[i]);
    }
    return 0;
}
