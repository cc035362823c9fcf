// Three host floats, the form in which the world passes positions by value, and
// their loads and stores from the big-endian float triples of guest records.
#pragma once

#include "runtime/memory/be.h"

struct WorldVec {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline WorldVec World_Load(const vell::be<float> (&v)[3])
{
    return {v[0], v[1], v[2]};
}

inline void World_Store(vell::be<float> (&v)[3], const WorldVec& value)
{
    v[0] = value.x;
    v[1] = value.y;
    v[2] = value.z;
}

inline WorldVec World_Sub(WorldVec a, WorldVec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
