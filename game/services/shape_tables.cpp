/*
 * Builds the shape tables from strings of turn codes: each code changes a running heading, and the
 * headings are then walked as equal steps to give points and unit directions. The second half of
 * the shapes reuses the strings of the first half with the turns reversed. For each shape the
 * headings must be complete before the path is traced, because the trace reads them back from the
 * game state. Matrix work passes through shared scratch records, so only one trace can run at a
 * time.
 */
#include "game/services/shape_tables.h"

#include <cmath>
#include <string>

#include "game/core/game_state.h"
#include "game/render/image_layout_render.h"
#include "game/render/matrix.h"
#include "game/services/image_layout_services.h"
#include "game/services/services_globals.h"

namespace {

constexpr uint32_t kTurnCodes = 64;
constexpr char kClosedMark = '*';

// The start heading of shapes 0..6 (and of their mirrors 7..13).
float StartHeading(uint32_t shape)
{
    switch (shape % img::kShapeStringCount) {
    case 3:
        return img::ShapeStartB();
    case 4:
    case 6:
        return img::TexOriginConstant();
    default:
        return img::ShapeStartA();
    }
}

// Heading values after each turn code; word 64 repeats word 0 for a closed shape
// and is left as it is for an open one; word 65 is the closed flag.
void BuildProfile(vell::GuestBlock& state, uint32_t shape, const uint8_t* codes)
{
    auto profiles = state[gs::ShapeProfiles];
    const uint32_t base = kShapeProfileWords * shape;
    const float sign = shape < img::kShapeStringCount ? 1.0f : -1.0f;
    float v = StartHeading(shape);
    for (uint32_t c = 0; c < kTurnCodes; ++c) {
        // A dot keeps the heading; a digit picks a step from the table. Steps add up, so two codes
        // of 10 degrees turn the heading by 20, or by -20 in a mirrored shape.
        if (codes[c] != '.')
            v = v + sign * img::ShapeTurnSteps[uint32_t(codes[c]) - '0'];
        profiles[base + c] = v;
    }
    if (codes[kTurnCodes] == kClosedMark) {
        profiles[base + 64] = float(profiles[base]);
        profiles[base + 65] = img::TexUnitConstant();
    } else {
        profiles[base + 65] = img::TexOriginConstant();
    }
}

void TracePath(vell::GuestBlock& state, uint32_t shape)
{
    services::ServicesGlobals& g = services::Globals();
    // The matrix routines take guest addresses, so their inputs and results sit in the services
    // block and not in local arrays.
    const vell::GuestAddr matrix = services::ServicesBlock::AddressOf(g.shapeMatrix);
    const vell::GuestAddr stepIn = services::ServicesBlock::AddressOf(g.shapeVectors[0]);
    const vell::GuestAddr stepOut = services::ServicesBlock::AddressOf(g.shapeVectors[1]);
    const vell::GuestAddr acrossIn = services::ServicesBlock::AddressOf(g.shapeVectors[2]);

    const float origin = img::TexOriginConstant();
    const float unit = img::TexUnitConstant();
    auto profiles = state[gs::ShapeProfiles];
    auto directions = state[gs::ShapeDirections];
    auto points = state[gs::ShapePoints];
    const uint32_t first = 3 * kShapePointCount * shape;

    float p[3] = {origin, origin, origin};
    float minX = img::BoxMinStart(), minY = img::BoxMinStart();
    float maxX = img::BoxMaxStart(), maxY = img::BoxMaxStart();
    for (uint32_t k = 0; k < kShapePointCount; ++k) {
        const float heading = profiles[kShapeProfileWords * shape + k];
        const float angle = (heading * img::ShapeAngleScaleA()) * img::ShapeAngleScaleB();
        Mat_RotationAxis(matrix, 'z', angle);
        g.shapeVectors[0][0] = img::ShapeStepLength();
        g.shapeVectors[0][1] = origin;
        g.shapeVectors[0][2] = origin;
        Vec_TransformCoord(matrix, stepIn, stepOut);
        g.shapeVectors[2][0] = origin;
        g.shapeVectors[2][1] = unit;
        g.shapeVectors[2][2] = origin;
        const uint32_t at = first + 3 * k;
        // The result goes straight into the direction table, at four bytes per float, and is read
        // back below to be normalised in place.
        Vec_TransformCoord(matrix, acrossIn, state.address() + gs::ShapeDirections.offset + 4 * at);

        float d[3] = {directions[at], directions[at + 1], directions[at + 2]};
        float q = d[0] * d[0];
        q = std::fma(d[1], d[1], q);
        q = std::fma(d[2], d[2], q);
        // A zero vector stays as it is, which avoids dividing by zero.
        if (q != origin) {
            const float scale = unit / std::sqrt(q);
            for (uint32_t c = 0; c < 3; ++c)
                directions[at + c] = d[c] * scale;
        }

        // The box grows before the position moves on, so it covers exactly the stored points and
        // not the end of the last step.
        minX = p[0] < minX ? p[0] : minX;
        minY = p[1] < minY ? p[1] : minY;
        maxX = p[0] > maxX ? p[0] : maxX;
        maxY = p[1] > maxY ? p[1] : maxY;
        // Stored before the step is added: point 0 is the origin, and heading k leads from point k
        // to point k + 1.
        for (uint32_t c = 0; c < 3; ++c)
            points[at + c] = p[c];
        for (uint32_t c = 0; c < 3; ++c)
            p[c] = p[c] + g.shapeVectors[1][c];
    }

    // Centre the bounding box on the origin.
    const float centring = img::ParticleCentringFactor();
    const float w = (maxX - minX) * centring;
    const float h = (maxY - minY) * centring;
    for (uint32_t k = 0; k < kShapePointCount; ++k) {
        const uint32_t at = first + 3 * k;
        // With a factor of 0.5 and x from 2 to 10, w is 4, so the ends become -4 and 4.
        points[at] = (points[at] - minX) - w;
        points[at + 1] = (points[at + 1] - minY) - h;
    }
}

} // namespace

void StartupTables_Build()
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    for (uint32_t shape = 0; shape < kShapeCount; ++shape) {
        // A string shorter than its 64 codes and mark reads as ending in zeros.
        uint8_t codes[kTurnCodes + 1] = {};
        // The remainder gives a mirror the text of its original: with seven strings, shape 7 reads
        // string 0 again.
        const vell::GuestAddr text =
            img::ShapeStrings + img::kShapeStringCapacity * (shape % img::kShapeStringCount);
        // Reads one character beyond the 64 codes, because the closed mark sits there.
        const std::string stored = vell::Memory().readString(text, kTurnCodes + 1);
        for (size_t c = 0; c < stored.size(); ++c)
            codes[c] = uint8_t(stored[c]);
        BuildProfile(state, shape, codes);
        TracePath(state, shape);
    }
}
