/*
 * Records the dart as a triangle list of 48 vertices: four sizes, two passes per size and two
 * triangles per pass. All vertices go through one helper that sets the texture coordinates and
 * normal before the position, between a single begin and end of the batch.
 */
#include "game/services/dart_shape.h"

#include "game/core/image_layout.h"
#include "game/render/batch.h"
#include "game/services/image_layout_services.h"

namespace {

constexpr uint32_t kLevels = 4;

void EmitVertex(float x, float y, float z, float u, float v)
{
    const float rest = img::RestValue();
    const float unit = img::UnitValue();
    Batch_TexCoord(u, v);
    Batch_TexCoord(u, v);
    Batch_Normal(rest, unit, rest);
    Batch_VertexEntry(x, y, z);
}

} // namespace

void DartShape_Record(uint32_t slot)
{
    const float rest = img::RestValue();
    const float unit = img::UnitValue();
    const float tailU = img::DartTailU();
    const double levelFactor = img::DartLevelFactor();

    Batch_Begin(render::kTriangleList, render::kRecordTarget, int32_t(slot & 0xFFFF));
    float w = img::DartHalfWidth();
    float d = img::DartDepth();
    for (uint32_t level = 0; level < kLevels; ++level) {
        // Left and right halves (tail corner, tip, notch), then the same two
        // triangles with the notch's y negated.
        for (const float notchY : {rest, -rest}) {
            EmitVertex(-w, rest, -d, tailU, rest);
            EmitVertex(rest, rest, d, rest, unit);
            EmitVertex(rest, notchY, rest, rest, rest);
            // The second triangle starts at the shared notch and tip, mirroring the first across
            // x.
            EmitVertex(rest, notchY, rest, rest, rest);
            EmitVertex(rest, rest, d, rest, unit);
            EmitVertex(w, rest, -d, unit, rest);
        }
        // Applied after each level is emitted, so the sizes are the full one, then the factor, its
        // square and its cube. Each product is formed in double and rounded to float.
        w = float(double(w) * levelFactor);
        d = float(double(d) * levelFactor);
    }
    Batch_End();
}
