/*
 * Draws the shapes of the main set's layers as fields of separate faces, each of which can be
 * pushed outward and spun about its first corner. Element07_Run also sets up its layer's render
 * target size and options, and draws in fixed colours; Element31_Run takes textures, motion and
 * colour from its parameters. Both build a world matrix in scratch memory, put it in matrix slot
 * 0, call Element_DrawParticles for each chosen layer and then put the view matrix back. The
 * scratch matrices and vectors are shared, so a result has to be used before the next build
 * overwrites it.
 */
#include "game/display/element_particles.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/layer_records.h"
#include "game/display/render_targets.h"
#include "game/display/scene_globals.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "platform/crt/crt.h"

using namespace scenes;

namespace {

constexpr int32_t kParticleTarget = 5, kBatchCount = 4;
constexpr int32_t kFieldTexture = 9;
constexpr uint32_t kOwnShapeColour = 0xC0C0C0C0u;
constexpr uint32_t kOtherShapeColour = 0x00C000C0u;
constexpr uint32_t kDrawnLayers = 8;
// Keeps the pair index in Element31_Run within 0..3, so the texture pairs take eight consecutive
// int parameters.
constexpr int32_t kMaxType31Shapes = 4;
constexpr uint32_t kTypeFlagParticles = 2; // LayerTypeFlags: an enabled type 31 or 1
constexpr int32_t kWorldFlagsSlot = 7;

// Scratch entries of this file: matrices 4..6 and vectors 4..5 (the shapes'
// builders use the lower ones).
const GuestAddr kSpin = ScratchMatrix(4);
const GuestAddr kProduct = ScratchMatrix(5);
const GuestAddr kFactor = ScratchMatrix(6);
const GuestAddr kAxis = ScratchVector(4);
const GuestAddr kCorner = ScratchVector(5);

struct Point {
    float x, y, z;
};

Point ReadPoint(vell::GuestMemory& memory, GuestAddr addr)
{
    return {memory.read<float>(addr), memory.read<float>(addr + 4), memory.read<float>(addr + 8)};
}

void WritePoint(vell::GuestMemory& memory, GuestAddr addr, Point p)
{
    memory.write<float>(addr, p.x);
    memory.write<float>(addr + 4, p.y);
    memory.write<float>(addr + 8, p.z);
}

// ImageOne + (repeat x step) x factor: a single product, then one fused
// multiply-add rounded to single precision.
float TextureRepeat(int32_t repeat)
{
    // A repeat of 0 leaves ImageOne, the same factor that is used when there is no element.
    const float product = float(repeat) * img::scenes::ParticleTexStep();
    return float(std::fma(double(product), double(img::scenes::ParticleTexFactor()),
                          double(img::ImageOne())));
}

// A face's spin: the axis with small components replaced by random ones.
void BuildSpin(ParticleAxis axis, float spin)
{
    const double threshold = img::scenes::ParticleAxisThreshold();
    float a[3] = {axis.x, axis.y, axis.z};
    // Each replaced component takes one crt::rand value, 0..63. Faces therefore turn about
    // different axes, yet the fixed seed set in Element_DrawParticles gives the same axes on each
    // draw.
    for (float& c : a)
        if (std::fabs(double(c)) < threshold)
            c = float(crt::rand() & 63);
    WritePoint(vell::Memory(), kAxis, {a[0], a[1], a[2]});
    Mat_RotationFromVector(kSpin, kAxis, spin);
}

// The corner colour of an element's field: red and green from the vertex, the
// colour word's bits below them, alpha from the vertex times the factor.
uint32_t CornerColour(const ShapeVertex& v, uint32_t colour, float alphaFactor)
{
    const float scale = img::scenes::ParticleColourScale();
    const uint32_t r = uint32_t(crt::trunc_sat(float(v.Colour[0]) * scale));
    const uint32_t g = uint32_t(crt::trunc_sat(float(v.Colour[1]) * scale));
    const uint32_t a = uint32_t(crt::trunc_sat(scale * (float(v.Colour[3]) * alphaFactor)));
    // The result holds red, green, blue and alpha from the high byte down. Red 0x80, green 0x40,
    // colour 0x10 and alpha 0xFF give 0x804010FF. The mask drops the top byte of colour, while its
    // bits in the red and green places are merged with the vertex's.
    return (((r << 16) | (g << 8) | colour) & 0xFFFFFFu) << 8 | a;
}

// M = Ry x Rz x Rx x first x second x view into kProduct (row vectors: the
// leftmost factor acts first).
void BuildFieldMatrix(float ry, float rz, float rx, GuestAddr first, GuestAddr second,
                      GuestAddr view)
{
    Mat_RotationAxis(kProduct, 'Y', ry);
    Mat_RotationAxis(kFactor, 'Z', rz);
    // The running product is written over its own left operand, and kFactor is free again once
    // multiplied in. The first, second and view matrices must therefore not be kProduct or
    // kFactor.
    Mat_Multiply(kProduct, kFactor, kProduct);
    Mat_RotationAxis(kFactor, 'X', rx);
    Mat_Multiply(kProduct, kFactor, kProduct);
    Mat_Multiply(kProduct, first, kProduct);
    Mat_Multiply(kProduct, second, kProduct);
    Mat_Multiply(kProduct, view, kProduct);
}

// The main set's first eight layers, in slot order.
template <class Fn> void ForEachFieldLayer(Fn&& fn)
{
    vell::GuestBlock state = Game_State();
    const LayerSet* set = state ? LayerSet_At(state.addressOf(gs::LayerSets)) : nullptr;
    for (uint32_t slot = 0; set != nullptr && slot < kDrawnLayers; ++slot) {
        // Empty slots and layers without a shape are passed over without calling fn, so a caller
        // that counts calls counts shapes, not slots. fn returns false to end the walk.
        const Layer* layer = Layer_At(set->Layers[slot]);
        if (layer != nullptr && layer->Shape != 0u && !fn(*layer))
            return;
    }
}

} // namespace

// Walks the shape's faces in order, reading the corners of each into a local array, moving them
// and emitting them with a colour. Without an element the colour word is used unchanged for every
// corner and the texture coordinates are scaled by ImageOne alone; with one, CornerColour mixes in
// the vertex colours.
void Element_DrawParticles(GuestAddr shapeAddr, int32_t texture0, int32_t texture1, float push,
                           float spin, float alphaFactor, ParticleAxis axis, uint32_t colour,
                           GuestAddr elementAddr)
{
    vell::GuestMemory& memory = vell::Memory();
    const LayerShape* shape = shapeAddr != 0 ? memory.as<LayerShape>(shapeAddr) : nullptr;
    if (shape == nullptr)
        return;
    // A number below 1 leaves the sampler's present texture bound.
    if (texture0 >= 1)
        Tex_BindSlot0(texture0);
    if (texture1 >= 1)
        Tex_BindSlot1(texture1);
    const Element* element = Element_At(elementAddr);
    const float ru = element
                         ? TextureRepeat(element->IntValue[styled_particle_field::param::kRepeatU])
                         : img::ImageOne();
    const float rv = element
                         ? TextureRepeat(element->IntValue[styled_particle_field::param::kRepeatV])
                         : img::ImageOne();
    // One value is drawn before the fixed seed goes in and becomes the seed again at the end.
    // Otherwise each draw would restart the game's random sequence at the same point.
    const uint32_t resume = uint32_t(crt::rand());
    crt::srand(img::scenes::kParticleSeed);

    // Without a spin no random numbers are drawn and no matrix is built.
    const bool spinning = !(spin == img::ImageZero());
    // -1 means that no batch is open yet.
    int32_t openKind = -1;
    // Index of the current face's first corner. Faces store no start of their own, so it is the
    // sum of the corners before: kinds 0, 1, 0 start at 0, 4 and 7.
    int32_t c = 0;
    const int32_t corners = shape->CornerCount;
    for (int32_t f = 0; f < shape->FaceCount; ++f) {
        const uint32_t faceKind = memory.read<uint32_t>(shape->FaceKinds + 4 * uint32_t(f));
        render::BatchKind batchKind;
        int32_t n;
        if (faceKind == 0)
            batchKind = render::kQuads, n = 4;
        else if (faceKind == 1)
            batchKind = render::kTriangleList, n = 3;
        else
            continue;
        // A face that needs corners past the shape's count has no corners to draw.
        if (c + n > corners)
            break;
        // A corner whose index or vertex lies outside guest memory leaves its
        // face undrawn: the face would otherwise take whatever was there.
        ShapeVertex v[4];
        bool readable = true;
        for (int32_t j = 0; j < n && readable; ++j) {
            const GuestAddr indexAddr = shape->CornerIndices + 4 * uint32_t(c + j);
            readable = memory.isCommitted(indexAddr, 4) &&
                       memory.readBytes(shape->Vertices + 28 * memory.read<uint32_t>(indexAddr),
                                        {reinterpret_cast<uint8_t*>(&v[j]), sizeof(ShapeVertex)});
        }
        // The corners still have to be counted, or the faces after this one would read the wrong
        // indices.
        if (!readable) {
            c += n;
            continue;
        }
        // A batch holds one primitive kind, so it is closed and reopened only when the kind
        // changes: quad, quad, triangle makes two batches.
        if (openKind != batchKind) {
            if (openKind >= 0)
                Batch_End();
            Batch_Begin(batchKind, kParticleTarget, kBatchCount);
            openKind = batchKind;
        }
        const Point pivot{v[0].Position[0], v[0].Position[1], v[0].Position[2]};
        // The shift is taken from the first corner and applied to the whole face, which keeps its
        // shape while it moves away from the origin: a pivot at x 10 with push 0.5 moves every
        // corner by 5.
        const Point offset{pivot.x * push, pivot.y * push, pivot.z * push};
        // Built once per face, because each build may draw new random axis components; per corner
        // it would tear the face apart.
        if (spinning)
            BuildSpin(axis, spin);
        for (int32_t j = 0; j < n; ++j) {
            Point p{v[j].Position[0], v[j].Position[1], v[j].Position[2]};
            if (spinning) {
                // The rotation acts about the origin, so the pivot is taken off first and added
                // back after; the first corner itself stays in place.
                WritePoint(memory, kCorner, {p.x - pivot.x, p.y - pivot.y, p.z - pivot.z});
                Vec_TransformCoord(kSpin, kCorner, kCorner);
                const Point r = ReadPoint(memory, kCorner);
                p = {r.x + pivot.x, r.y + pivot.y, r.z + pivot.z};
            }
            p = {p.x + offset.x, p.y + offset.y, p.z + offset.z};
            // Texture coordinates are stored per corner, not per vertex, so they are indexed by c
            // + j and faces sharing a vertex can map it differently.
            const GuestAddr uv = shape->TexCoords + 8 * uint32_t(c + j);
            const float u = memory.read<float>(uv) * ru, w = memory.read<float>(uv + 4) * rv;
            const uint32_t word = element ? CornerColour(v[j], colour, alphaFactor) : colour;
            Batch_VertexColourTex(word, u, w, u, w, p.x, p.y, p.z);
        }
        c += n;
    }
    Batch_End();
    crt::srand(resume);
}

// Does the requested set-up, publishes the layer's target size on each run, and only then decides
// whether to draw the field.
void Element07_Run(GuestAddr elementAddr, GuestAddr layerAddr, GuestAddr view)
{
    Element* element = Element_At(elementAddr);
    Layer* layer = Layer_At(layerAddr);
    vell::GuestBlock state = Game_State();
    if (element == nullptr || layer == nullptr || !state)
        return;
    if (element->SetupState != 0) {
        element->Slots[kWorldFlagsSlot].FirstGroup.ParameterRefs[0] =
            particle_field::param::kWorldDrawFlags;
        if (element->SetupState == 2) {
            // The pointer is cleared along with the drop, so the layer does not go on naming the
            // old target.
            Layer_DropRenderTarget(layer->RenderTarget);
            layer->RenderTarget = 0u;
        }
        // 1 shifted by the count's low six bits: 32..63 give 0.
        auto power = [](int32_t count) {
            const uint32_t s = uint32_t(count) & 63u;
            // A count of 9 gives 512, and -1 becomes 63 and gives 0.
            return float(s < 32 ? int32_t(1u << s) : 0);
        };
        layer->Width = power(element->IntValue[particle_field::param::kWidthPower]);
        layer->Height = power(element->IntValue[particle_field::param::kHeightPower]);
        const int32_t options = element->IntValue[particle_field::param::kTargetOptions];
        // Bit 1 of the options selects A and bit 0 selects B, each as 1 or 2: options 2 gives A =
        // 2 and B = 1.
        layer->TargetOptionA = (options & 2) != 0 ? 2 : 1;
        layer->TargetOptionB = (options & 1) != 0 ? 2 : 1;
        layer->TargetOptionsSet = 1;
    }
    element->SetupState = 0;
    // Written before the tests below, so the size is published even when nothing is drawn.
    state[gs::LayerTargetWidth] = crt::trunc_sat(float(layer->Width));
    state[gs::LayerTargetHeight] = crt::trunc_sat(float(layer->Height));

    if (layer->Shape == 0u || state[gs::InputSnap] == 0 ||
        (uint32_t(state[gs::LayerTypeFlags]) & kTypeFlagParticles) != 0)
        return;
    const float zero = img::ImageZero();
    const GuestAddr scale = ScratchMatrix(0), translation = ScratchMatrix(1);
    Mat_Scaling(scale, img::scenes::ParticleFieldScale(), img::scenes::ParticleFieldScale(),
                img::scenes::ParticleFieldScale());
    Mat_Translation(translation, zero, zero,
                    float(element->FloatValue[particle_field::param::kDepth]) *
                        img::scenes::ParticleFieldDepth());
    // Scale comes before translation here, so the depth shift is not scaled.
    BuildFieldMatrix(element->FloatValue[particle_field::param::kAngleY],
                     element->FloatValue[particle_field::param::kAngleZ],
                     element->FloatValue[particle_field::param::kAngleX], scale, translation, view);
    Mat_SetSlot(kProduct, 0);
    const GuestAddr own = layer->Shape;
    ForEachFieldLayer([&](const Layer& field) {
        // Shapes are compared by address, so another layer that shares this layer's shape gets the
        // same colour.
        const uint32_t colour = field.Shape == own ? kOwnShapeColour : kOtherShapeColour;
        // Zero push and spin leave the faces where the shape has them, and with element 0 the
        // alpha factor has no effect.
        Element_DrawParticles(field.Shape, kFieldTexture, kFieldTexture, zero, zero,
                              img::ImageOne(), {zero, zero, zero}, colour, 0);
        return true;
    });
    // Slot 0 goes back to the plain view, so what is drawn next does not inherit this field's
    // transform.
    Mat_SetSlot(view, 0);
}

void Element31_Run(GuestAddr elementAddr, GuestAddr view)
{
    Element* element = Element_At(elementAddr);
    if (element == nullptr)
        return;
    if (element->SetupState != 0)
        element->SetupState = 0;
    namespace p = styled_particle_field::param;
    const auto& f = element->FloatValue;
    const GuestAddr translation = ScratchMatrix(0), scale = ScratchMatrix(1);
    Mat_Translation(translation, f[p::kX], f[p::kY], f[p::kZ]);
    Mat_Scaling(scale, f[p::kScaleX], f[p::kScaleY], f[p::kScaleZ]);
    // The order is the reverse of Element07_Run: translation comes first and is scaled too, so x 2
    // with a scale of 3 ends up at 6.
    BuildFieldMatrix(f[p::kAngleY], f[p::kAngleZ], f[p::kAngleX], translation, scale, view);
    Shader_SelectDrawingMode(element->IntValue[p::kDrawingMode]);
    Mat_SetSlot(kProduct, 0);
    int32_t drawn = 0;
    ForEachFieldLayer([&](const Layer& field) {
        // Pairs follow the shapes drawn, not the slots: if slots 0, 3 and 5 hold shapes, they use
        // pairs 0, 1 and 2.
        const int32_t k = drawn;
        Element_DrawParticles(field.Shape, element->IntValue[p::kTexturePairs + 2 * k],
                              element->IntValue[p::kTexturePairs + 2 * k + 1], f[p::kPush],
                              f[p::kSpin], f[p::kAlpha], {f[p::kAxisX], f[p::kAxisY], f[p::kAxisZ]},
                              uint32_t(int32_t(element->IntValue[p::kColourBits])), elementAddr);
        // The count rises before the test, so the walk ends right after the fourth shape.
        return ++drawn < kMaxType31Shapes;
    });
    Mat_SetSlot(view, 0);
}
