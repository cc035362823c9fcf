// The immediate-mode vertex batcher: a batch is opened with Batch_Begin, fed
// vertices through the attribute and position calls, and drawn (or recorded
// into a retained slot) by Batch_End. Colours are passed as 0xRRGGBBAA.
#pragma once

#include <cstdint>

#include "game/render/batch_records.h"
#include "runtime/memory/be.h"

// Resources made once at start-up: the default shader pair (unless skipShaders),
// the two vertex layouts and the six ring vertex buffers. 0, E_FAIL or
// E_OUTOFMEMORY.
int32_t Render_CreateBatchResources(int32_t skipShaders);

// Opens a batch of a kind (BatchKind) for a target: 7 records into retained
// slot `count` (1..16), 8..11 record through a heap buffer of `count` vertices,
// anything else draws at once. Ignored while a batch is open.
void Batch_Begin(render::BatchKind kind, int32_t target, int32_t count);
// Draws (or records) what the open batch holds and closes it.
void Batch_End();
// Whole primitives that vertexCount vertices make for a driver primitive type.
int32_t Batch_PrimitiveCount(int32_t primitiveType, int32_t vertexCount);

// Vertex emission.
void Batch_Vertex(float x, float y, float z);
void Batch_VertexEntry(float x, float y, float z);
void Batch_Colour(uint32_t colour);
void Batch_TexCoord(float u, float v);
void Batch_TexCoordTexel(int32_t u, int32_t v);
void Batch_Normal(float x, float y, float z);
void Batch_Attribute4(int32_t index, float a, float b, float c, float d);
void Batch_VertexColourTex(uint32_t colour, float set0u, float set0v, float set1u, float set1v,
                           float x, float y, float z);
void Batch_VertexColourTexel(uint32_t colour, int32_t set0u, int32_t set0v, int32_t set1u,
                             int32_t set1v, float x, float y, float z);
void Batch_ColourVertex(uint32_t colour, float x, float y, float z);
void Batch_PointVertex(uint32_t colour, float x, float y, float z);
void Batch_SetPointSize(float size);

// Whole vertices written straight into the open batch: the staged vertices at
// the batch's position, with room for `count` of them, checked once. Null when
// the batch is closed, is of a kind that makes its own vertices (points,
// sprites, segments), has its colour, coordinate and position counters apart,
// or would fill up within them: the caller then gives each vertex through the
// single calls above. A vertex written here ends as the calls would leave it;
// Batch_Commit(count) then counts the written vertices in.
render::BatchVertex* Batch_Reserve(int32_t count);
void Batch_Commit(int32_t count);
// A staged vertex's colour (0xRRGGBBAA), two coordinate sets and position, as
// Batch_VertexColourTex writes them.
inline void Batch_PutVertex(render::BatchVertex& v, uint32_t colour, float set0u, float set0v,
                            float set1u, float set1v, float x, float y, float z)
{
    v.colour = (colour >> 8) | (colour << 24); // stored as 0xAARRGGBB
    v.u0 = set0u;
    v.v0 = set0v;
    v.u1 = set1u;
    v.v1 = set1v;
    v.x = x;
    v.y = y;
    v.z = z;
}
// A texel coordinate as Batch_TexCoordTexel takes it: its low 11 bits times
// the texel scale (img::TexelScale()).
inline float Batch_Texel(int32_t value, float scale)
{
    return float(uint32_t(value) & 0x7FFu) * scale;
}
void Batch_SetLineWidth(float width);

// The batcher's inner steps: a position that completes a vertex, the corners of
// a segment quad, and the screen projection of a segment end.
void Batch_EmitPosition(float x, float y, float z);
void Batch_BuildSegmentQuad(const render::BatchVertex& a, const render::BatchVertex& b,
                            render::BatchVertex* corners, float width);
void Batch_ProjectTemplateVertex(render::BatchVertex& vertex);

// Flush and retained drawing.
void Batch_Flush(int32_t keepOpen);
void Batch_DrawRetained(int32_t slot);
// Up to four float4 vertex constants (guest address) for the flushes of the
// next batch, from register firstRegister; null data clears them.
void Batch_SetExtraConstants(vell::GuestAddr data, int32_t count, int32_t firstRegister);
