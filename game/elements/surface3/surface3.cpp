// The type-3 handler: the shared grid is sampled from the chosen shape, scaled,
// given normals, and emitted as one quad-list batch.
#include "game/elements/surface3/surface3.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/core/random.h"
#include "game/display/element_frame.h"
#include "game/display/element_record.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "platform/crt/crt.h"

namespace {

using namespace surface3;
namespace k = img::surface3;

// Draws the parametric surface element from one grid in guest memory that serves whichever element
// runs. Element03_Run sets the drawing state and world matrix, stores the shape value, has the
// grid rebuilt unless the selector says to keep it, and then draws. The rebuild samples the
// formula, scales the points and computes normals from the scaled positions. Drawing copies the
// needed points into host floats and writes four vertices per cell, either into reserved batch
// space or one call at a time. A table keeps the jitter between draws until a flag requests new
// values.
constexpr uint32_t kCellColour = 0x010000FF;
constexpr int32_t kChordTries = 10;

struct Vec {
    float x = 0, y = 0, z = 0;
};
Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator+(Vec a, Vec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

GridPoint* Grid()
{
    return vell::Memory().as<GridPoint>(img::surface3_layout::kGrid);
}

Vec Position(const GridPoint& p)
{
    return {p.x, p.y, p.z};
}

// A grid point read once into host floats, for the mesh's many reads of it.
struct HostPoint {
    float x, y, z;
    float nx, ny, nz;
};

Vec Position(const HostPoint& p)
{
    return {p.x, p.y, p.z};
}

// The chord of the cubic Hermite curve from the point (offset 0) to B with end
// tangents B - A and C, walked until it is at least Nmin long (ten tries).
CRT_INLINE_INTO_CLONES Vec ChordSearch(Vec a, Vec b, Vec c)
{
    const Vec d = b - a;
    // The curve is q * p^3 + r * p^2 + d * p. With a = -1, b = 1 and c = 3 on one axis, d = 2, q =
    // 3 and r = -4, so p = 1 gives 3 - 4 + 2 = 1, which is b, with slope 9 - 8 + 2 = 3, which is
    // c.
    const Vec q = c - b - a;
    const Vec r = a - q;
    const double minimum = k::Nmin();
    const double step = k::Ndt();
    float p = k::Nt0();
    Vec chord;
    for (int32_t i = 0; i < kChordTries; ++i) {
        const float p2 = p * p;
        auto eval = [&](float qc, float dc, float rc) {
            double inner = std::fma(double(qc), double(p2), double(dc));
            return float(std::fma(inner, double(p), double(rc) * double(p2)));
        };
        chord = {eval(q.x, d.x, r.x), eval(q.y, d.y, r.y), eval(q.z, d.z, r.z)};
        double length = std::sqrt(double(chord.x) * chord.x + double(chord.y) * chord.y +
                                  double(chord.z) * chord.z);
        // If ten tries stay too short, the tenth chord is returned. Coincident points therefore
        // give a zero chord, which Element03_ComputeNormals has to cope with.
        if (length >= minimum)
            break;
        p = float(double(p) + step);
    }
    return chord;
}

// Sends one vertex through the batch calls. Put must store the same values field by field, or the
// mesh would change with the amount of room in the batch.
void Emit(const GridPoint& p, float s, float t, Vec centre, float jitter)
{
    Batch_Colour(kCellColour);
    Batch_TexCoord(s, t);
    Batch_TexCoord(s, t);
    Batch_Normal(p.nx, p.ny, p.nz);
    Batch_Attribute4(0, centre.x, centre.y, centre.z, img::RestValue());
    Batch_Attribute4(1, jitter, jitter, jitter, img::RestValue());
    Batch_VertexEntry(p.x, p.y, p.z);
}

void BuildGrid(const Element& element, int32_t n)
{
    // Selector 0 and 1 both mean kind 0, 2 means kind 1, and 17 means kind 16. From 18 on the kind
    // lies outside the shape table.
    const int32_t kind = (n == 0 ? 1 : n) - 1;
    const ShapeRange range = ShapeRangeOf(kind);
    const float sx = element.FloatValue[param::kScaleX];
    const float syz = element.FloatValue[param::kScaleYZ];
    // Every row walks the same u and every column the same v.
    float us[kGridSize], vs[kGridSize];
    float t = k::G0();
    for (int32_t row = 0; row < kGridSize; ++row) {
        // Computes start + (end - start) * t with a single final rounding. t is a running sum, so
        // the last value carries the rounding of the steps before it.
        vs[row] =
            float(std::fma(double(range.vEnd - range.vStart), double(t), double(range.vStart)));
        t = t + k::Gd();
    }
    float s = k::G0();
    for (int32_t column = 0; column < kGridSize; ++column) {
        us[column] =
            float(std::fma(double(range.uEnd - range.uStart), double(s), double(range.uStart)));
        s = s + k::Gd();
    }
    float points[3 * kGridSize * kGridSize];
    SampleGrid(kind, us, kGridSize, vs, kGridSize, points);
    GridPoint* grid = Grid();
    for (int32_t i = 0; i < kGridSize * kGridSize; ++i) {
        GridPoint& p = grid[i];
        p.x = points[3 * i] * sx;
        p.y = points[3 * i + 1] * syz;
        p.z = points[3 * i + 2] * syz;
    }
    // Normals come after scaling because x has its own factor: stretching the axes unequally would
    // tilt normals taken from the unscaled shape.
    Element03_ComputeNormals(img::surface3_layout::kGrid, kGridSize, kGridSize);
}

// The cell's vertex as Emit gives it, written whole into a staged vertex.
void Put(render::BatchVertex& v, const HostPoint& p, float s, float t, Vec centre, float jitter)
{
    // Rotates the low byte to the top for the staged layout: 0x010000FF becomes 0x00010000 |
    // 0xFF000000 = 0xFF010000.
    v.colour = (kCellColour >> 8) | (kCellColour << 24);
    v.u0 = s;
    v.v0 = t;
    v.u1 = s;
    v.v1 = t;
    v.nx = p.nx;
    v.ny = p.ny;
    v.nz = p.nz;
    const float k0 = img::RestValue();
    const float attributes[2][4] = {{centre.x, centre.y, centre.z, k0},
                                    {jitter, jitter, jitter, k0}};
    for (int32_t i = 0; i < 4; ++i) {
        v.attribute0[i] = attributes[0][i];
        v.attribute1[i] = attributes[1][i];
    }
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
}

void DrawMesh()
{
    vell::GuestMemory& memory = vell::Memory();
    const GridPoint* grid = Grid();
    const bool jitterOn = memory.read<uint32_t>(img::surface3_layout::kJitterFlag) != 0;
    // The jitter of the drawn cells, one row of kJitterRowFloats per row of cells.
    constexpr uint32_t kJitterBytes =
        4 * (uint32_t(kDrawnCells - 1) * kJitterRowFloats + kDrawnCells);
    // The last row needs no padding: 3 cells a side with 5 floats a row would take 4 * (2 * 5 + 3)
    // = 52 bytes. If the span comes back empty, the pointer is null and the jitter is 0.
    auto* jitterTable = reinterpret_cast<be<float>*>(
        memory.span(img::surface3_layout::kJitterTable, kJitterBytes).data());
    const float td = k::Td();
    Batch_Begin(render::kQuads, 1, 1);
    // The whole mesh goes straight into the batch when it has room for it.
    constexpr int32_t kMeshVertices = 4 * kDrawnCells * kDrawnCells;
    render::BatchVertex* staged = Batch_Reserve(kMeshVertices);
    // The drawn cells' corners (rows and columns 1..kDrawnCells + 1) in host floats.
    constexpr int32_t kCorners = kDrawnCells + 1;
    HostPoint points[kCorners * kCorners];
    for (int32_t r = 1; r <= kCorners; ++r)
        for (int32_t c = 1; c <= kCorners; ++c) {
            const GridPoint& g = grid[r * kGridSize + c];
            // The copy drops the grid's outer row and column, so grid row 1, column 1 becomes
            // point 0. For these corners to have fresh normals, kDrawnCells + 1 must not exceed
            // kGridSize - 3.
            points[(r - 1) * kCorners + (c - 1)] = {g.x, g.y, g.z, g.nx, g.ny, g.nz};
        }
    float t = img::RestValue();
    for (int32_t r = 1; r <= kDrawnCells; ++r) {
        float s = img::RestValue();
        for (int32_t c = 1; c <= kDrawnCells; ++c) {
            const int32_t at = (r - 1) * kCorners + (c - 1);
            // The corners go round the cell, not row by row, as a quad needs. gridCorners, cs and
            // ct below follow the same order and must change together with this one.
            const HostPoint* corners[4] = {&points[at], &points[at + 1], &points[at + kCorners + 1],
                                           &points[at + kCorners]};
            Vec sum = Position(*corners[0]) + Position(*corners[1]);
            sum = sum + Position(*corners[2]);
            sum = sum + Position(*corners[3]);
            const float kc = k::Kc();
            const Vec centre{sum.x * kc, sum.y * kc, sum.z * kc};
            be<float>* jitter =
                jitterTable ? jitterTable + (uint32_t(r - 1) * kJitterRowFloats + uint32_t(c - 1))
                            : nullptr;
            const GridPoint* gridCorners[4] = {
                &grid[r * kGridSize + c], &grid[r * kGridSize + c + 1],
                &grid[(r + 1) * kGridSize + c + 1], &grid[(r + 1) * kGridSize + c]};
            const float cs[4] = {s, s + td, s + td, s};
            const float ct[4] = {t, t, t + td, t + td};
            for (int32_t i = 0; i < 4; ++i) {
                if (jitterOn) {
                    // Drawn for each corner but stored in one entry per cell, so a refresh gives
                    // the corners four values and later draws repeat the last. The draw happens
                    // even without a table, which keeps the random sequence in step.
                    const float value = Rand_Unit() * k::Jk();
                    if (jitter)
                        *jitter = value;
                }
                const float j = jitter ? float(*jitter) : 0.0f;
                if (staged)
                    Put(*staged++, *corners[i], cs[i], ct[i], centre, j);
                else
                    Emit(*gridCorners[i], cs[i], ct[i], centre, j);
            }
            s = s + td;
        }
        t = t + td;
    }
    // staged has moved past the last vertex but is still non-null, so it still tells which path
    // was taken. The count matches the four Put calls per cell.
    if (staged)
        Batch_Commit(kMeshVertices);
    Batch_End();
    // Cleared after the loop has used it, so the next draw reuses the stored jitter unless the
    // flag is set again.
    memory.write<uint32_t>(img::surface3_layout::kJitterFlag, 0);
}

} // namespace

CRT_FMA_CLONES void Element03_ComputeNormals(vell::GuestAddr gridAddr, int32_t columns,
                                             int32_t rows)
{
    const vell::GuestMemory& memory = vell::Memory();
    // A normal reads one neighbour before and two after its point, so 4 is the smallest side that
    // works. A 4 x 4 grid gets one normal, at row 1, column 1.
    if (columns < 4 || rows < 4 ||
        !memory.isCommitted(gridAddr, uint64_t(columns) * uint64_t(rows) * sizeof(GridPoint)))
        return;
    GridPoint* grid = memory.as<GridPoint>(gridAddr);
    // The positions, read once into host floats: each point's normal reads
    // seven of them, and writing the normals changes none.
    static thread_local std::vector<Vec> positions;
    // The vector is kept per thread to reuse its storage between calls; the loop below overwrites
    // its contents before they are read.
    positions.resize(size_t(columns) * size_t(rows));
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = Position(grid[i]);
    auto at = [&](int32_t row, int32_t column) {
        return positions[size_t(row) * size_t(columns) + size_t(column)];
    };
    // The first row and column and the last two of each are skipped, so their normals keep
    // whatever the grid held before.
    for (int32_t j = 1; j <= rows - 3; ++j)
        for (int32_t k = 1; k <= columns - 3; ++k) {
            const Vec p = at(j, k);
            const Vec a = ChordSearch(at(j, k - 1) - p, at(j, k + 1) - p, at(j, k + 2) - p);
            const Vec b =
                ChordSearch(at(std::max(j - 1, 0), k) - p, at(std::min(j + 1, rows - 1), k) - p,
                            at(std::min(j + 2, rows - 1), k) - p);
            Vec n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
            const float length2 = n.x * n.x + n.y * n.y + n.z * n.z;
            // Parallel or zero chords can leave a zero cross product; the test avoids dividing by
            // zero and stores the zero vector.
            if (length2 != 0.0f) {
                const float length = std::sqrt(length2);
                n = {n.x / length, n.y / length, n.z / length};
            }
            GridPoint& record = grid[j * columns + k];
            record.nx = n.x;
            record.ny = n.y;
            record.nz = n.z;
        }
}

void Element03_Run(vell::GuestAddr elementAddr, vell::GuestAddr view)
{
    Element* element = Element_At(elementAddr);
    if (!element)
        return;
    Element_AcknowledgeSetup(*element);

    // Rounds up, so a product of 2.0 selects 2 but 2.1 selects 3. Products above -2 and up to -1
    // give -1, which keeps the grid.
    const int32_t n =
        crt::trunc_sat(std::ceil(double(element->FloatValue[param::kShape] * k::Ks())));
    Shader_SelectDrawingMode(element->IntValue[param::kDrawingMode]);
    Element_BindTexture(0, element->IntValue[param::kTexture0]);
    Element_BindTexture(1, element->IntValue[param::kTexture1]);

    // World matrix: turned about z, then y, then x, moved, then into the view.
    vell::GuestMemory& memory = vell::Memory();
    const GuestAddr scratch = img::surface3_layout::kMatrices;
    const GuestAddr t = scratch, rx = scratch + 64, ry = scratch + 128, rz = scratch + 192;
    const GuestAddr m1 = scratch + 256, m2 = scratch + 320, w = scratch + 384;
    Mat_Translation(t, element->FloatValue[param::kX], -float(element->FloatValue[param::kY]),
                    element->FloatValue[param::kZ]);
    Mat_RotationAxis(rx, 'x', element->FloatValue[param::kAngleX]);
    Mat_RotationAxis(ry, 'y', element->FloatValue[param::kAngleY]);
    Mat_RotationAxis(rz, 'z', element->FloatValue[param::kAngleZ]);
    Mat_Multiply(ry, rx, m1);
    Mat_Multiply(rz, m1, m2);
    // m1 is reused as a target here; this works because its earlier product has already gone into
    // m2.
    Mat_Multiply(m2, t, m1);
    Mat_Multiply(m1, view, w);
    Element_SetWorldTransform(w);

    // SampleGrid reads this value from guest memory, so it has to be stored before BuildGrid runs.
    memory.write<float>(
        img::surface3_layout::kShapeParam,
        float(k::Pc() * (double(element->FloatValue[param::kShapeParam]) - k::Pb())));

    // n = -1 keeps the last grid; n beyond the shapes keeps kind 0's range.
    if (n != -1)
        BuildGrid(*element, n);
    // Runs even when the grid was kept, and then draws whatever was last built there, possibly by
    // another element of this type.
    DrawMesh();
}

void Surface3_RegisterElementTypes()
{
    // The handler allocates nothing per element, as its grid, jitter table and matrices are fixed
    // blocks, so no destroy work is registered.
    ElementType_Register(element_type::kParametricSurface,
                         {&element_call::WithView<&Element03_Run>, &Element_DestroyNone});
}
