// The type-10 handler: once after every set-up it fills the grid from the four
// curves, colours the playfield band, computes the normals and records the
// band's 64 x 64 quads into retained batch slot 1.
#include <algorithm>
#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/random.h"
#include "game/core/surface_grid.h"
#include "game/display/element_record.h"
#include "game/elements/elements_b_globals.h"
#include "game/elements/surface/surface.h"
#include "game/render/batch.h"
#include "game/services/colour.h"
#include "game/services/vector.h"

namespace {

namespace k = img::eb;
namespace sp = playfield_surface::param;
using elements_b::Vec3;

// Rebuilds the surface mesh in stages that share one vertex grid, 65 records to a row, held in
// guest memory. Element10_Run decides whether a rebuild is due, has positions interpolated between
// the curves and the band coloured, then calls Element10_BuildMesh. That step computes normals
// from the finished positions, closes the seam if the mode asks for it, and emits the quads. The
// order matters because the stages read what earlier ones stored: normals need positions, the seam
// copy needs normals and colours, and the quads need both.
constexpr int32_t kColumns = int32_t(kSurfaceColumns);
constexpr int32_t kBandRow = int32_t(kSurfaceBandFirstRow);
constexpr int32_t kBandCells = int32_t(kSurfaceBandRows);
constexpr int32_t kSampleTries = 10;
constexpr int32_t kSurfaceSlot = 1;

Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(Vec3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

Vec3 Position(const SurfaceVertex& v)
{
    return {v.position[0], v.position[1], v.position[2]};
}
Vec3 Normal(const SurfaceVertex& v)
{
    return {v.normal[0], v.normal[1], v.normal[2]};
}

// The vector routines' arithmetic (Vec3_Length, Vec3_Cross, Vec3_Normalize).
float Length(Vec3 v)
{
    float s = v.y * v.y;
    s = std::fma(v.x, v.x, s);
    s = std::fma(v.z, v.z, s);
    return std::sqrt(s);
}
Vec3 Cross(Vec3 a, Vec3 b)
{
    // In each component one product is rounded and the other fused exactly, so plain products
    // could change the low bits. Swapping a and b reverses the vector.
    return {std::fma(a.y, b.z, -(a.z * b.y)), std::fma(a.z, b.x, -(a.x * b.z)),
            std::fma(a.x, b.y, -(a.y * b.x))};
}
Vec3 Normalize(Vec3 v)
{
    float s = v.y * v.y;
    s = std::fma(v.x, v.x, s);
    s = std::fma(v.z, v.z, s);
    if (s == k::kBase())
        return v;
    return v * (k::kUnit() / std::sqrt(s));
}

// The cubic through 0 and N1 with end tangents from L and N2, at s.
Vec3 Cubic(Vec3 a, Vec3 b, Vec3 c, float s)
{
    // With L = -1, N1 = 1 and N2 = 2 along one axis, the callers' coefficients are a = 2, b = -3
    // and c = 2. At s = 1 that gives 2 - 3 + 2 = 1, which is N1, with slope 6 - 6 + 2 = 2, which
    // is N2.
    const float s2 = s * s;
    const float s3 = s2 * s;
    return a * s3 + b * s2 + c * s;
}

// Fill of the whole grid from the curves (rows 0..127, columns 0..64).
void FillGrid(SurfaceVertex* grid, const SurfaceCurves& curves, const Element& driver)
{
    const float depthStep = driver.FloatValue[sp::kDepthStep];
    const float paramScale = k::kParamScale();
    const float leadStep = depthStep * paramScale;
    float z = depthStep * paramScale * k::kGridScale() * k::kDepthScale();
    float texV = k::kBase();
    float t = k::kBase();
    for (int32_t r = 0; r < int32_t(kSurfaceRows); ++r) {
        const SurfaceCurvePoint* from = curves.c;
        const SurfaceCurvePoint* to = curves.a;
        float step = k::kRowStep();
        // The sections blend c to a, a to b and b to d in turn, so t restarts at both borders.
        // Without that, a section would begin where the previous blend stopped.
        if (r == kBandRow || r == int32_t(kSurfaceLeadOutFirstRow))
            t = k::kBase();
        if (r >= int32_t(kSurfaceLeadOutFirstRow)) {
            from = curves.b;
            to = curves.d;
        } else if (r >= kBandRow) {
            from = curves.a;
            to = curves.b;
            step = k::kBandStep();
        }
        float texU = k::kBase();
        for (int32_t c = 0; c < kColumns; ++c) {
            SurfaceVertex& v = grid[r * kColumns + c];
            v.position[0] = Math_Lerp(from[c].x, to[c].x, t);
            v.position[1] = Math_Lerp(from[c].y, to[c].y, t);
            v.position[2] = z;
            v.texU = texU;
            v.texV = texV;
            texU = texU + k::kTexStep();
        }
        t = t + step;
        texV = texV + k::kTexStep();
        // The gap leading into kBandRow still uses the lead step; the gaps after it, lead-out
        // included, use the full depth step.
        z = z + (r < kBandRow ? leadStep : depthStep);
    }
}

// Row colours of the band fading from white to black, with a 4-wide checker.
// Row 96 and column 64 continue the pattern, so every colour the mesh reads is
// defined before the rows are closed.
void ColourBand(SurfaceVertex* grid, int32_t options)
{
    // The mask keeps bit 2 of an index. With both options on, column 4 of row 0 gives 4 ^ 0 = 4
    // and is tinted, while column 4 of row 4 gives 0 and is not. One option alone makes stripes.
    const int32_t colMask = (options & playfield_surface::kColourColumns) ? 4 : 0;
    const int32_t rowMask = (options & playfield_surface::kColourRows) ? 4 : 0;
    float t = k::kBase();
    for (int32_t i = 0; i <= kBandCells; ++i) {
        const uint32_t rowColour = Colour_Lerp(0xFFFFFFFFu, 0x00000000u, t);
        for (int32_t j = 0; j < kColumns; ++j) {
            const bool checker = ((j & colMask) ^ (i & rowMask)) != 0;
            // Bits 8 to 15 alone are inverted, so 0xFFFFFFFF becomes 0xFFFF00FF. The low byte is
            // kept because Element10_BuildMesh uses it as an alpha factor.
            grid[(kBandRow + i) * kColumns + j].colour =
                checker ? rowColour ^ 0x0000FF00u : rowColour;
        }
        t = t + k::kBandStep();
    }
}

// The mesh texture coordinate of a running value: mirrored above the middle.
float MirrorU(float u)
{
    // Above kMid the value is reflected, so kMirror + d becomes kMirror - d. The negated test
    // returns a NaN unchanged.
    if (!(u > k::kMid()))
        return u;
    return float(2.0 * k::kMirror() - double(u));
}

} // namespace

// Takes a chord along the row and one along the column at each point and stores their normalised
// cross product. Positions are read and normals written, so updating in place does not disturb
// later points. With the band's arguments and kBandRow at 32, the loops cover rows 31 to 96 and
// columns 0 to 65.
void Element10_ComputeNormals(GuestAddr vertices, int32_t firstColumn, int32_t firstRow,
                              int32_t columns, int32_t rows)
{
    vell::GuestMemory& memory = vell::Memory();
    const int32_t total = int32_t(kSurfaceVertexCount);
    SurfaceVertex* grid = memory.as<SurfaceVertex>(vertices);
    if (grid == nullptr || memory.as<uint8_t>(vertices + kSurfaceVertexBlockSize - 1) == nullptr)
        return;
    // Records are addressed as row * 65 + column; reads that would leave the
    // block take the nearest record inside it.
    auto pos = [&](int32_t row, int32_t column) {
        const int32_t index = std::clamp(row * kColumns + column, 0, total - 1);
        return Position(grid[index]);
    };
    const double w1 = k::kColumnWeights[0], w2 = k::kColumnWeights[1], w3 = k::kColumnWeights[2];
    const double distance = k::kSampleDistance();
    for (int32_t r = firstRow - 1; r <= firstRow + rows; ++r) {
        for (int32_t c = firstColumn; c <= firstColumn + columns + 1; ++c) {
            const int32_t index = r * kColumns + c;
            // The index is linear: row 32, column 65 is record 32 * 65 + 65 = 2145, which is also
            // row 33, column 0. If that row is in the loop, its own pass stores the final normal.
            if (index < 0 || index >= total)
                continue;
            const Vec3 p = Position(grid[index]);
            // At column 0 the previous point is the point itself, so l is zero and the start
            // tangent is n1.
            const Vec3 l = pos(r, std::max(c - 1, 0)) - p;
            const Vec3 n1 = pos(r, c + 1) - p;
            const Vec3 n2 = pos(r, c + 2) - p;
            const Vec3 a = n2 - n1 - l;
            const Vec3 b = l * 2.0f + n1 - n2;
            const Vec3 cc = n1 - l;
            float s = k::kSampleStart();
            Vec3 rowTangent;
            // Lengthens the walk along the curve until the chord reaches the sample distance,
            // since a very short chord gives a poor direction. After ten short tries the last
            // chord is used.
            for (int32_t tries = 0; tries < kSampleTries; ++tries) {
                rowTangent = Cubic(a, b, cc, s);
                if (!(double(Length(rowTangent)) < distance))
                    break;
                s = s + k::kSampleStep();
            }
            const Vec3 lc = pos(std::max(r - 1, 0), c) - p;
            const Vec3 n1c = pos(r + 1, c) - p;
            const Vec3 n2c = pos(r + 2, c) - p;
            const Vec3 ac = n2c - n1c - lc;
            const Vec3 bc = lc * 2.0f + n1c - n2c;
            const Vec3 ccc = n1c - lc;
            auto weigh = [&](float x, float y, float z) {
                return float(double(x) * w1 + double(y) * w2 + double(z) * w3);
            };
            // No search here: the linear, square and cubic coefficients are summed with fixed
            // weights in double, then rounded once per component.
            const Vec3 columnTangent{weigh(ccc.x, bc.x, ac.x), weigh(ccc.y, bc.y, ac.y),
                                     weigh(ccc.z, bc.z, ac.z)};
            const Vec3 n = Normalize(Cross(rowTangent, columnTangent));
            grid[index].normal[0] = n.x;
            grid[index].normal[1] = n.y;
            grid[index].normal[2] = n.z;
        }
    }
}

void Element10_BuildMesh(GuestAddr surfaceAddr)
{
    vell::GuestMemory& memory = vell::Memory();
    vell::GuestBlock state = Game_State();
    const Element* surface = Element_At(surfaceAddr);
    if (surface == nullptr || !state)
        return;
    SurfaceVertex* grid = memory.as<SurfaceVertex>(surface->Private[1]);
    const uint8_t* alphaMap = memory.as<uint8_t>(surface->Private[3]);
    if (grid == nullptr || alphaMap == nullptr)
        return;
    Element10_ComputeNormals(surface->Private[1], 0, kBandRow, kBandCells, kBandCells);

    const int32_t mode = state[gs::SurfaceMode];
    if (mode == 1 || mode == 2) {
        grid[kBandRow * kColumns + 64] = grid[kBandRow * kColumns];
    } else if (mode == 3) {
        // Column 64 becomes a full copy of column 0, so the edges meet. The copied texU does not
        // affect the quads, which use a running u, and the lift pattern agrees because 0 & 4 and
        // 64 & 4 are both 0.
        for (int32_t r = 0; r < int32_t(kSurfaceRows); ++r)
            grid[r * kColumns + 64] = grid[r * kColumns];
    }

    const int32_t options = surface->IntValue[sp::kOptions];
    const float lift =
        float(int32_t(surface->IntValue[sp::kLift])) * k::kLiftScale() * k::kLiftScale2();
    const int32_t rowMask = (options & playfield_surface::kLiftRows) ? 4 : 0;
    const int32_t colMask = (options & playfield_surface::kLiftColumns) ? 4 : 0;
    const float base = k::kBase();
    const float step = k::kBandStep();

    Batch_Begin(render::kQuads, render::kRecordTarget, kSurfaceSlot);
    float v = base;
    for (int32_t i = 0; i < kBandCells; ++i) {
        const float vNext = v + step;
        float u = base;
        for (int32_t j = 0; j < kBandCells; ++j) {
            const float uNext = u + step;
            // One value serves the four corners of a cell. A rebuild takes 64 * 64 = 4096 draws in
            // row order, so an extra draw here would shift the values of later cells.
            const float rnd = Rand_Float(k::kJitterRange()) - k::kJitterOffset();
            struct Corner {
                int32_t row, column;
                float u, v;
            };
            const Corner corners[4] = {{i, j, u, v},
                                       {i, j + 1, uNext, v},
                                       {i + 1, j + 1, uNext, vNext},
                                       {i + 1, j, u, vNext}};
            Vec3 centre = Position(grid[(kBandRow + i) * kColumns + j]);
            centre = centre + Position(grid[(kBandRow + i) * kColumns + j + 1]);
            centre = centre + Position(grid[(kBandRow + i + 1) * kColumns + j + 1]);
            centre = centre + Position(grid[(kBandRow + i + 1) * kColumns + j]);
            centre = centre * k::kQuarter();
            for (const Corner& c : corners) {
                const SurfaceVertex& vertex = grid[(kBandRow + c.row) * kColumns + c.column];
                const uint32_t colour = vertex.colour;
                // The product is truncated: 255 * 255 >> 8 = 254 and 128 * 128 >> 8 = 64.
                const uint32_t alpha =
                    (uint32_t(alphaMap[c.row * int32_t(kSurfaceCurvePoints) + c.column]) *
                     (colour & 0xFFu)) >>
                    8;
                Batch_Colour((colour & 0xFFFFFF00u) | (alpha & 0xFFu));
                const float tu = MirrorU(c.u);
                Batch_TexCoord(tu, c.v);
                Batch_TexCoord(tu, c.v);
                const Vec3 n = Normal(vertex);
                Batch_Normal(n.x, n.y, n.z);
                Batch_Attribute4(0, centre.x, centre.y, centre.z, base);
                Batch_Attribute4(1, rnd, rnd, rnd, base);
                // The corner's own row and column are tested, not the cell's, so neighbouring
                // cells move a shared vertex alike and stay joined. With both masks off, the whole
                // band moves by -lift.
                const bool raised = ((c.column & colMask) ^ (c.row & rowMask)) != 0;
                const Vec3 p = Position(vertex) + n * (raised ? lift : -lift);
                Batch_VertexEntry(p.x, p.y, p.z);
            }
            u = uNext;
        }
        v = vNext;
    }
    Batch_End();
}

void Element10_Run(GuestAddr addr)
{
    vell::GuestMemory& memory = vell::Memory();
    vell::GuestBlock state = Game_State();
    Element* e = Element_At(addr);
    if (e == nullptr || !state)
        return;
    if (state[gs::RegisteredType10Element] == 0u)
        state[gs::RegisteredType10Element] = addr;
    if (state[gs::WorldResetRequest] != 0)
        e->SetupState = 1;
    if (e->SetupState != 0)
        Element10_Setup(addr);
    // From here the blocks come from the registered element, while depth step, colours and mode
    // come from the calling one; the two can differ. Element10_BuildMesh takes its lift options
    // from the registered element.
    const GuestAddr registered = state[gs::RegisteredType10Element];
    Element* s = Element_At(registered);
    if (s == nullptr)
        return;
    state[gs::SurfaceOptionBit] =
        int32_t(e->IntValue[sp::kOptions]) & playfield_surface::kOptionBit;
    SurfaceRecord* record = memory.as<SurfaceRecord>(s->Private[0]);
    SurfaceVertex* grid = memory.as<SurfaceVertex>(s->Private[1]);
    const SurfaceCurves* curves = memory.as<SurfaceCurves>(s->Private[2]);
    if (record == nullptr || record->rebuildPending == 0)
        return;
    // Returning here leaves rebuildPending set, so a later call tries again.
    if (grid == nullptr || curves == nullptr || memory.as<uint8_t>(s->Private[3]) == nullptr)
        return; // a set-up that could not allocate its blocks: nothing to fill
    FillGrid(grid, *curves, *e);
    // Stored before Element10_BuildMesh, which reads the mode back from the state to choose the
    // seam copy.
    state[gs::SurfaceMode] =
        (int32_t(e->IntValue[sp::kOptions]) >> playfield_surface::kModeShift) & 3;
    ColourBand(grid, e->IntValue[sp::kOptions]);
    Element10_BuildMesh(registered);
    record->rebuildPending = 0;
}
