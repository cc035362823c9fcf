// Helpers of the scene and element tests: element templates made in the guest
// heap and entered in the template table, scene libraries placed where the
// game keeps its copy, and typed views of guest records.
#pragma once

#include <cstdint>
#include <vector>

#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/layer_records.h"
#include "game/display/scene_records.h"
#include "tests/support/game_state_fixture.h"

namespace scene_test {

using vell::GuestAddr;

// A template record of the given type: parameters 0..15 hold 10 + k and
// 0.5 + k, ranges [-1000, 1000], player 4, no slots.
inline Element& MakeTemplate(vell::GuestMemory& memory, uint8_t id, int32_t type,
                             GuestAddr* out = nullptr)
{
    const GuestAddr addr = memory.heap().alloc(sizeof(Element), 16);
    std::vector<uint8_t> zeros(sizeof(Element), 0);
    memory.writeBytes(addr, zeros);
    Element& t = *memory.as<Element>(addr);
    t.Type = type;
    t.Player = 4;
    for (int k = 0; k < 16; ++k) {
        t.IntValue[k] = 10 + k;
        t.IntMin[k] = -1000;
        t.IntMax[k] = 1000;
        t.FloatValue[k] = 0.5f + float(k);
        t.FloatMin[k] = -1000.0f;
        t.FloatMax[k] = 1000.0f;
    }
    memory.write<uint32_t>(img::ElementTemplateTable.at(id), addr);
    if (out)
        *out = addr;
    return t;
}

// A fresh zeroed guest block of n bytes.
inline GuestAddr Zeroed(vell::GuestMemory& memory, uint32_t n)
{
    const GuestAddr addr = memory.heap().alloc(n, 16);
    std::vector<uint8_t> zeros(n, 0);
    memory.writeBytes(addr, zeros);
    return addr;
}

// The library bytes as the game keeps them: a heap copy in SceneLibraryData.
inline void PlaceLibrary(vell::test::GameStateFixture& game, const std::vector<uint8_t>& bytes)
{
    const GuestAddr copy = game.memory.heap().alloc(uint32_t(bytes.size()), 16);
    game.memory.writeBytes(copy, bytes);
    game.state[gs::SceneLibraryData] = copy;
}

inline scenes::SceneBlock& BlockAt(vell::GuestMemory& memory, GuestAddr addr)
{
    return *memory.as<scenes::SceneBlock>(addr);
}

} // namespace scene_test

namespace scene_test {

// A zeroed element of a type in the guest heap.
inline Element& MakeElement(vell::GuestMemory& memory, int32_t type, GuestAddr& addr)
{
    addr = Zeroed(memory, sizeof(Element));
    Element& e = *memory.as<Element>(addr);
    e.Type = type;
    e.Player = 4;
    e.Enabled = 1;
    return e;
}

// A zeroed layer of the given size in the guest heap.
inline Layer& MakeLayer(vell::GuestMemory& memory, GuestAddr& addr, float width = 512.0f,
                        float height = 256.0f)
{
    addr = Zeroed(memory, sizeof(Layer));
    Layer& l = *memory.as<Layer>(addr);
    l.Width = width;
    l.Height = height;
    return l;
}

struct ShapeView {
    vell::GuestMemory& memory;
    const LayerShape& shape;
    uint32_t Corner(uint32_t i) const { return memory.read<uint32_t>(shape.CornerIndices + 4 * i); }
    uint32_t FaceKind(uint32_t f) const { return memory.read<uint32_t>(shape.FaceKinds + 4 * f); }
    const ShapeVertex& Vertex(uint32_t v) const
    {
        return *memory.as<ShapeVertex>(shape.Vertices + 28 * v);
    }
    float U(uint32_t c) const { return memory.read<float>(shape.TexCoords + 8 * c); }
    float V(uint32_t c) const { return memory.read<float>(shape.TexCoords + 8 * c + 4); }
};

} // namespace scene_test
