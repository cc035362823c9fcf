// Element type 32: the layer's shape record, its model matrix and colour slots,
// and the three fixed kinds copied from templates of the game image. The
// generated kinds 3..7 are in element_shape_generated.cpp.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/core/error.h"
#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_shape.h"
#include "game/display/element_shape_build.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/scene_globals.h"
#include "game/render/matrix.h"

namespace scenes {
namespace {

// The 24-byte template of a fixed kind, as the image stores it.
struct ShapeTemplate {
    be<uint32_t> vertices; // 28-byte source vertices; only the positions are read
    be<uint32_t> cornerIndices;
    be<uint32_t> faceKinds;
    be<uint32_t> texCoords;
    be<int32_t> cornerCount;
    be<int32_t> faceCount;
};
static_assert(sizeof(ShapeTemplate) == 24);

struct FixedKind {
    uint32_t cornerBytes, faceBytes, vertexCount, texBytes;
};
constexpr FixedKind kFixedKinds[3] = {{12, 4, 3, 24}, {16, 4, 4, 32}, {96, 24, 8, 192}};

GuestAddr KindText(uint32_t kind)
{
    return img::scenes::kShapeKindTexts[kind];
}

// Kinds 0..2: the template's lists copied into buffers of their own, the
// vertices transformed by M and coloured by slot.
void BuildFixedShape(ShapeBuild& b, uint32_t kind)
{
    vell::GuestMemory& memory = vell::Memory();
    ShapeTemplate t{};
    memory.readBytes(img::scenes::ShapeTemplateAddr(kind),
                     {reinterpret_cast<uint8_t*>(&t), sizeof t});
    std::memcpy(&b.shape, &t, sizeof t);
    const FixedKind& k = kFixedKinds[kind];
    // Pointers not yet replaced by buffers of the layer's own are cleared on a
    // failure, so that the free routine never sees the template's lists.
    auto fail = [&](int32_t detail) {
        b.shape.Vertices = 0;
        b.shape.TexCoords = 0;
        if (detail <= 1)
            b.shape.FaceKinds = 0;
        if (detail == 0)
            b.shape.CornerIndices = 0;
        b.shape.FaceCount = 0;
        b.shape.CornerCount = 0;
        Game_SetError(kErrorOutOfMemory, KindText(kind), detail);
    };
    auto copyList = [&](GuestAddr to, uint32_t from, uint32_t bytes) {
        std::vector<uint8_t> data(bytes, 0);
        memory.readBytes(from, data);
        memory.writeBytes(to, data);
    };
    GuestAddr corners = ShapeBufferAlloc(k.cornerBytes);
    if (corners == 0)
        return fail(0);
    copyList(corners, t.cornerIndices, k.cornerBytes);
    b.shape.CornerIndices = corners;
    GuestAddr faces = ShapeBufferAlloc(k.faceBytes);
    if (faces == 0)
        return fail(1);
    copyList(faces, t.faceKinds, k.faceBytes);
    b.shape.FaceKinds = faces;
    GuestAddr vertices = ShapeBufferAlloc(28 * k.vertexCount);
    if (vertices == 0)
        return fail(2);
    b.shape.Vertices = vertices;
    for (uint32_t i = 0; i < k.vertexCount; ++i) {
        GuestAddr v = vertices + 28 * i;
        float position[3] = {};
        for (uint32_t c = 0; c < 3; ++c)
            position[c] = memory.read<float>(t.vertices + 28 * i + 4 * c);
        ShapeVertex& out = *memory.as<ShapeVertex>(v);
        for (uint32_t c = 0; c < 3; ++c)
            out.Position[c] = position[c];
        Vec_TransformCoord(b.model, v, v);
        for (uint32_t c = 0; c < 4; ++c)
            out.Colour[c] = b.colours[i][c];
    }
    GuestAddr tex = ShapeBufferAlloc(k.texBytes);
    if (tex == 0)
        return fail(3);
    copyList(tex, t.texCoords, k.texBytes);
    b.shape.TexCoords = tex;
}

} // namespace

void FreeShapeBuffers(LayerShape& shape)
{
    for (be<uint32_t>* buffer :
         {&shape.CornerIndices, &shape.TexCoords, &shape.FaceKinds, &shape.Vertices}) {
        if (*buffer != 0u)
            GameMem_Free(*buffer);
        *buffer = 0;
    }
}

bool ShapeBuild::Allocate(int32_t faces, int32_t corners, uint32_t kind)
{
    shape.FaceCount = faces;
    shape.CornerCount = corners;
    const int64_t c = std::max(corners, 0), f = std::max(faces, 0);
    shape.CornerIndices = ShapeBufferAlloc(4 * c);
    shape.FaceKinds = ShapeBufferAlloc(4 * f);
    shape.TexCoords = ShapeBufferAlloc(8 * c);
    shape.Vertices = ShapeBufferAlloc(28 * c);
    if (shape.Vertices == 0u || shape.CornerIndices == 0u || shape.TexCoords == 0u ||
        shape.FaceKinds == 0u) {
        Game_SetError(kErrorOutOfMemory, KindText(kind), 0);
        return false;
    }
    return true;
}

void ShapeBuild::Corner(float x, float y, float z, const float colour[4], float u, float v)
{
    if (corner >= shape.CornerCount)
        return;
    vell::GuestMemory& memory = vell::Memory();
    const uint32_t c = uint32_t(corner++);
    memory.write<uint32_t>(shape.CornerIndices + 4 * c, c);
    GuestAddr vertex = shape.Vertices + 28 * c;
    ShapeVertex& out = *memory.as<ShapeVertex>(vertex);
    out.Position[0] = x;
    out.Position[1] = y;
    out.Position[2] = z;
    Vec_TransformCoord(model, vertex, vertex);
    for (uint32_t k = 0; k < 4; ++k)
        out.Colour[k] = colour[k];
    memory.write<float>(shape.TexCoords + 8 * c, u);
    memory.write<float>(shape.TexCoords + 8 * c + 4, v);
}

void ShapeBuild::FaceKind(int32_t face, uint32_t kind)
{
    if (face >= 0 && face < shape.FaceCount)
        vell::Memory().write<uint32_t>(shape.FaceKinds + 4 * uint32_t(face), kind);
}

} // namespace scenes

using namespace scenes;
namespace param = shape_builder::param;

void Element32_Run(GuestAddr elementAddr, GuestAddr layerAddr)
{
    vell::GuestMemory& memory = vell::Memory();
    Element* element = Element_At(elementAddr);
    Layer* layer = memory.as<Layer>(layerAddr);
    if (element == nullptr || layer == nullptr)
        return;
    element->SetupState = 0;

    if (layer->Shape == 0u) {
        GuestAddr record = GameMem_Alloc(24);
        layer->Shape = record;
        if (record == 0) {
            Game_SetError(kErrorOutOfMemory, img::scenes::ShapeRecordText.addr, 0);
            return;
        }
        std::memset(memory.translate(record), 0, 24);
    }
    // A kind above 7 builds nothing and leaves the record as it is: an earlier
    // shape element's shape stays, a record made just now stays empty.
    const uint32_t kind = uint32_t(int32_t(element->IntValue[param::kKind]));
    if (kind > 7)
        return;
    LayerShape& shape = *memory.as<LayerShape>(layer->Shape);
    // A second shape element of the layer builds into the same record: the
    // buffers of the first are released rather than lost.
    FreeShapeBuffers(shape);
    shape.CornerCount = 0;
    shape.FaceCount = 0;

    const float d =
        img::scenes::ShapeIntFactor() * float(int32_t(element->IntValue[param::kSizeStep]));
    const GuestAddr model = ScratchMatrix(0);
    const GuestAddr scale = ScratchMatrix(1);
    Mat_Scaling(scale, float(element->FloatValue[param::kScaleX]) + d,
                float(element->FloatValue[param::kScaleY]) + d,
                float(element->FloatValue[param::kScaleZ]) + d);
    Mat_Translation(model, element->FloatValue[param::kX], element->FloatValue[param::kY],
                    element->FloatValue[param::kZ]);
    Mat_Multiply(model, scale, model);

    ShapeBuild build{*element, shape, model, {}, 0, 0};
    vell::GuestBlock state = Game_State();
    const float byteScale = img::scenes::ColourByteScale();
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t colour =
            state[gs::FrameColourTable]
                 [uint32_t(int32_t(element->IntValue[param::kColours + k])) & 0xFF];
        for (uint32_t c = 0; c < 4; ++c)
            build.colours[k][c] = float((colour >> (24 - 8 * c)) & 0xFF) * byteScale;
    }
    build.vRepeat = float(int32_t(element->IntValue[param::kVRepeat]));
    build.uRepeat = float(int32_t(element->IntValue[param::kURepeat]));

    if (kind <= 2)
        BuildFixedShape(build, kind);
    else
        BuildGeneratedShape(build, kind);
}
