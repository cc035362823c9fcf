// What the level pictures' tests read of a level in play: the player, the
// surface grid's points and where the camera puts a world point in a picture.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "game/core/game_state_fields.h"
#include "game/elements/player_avatar.h"
#include "game/elements/surface_grid.h"
#include "game/flow/phase_machine.h"
#include "game/world/world_vec.h"
#include "tests/integration/scripted_play.h"

namespace vell::test {

inline PlayerAvatar* Avatar(PlaySession& play)
{
    const uint32_t avatar = play.State()[gs::PlayerAvatarPtr];
    return avatar != 0 ? Memory().as<PlayerAvatar>(avatar) : nullptr;
}

// The game is in play (mode 6) in the given phase.
inline Step::Condition InGamePhase(int32_t phase)
{
    return [phase](PlaySession& play) {
        GuestBlock state = play.State();
        return state && state[gs::GameMode] == 6 && state[gs::GamePhase] == phase;
    };
}

// From the first frame into level `index` (from 0) of the level select, until
// the player has arrived at the near rim.
inline std::vector<Step> PlayIntoLevel(int32_t index)
{
    std::vector<Step> steps = ToTheStartChoice();
    steps.push_back(Step("the level select").Press(input::kButtonA).Frames(30).Until(InGamePhase(PhaseLevelSelect)));
    for (int32_t i = 0; i < index; ++i)
        steps.push_back(Step("the cursor moves right").Press(input::kDpadRight).Frames(3));
    steps.push_back(Step("the level starts").Press(input::kButtonA).Frames(30).Until(InGamePhase(PhasePlaying)));
    steps.push_back(Step("the player arrives").Frames(300).Until([](PlaySession& play) {
        const PlayerAvatar* p = Avatar(play);
        return p != nullptr && float(p->transitionOffset) == 0.0f;
    }));
    return steps;
}

// The surface grid's vertex (row, column) as a world point.
inline WorldVec GridPoint(PlaySession& play, int32_t row, int32_t column)
{
    const auto* grid = Memory().as<SurfaceVertex>(play.State()[gs::SurfaceVerticesPtr]);
    const SurfaceVertex& v = grid[row * 65 + column];
    return {v.position[0], v.position[1], v.position[2]};
}

// A point of the world where the camera's matrices put it in a layer's
// picture, in pixels (row 0 at the top); nothing for a point behind the eye.
inline std::optional<std::array<float, 2>> Project(GuestBlock state, WorldVec p, const Picture& picture)
{
    float q[4], c[4];
    const float in[4] = {p.x, p.y, p.z, 1.0f};
    for (uint32_t j = 0; j < 4; ++j) {
        q[j] = 0;
        for (uint32_t i = 0; i < 4; ++i)
            q[j] += in[i] * float(state[gs::CameraView][i * 4 + j]);
    }
    for (uint32_t j = 0; j < 4; ++j) {
        c[j] = 0;
        for (uint32_t i = 0; i < 4; ++i)
            c[j] += q[i] * float(state[gs::CameraProjection][i * 4 + j]);
    }
    if (c[3] <= 0.0f)
        return std::nullopt;
    return std::array<float, 2>{(c[0] / c[3] + 1.0f) * 0.5f * float(picture.width),
                                (1.0f - c[1] / c[3]) * 0.5f * float(picture.height)};
}

} // namespace vell::test
