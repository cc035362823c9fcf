// Vertex emission: attribute calls write into the staging buffer at their own
// counters, the position call completes a vertex, and kinds 0, 1, 2 and 11 turn
// points into sprite squares and segment quads. Every write is checked against
// the staging buffer: a caller that gives more colours or coordinates than the
// buffer holds loses them instead of writing past it.
#include "game/render/batch.h"

#include <cmath>
#include <cstring>

#include "game/render/render_access.h"
#include "game/render/shader_constants.h"
#include "platform/crt/crt.h"

namespace {

using namespace render;

// Turns immediate-style calls into staged vertices. Position, colour and texture coordinates have
// separate counters in the guest state block, while segment kinds collect their attributes in two
// segment ends instead. VertexAt sends a point to EmitSprite, EmitSegmentEnd or EmitPosition by
// the batch kind. Attributes come before the position call, because that call completes the vertex
// and may flush, after which the three counters restart together. QuadRoom, WholeVertex and
// Batch_Reserve allow direct writes only where no flush can follow; the slower way is one vertex
// at a time through EmitPosition, which flushes once the vertex at LastIndex is written.
void EmitPosition(const vell::GuestBlock& state, float x, float y, float z);

bool IsSegmentKind(int32_t kind)
{
    return kind == kSegments || kind == kPolyline || kind == kProjectedSegments;
}

// Kinds whose vertices are built here from a template. Batch_TexCoord tests the narrower
// IsSegmentKind, as EmitSprite makes a sprite's coordinates itself.
bool IsTemplateKind(int32_t kind)
{
    return kind == kSprites || IsSegmentKind(kind);
}

// Moves an attribute counter on, but not past the staging buffer.
void Advance(be<int32_t>& counter, int32_t capacity)
{
    int32_t value = counter;
    if (value < capacity)
        counter = value + 1;
}

BatchVertex& CurrentSegmentEnd(const vell::GuestBlock& state)
{
    // An even count means that the next point is the first end of a segment, an odd one that it is
    // the second, so attributes land on the end that the next position call fills.
    return SegmentEnds(state)[int32_t(state[gs::SegmentPointCount]) & 1];
}

void PutTexCoords(BatchVertex& v, float set0u, float set0v, float set1u, float set1v)
{
    v.u0 = set0u;
    v.v0 = set0v;
    v.u1 = set1u;
    v.v1 = set1v;
}

// The four staged vertices of a quad that the batcher builds itself (a sprite
// or a segment), checked once: null when the batch is closed or the quad would
// reach the index that flushes (the caller then emits its corners one by one).
BatchVertex* QuadRoom(const vell::GuestBlock& state)
{
    if (state[gs::BatchOpen] == 0)
        return nullptr;
    const int32_t index = state[gs::PositionCount];
    // With LastIndex 99 a quad may start at 95: it fills 95 to 98 and leaves the count at 99,
    // which does not flush. From 96 it would write vertex 99, and only EmitPosition handles that.
    if (index > int32_t(state[gs::LastIndex]) - 4 || index > kBatchStagingVertices - 4)
        return nullptr;
    return StagedVertex(state, index);
}

void EmitSprite(const vell::GuestBlock& state, float x, float y, float z)
{
    float s = state[gs::SpriteHalfSize];
    uint32_t colour = SegmentEnds(state)[0].colour;
    float lo = img::EdgeLow();
    float hi = img::EdgeHigh();
    // Half size 2 at (10, 20) gives (8, 22), (12, 22), (12, 18) and (8, 18), so the order goes
    // round the square.
    const float corners[4][4] = {
        {x - s, y + s, lo, lo},
        {x + s, y + s, hi, lo},
        {x + s, y - s, hi, hi},
        {x - s, y - s, lo, hi},
    };
    if (BatchVertex* v = QuadRoom(state)) {
        for (const auto& c : corners) {
            v->colour = colour;
            PutTexCoords(*v, c[2], c[3], c[2], c[3]);
            v->x = c[0];
            v->y = c[1];
            v->z = z;
            ++v;
        }
        // Only the position counter moves: a sprite's colours and coordinates are written at the
        // position index, not at their own counters.
        state[gs::PositionCount] = state[gs::PositionCount] + 4;
        return;
    }
    for (const auto& c : corners) {
        // Looked up anew for each corner, since EmitPosition may flush in the middle of the quad
        // and restart the count. Colour and coordinates must be in place before that flush.
        if (BatchVertex* v = StagedVertex(state, state[gs::PositionCount])) {
            v->colour = colour;
            PutTexCoords(*v, c[2], c[3], c[2], c[3]);
        }
        EmitPosition(state, c[0], c[1], z);
    }
}

// The corners of the quad of segment a-b, `width` wide: its ends moved either
// way along the segment's normal in the screen plane. The normal is made unit
// as Vec3_Normalize makes it (and left in the scratch vector as that leaves it),
// here on host floats rather than through guest memory.
CRT_FMA_CLONES void BuildSegmentQuad(bool projected, const BatchVertex& a, const BatchVertex& b,
                                     BatchVertex* corners, float width)
{
    const float lo = img::EdgeLow();
    const float hi = img::EdgeHigh();
    // For a = (0, 0), b = (10, 0) and width 4 the normal (0, 10) becomes (0, 1) and h is 2, so
    // without the projected scale the corners are (0, 2), (10, 2), (10, -2) and (0, -2).
    float nx = -(b.y - a.y), ny = b.x - a.x, nz = lo;
    // Summed with fused steps in this order; regrouping the terms can change the last bits of the
    // result.
    float squared = ny * ny;
    squared = std::fma(nx, nx, squared);
    squared = std::fma(nz, nz, squared);
    // Ends that coincide in x and y give k = 0 instead of a division by zero; the normal is then
    // zero and all four corners fall on one point.
    const float k = squared == lo ? squared : hi / std::sqrt(squared);
    nx = nx * k;
    ny = ny * k;
    be<float>* scratch = Globals().scratchVector;
    scratch[0] = nx;
    scratch[1] = ny;
    scratch[2] = nz * k;

    float h = width * img::HalfScale();
    if (projected)
        h = h * img::ProjectedWidthScale();
    const float dx = nx * h;
    const float dy = ny * h;
    // All four corners take the depth of end a; the z of b is not used.
    const float ax = a.x, ay = a.y, bx = b.x, by = b.y, z = a.z;
    const float positions[4][2] = {
        {ax + dx, ay + dy}, {bx + dx, by + dy}, {bx - dx, by - dy}, {ax - dx, ay - dy}};
    for (int i = 0; i < 4; ++i) {
        BatchVertex& c = corners[i];
        c.x = positions[i][0];
        c.y = positions[i][1];
        c.z = z;
        const float u = i < 2 ? lo : hi;
        // Corners 0 and 3 stand at end a and carry its colour, but take their v coordinates from
        // b; corners 1 and 2 do the opposite. u runs across the width, from lo on the side the
        // normal points to, to hi on the other.
        const bool fromB = i == 0 || i == 3;
        const BatchVertex& src = fromB ? b : a;
        c.u0 = u;
        c.v0 = src.v0;
        c.u1 = u;
        c.v1 = src.v1;
        c.colour = fromB ? a.colour : b.colour;
    }
}

// Points alternate between the two ends. An even count only stores the first end; an odd one
// completes the segment, and the quad takes the colours and coordinates that earlier attribute
// calls left in the ends.
void EmitSegmentEnd(const vell::GuestBlock& state, int32_t kind, float x, float y, float z)
{
    int32_t count = state[gs::SegmentPointCount];
    BatchVertex* ends = SegmentEnds(state);
    BatchVertex& end = ends[count & 1];
    end.x = x;
    end.y = y;
    end.z = z;
    state[gs::SegmentPointCount] = count + 1;
    if ((count & 1) == 0)
        return;

    // Projected before the quad is built, so that its normal and width are worked out on the
    // projected positions. The ends are overwritten, but only kPolyline carries an end over to the
    // next segment.
    if (kind == kProjectedSegments) {
        Batch_ProjectTemplateVertex(ends[0]);
        Batch_ProjectTemplateVertex(ends[1]);
    }
    BatchVertex* corners = SegmentCorners(state);
    BuildSegmentQuad(kind == kProjectedSegments, ends[0], ends[1], corners,
                     state[gs::SegmentWidth]);
    if (BatchVertex* v = QuadRoom(state)) {
        for (int i = 0; i < 4; ++i, ++v) {
            PutTexCoords(*v, corners[i].u0, corners[i].v0, corners[i].u1, corners[i].v1);
            v->colour = uint32_t(corners[i].colour);
            v->x = float(corners[i].x);
            v->y = float(corners[i].y);
            v->z = float(corners[i].z);
        }
        state[gs::PositionCount] = state[gs::PositionCount] + 4;
    } else {
        for (int i = 0; i < 4; ++i) {
            if (BatchVertex* v = StagedVertex(state, state[gs::PositionCount])) {
                PutTexCoords(*v, corners[i].u0, corners[i].v0, corners[i].u1, corners[i].v1);
                v->colour = uint32_t(corners[i].colour);
            }
            EmitPosition(state, corners[i].x, corners[i].y, corners[i].z);
        }
    }
    // Points A, B, C make the quads A-B and B-C: B is copied to end 0 and the count goes back to
    // 1, so C fills end 1. The copy takes colour and coordinates along, and end 1 also keeps those
    // of B until new ones are given.
    if (kind == kPolyline) {
        std::memcpy(&ends[0], &ends[1], sizeof(BatchVertex));
        state[gs::SegmentPointCount] = 1;
    }
}

} // namespace

// Emits a single vertex without the dispatch on the batch kind, so no sprite or segment is built
// from the point.
void Batch_EmitPosition(float x, float y, float z)
{
    EmitPosition(State(), x, y, z);
}

namespace {

void EmitPosition(const vell::GuestBlock& state, float x, float y, float z)
{
    if (state[gs::BatchOpen] == 0)
        return;
    int32_t index = state[gs::PositionCount];
    if (state[gs::BatchKindWord] == kPoints) {
        if (PointVertex* p = StagedPoint(state, index)) {
            p->x = x;
            p->y = y;
            p->z = z;
        }
    } else if (BatchVertex* v = StagedVertex(state, index)) {
        v->x = x;
        v->y = y;
        v->z = z;
    }
    state[gs::PositionCount] = ++index;
    // The vertex at LastIndex is the one that flushes: with LastIndex 99 the count must reach 100,
    // and at 99 one slot is still to be filled.
    if (index <= state[gs::LastIndex])
        return;

    Batch_Flush(1);
    if (state[gs::BatchOpen] == 0)
        return; // a dropped recording or a failed lock closed the batch
    int32_t n = state[gs::PositionCount];
    int32_t carried = 0;
    // A strip or fan goes on across the flush, so the vertices shared with its next triangle are
    // kept, attributes included. With n = 100 a strip moves 98 and 99 to 0 and 1, while a fan
    // keeps its centre at 0 and moves 99 to 1. Other primitive types restart empty.
    switch (int32_t(state[gs::PrimitiveType])) {
    case vell::gfx::kPrimTriangleStrip:
        if (BatchVertex* first = StagedVertex(state, 0)) {
            if (const BatchVertex* a = StagedVertex(state, n - 2))
                std::memmove(first, a, sizeof(BatchVertex));
            if (const BatchVertex* b = StagedVertex(state, n - 1))
                std::memmove(first + 1, b, sizeof(BatchVertex));
        }
        carried = 2;
        break;
    case vell::gfx::kPrimTriangleFan:
        if (BatchVertex* first = StagedVertex(state, 0))
            if (const BatchVertex* b = StagedVertex(state, n - 1))
                std::memmove(first + 1, b, sizeof(BatchVertex));
        carried = 2;
        break;
    default:
        break;
    }
    // The three counters restart at the same number; otherwise the next colour or coordinates
    // would land on another vertex than the next position.
    state[gs::PositionCount] = carried;
    state[gs::ColourCount] = carried;
    state[gs::TexCoordCount] = carried;
}

} // namespace

namespace {
void VertexAt(const vell::GuestBlock& state, float x, float y, float z)
{
    int32_t kind = state[gs::BatchKindWord];
    if (kind == kSprites)
        EmitSprite(state, x, y, z);
    else if (IsSegmentKind(kind))
        EmitSegmentEnd(state, kind, x, y, z);
    else
        EmitPosition(state, x, y, z);
}
} // namespace

void Batch_Vertex(float x, float y, float z)
{
    VertexAt(State(), x, y, z);
}

void Batch_VertexEntry(float x, float y, float z)
{
    Batch_Vertex(x, y, z);
}

// Writes at the colour counter, which moves independently of the position. Template kinds store
// the colour in the current segment end and move no counter, so a second call before the position
// replaces the first.
void Batch_Colour(uint32_t colour)
{
    vell::GuestBlock state = State();
    if (state[gs::BatchOpen] == 0)
        return;
    uint32_t value = RotateColour(colour);
    int32_t kind = state[gs::BatchKindWord];
    if (IsTemplateKind(kind)) {
        CurrentSegmentEnd(state).colour = value;
        return;
    }
    int32_t index = state[gs::ColourCount];
    if (kind == kPoints) {
        if (PointVertex* p = StagedPoint(state, index))
            p->colour = value;
        Advance(state[gs::ColourCount], kPointStagingVertices);
    } else {
        if (BatchVertex* v = StagedVertex(state, index))
            v->colour = value;
        Advance(state[gs::ColourCount], kBatchStagingVertices);
    }
}

// Calls take turns: the first writes u0 and v0 and sets TexCoordSet to 1, the second writes u1 and
// v1, clears it and moves the counter on. A vertex therefore needs two calls before the next one's
// coordinates can start.
void Batch_TexCoord(float u, float v)
{
    vell::GuestBlock state = State();
    if (state[gs::BatchOpen] == 0)
        return;
    int32_t set = state[gs::TexCoordSet];
    BatchVertex* target = IsSegmentKind(state[gs::BatchKindWord])
                              ? &CurrentSegmentEnd(state)
                              : StagedVertex(state, state[gs::TexCoordCount]);
    if (target) {
        if (set == 1) {
            target->u1 = u;
            target->v1 = v;
        } else {
            target->u0 = u;
            target->v0 = v;
        }
    }
    if (set == 1) {
        state[gs::TexCoordSet] = 0;
        Advance(state[gs::TexCoordCount], kBatchStagingVertices);
    } else {
        state[gs::TexCoordSet] = 1;
    }
}

void Batch_TexCoordTexel(int32_t u, int32_t v)
{
    if (State()[gs::BatchOpen] == 0)
        return;
    float scale = img::TexelScale();
    Batch_TexCoord(Batch_Texel(u, scale), Batch_Texel(v, scale));
}

// A normal has no counter of its own: it goes to the vertex that the next position call completes,
// so it must be given before that call.
void Batch_Normal(float x, float y, float z)
{
    vell::GuestBlock state = State();
    if (BatchVertex* v = StagedVertex(state, state[gs::PositionCount])) {
        v->nx = x;
        v->ny = y;
        v->nz = z;
    }
}

// Uses the position counter as Batch_Normal does, so it too must come before the position of its
// vertex.
void Batch_Attribute4(int32_t index, float a, float b, float c, float d)
{
    // Only attributes 0 and 1 exist; any other index would write outside the vertex.
    if (index != 0 && index != 1)
        return;
    vell::GuestBlock state = State();
    if (BatchVertex* v = StagedVertex(state, state[gs::PositionCount])) {
        float* attribute = index == 0 ? v->attribute0 : v->attribute1;
        attribute[0] = a;
        attribute[1] = b;
        attribute[2] = c;
        attribute[3] = d;
    }
}

namespace {

// The vertex of the common case, where the colour, the coordinates and the
// position all go to the same staged vertex and the batch is not full: that
// vertex is found and checked once and written whole. Null otherwise (the
// caller then takes the general path).
BatchVertex* WholeVertex(const vell::GuestBlock& state, int32_t kind)
{
    // Points are staged in another layout and template kinds expand into quads, so neither is a
    // single BatchVertex.
    if (kind == kPoints || IsTemplateKind(kind))
        return nullptr;
    const int32_t index = state[gs::PositionCount];
    // The counters differ when, for example, a separate Batch_Colour has run ahead of the
    // position. The index LastIndex is refused because completing that vertex flushes.
    if (index != state[gs::ColourCount] || index != state[gs::TexCoordCount] ||
        index >= state[gs::LastIndex])
        return nullptr;
    return StagedVertex(state, index);
}

} // namespace

// Lets the caller fill `count` consecutive vertices directly; none of them counts until
// Batch_Commit. Null means that the ordinary calls must be used, also when only the first of two
// coordinate sets has been given.
render::BatchVertex* Batch_Reserve(int32_t count)
{
    vell::GuestBlock state = State();
    if (state[gs::BatchOpen] == 0 || count <= 0 || state[gs::TexCoordSet] != 0)
        return nullptr;
    BatchVertex* first = WholeVertex(state, state[gs::BatchKindWord]);
    // The last of them must stay below the index that flushes, as it does for
    // a single whole vertex.
    const int32_t index = state[gs::PositionCount];
    // With LastIndex 99 and index 90, nine vertices (90 to 98) fit and ten do not.
    if (!first || count > int32_t(state[gs::LastIndex]) - index ||
        count > kBatchStagingVertices - index)
        return nullptr;
    return first;
}

// Neither checks nor flushes: `count` must not exceed what Batch_Reserve granted, with no other
// vertex call in between. Setting the counters alike keeps the whole-vertex path open for the next
// vertex.
void Batch_Commit(int32_t count)
{
    vell::GuestBlock state = State();
    const int32_t next = state[gs::PositionCount] + count;
    state[gs::ColourCount] = next;
    state[gs::TexCoordCount] = next;
    state[gs::PositionCount] = next;
}

void Batch_VertexColourTex(uint32_t colour, float set0u, float set0v, float set1u, float set1v,
                           float x, float y, float z)
{
    vell::GuestBlock state = State();
    // Outside an open batch nothing is written.
    if (state[gs::BatchOpen] == 0)
        return;
    uint32_t value = RotateColour(colour);
    if (BatchVertex* v = WholeVertex(state, state[gs::BatchKindWord])) {
        v->colour = value;
        PutTexCoords(*v, set0u, set0v, set1u, set1v);
        v->x = x;
        v->y = y;
        v->z = z;
        // No flush test is needed: the index was below LastIndex, so the new count is at most
        // LastIndex.
        const int32_t next = state[gs::PositionCount] + 1;
        state[gs::ColourCount] = next;
        state[gs::TexCoordCount] = next;
        state[gs::PositionCount] = next;
        state[gs::TexCoordSet] = 0;
        return;
    }
    if (IsSegmentKind(state[gs::BatchKindWord])) {
        BatchVertex& end = CurrentSegmentEnd(state);
        end.colour = value;
        PutTexCoords(end, set0u, set0v, set1u, set1v);
    } else {
        if (BatchVertex* v = StagedVertex(state, state[gs::ColourCount]))
            v->colour = value;
        Advance(state[gs::ColourCount], kBatchStagingVertices);
        if (BatchVertex* v = StagedVertex(state, state[gs::TexCoordCount]))
            PutTexCoords(*v, set0u, set0v, set1u, set1v);
    }
    // Both sets have been given at once, so a pair left half done by Batch_TexCoord must not shift
    // the next call to set 1.
    state[gs::TexCoordSet] = 0;
    Advance(state[gs::TexCoordCount], kBatchStagingVertices);
    // Comes last because it may flush and set the counters to the carried count; a counter
    // advanced after that would be one vertex ahead.
    VertexAt(state, x, y, z);
}

void Batch_VertexColourTexel(uint32_t colour, int32_t set0u, int32_t set0v, int32_t set1u,
                             int32_t set1v, float x, float y, float z)
{
    float scale = img::TexelScale();
    Batch_VertexColourTex(colour, Batch_Texel(set0u, scale), Batch_Texel(set0v, scale),
                          Batch_Texel(set1u, scale), Batch_Texel(set1v, scale), x, y, z);
}

// The colour goes to segment end 0 whatever the kind or count, which is where EmitSprite reads the
// colour of its four corners.
void Batch_ColourVertex(uint32_t colour, float x, float y, float z)
{
    vell::GuestBlock state = State();
    SegmentEnds(state)[0].colour = RotateColour(colour);
    VertexAt(state, x, y, z);
}

// Position and colour are both written at the position index, so the colour counter takes no part.
// No point depends on an earlier one, so nothing is carried over a flush and the counters restart
// at 0.
void Batch_PointVertex(uint32_t colour, float x, float y, float z)
{
    vell::GuestBlock state = State();
    if (state[gs::BatchOpen] == 0)
        return;
    int32_t index = state[gs::PositionCount];
    if (PointVertex* p = StagedPoint(state, index)) {
        p->x = x;
        p->y = y;
        p->z = z;
        p->colour = RotateColour(colour);
    }
    state[gs::PositionCount] = ++index;
    if (index > state[gs::LastIndex]) {
        Batch_Flush(1);
        state[gs::PositionCount] = 0;
        state[gs::ColourCount] = 0;
        state[gs::TexCoordCount] = 0;
    }
}

void Batch_SetPointSize(float size)
{
    // Size 8 is stored as 4, the distance EmitSprite goes each way from the centre. A line width
    // is stored whole and halved in BuildSegmentQuad.
    State()[gs::SpriteHalfSize] = size * img::HalfScale();
}

void Batch_SetLineWidth(float width)
{
    State()[gs::SegmentWidth] = width;
}

// The batch kind only decides whether the projected width scale applies. The ends are not
// projected here, so for kProjectedSegments they must already be, as in EmitSegmentEnd.
void Batch_BuildSegmentQuad(const render::BatchVertex& a, const render::BatchVertex& b,
                            render::BatchVertex* corners, float width)
{
    BuildSegmentQuad(State()[gs::BatchKindWord] == kProjectedSegments, a, b, corners, width);
}

// Works in place, so a second call on the same vertex would project it twice.
void Batch_ProjectTemplateVertex(render::BatchVertex& vertex)
{
    RenderGlobals& globals = Globals();
    TextStateBatch& text = TextBatch();
    be<float>* m = globals.projectionCache;
    // The product is computed once and reused until projectionValid is cleared, so a change of the
    // matrices takes effect here only after that.
    if (text.projectionValid == 0) {
        ProjectionProduct(m);
        text.projectionValid = 1;
    }
    float x = vertex.x, y = vertex.y, z = vertex.z;
    // The vertex is a row vector with w = 1, which is why the translation comes from m[12] to
    // m[15].
    float xp = x * m[0] + y * m[4] + z * m[8] + m[12];
    float yp = x * m[1] + y * m[5] + z * m[9] + m[13];
    float zp = x * m[2] + y * m[6] + z * m[10] + m[14];
    float wp = x * m[3] + y * m[7] + z * m[11] + m[15];
    // Perspective division: a wp of 2 halves x, y and z.
    float k = img::EdgeHigh() / wp;
    vertex.x = xp * k;
    vertex.y = yp * k;
    vertex.z = zp * k;
}
