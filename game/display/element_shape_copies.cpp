// Element type 30: multiplies its layer's shape (or the image's default shape)
// into echo copies, each transformed once more than the one before and fading,
// and then into mirror copies under the symmetries of the square.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include "game/core/error.h"
#include "game/core/game_mem.h"
#include "game/display/element_record.h"
#include "game/display/element_shape.h"
#include "game/display/element_shape_build.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/layer_records.h"
#include "game/display/scene_globals.h"
#include "game/render/matrix.h"

namespace scenes {
namespace {

// The source shape's faces: kind, first corner and corner count.
struct SourceFace {
    // Kind 1 is a triangle; any other value counts as a quad.
    uint32_t kind;
    int64_t first;
    int64_t count;
};

// Faces store no corner offset, so it is the running sum of the counts before them: kinds 1, 2, 1
// start at corners 0, 3 and 7. Every shape's corner list must therefore follow its face order,
// including the results built here, which the next stage reads this way.
std::vector<SourceFace> SourceFaces(const LayerShape& source)
{
    vell::GuestMemory& memory = vell::Memory();
    std::vector<SourceFace> faces;
    int64_t corner = 0;
    for (int32_t f = 0; f < source.FaceCount; ++f) {
        uint32_t kind = memory.read<uint32_t>(source.FaceKinds + 4 * uint32_t(f));
        int64_t n = kind == 1 ? 3 : 4;
        faces.push_back({kind, corner, n});
        corner += n;
    }
    return faces;
}

// The vertex a source corner names (zeros for a corner past the source's lists).
ShapeVertex SourceVertex(const LayerShape& source, int64_t corner)
{
    vell::GuestMemory& memory = vell::Memory();
    ShapeVertex v{};
    // The face kinds may call for more corners than the shape's count holds, so the position is
    // checked before the index list is read.
    if (corner >= source.CornerCount)
        return v;
    // Source corners may share a vertex through this index; the result gives each corner a vertex
    // of its own.
    uint32_t index = memory.read<uint32_t>(source.CornerIndices + 4 * uint32_t(corner));
    memory.readBytes(source.Vertices + 28 * index, {reinterpret_cast<uint8_t*>(&v), sizeof v});
    return v;
}

void Symmetry(uint32_t bit, float& x, float& y)
{
    // Both inputs are saved first because the swapping cases need the old x after x is
    // overwritten. The point (2, 1) becomes (1, 2) for bit 4, (-1, 2) for bit 5, (-1, -2) for bit
    // 6 and (1, -2) for bit 7.
    const float ox = x, oy = y;
    switch (bit) {
    case 1:
        x = -ox;
        break;
    case 2:
        x = -ox;
        y = -oy;
        break;
    case 3:
        y = -oy;
        break;
    case 4:
        x = oy;
        y = ox;
        break;
    case 5:
        x = -oy;
        y = ox;
        break;
    case 6:
        x = -oy;
        y = -ox;
        break;
    case 7:
        x = oy;
        y = -ox;
        break;
    default:
        break; // bit 0, and bits 8 and up: unchanged
    }
}

// Writes into buffers the caller has already allocated and sized; target positions are not checked
// here. It keeps references and the matrix address only, so both shapes and the scratch matrix
// must stay in place while it is used.
class ResultWriter {
  public:
    ResultWriter(LayerShape& result, const LayerShape& source, GuestAddr copy)
        : result_(result), source_(source), copy_(copy)
    {
    }
    // Result corner `to` takes source corner `from` with position p, the colour
    // scaled in alpha by fade, and the source's texture coordinates.
    void Corner(int64_t to, int64_t from, const ShapeVertex& v, float fade)
    {
        vell::GuestMemory& memory = vell::Memory();
        const uint32_t c = uint32_t(to);
        memory.write<uint32_t>(result_.CornerIndices + 4 * c, c);
        ShapeVertex& out = *memory.as<ShapeVertex>(result_.Vertices + 28 * c);
        out = v;
        // Only the written alpha is scaled, not the one in v, so fades of successive echo copies
        // do not multiply up.
        out.Colour[3] = float(v.Colour[3]) * fade;
        uint64_t tex = 0;
        if (from < source_.CornerCount)
            tex = memory.read<uint64_t>(source_.TexCoords + 8 * uint32_t(from));
        memory.write<uint64_t>(result_.TexCoords + 8 * c, tex);
    }
    void Face(int64_t to, uint32_t kind)
    {
        vell::Memory().write<uint32_t>(result_.FaceKinds + 4 * uint32_t(to), kind);
    }
    // p transformed by the copy transform B.
    void Transform(be<float> (&p)[3])
    {
        // The vertex is a local without a guest address, so the position passes through a scratch
        // vector. The result replaces the caller's p, which the echo loop relies on to accumulate
        // transforms.
        const GuestAddr v = ScratchVector(1);
        Vec3& s = Scratch().vector[1];
        s.x = p[0];
        s.y = p[1];
        s.z = p[2];
        Vec_TransformCoord(copy_, v, v);
        p[0] = s.x;
        p[1] = s.y;
        p[2] = s.z;
    }

  private:
    LayerShape& result_;
    const LayerShape& source_;
    GuestAddr copy_;
};

// Builds the copies into a scratch record first, since the source lists are still being read, and
// only then hands the new buffers to the layer.
void ReplaceLayerShape(Layer& layer, const ShapeCopyParams& params)
{
    vell::GuestMemory& memory = vell::Memory();
    const bool own = layer.Shape != 0u;
    const GuestAddr defaultCopy = ScratchShape(0);
    GuestAddr source = layer.Shape;
    // A layer without a shape starts from the image's default. Its record is copied to scratch,
    // and its lists belong to the image, so they are not freed afterwards.
    if (!own) {
        uint8_t words[24] = {};
        memory.readBytes(img::scenes::DefaultShapeTemplate(), words);
        memory.writeBytes(defaultCopy, words);
        source = defaultCopy;
    }
    const GuestAddr result = ScratchShape(1);
    std::memset(memory.translate(result), 0, 24);
    Element30_Build(source, result, params);
    LayerShape& built = *memory.as<LayerShape>(result);
    if (own) {
        LayerShape& old = *memory.as<LayerShape>(source);
        for (be<uint32_t>* buffer :
             {&old.CornerIndices, &old.Vertices, &old.FaceKinds, &old.TexCoords})
            if (*buffer != 0u)
                GameMem_Free(*buffer);
        // The layer keeps its 24-byte record and only the contents change, so layer.Shape stays
        // valid.
        old = built;
        return;
    }
    GuestAddr record = GameMem_Alloc(24);
    if (record == 0) {
        // No record to hold the copies: they are released again.
        Game_SetError(kErrorOutOfMemory, img::scenes::ShapeCopyAllocText.addr, 0);
        FreeShapeBuffers(built);
        return;
    }
    *memory.as<LayerShape>(record) = built;
    layer.Shape = record;
}

} // namespace
} // namespace scenes

using namespace scenes;

void Element30_Build(GuestAddr sourceAddr, GuestAddr resultAddr, const ShapeCopyParams& params)
{
    vell::GuestMemory& memory = vell::Memory();
    const LayerShape* sourcePtr = memory.as<LayerShape>(sourceAddr);
    LayerShape* resultPtr = memory.as<LayerShape>(resultAddr);
    if (sourcePtr == nullptr || resultPtr == nullptr)
        return;
    const LayerShape source = *sourcePtr;
    LayerShape& result = *resultPtr;
    const std::vector<SourceFace> faces = SourceFaces(source);
    // The result is sized from the face kinds rather than from the source's CornerCount, because
    // the loops below write exactly this many corners per copy.
    int64_t sourceCorners = 0;
    for (const SourceFace& f : faces)
        sourceCorners += f.count;
    // Sizes are computed in 64 bits so that a large copy count cannot wrap into a small
    // allocation. ShapeBufferAlloc refuses anything above 16 MiB, which at 28 bytes a vertex means
    // more than 599186 corners.
    const int64_t n = params.Copies;
    const int64_t corners = n * sourceCorners;
    const int64_t faceCount = n * int64_t(faces.size());
    result.CornerCount = int32_t(std::clamp<int64_t>(corners, INT32_MIN, INT32_MAX));
    result.FaceCount = int32_t(std::clamp<int64_t>(faceCount, INT32_MIN, INT32_MAX));
    result.Vertices = ShapeBufferAlloc(28 * corners);
    result.CornerIndices = ShapeBufferAlloc(4 * corners);
    result.TexCoords = ShapeBufferAlloc(8 * corners);
    result.FaceKinds = ShapeBufferAlloc(4 * faceCount);
    if (result.Vertices == 0u || result.CornerIndices == 0u || result.TexCoords == 0u ||
        result.FaceKinds == 0u) {
        Game_SetError(kErrorOutOfMemory, img::scenes::ShapeCopyAllocText.addr, 0);
        return;
    }

    // B = T x S x Rz x Rx x Ry (the translation acts first).
    const GuestAddr b = ScratchMatrix(4), m = ScratchMatrix(5);
    Mat_Translation(b, params.Translation[0], params.Translation[1], params.Translation[2]);
    Mat_Scaling(m, params.Scale[0], params.Scale[1], params.Scale[2]);
    Mat_Multiply(b, m, b);
    Mat_RotationAxis(m, 'z', params.RotationZ);
    Mat_Multiply(b, m, b);
    Mat_RotationAxis(m, 'x', params.RotationX);
    Mat_Multiply(b, m, b);
    Mat_RotationAxis(m, 'y', params.RotationY);
    Mat_Multiply(b, m, b);
    ResultWriter out(result, source, b);

    if (params.Mode == 1) {
        // The divisor is the copy count, so the last copy stops one step short of FadeEnd: from 1
        // to 0 in four copies gives 1, 0.75, 0.5 and 0.25.
        const float step = (params.FadeEnd - params.FadeStart) / float(params.Copies);
        for (size_t f = 0; f < faces.size(); ++f) {
            const SourceFace& face = faces[f];
            // Echo copies of one face lie next to each other. For a quad followed by a triangle
            // and n = 2, the triangle's second copy is face 3 and starts at corner 2 * 4 + 1 * 3 =
            // 11.
            for (int64_t k = 0; k < n; ++k)
                out.Face(int64_t(f) * n + k, face.kind);
            for (int64_t j = 0; j < face.count; ++j) {
                // Read once outside the copy loop: each pass transforms the position again, so
                // copy k has been moved k + 1 times and even the first differs from the source.
                ShapeVertex v = SourceVertex(source, face.first + j);
                float fade = params.FadeStart;
                for (int64_t k = 0; k < n; ++k) {
                    out.Transform(v.Position);
                    out.Corner(n * face.first + k * face.count + j, face.first + j, v, fade);
                    fade = fade + step;
                }
            }
        }
    } else if (params.Mode == 0) {
        // Set bits are used up from the lowest, one per copy, so mask 0b1010 gives symmetry 1 and
        // then 3. With mask 0, as in the first stage, every copy is transformed alike and not
        // mirrored.
        uint32_t remaining = params.Mask;
        for (int64_t k = 0; k < n; ++k) {
            uint32_t bit = 32; // no further set bit: no symmetry
            if (remaining != 0) {
                bit = uint32_t(std::countr_zero(remaining));
                remaining &= remaining - 1;
            }
            for (size_t f = 0; f < faces.size(); ++f) {
                const SourceFace& face = faces[f];
                // Here each copy is a whole shape in source order, unlike the echo layout, which
                // groups by face.
                out.Face(k * int64_t(faces.size()) + int64_t(f), face.kind);
                for (int64_t j = 0; j < face.count; ++j) {
                    ShapeVertex v = SourceVertex(source, face.first + j);
                    // The transform runs once per copy and before the symmetry, so the translation
                    // is mirrored along with the shape.
                    out.Transform(v.Position);
                    float x = v.Position[0], y = v.Position[1];
                    Symmetry(bit, x, y);
                    v.Position[0] = x;
                    v.Position[1] = y;
                    out.Corner(k * sourceCorners + face.first + j, face.first + j, v, 1.0f);
                }
            }
        }
    } else {
        // An unknown mode fills nothing: the result keeps no faces, so nothing
        // is drawn from its unfilled buffers.
        result.CornerCount = 0;
        result.FaceCount = 0;
    }
}

void Element30_Run(GuestAddr elementAddr, GuestAddr /*view*/, GuestAddr layerAddr)
{
    Element* element = Element_At(elementAddr);
    Layer* layer = vell::Memory().as<Layer>(layerAddr);
    if (element == nullptr || layer == nullptr)
        return;
    if (element->SetupState != 0)
        element->SetupState = 0;
    namespace p = shape_copies::param;
    auto F = [&](int k) { return float(element->FloatValue[k]); };
    auto I = [&](int k) { return int32_t(element->IntValue[k]); };
    const float one = img::UnitValue(), zero = img::RestValue();

    ShapeCopyParams params{};
    params.RotationX = F(p::kAngleX);
    params.RotationY = F(p::kAngleY);
    params.RotationZ = F(p::kAngleZ);
    const float s = float(I(p::kSizeStep)) * img::scenes::ShapeIntFactor();
    for (int c = 0; c < 3; ++c)
        params.Scale[c] = F(p::kScaleX + c) + s + one;

    // First stage: its result becomes the layer's shape, which the second stage then multiplies
    // again.
    if (I(p::kCopies) >= 2) {
        params.Translation[0] = F(p::kX);
        params.Translation[1] = F(p::kY);
        params.Translation[2] = F(p::kZ);
        params.Copies = I(p::kCopies);
        params.Mode = I(p::kMode);
        params.Mask = 0;
        params.FadeStart = float(I(p::kFadeStart)) * img::scenes::ColourByteScale();
        params.FadeEnd = float(I(p::kFadeEnd)) * img::scenes::ColourByteScale();
        ReplaceLayerShape(*layer, params);
        // Rotation and scale are already in the copies, so they are reset to keep the mirror stage
        // from applying them twice. When the first stage is skipped, the mirror stage applies them
        // instead.
        params.RotationX = params.RotationY = params.RotationZ = zero;
        params.Scale[0] = params.Scale[1] = params.Scale[2] = one;
    }

    // Only bits 0 to 7 name symmetries, so 0x105 counts as two copies. Higher bits may stay in the
    // mask because the lowest are taken first.
    const int32_t n = std::popcount(uint32_t(I(p::kMirrors)) & 0xFF);
    params.Mask = uint32_t(I(p::kMirrors));
    params.Copies = n;
    params.Mode = 0;
    params.Translation[0] = F(p::kMirrorX);
    params.Translation[1] = F(p::kMirrorY);
    params.Translation[2] = zero;
    if (n >= 2) {
        ReplaceLayerShape(*layer, params);
    } else if (layer->Shape == 0u) {
        // A layer still without a shape gets a single copy of the default one; mask 1 selects bit
        // 0, which leaves points unmirrored. With no mirror bits and a shape present, the shape is
        // left untouched.
        params.Copies = 1;
        params.Mask = 1;
        ReplaceLayerShape(*layer, params);
    } else if (n == 1) {
        ReplaceLayerShape(*layer, params);
    }
}
