// The spawn parameter record (SpawnTemplate) and the playfield rotation.
#pragma once

#include <cstdint>

// Offsets of the spawn parameter record's words, named 'a'..'x' by the level
// script; word 'v' is the rotation speed limit.
inline constexpr uint32_t kSpawnTemplateSize = 100;
inline constexpr uint32_t kSpawnWordCount = 24;
inline constexpr uint32_t SpawnWordOffset(char name)
{
    return uint32_t(name - 'a') * 4;
}

// Puts the spawn parameter record back to its defaults and stops the playfield
// rotation.
void Player_ResetView();
// Once per frame: the rotation matrix from the previous frame's angle, then the
// angle turned by the limited, damped angular velocity; once the rotation has
// nearly stopped the angle eases back toward 0.
void Player_UpdateRotation();
