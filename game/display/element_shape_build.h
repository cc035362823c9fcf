// The common part of the type-32 shape build: the record, the model matrix, the
// colour slots and the corner writer that every shape kind uses.
#pragma once

#include <algorithm>
#include <cstdint>

#include "game/core/game_mem.h"
#include "game/display/element_record.h"
#include "game/display/layer_records.h"

namespace scenes {

// Shape buffers larger than this are refused like a failed allocation: the
// step counts come from parameters and would otherwise size buffers without
// bound.
inline constexpr int64_t kMaxShapeBuffer = 16 * 1024 * 1024;

// A shape buffer of `bytes` from the game heap; 0 when it is refused or fails.
inline GuestAddr ShapeBufferAlloc(int64_t bytes)
{
    if (bytes > kMaxShapeBuffer)
        return 0;
    return GameMem_Alloc(int32_t(std::max<int64_t>(bytes, 0)));
}

struct ShapeBuild {
    Element& element;
    LayerShape& shape;
    GuestAddr model;        // the model matrix M (guest address)
    float colours[8][4];    // colour slots 0..7
    float vRepeat, uRepeat; // the shape builder's kVRepeat and kURepeat as floats
    int32_t corner = 0;     // the next corner to write

    float F(int k) const { return element.FloatValue[k]; }
    int32_t I(int k) const { return element.IntValue[k]; }

    // Sets the counts and allocates the four buffers (corner indices, face
    // kinds, texture coordinates, vertices); false after recording error 1 with
    // the message of the kind.
    bool Allocate(int32_t faces, int32_t corners, uint32_t kind);
    // Writes the next corner: its index, its position transformed by M, its
    // colour and its texture coordinates.
    void Corner(float x, float y, float z, const float colour[4], float u, float v);
    // Face f's kind.
    void FaceKind(int32_t face, uint32_t kind);
};

// Kinds 3..7 (cone, ring, torus, twisted band, helix).
void BuildGeneratedShape(ShapeBuild& build, uint32_t kind);

} // namespace scenes
