// Procedural solid styles 0 to 3: rings of mirrored pyramids, a fan from a
// knotted curve to its centre, nested boxes and nested darts.
#include <cmath>

#include "game/display/element_record.h"
#include "game/elements/solid/solid.h"
#include "game/render/batch.h"
#include "platform/crt/crt.h"

namespace solid {

namespace {

namespace k = img::eb;
using elements_b::Vec3;

Vec3 Add(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// Evaluates in double and rounds to float once, at the end; CosF does the same.
float SinF(float a)
{
    return float(std::sin(double(a)));
}
float CosF(float a)
{
    return float(std::cos(double(a)));
}

// Writes one vertex with the normal (kBase, kUnit, kBase) or the one given.
void EmitLit(uint32_t colour, float u, float v, Vec3 normal, GuestAddr rotation, Vec3 p)
{
    Batch_Colour(colour);
    Batch_TexCoord(u, v);
    Batch_TexCoord(u, v);
    Batch_Normal(normal.x, normal.y, normal.z);
    // Only the position is turned; the normal goes out as given, in the model's unturned axes.
    const Vec3 q = TransformCoord(rotation, p);
    Batch_VertexEntry(q.x, q.y, q.z);
}

Vec3 UpNormal()
{
    return {k::kBase(), k::kUnit(), k::kBase()};
}

// The mirror copies of styles 0 and 1: flag bit and the signs of x and y.
struct Mirror {
    int32_t bit;
    float sx, sy;
};
// The 0x8 entry is the unmirrored copy, so it too needs its bit, and with none of the four set
// styles 0 and 1 emit no vertices. Flags 0xA give the plain copy and the one turned half way
// round. The table order is also the order in which the copies draw their random values.
constexpr Mirror kMirrors[4] = {{0x8, 1, 1}, {0x4, -1, 1}, {0x2, -1, -1}, {0x1, 1, -1}};

} // namespace

// Each ring places corners by angle and radius, then repeats the piece stepCount times while
// scaling it by the step factors. A piece is three triangles joining corners 0, 1 and 2 to corner
// 3, written once for each selected mirror and pass.
void Element16_BuildStyle0(const Element& e, BuildContext& c)
{
    const float base = k::kBase(), unit = k::kUnit();
    Batch_Begin(render::kTriangleList, render::kRecordTarget, c.slot & 0xFFFF);
    const int32_t steps = c.stepCount;
    // The step count is the parameter plus 1, so the divisor is the step count plus 1: parameter 3
    // gives 4 steps and a fade step of a fifth of kUnit. The unsigned sum wraps instead of
    // overflowing.
    const float fadeStep = unit / float(int32_t(uint32_t(int32_t(e.IntValue[param::kSteps])) + 2u));
    const float texScale = k::kTexScale() * float(e.FloatValue[param::kTexScale]);
    float phase = base;
    const float scale = k::kAngleScale();
    const float a0 = scale * float(e.FloatValue[param::kAngleA]);
    // Corner 0 lies behind corner 3's angle and corner 1 ahead of it. Parameters 0.5, 0.125 and
    // 0.25 give 0.375, 0.5 and 0.75 times the angle scale for corners 0, 3 and 1.
    const float aBack = a0 - scale * float(e.FloatValue[param::kAngleB]);
    const float aFore = a0 + scale * float(e.FloatValue[param::kAngleC]);
    // An odd step count raises corner 3 in one pass and lowers it in a second; an even one makes a
    // single pass with kBase as the lift. Parameter 2 means 3 steps, hence two passes.
    const bool doubled = (steps & 1) != 0;
    float sx = c.step[0], sy = c.step[1], sz = c.step[2];
    // This aliases the context's corners. Corner 2 is not set in this style: it starts from what
    // the context holds, and the scaling below stays in the context from ring to ring.
    Vec3* spoke = c.corner;
    for (int32_t ring = 0; ring < c.ringCount; ++ring) {
        float apex = c.size[3];
        const float t0 = phase + aBack, t1 = phase + aFore, t3 = phase + a0;
        // Sine goes to x and cosine to y, so angle 0 points along y and a growing angle turns
        // towards x.
        spoke[0].x = c.size[0] * SinF(t0);
        spoke[0].y = c.size[0] * CosF(t0);
        spoke[1].x = c.size[1] * SinF(t1);
        spoke[1].y = c.size[1] * CosF(t1);
        spoke[3].x = c.size[2] * SinF(t3);
        spoke[3].y = c.size[2] * CosF(t3);
        Vec3 offset{k::kSizeScale() * float(e.FloatValue[param::kOffsetX]),
                    k::kSizeScale() * float(e.FloatValue[param::kOffsetY]), base};
        float fade = unit;
        float u[4] = {}, v[4] = {};
        for (int32_t i = 0; i < steps; ++i) {
            const float nextFade = fade + fadeStep;
            const int32_t shade = crt::trunc_sat(fade * k::kUnitToByte());
            uint32_t alpha[4];
            Vec3 corner[4];
            for (int q = 0; q < 4; ++q) {
                // The product of two bytes is brought back to a byte by the shift: shade 128 with
                // alpha 200 is 25600, giving 100. Even 255 with 255 gives 254. The result can be
                // ORed in below because the palette colours arrive with their alpha bits cleared.
                alpha[q] = (uint32_t(shade) * uint32_t(int32_t(e.IntValue[8 + q]))) >> 8;
                corner[q] = Add(spoke[q], offset);
                // Stretching after the offset is added stretches the offset as well.
                corner[q].x = corner[q].x * float(e.FloatValue[param::kStretchX]);
                corner[q].y = corner[q].y * float(e.FloatValue[param::kStretchY]);
            }
            // Texture coordinates come from the first step's corners and are kept for the whole
            // ring, so later, rescaled pieces carry the same part of the texture.
            if (i == 0) {
                for (int q = 0; q < 4; ++q) {
                    u[q] = corner[q].x / texScale;
                    v[q] = corner[q].y / texScale;
                }
            }
            // Corner 2 is left out of the sum. One centre serves all copies of the piece and is
            // neither mirrored nor turned.
            Vec3 centre = Add(Add(corner[0], corner[1]), corner[3]);
            const float cs = k::kCentreScale();
            centre = {centre.x * cs, centre.y * cs, centre.z * cs};
            const float lift = doubled ? apex * k::kMid() : base;
            for (int pass = 0; pass < (doubled ? 2 : 1); ++pass) {
                const float e3 = pass == 0 ? lift : -lift;
                for (const Mirror& m : kMirrors) {
                    if ((int32_t(e.IntValue[param::kFlags]) & m.bit) == 0)
                        continue;
                    // Corner 3 is in each face and the triangle 0, 1, 2 is not drawn, so the
                    // pyramid is open at its base.
                    static constexpr int kFaces[3][3] = {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
                    for (const auto& face : kFaces) {
                        // One value per face, so the number drawn depends on the flags: two mirror
                        // bits with an odd step count use 2 x 2 x 3 = 12 values per step.
                        const float j = FaceValue();
                        for (int q : face) {
                            Batch_Colour(c.colour[q] | alpha[q]);
                            Batch_TexCoord(m.sx * u[q], m.sy * v[q]);
                            Batch_TexCoord(m.sx * u[q], m.sy * v[q]);
                            Batch_Normal(base, unit, base);
                            Batch_Attribute4(0, centre.x, centre.y, centre.z, base);
                            Batch_Attribute4(1, j, j, j, base);
                            Vec3 p{m.sx * corner[q].x, m.sy * corner[q].y, corner[q].z};
                            if (q == 3)
                                p.z = p.z + e3;
                            // Mirroring and lifting come before the rotation, so the copies stay
                            // symmetric in the model's own axes and turn together as one body.
                            p = TransformCoord(c.shapeRotation, p);
                            Batch_VertexEntry(p.x, p.y, p.z);
                        }
                    }
                }
            }
            for (int q = 0; q < 4; ++q) {
                spoke[q].x = spoke[q].x * sx;
                spoke[q].y = spoke[q].y * sy;
            }
            // The x offset and the lift take their factors four times per step, while the spokes
            // take theirs once: at 0.5 a spoke halves but the offset drops to a sixteenth. The y
            // offset keeps its value for the whole ring.
            for (int n = 0; n < 4; ++n) {
                offset.x = offset.x * sx;
                apex = apex * sz;
            }
            fade = nextFade;
        }
        // Squaring makes each ring scale more strongly than the one before: a factor of 0.5
        // becomes 0.25 in the second ring and 0.0625 in the third.
        sx = float(double(sx) * double(sx));
        sy = float(double(sy) * double(sy));
        sz = float(double(sz) * double(sz));
        phase = phase + scale * float(e.FloatValue[param::kAngleD]);
    }
    Batch_End();
}

// Walks a closed turn in short segments and joins each to the centre with one triangle. Radius and
// height swing on sine waves with phases of their own, which is what makes the outline weave.
void Element16_BuildStyle1(const Element& e, BuildContext& c)
{
    const float base = k::kBase(), unit = k::kUnit();
    // Ten segments per ring count, so 3 gives 30. The count is therefore even, which the
    // alternating colours rely on where the curve meets its start.
    const int32_t segments = int32_t(uint32_t(c.ringCount) * 10u);
    const float centreX = float(e.FloatValue[param::kOffsetX]) * k::kSizeScale();
    const float centreY = float(e.FloatValue[param::kOffsetY]) * k::kSizeScale();
    // The whole turn is shared out among the segments, so more rings refine the curve without
    // lengthening it. The radius and height phases instead advance by one kAngleUnit per step
    // count and per third count over that turn.
    const float turnStep = k::kAngleScale() / float(segments);
    const float radiusStep = float(c.stepCount) * k::kAngleUnit() / float(segments);
    const float heightStep = float(int32_t(uint32_t(int32_t(e.IntValue[param::kSegments])) + 1u)) *
                             k::kAngleUnit() / float(segments);
    const float heightBase = c.size[3] - k::kSizeBias();
    const float texScale = float(e.FloatValue[param::kTexScale]) * k::kTexScale();
    const float texMirror = k::kLowEnd() / texScale;
    const double texOffset = k::kGrowthOffset();
    const uint32_t pair[2] = {c.colour[0] | uint32_t(c.alpha[0]),
                              c.colour[1] | uint32_t(c.alpha[1])};
    const uint32_t centreColour = c.colour[2] | uint32_t(c.alpha[2]);
    const float stretchX = e.FloatValue[param::kStretchX],
                stretchY = e.FloatValue[param::kStretchY];
    auto point = [&](float t, float r, float h) {
        const float sinR = SinF(r), sinH = SinF(h), sinT = SinF(t), cosT = CosF(t);
        // The radius swings around size 0 by size 1: sizes 10 and 2 keep it between 8 and 12.
        // Unlike style 0, the stretch applies before the centre is added, so the centre stays
        // where the parameters put it.
        const float rho = std::fma(c.size[1], sinR, c.size[0]);
        return Vec3{std::fma(stretchX, rho * sinT, centreX),
                    std::fma(stretchY, rho * cosT, centreY), std::fma(c.size[2], sinH, heightBase)};
    };
    auto texDirect = [&](float x) { return float(double(x / texScale) + texOffset); };
    // Takes the unmirrored coordinate: the change of side comes from the kLowEnd factor and the
    // subtracted offset, not from the mirror's sign.
    auto texMirrored = [&](float x) { return float(double(x * texMirror) - texOffset); };
    float turn = c.angle[0], radius = c.angle[1], height = c.angle[2];
    Batch_Begin(render::kTriangleList, render::kRecordTarget, c.slot & 0xFFFF);
    for (int32_t i = 0; i < segments; ++i) {
        const Vec3 p = point(turn, radius, height);
        radius = radius + radiusStep;
        turn = turn + turnStep;
        height = height + heightStep;
        // The next segment recomputes this point from the same three phases, so neighbouring
        // triangles share an edge exactly.
        const Vec3 q = point(turn, radius, height);
        const Vec3 centre{centreX, centreY, base};
        Vec3 mid = Add(Add(q, p), {base, base, base});
        const float cs = k::kCentreScale();
        mid = {mid.x * cs, mid.y * cs, mid.z * cs};
        const Vec3 points[3] = {p, q, centre};
        // A segment ends in the colour the next one starts with: segment 4 runs from colour A to
        // B, segment 5 from B to A.
        const uint32_t colours[3] = {pair[i & 1], pair[(i + 1) & 1], centreColour};
        for (const Mirror& m : kMirrors) {
            if ((int32_t(e.IntValue[param::kFlags]) & m.bit) == 0)
                continue;
            // One value per mirror copy of the segment, so the flags alter how the random sequence
            // is used up.
            const float j = FaceValue();
            for (int n = 0; n < 3; ++n) {
                const Vec3& pt = points[n];
                const float u = m.sx > 0 ? texDirect(pt.x) : texMirrored(pt.x);
                const float v = m.sy > 0 ? texDirect(pt.y) : texMirrored(pt.y);
                Batch_Colour(colours[n]);
                Batch_TexCoord(u, v);
                Batch_TexCoord(u, v);
                Batch_Normal(base, unit, base);
                Batch_Attribute4(0, m.sx * mid.x, m.sy * mid.y, mid.z, base);
                Batch_Attribute4(1, j, j, j, base);
                const Vec3 r = TransformCoord(c.shapeRotation, {m.sx * pt.x, m.sy * pt.y, pt.z});
                Batch_VertexEntry(r.x, r.y, r.z);
            }
        }
    }
    Batch_End();
}

// Draws one box per ring count, each with its own half sizes and fade. It takes no random values.
// Flag bits choose the sides of the box here, not mirror copies.
void Element16_BuildStyle2(const Element& e, BuildContext& c)
{
    const float base = k::kBase(), unit = k::kUnit(), low = k::kLowEnd();
    const float growthStepK = k::kGrowthStep();
    // This is the change in growth from box to box, not in size. With growth g and change s, the
    // half sizes gain g, then 2g + s, then 3g + 3s over the first box; a step factor equal to
    // kUnit makes the growth constant.
    const Vec3 growthStep{growthStepK * (unit - float(e.FloatValue[param::kStepX])),
                          growthStepK * (unit - float(e.FloatValue[param::kStepY])),
                          growthStepK * (unit - float(e.FloatValue[param::kStepZ]))};
    const float fadeStep = unit / float(c.ringCount);
    // The offset is stretched along with the window, so changing the stretch also moves the part
    // of the texture shown.
    const float uLow =
        (float(e.FloatValue[param::kOffsetX]) - unit) * float(e.FloatValue[param::kStretchX]);
    const float uHigh =
        (float(e.FloatValue[param::kOffsetX]) + unit) * float(e.FloatValue[param::kStretchX]);
    const float vLow =
        (float(e.FloatValue[param::kOffsetY]) - unit) * float(e.FloatValue[param::kStretchY]);
    const float vHigh =
        (float(e.FloatValue[param::kOffsetY]) + unit) * float(e.FloatValue[param::kStretchY]);
    float bx = c.size[0], by = c.size[1], bz = c.size[2];
    Vec3 growth{unit, unit, unit};
    float fadePos = unit;
    const int32_t flags = e.IntValue[param::kFlags];
    Batch_Begin(render::kQuads, render::kRecordTarget, c.slot & 0xFFFF);
    for (int32_t box = 0; box < c.ringCount; ++box) {
        const int32_t f = crt::trunc_sat(fadePos * k::kUnitToByte());
        fadePos = fadePos + fadeStep;
        const uint32_t colour = c.colour[0] | ((uint32_t(f) * uint32_t(c.alpha[0])) >> 8);
        const float X = bx, Y = by, Z = bz;
        struct Face {
            int32_t bit;
            Vec3 normal;
            Vec3 v[4];
        };
        // Bits 0x1 to 0x8 pick the y and z sides and the two extra bits the x sides, so flags 0xF
        // give a tube open at both x ends. Corner order matters, as corner n takes texture pair n.
        const Face faces[6] = {
            {0x8, {base, base, unit}, {{-X, -Y, -Z}, {-X, Y, -Z}, {X, Y, -Z}, {X, -Y, -Z}}},
            {0x4, {base, low, base}, {{-X, Y, -Z}, {-X, Y, Z}, {X, Y, Z}, {X, Y, -Z}}},
            {0x2, {base, base, low}, {{-X, Y, Z}, {-X, -Y, Z}, {X, -Y, Z}, {X, Y, Z}}},
            {0x1, {base, unit, base}, {{-X, -Y, Z}, {-X, -Y, -Z}, {X, -Y, -Z}, {X, -Y, Z}}},
            {kExtraFaceA, {unit, base, base}, {{-X, -Y, Z}, {-X, Y, Z}, {-X, Y, -Z}, {-X, -Y, -Z}}},
            {kExtraFaceB, {low, base, base}, {{X, -Y, -Z}, {X, Y, -Z}, {X, Y, Z}, {X, -Y, Z}}},
        };
        const float tex[4][2] = {{uLow, vLow}, {uLow, vHigh}, {uHigh, vHigh}, {uHigh, vLow}};
        for (const Face& face : faces) {
            if ((flags & face.bit) == 0)
                continue;
            for (int n = 0; n < 4; ++n)
                EmitLit(colour, tex[n][0], tex[n][1], face.normal, c.shapeRotation, face.v[n]);
        }
        bx = bx + growth.x;
        by = by + growth.y;
        bz = bz + growth.z;
        // Updated after the sizes, so the second box grows by the plain kUnit.
        growth = Add(growth, growthStep);
    }
    Batch_End();
}

// Each dart is four triangles: an upper and a lower pair that meet at the front point, with the
// back left open. Every vertex gets the same normal, whichever way its face points.
void Element16_BuildStyle3(const Element& e, BuildContext& c)
{
    const float base = k::kBase(), unit = k::kUnit(), low = k::kLowEnd();
    Batch_Begin(render::kTriangleList, render::kRecordTarget, c.slot & 0xFFFF);
    // The batch is opened and closed outside this test, so a count below 1 still records into the
    // slot, without vertices.
    if (c.ringCount >= 1) {
        const uint32_t first = c.colour[0] | uint32_t(c.alpha[0]);
        const uint32_t second = c.colour[1] | uint32_t(c.alpha[1]);
        const uint32_t third = c.colour[2] | uint32_t(c.alpha[2]);
        float halfWidth = c.size[0], frontReach = c.size[1], backDepth = c.size[2],
              height = c.size[3];
        for (int32_t dart = 0; dart < c.ringCount; ++dart) {
            const Vec3 backLeft{-halfWidth, base, -backDepth}, front{base, base, frontReach},
                top{base, height, base}, bottom{base, -height, base},
                backRight{halfWidth, base, -backDepth};
            struct V {
                uint32_t colour;
                float u, v;
                Vec3 p;
            };
            const V vertices[12] = {
                {first, low, base, backLeft}, {second, base, unit, front},
                {third, base, base, top},     {third, base, base, top},
                {second, base, unit, front},  {first, unit, base, backRight},
                {first, low, base, backLeft}, {second, base, unit, front},
                {third, base, base, bottom},  {third, base, base, bottom},
                {second, base, unit, front},  {first, unit, base, backRight},
            };
            for (const V& v : vertices)
                EmitLit(v.colour, v.u, v.v, UpNormal(), c.shapeRotation, v.p);
            backDepth = backDepth * float(e.FloatValue[param::kStepZ]);
            halfWidth = halfWidth * float(e.FloatValue[param::kStepX]);
            frontReach = frontReach * float(e.FloatValue[param::kStepY]);
            // The height factor is kUnit plus the raw parameter, without the angle scale. A
            // parameter of 0 thus leaves the factor at kUnit, whereas a 0 in the three factors
            // above flattens that dimension from the second dart on.
            height = height * (unit + float(e.FloatValue[param::kAngleA]));
        }
    }
    Batch_End();
}

} // namespace solid
