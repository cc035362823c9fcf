// The textured faces element: the shared bulge profile, the box transform and
// the tiles of each face.
#include "game/elements/faces/faces.h"

#include <algorithm>
#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_frame.h"
#include "game/elements/elements_b_globals.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"

namespace {

namespace k = img::eb;
using elements_b::ScratchMatrix;

// Floats from one first index of the bulge table to the next.
constexpr uint32_t kBulgeStride = 32;
// The bulge table holds indices up to N = int parameter 10 + 2 <= 31, and the
// bulge base divides by 30 - int parameter 10: the parameter is held to -2..29.
constexpr int32_t kMinTiles = -2;
// At 29 the highest index is 31, the last of a row, and the divisor is 1; at -2 there are no
// tiles.
constexpr int32_t kMaxTiles = 29;

// Filling and reading the bulge table both take the count from here, so their mirror and wrap
// points agree.
int32_t TileParameter(const Element& e)
{
    return std::clamp<int32_t>(e.IntValue[faces::param::kTiles], kMinTiles, kMaxTiles);
}

// One in-plane axis of a face: which coordinate, start fraction, step sign and
// the tile count that divides its extent.
struct Axis {
    int coordinate; // 0 x, 1 y, 2 z
    bool fromMid;   // start at kMid (else kFaceStart)
    float sign;
};
// Describes how a face lies in the box: the coordinate it is perpendicular to, which end its plane
// sits at, the direction of its bulge and its two in-plane axes.
struct FaceAxes {
    int normal;
    bool planeFromMid;
    float bulgeSign;
    Axis column, row;
};
// Faces 0 and 1 are a pair across z, 2 and 4 across x, 3 and 5 across y; the two of a pair differ
// in plane end and bulge sign.
constexpr FaceAxes kFaces[6] = {
    {2, true, 1, {0, false, 1}, {1, false, 1}},   {2, false, -1, {0, true, -1}, {1, false, 1}},
    {0, true, 1, {2, true, -1}, {1, false, 1}},   {1, true, 1, {0, true, -1}, {2, false, 1}},
    {0, false, -1, {2, false, 1}, {1, false, 1}}, {1, false, -1, {0, false, 1}, {2, false, 1}},
};

// Reflects a coordinate that has passed the repeat count: with 2 repeats, 3 comes back as 1, so
// the texture runs backwards without a seam.
float Fold(float t, float repeats, bool mirror)
{
    return mirror && t > repeats ? 2.0f * repeats - t : t;
}

} // namespace

// Draws one face as a grid of quads in a batch of its own. Positions are worked out per axis and
// then put into x, y and z through the face's axis entry, so one loop serves the six faces.
void Element11_DrawFace(int32_t face, uint32_t colour, GuestAddr bulgeTable, int32_t repeats,
                        uint8_t rowCount, uint8_t columnCount, uint8_t depthCount,
                        GuestAddr elementAddr, float sx, float sy, float sz)
{
    Batch_Begin(render::kQuads, 1, 2);
    const Element* e = Element_At(elementAddr);
    vell::GuestMemory& memory = vell::Memory();
    // Checks the table's last float, at byte 4092, so that a table reaching past mapped memory is
    // turned down before any read.
    if (face < 0 || face > 5 || e == nullptr ||
        memory.as<float>(bulgeTable + 4 * 32 * 32 - 4) == nullptr) {
        Batch_End();
        return;
    }
    const int32_t n = TileParameter(*e) + 2;
    const float unit = k::kUnit(), base = k::kBase(), mid = k::kMid(), start = k::kFaceStart();
    // Spacing scales where a tile starts but not its size, so a value above 1 opens gaps: at 1.5,
    // tiles of length 1 start at 0 and 1.5.
    const float spacing[3] = {float(e->FloatValue[faces::param::kSpacingX]) + unit,
                              float(e->FloatValue[faces::param::kSpacingY]) + unit,
                              float(e->FloatValue[faces::param::kSpacingZ]) + unit};
    const float extent[3] = {sx, sy, sz};
    // Tiles along x follow the column count, along y the row count, along z the third.
    const float counts[3] = {float(columnCount), float(rowCount), float(depthCount)};
    const bool mirror = (int32_t(e->IntValue[faces::param::kOptions]) & 1) != 0;
    const float reps = float(repeats);
    float du = reps / float(columnCount);
    float dv = reps / float(rowCount);
    // The longer step carries the coordinates past the repeat count, where Fold turns them back;
    // with a scale of 2 they end where they began.
    if (mirror) {
        du = du * k::kSpanScale();
        dv = dv * k::kSpanScale();
    }
    const FaceAxes& axes = kFaces[face];
    // The spacing along the normal moves the face itself, so opposite faces part as their tiles
    // do.
    const float plane =
        spacing[axes.normal] * (axes.planeFromMid ? mid : start) * extent[axes.normal];
    auto bulge = [&](int32_t a, int32_t b) {
        // The far edge of the last tile has index n, which is read as 0; Element11_Run stores
        // equal heights at both.
        a = a >= n ? a - n : a;
        b = b >= n ? b - n : b;
        return memory.read<float>(bulgeTable + 4u * (uint32_t(a) * kBulgeStride + uint32_t(b)));
    };
    const Axis& col = axes.column;
    const Axis& row = axes.row;
    // The sign sets the direction in which tiles are laid, and with it the side from which the
    // quads wind.
    const float colStep = col.sign * extent[col.coordinate] / counts[col.coordinate];
    const float rowStep = row.sign * extent[row.coordinate] / counts[row.coordinate];
    float rowAcc = (row.fromMid ? mid : start) * extent[row.coordinate];
    float v = base;
    for (uint8_t r = 0; r < rowCount; ++r) {
        // rowAcc runs on without spacing; scaling it here and adding the plain step keeps the
        // tile's own length unchanged.
        const float rowNear = spacing[row.coordinate] * rowAcc;
        const float rowFar = rowNear + rowStep;
        const float vNext = v + dv;
        float colAcc = (col.fromMid ? mid : start) * extent[col.coordinate];
        float u = base;
        for (uint8_t c = 0; c < columnCount; ++c) {
            const float colNear = spacing[col.coordinate] * colAcc;
            const float colFar = colNear + colStep;
            const float uNext = u + du;
            struct Corner {
                float colEdge, rowEdge;
                int32_t a, b;
                float tu, tv;
            };
            // The corners go round the tile. The column selects the first bulge index and the row
            // the second, and neighbouring tiles share the indices of their common edge.
            const Corner corners[4] = {{colNear, rowNear, c, r, u, v},
                                       {colNear, rowFar, c, r + 1, u, vNext},
                                       {colFar, rowFar, c + 1, r + 1, uNext, vNext},
                                       {colFar, rowNear, c + 1, r, uNext, v}};
            for (const Corner& q : corners) {
                float p[3];
                // The normal, column and row coordinates of a face differ, so these three stores
                // fill the whole position.
                p[col.coordinate] = q.colEdge;
                p[row.coordinate] = q.rowEdge;
                p[axes.normal] = plane + axes.bulgeSign * bulge(q.a, q.b);
                const float tu = Fold(q.tu, reps, mirror), tv = Fold(q.tv, reps, mirror);
                Batch_VertexColourTex(colour, tu, tv, tu, tv, p[0], p[1], p[2]);
            }
            colAcc = colAcc + colStep;
            u = uNext;
        }
        rowAcc = rowAcc + rowStep;
        v = vNext;
    }
    Batch_End();
}

// Rebuilds the shared bulge grid for this element, sets its transform and textures, then draws the
// faces that have a texture. The grid must be filled before the first face, which reads it by
// address.
void Element11_Run(GuestAddr addr, GuestAddr layerMatrix)
{
    const Element* e = Element_At(addr);
    vell::GuestBlock state = Game_State();
    if (e == nullptr || !state)
        return;
    const int32_t tiles = TileParameter(*e);
    const int32_t n = tiles + 2;
    const int32_t h = n >> 1;
    // The smallest of the three sizes scales the curvature, so a flat box does not get the bulge
    // of its longest side.
    float m = e->FloatValue[faces::param::kSizeX];
    if (m > float(e->FloatValue[faces::param::kSizeY]))
        m = e->FloatValue[faces::param::kSizeY];
    if (m > float(e->FloatValue[faces::param::kSizeZ]))
        m = e->FloatValue[faces::param::kSizeZ];
    const float curvature = m * float(e->FloatValue[faces::param::kCurvature]);
    uint32_t colour = 0xFFFFFF00u | (uint32_t(int32_t(e->IntValue[faces::param::kAlpha])) & 0xFFu);
    if (e->IntValue[faces::param::kDrawingMode] > 0)
        colour = (colour & 0xFFFF00FFu) |
                 ((uint32_t(int32_t(e->IntValue[faces::param::kBlue])) & 0xFFu) << 8);
    const float bulgeBase =
        (float(e->FloatValue[faces::param::kBulgeBase]) * k::kBulgeScale()) / float(30 - tiles);
    auto grid = state[gs::FaceBulgeGrid];
    // One quarter is computed and mirrored into the other three. With n = 8, entry (1, 2) also
    // fills (7, 2), (7, 6) and (1, 6) with 2 x curvature + base. Halves meet for odd n too: n = 5
    // computes 0..2 and mirrors to 3..5.
    for (int32_t j = 0; j <= h; ++j) {
        for (int32_t i = 0; i <= h; ++i) {
            const float v = std::fma(float(j * i), curvature, bulgeBase);
            grid[uint32_t(j * 32 + i)] = v;
            grid[uint32_t((n - j) * 32 + i)] = v;
            grid[uint32_t((n - j) * 32 + (n - i))] = v;
            grid[uint32_t(j * 32 + (n - i))] = v;
        }
    }
    const GuestAddr mat = ScratchMatrix(0), r = ScratchMatrix(1);
    Mat_RotationAxis(mat, 'y', e->FloatValue[faces::param::kAngleY]);
    Mat_RotationAxis(r, 'x', e->FloatValue[faces::param::kAngleX]);
    Mat_Multiply(mat, r, mat);
    Mat_RotationAxis(r, 'z', e->FloatValue[faces::param::kAngleZ]);
    // The z rotation goes in front, giving z x y x x; translation and layer matrix follow, so the
    // box turns about its own centre before it is moved.
    Mat_Multiply(r, mat, mat);
    Mat_Translation(r, e->FloatValue[faces::param::kX], -float(e->FloatValue[faces::param::kY]),
                    e->FloatValue[faces::param::kZ]);
    Mat_Multiply(mat, r, mat);
    Mat_Multiply(mat, layerMatrix, mat);
    Mat_SetSlot(mat, 0);
    Shader_SelectDrawingMode(e->IntValue[faces::param::kDrawingMode]);
    // Texture number 0 leaves the slot as it was bound before.
    if (e->IntValue[faces::param::kTexture1] != 0)
        Tex_BindSlot1(e->IntValue[faces::param::kTexture1]);
    if (e->IntValue[faces::param::kTexture2] != 0)
        Tex_BindSlot2(e->IntValue[faces::param::kTexture2]);
    const float span = k::kSpanScale();
    const float sx = span * float(e->FloatValue[faces::param::kSizeX]),
                sy = span * float(e->FloatValue[faces::param::kSizeY]),
                sz = span * float(e->FloatValue[faces::param::kSizeZ]);
    const uint8_t count = uint8_t(n & 0xFF);
    for (int32_t face = 0; face < 6; ++face) {
        // A face without a texture is left out, which allows open boxes.
        if (e->IntValue[faces::param::kFaceTextures + face] == 0)
            continue;
        Tex_BindSlot0(e->IntValue[faces::param::kFaceTextures + face]);
        Element11_DrawFace(face, colour, state.addressOf(gs::FaceBulgeGrid),
                           e->IntValue[faces::param::kRepeats], count, count, count, addr, sx, sy,
                           sz);
    }
    // Gives slot 0 back to the layer, since the box transform was meant for these faces alone.
    Mat_SetSlot(layerMatrix, 0);
}

void Faces_RegisterElementTypes()
{
    ElementType_Register(element_type::kTexturedFaces,
                         {element_call::WithView<Element11_Run>, nullptr});
}
