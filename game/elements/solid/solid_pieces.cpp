// The procedural solid's vertex emitter and its three ready-made pieces: a flat
// square, a turned quad and a bipyramid. Each face carries one random value.
#include "game/elements/solid/solid.h"

#include <utility>

#include "game/core/random.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"

namespace solid {

namespace k = img::eb;
using elements_b::Vec3;

// Transforms in place in scratch vector 0, so each call overwrites what the last one left there;
// the result is copied out before returning.
Vec3 TransformCoord(GuestAddr matrix, Vec3 p)
{
    const GuestAddr v = elements_b::ScratchVec(0, p);
    Vec_TransformCoord(matrix, v, v);
    return elements_b::LoadVec(v);
}

// Subtracts in double and narrows once. Each call takes the next random value, so adding, dropping
// or reordering calls changes every later face of a seeded style.
float FaceValue()
{
    return float(double(Rand_Float(k::kJitterRange())) - double(k::kJitterOffset()));
}

void Element16_EmitVertex(Vec3 position, uint32_t colour, Vec3 attribute, float u, float v, float s)
{
    const float base = k::kBase();
    Batch_Colour(colour);
    Batch_TexCoord(u, v);
    Batch_TexCoord(u, v);
    Batch_Attribute4(0, attribute.x, attribute.y, attribute.z, base);
    Batch_Attribute4(1, s, s, s, base);
    Batch_VertexEntry(position.x, position.y, position.z);
}

// Splits the square along the p0 to p2 diagonal into two triangles, so the open batch must be a
// triangle list. A half size of 2 gives a side of 4.
void Element16_BuildFlatSquare(uint32_t colour, float s)
{
    const float base = k::kBase(), unit = k::kUnit();
    const Vec3 p0{-s, s, base}, p1{s, s, base}, p2{s, -s, base}, p3{-s, -s, base};
    const float j1 = FaceValue();
    Element16_EmitVertex(p0, colour, p0, base, base, j1);
    Element16_EmitVertex(p1, colour, p0, unit, base, j1);
    Element16_EmitVertex(p2, colour, p0, unit, unit, j1);
    const float j2 = FaceValue();
    Element16_EmitVertex(p0, colour, p1, base, base, j2);
    Element16_EmitVertex(p2, colour, p1, unit, unit, j2);
    Element16_EmitVertex(p3, colour, p1, base, unit, j2);
}

// Emits four vertices in outline order, so it needs a quad batch. The offset shifts the rectangle
// along y before the matrix is applied, so a rotation swings it around the origin at that
// distance: half height 2 and offset 10 put its edges at y 12 and 8.
void Element16_BuildTurnedQuad(uint32_t colour, GuestAddr matrix, float d, float a, float b)
{
    const float base = k::kBase(), unit = k::kUnit();
    const float j = FaceValue();
    const float top = b + d;
    const float bottom = -b + d;
    Vec3 corners[4] = {{-a, top, base}, {a, top, base}, {a, bottom, base}, {-a, bottom, base}};
    for (Vec3& c : corners)
        c = TransformCoord(matrix, c);
    const float tex[4][2] = {{base, base}, {unit, base}, {unit, unit}, {base, unit}};
    for (int i = 0; i < 4; ++i) {
        Batch_Colour(colour);
        Batch_TexCoord(tex[i][0], tex[i][1]);
        Batch_TexCoord(tex[i][0], tex[i][1]);
        Batch_Attribute4(0, base, d, base, base);
        Batch_Attribute4(1, j, j, j, base);
        Batch_VertexEntry(corners[i].x, corners[i].y, corners[i].z);
    }
}

// Joins the four edges of a square base to each of two apexes, giving eight triangles for a
// triangle-list batch. Both apex heights are signed distances from the base plane: with z 5,
// heights 2 and -1 put the apexes at 7 and 4.
void Element16_BuildBipyramid(GuestAddr matrix, uint32_t colour, int32_t swapYZ, float z, float s,
                              float h1, float h2)
{
    const float base = k::kBase(), unit = k::kUnit(), mid = k::kMid();
    Vec3 v[6] = {{-s, -s, z}, {s, -s, z},           {s, s, z},
                 {-s, s, z},  {base, base, z + h1}, {base, base, z + h2}};
    for (Vec3& p : v) {
        // The swap must precede the transform: it lays the piece's axis along y, which is what
        // lets style 7 swing it with a rotation about z.
        if (swapYZ != 0)
            std::swap(p.y, p.z);
        p = TransformCoord(matrix, p);
    }
    // Base corners with their texture coordinates, in the order the edges run.
    const float tex[4][2] = {{base, base}, {unit, base}, {unit, unit}, {base, unit}};
    for (int half = 0; half < 2; ++half) {
        const Vec3& apex = v[4 + half];
        for (int t = 0; t < 4; ++t) {
            // The mask closes the loop: edge 3 runs from corner 3 back to corner 0.
            const int a = t, b = (t + 1) & 3;
            const float j = FaceValue();
            Element16_EmitVertex(v[a], colour, v[a], tex[a][0], tex[a][1], j);
            Element16_EmitVertex(v[b], colour, v[a], tex[b][0], tex[b][1], j);
            Element16_EmitVertex(apex, colour, v[a], mid, mid, j);
        }
    }
}

} // namespace solid
