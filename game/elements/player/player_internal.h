// The steps of the player's frame, shared by its source files.
#pragma once

#include <cstdint>

#include "game/core/player_avatar.h"
#include "game/elements/player/image_layout_player.h"

namespace player {

// The values one frame computes once and hands from step to step.
struct FrameValues {
    float levelGrowth = 0.0f; // level factor x (127 - level)
    float action1 = 0.0f;     // the special's action value; the steps may replace it
    int32_t knock0 = 0, knock1 = 0;
    bool knockAny() const { return knock0 != 0 || knock1 != 0; }
};

GuestAddr RecordAddr(const PlayerAvatar& p);
float GameSpeed();
float FireInterval();
// The registered surface's record and vertices (0 when none).
GuestAddr SurfaceRecord();
GuestAddr SurfaceVertices();

// Lane index and fraction of an x.
int32_t LaneIndex(float x);
float LaneFraction(float x);

void SteeringStep(PlayerAvatar& p, FrameValues& f);
void PlacementStep(PlayerAvatar& p, FrameValues& f);
void GunPairInterval(PlayerAvatar& p);
void GunPairCountdown(PlayerAvatar& p, const FrameValues& f);
void CentreShotCountdown(PlayerAvatar& p, const FrameValues& f);
void ChargeActivation(PlayerAvatar& p);
void ChargeWeaponStep(PlayerAvatar& p);
void SpecialAndGauge(PlayerAvatar& p, FrameValues& f);
void GlowParticles(PlayerAvatar& p, const FrameValues& f);
// Wraps an x into base..unit.
float WrapUnit(float x);

} // namespace player
