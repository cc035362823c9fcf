// A small player for runs driven by the controller alone: it reads what the
// screen shows (the game's state) and never writes it.
#pragma once

#include <algorithm>
#include <cmath>

#include "game/core/game_state_fields.h"
#include "game/elements/player_avatar.h"
#include "game/flow/phase_machine.h"
#include "game/world/world_records.h"
#include "tests/integration/scripted_play.h"

namespace vell::test {

// A small player: steers under the lowest target still coming down the lanes
// (keeping off the playfield's edges), steps aside from a target that reached
// the near edge next to it and from a target's shot coming down next to it,
// presses A now and then for the charge weapon and the right trigger every ten
// seconds for the special. The guns fire by themselves. It reads what the screen shows and writes nothing.
inline PadInput Bot(PlaySession& play)
{
    GuestBlock state = play.State();
    const uint32_t avatar = state[gs::PlayerAvatarPtr];
    const uint32_t header = state[gs::WorldHeaderPtr];
    const uint16_t fire = play.FrameCount() % 40 == 0 ? uint16_t(input::kButtonA) : uint16_t(0);
    const uint8_t special = play.FrameCount() % 600 < 4 ? uint8_t(255) : uint8_t(0);
    if (avatar == 0 || header == 0 || state[gs::GameMode] != 6 || state[gs::GamePhase] != PhasePlaying)
        return {};
    const float x = Memory().as<PlayerAvatar>(avatar)->displayed.x;
    float aim = 1e9f, aimDx = 0, near = 1e9f, nearDx = 0;
    for (uint32_t o = Memory().as<WorldHeader>(header)->targetsActive; o != 0;
         o = Memory().as<WorldObject>(o)->next) {
        const WorldObject& t = *Memory().as<WorldObject>(o);
        const float dx = float(t.contactPosition[0]) - x;
        const float y = t.position[1];
        if (y < 0.08f) {
            if (std::fabs(dx) < near)
                near = std::fabs(dx), nearDx = dx;
            continue;
        }
        if (t.type == 6 || t.type == 11)
            continue;
        if (y + 0.2f * std::fabs(dx) < aim)
            aim = y + 0.2f * std::fabs(dx), aimDx = dx;
    }
    // A target's shot coming down next to the player is stepped away from too.
    for (uint32_t o = Memory().as<WorldHeader>(header)->projectilesActive; o != 0;
         o = Memory().as<WorldObject>(o)->next) {
        const WorldObject& p = *Memory().as<WorldObject>(o);
        const float dx = float(p.contactPosition[0]) - x;
        if (p.velocity[1] <= 0.0f && p.position[1] < 0.3f && std::fabs(dx) < near)
            near = std::fabs(dx), nearDx = dx;
    }
    constexpr int16_t kRight = 32767, kLeft = -32768;
    if (near < 0.15f) {
        const bool right = x < 0.08f || (x <= 0.92f && nearDx < 0);
        return {0, right ? kRight : kLeft, special};
    }
    aimDx = std::clamp(aimDx, 0.12f - x, 0.88f - x);
    if (aim > 1e8f || std::fabs(aimDx) < 0.02f)
        return {fire, 0, special};
    return {fire, aimDx > 0 ? kRight : kLeft, special};
}

} // namespace vell::test
