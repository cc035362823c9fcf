// What the level pictures' tests read of a level in play: the player, the
// surface grid's points and where the camera puts a world point in a picture.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "game/core/game_state_fields.h"
#include "game/core/player_avatar.h"
#include "game/core/surface_grid.h"
#include "game/world/world_vec.h"
#include "tests/integration/scripted_play.h"

namespace vell::test {

inline PlayerAvatar* Avatar(PlaySession& play)
{
    const uint32_t avatar = play.State()[gs::PlayerAvatarPtr];
    return avatar != 0 ? Memory().as<PlayerAvatar>(avatar) : nullptr;
}

// The surface grid's vertex (row, column) as a world point.
inline WorldVec GridPoint(PlaySession& play, int32_t row, int32_t column)
{
    const auto* grid = Memory().as<SurfaceVertex>(play.State()[gs::SurfaceVerticesPtr]);
    const SurfaceVertex& v = grid[row * 65 + column];
    return {v.position[0], v.position[1], v.position[2]};
}

// The camera's matrices as a frame left them: where that frame's pictures put
// a world point, also once later frames have moved the camera.
struct CameraMatrices {
    std::array<float, 16> view{}, projection{};
};

inline CameraMatrices CameraOf(GuestBlock state)
{
    CameraMatrices camera;
    for (uint32_t i = 0; i < 16; ++i) {
        camera.view[i] = state[gs::CameraView][i];
        camera.projection[i] = state[gs::CameraProjection][i];
    }
    return camera;
}

// A point of the world where a camera's matrices put it in a layer's picture,
// in pixels (row 0 at the top); nothing for a point behind the eye.
inline std::optional<std::array<float, 2>> Project(const CameraMatrices& camera, WorldVec p,
                                                   const Picture& picture)
{
    float q[4], c[4];
    const float in[4] = {p.x, p.y, p.z, 1.0f};
    for (uint32_t j = 0; j < 4; ++j) {
        q[j] = 0;
        for (uint32_t i = 0; i < 4; ++i)
            q[j] += in[i] * camera.view[i * 4 + j];
    }
    for (uint32_t j = 0; j < 4; ++j) {
        c[j] = 0;
        for (uint32_t i = 0; i < 4; ++i)
            c[j] += q[i] * camera.projection[i * 4 + j];
    }
    if (c[3] <= 0.0f)
        return std::nullopt;
    return std::array<float, 2>{(c[0] / c[3] + 1.0f) * 0.5f * float(picture.width),
                                (1.0f - c[1] / c[3]) * 0.5f * float(picture.height)};
}

// The same with the camera the last frame left.
inline std::optional<std::array<float, 2>> Project(GuestBlock state, WorldVec p,
                                                   const Picture& picture)
{
    return Project(CameraOf(state), p, picture);
}

} // namespace vell::test
