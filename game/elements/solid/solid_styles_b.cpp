// Procedural solid styles 4 to 7: a swept ribbon in up to eight mirror copies,
// a globe of bipyramids, a cloud of turned quads, and arms of bipyramids with a
// closing square.
#include <cmath>

#include "game/core/random.h"
#include "game/display/element_record.h"
#include "game/elements/solid/solid.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/services/colour.h"
#include "platform/crt/crt.h"

namespace solid {

namespace {

namespace k = img::eb;
using elements_b::ScratchMatrix;
using elements_b::Vec3;

Vec3 Scale(Vec3 v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}

// R = Rz . Ry . Rx into out (scratch 5 and 6 are used on the way).
void RotationZYX(GuestAddr out, float ax, float ay, float az)
{
    const GuestAddr rx = ScratchMatrix(5), ry = ScratchMatrix(6);
    Mat_RotationAxis(rx, 'x', ax);
    Mat_RotationAxis(ry, 'y', ay);
    // The product goes to the last argument, here over one of the operands. The output matrix must
    // not be scratch 6, because the z rotation is written to it before this product is read.
    Mat_Multiply(ry, rx, ry);
    Mat_RotationAxis(out, 'z', az);
    Mat_Multiply(out, ry, out);
}

// The fused multiply-add works in double and the sum is narrowed once, which limits the rounding
// that builds up over many segments.
float Advance(float angle, float parameter)
{
    return float(std::fma(double(parameter), k::kAngleStepScale(), double(angle)));
}

} // namespace

// Turns a vector along y by three steadily advancing angles and marks an inner, middle and outer
// point on it at sizes 1, 2 and 3. Each segment joins the previous three points to the new ones
// with two quads.
void Element16_BuildStyle4(const Element& e, BuildContext& c)
{
    const float base = k::kBase(), unit = k::kUnit(), mid = k::kMid();
    const GuestAddr r = ScratchMatrix(7);
    float ax = c.angle[0], ay = c.angle[1], az = c.angle[2];
    RotationZYX(r, ax, ay, az);
    const Vec3 a0 = TransformCoord(r, {base, unit, base});
    Vec3 prevMiddle = Scale(a0, c.size[2]);
    Vec3 prevOuter = Scale(a0, c.size[3]);
    Vec3 prevInner = Scale(a0, c.size[1]);
    float axisLength = unit;
    const int32_t segments = int32_t(uint32_t(c.ringCount) * 10u);
    // This position drives both the texture and the colour blends below, so the texture scale
    // parameter also sets how far along the ribbon's colours run.
    const float texUStep =
        (k::kTexSpanScale() * float(e.FloatValue[param::kTexScale])) / float(segments);
    float texU = base;
    const int32_t w = e.IntValue[param::kFlags];
    struct Group {
        bool on;
        float sx, sy, sz;
    };
    const bool back = (w & kExtraFaceA) != 0;
    // The first copy is always drawn and bit 0x8 is not tested. Flags 0x805 give six copies: the
    // plain one, its x mirror and its y mirror, then the same three with z negated.
    const Group groups[8] = {
        {true, 1, 1, 1},
        {(w & 0x4) != 0, -1, 1, 1},
        {(w & 0x2) != 0, -1, -1, 1},
        {(w & 0x1) != 0, 1, -1, 1},
        {back, 1, 1, -1},
        {back && (w & 0x4), -1, 1, -1},
        {back && (w & 0x2), -1, -1, -1},
        {back && (w & 0x1), 1, -1, -1},
    };
    const uint32_t alphaA = uint32_t(c.alpha[0]), alphaB = uint32_t(c.alpha[1]),
                   alphaC = uint32_t(c.alpha[2]);
    Batch_Begin(render::kQuads, render::kRecordTarget, c.slot & 0xFFFF);
    for (int32_t s = 0; s < segments; ++s) {
        ax = Advance(ax, e.FloatValue[param::kStepX]);
        ay = Advance(ay, e.FloatValue[param::kStepY]);
        az = Advance(az, e.FloatValue[param::kStepZ]);
        // Drawn once per segment and shared by its copies, so unlike in styles 0 and 1 the flags
        // do not shift the random sequence.
        const float jitter = FaceValue();
        const float texUEnd = texU + texUStep;
        const uint32_t innerStart = Colour_Lerp(c.colour[0], c.colour[1], texU);
        const uint32_t outerStart = Colour_Lerp(c.colour[2], c.colour[3], texU);
        const uint32_t innerEnd = Colour_Lerp(c.colour[0], c.colour[1], texUEnd);
        const uint32_t outerEnd = Colour_Lerp(c.colour[2], c.colour[3], texUEnd);
        // The middle line blends the two edge colours at kMid. Alphas are added only after
        // blending: A on the inner edge, B on the outer, C on the middle.
        const uint32_t middleStart = Colour_Lerp(innerStart, outerStart, mid);
        const uint32_t middleEnd = Colour_Lerp(innerEnd, outerEnd, mid);
        RotationZYX(r, ax, ay, az);
        const Vec3 a = TransformCoord(r, {base, axisLength, base});
        const Vec3 nextMiddle = Scale(a, c.size[2]);
        const Vec3 nextOuter = Scale(a, c.size[3]);
        const Vec3 nextInner = Scale(a, c.size[1]);
        struct V {
            const Vec3* p;
            uint32_t colour;
            float u, v;
        };
        const V vertices[8] = {
            {&prevInner, innerStart | alphaA, texU, base},
            {&prevMiddle, middleStart | alphaC, texU, mid},
            {&nextMiddle, middleEnd | alphaC, texUEnd, mid},
            {&nextInner, innerEnd | alphaA, texUEnd, base},
            {&prevMiddle, middleStart | alphaC, texU, mid},
            {&prevOuter, outerStart | alphaB, texU, unit},
            {&nextOuter, outerEnd | alphaB, texUEnd, unit},
            {&nextMiddle, middleEnd | alphaC, texUEnd, mid},
        };
        for (const Group& g : groups) {
            if (!g.on)
                continue;
            for (const V& v : vertices) {
                Batch_Colour(v.colour);
                Batch_TexCoord(v.u, v.v);
                Batch_TexCoord(v.u, v.v);
                // The start of the inner edge is sent for all copies as it stands, neither
                // mirrored nor turned, so it is constant across the segment.
                Batch_Attribute4(0, prevInner.x, prevInner.y, prevInner.z, base);
                Batch_Attribute4(1, jitter, jitter, jitter, base);
                const Vec3 p =
                    TransformCoord(c.shapeRotation, {g.sx * v.p->x, g.sy * v.p->y, g.sz * v.p->z});
                Batch_VertexEntry(p.x, p.y, p.z);
            }
        }
        // These must follow the copy loop, since the vertex table points at the previous points
        // instead of holding their values.
        prevInner = nextInner;
        prevMiddle = nextMiddle;
        prevOuter = nextOuter;
        // The factor compounds once per segment and takes effect from the next one, so the first
        // two edges of the ribbon both use kUnit.
        axisLength = float(((double(float(e.FloatValue[param::kAngleD])) - k::kGrowthOffset()) +
                            k::kGrowthBase()) *
                           double(axisLength));
        texU = texUEnd;
    }
    Batch_End();
}

// Each ring fixes a rotation about x, and each piece combines it with a further turn about y
// before placing a bipyramid. Eight random values go into each piece.
void Element16_BuildStyle5(const Element& e, BuildContext& c)
{
    (void)e;
    const float unit = k::kUnit();
    Batch_Begin(render::kTriangleList, render::kRecordTarget, c.slot & 0xFFFF);
    const float ringStep = unit / float(c.ringCount);
    const float pieceStep = unit / float(c.stepCount);
    const float xStep = k::kAngleScale() * ringStep;
    const float yStep = k::kAngleScale() * pieceStep;
    const float t0Step = k::kSpanScale() * ringStep;
    const float t1Step = k::kSpanScale() * pieceStep;
    if (c.ringCount > 0) {
        // The y angle is not reset between rings: each ring goes on from where the last one
        // stopped.
        float angleX = c.angle[0], angleY = c.angle[1], t0 = k::kLowEnd();
        const GuestAddr rx = ScratchMatrix(7), ry = ScratchMatrix(8), m = ScratchMatrix(9);
        for (int32_t ring = 0; ring < c.ringCount; ++ring) {
            Mat_RotationAxis(rx, 'x', angleX);
            // The absolute value folds the ramp: wherever t0 crosses from negative to positive,
            // the colours run towards A and then back towards B. The piece blend below folds in
            // the same way.
            const uint32_t ringColour = Colour_Lerp(c.colour[0], c.colour[1], std::fabs(t0));
            if (c.stepCount >= 1) {
                const float apex2 = c.size[3] - k::kSizeBias();
                float t1 = k::kLowEnd();
                for (int32_t piece = 0; piece < c.stepCount; ++piece) {
                    const uint32_t pieceColour =
                        Colour_Lerp(c.colour[2], ringColour, std::fabs(t1));
                    Mat_RotationAxis(ry, 'y', angleY);
                    Mat_Multiply(ry, rx, m);
                    // The low byte is the alpha, so every piece is fully opaque and the alpha
                    // parameters have no effect in this style.
                    Element16_BuildBipyramid(m, pieceColour | 0xFFu, 0, c.size[0], c.size[1],
                                             c.size[2], apex2);
                    angleY = angleY + yStep;
                    t1 = t1 + t1Step;
                }
            }
            angleX = angleX + xStep;
            t0 = t0 + t0Step;
        }
    }
    Batch_End();
}

// Scatters four quads per ring count. One random byte ties distance, colour and alpha together,
// and two random angles set the direction.
void Element16_BuildStyle6(const Element& e, BuildContext& c)
{
    Batch_Begin(render::kQuads, render::kRecordTarget, c.slot & 0xFFFF);
    const int32_t quads = int32_t(uint32_t(c.ringCount) * 4u);
    const GuestAddr rz = ScratchMatrix(7), ry = ScratchMatrix(8);
    for (int32_t q = 0; q < quads; ++q) {
        const int32_t b = crt::rand() & 0xFF;
        // Parameter 1 is used raw here, as a bias on the random byte, and the mask below wraps the
        // sum: a bias worth 100 with byte 200 makes 300, so shade 44 and fade 211.
        const int32_t v = crt::trunc_sat(
            std::fma(float(e.FloatValue[param::kAngleB]), k::kUnitToByte(), float(b)));
        const int32_t shade = v & 0xFF;
        const int32_t fade = 255 - shade;
        const uint32_t colour =
            Colour_Lerp(c.colour[0], c.colour[1], k::kByteToUnit() * float(fade));
        // The z angle must be drawn before the y angle, and the quad's face value comes after both
        // inside the builder; another order gives another cloud from the same seed.
        const float angleZ = c.angle[0] + Rand_Float(k::kAngleScale());
        const float angleY = c.angle[2] + Rand_Float(k::kAngleScale());
        Mat_RotationAxis(rz, 'z', angleZ);
        Mat_RotationAxis(ry, 'y', angleY);
        Mat_Multiply(rz, ry, rz);
        // With fade 211 and alpha 128 the product is 27008, which shifts down to 105.
        const uint32_t alpha = (uint32_t(fade) * uint32_t(c.alpha[0])) >> 8;
        const float offset = float(double(float(shade) * c.size[3]) * k::kShadeReach()) + c.size[0];
        Element16_BuildTurnedQuad(colour | alpha, rz, offset, c.size[1], c.size[2]);
    }
    Batch_End();
}

// Lays stepCount bipyramids along each arm, shrinking or growing them by the step factors, and
// spreads the arms evenly over the angle scale. The square comes last.
void Element16_BuildStyle7(const Element& e, BuildContext& c)
{
    const float base = k::kBase(), unit = k::kUnit();
    Batch_Begin(render::kTriangleList, render::kRecordTarget, c.slot & 0xFFFF);
    const float armStep = k::kAngleScale() / float(c.ringCount);
    const float tStep = unit / float(c.stepCount);
    const GuestAddr rz = ScratchMatrix(7);
    if (c.ringCount > 0) {
        float armAngle = c.angle[0];
        for (int32_t arm = 0; arm < c.ringCount; ++arm) {
            // Sizes restart for each arm, so the arms share one shape and differ only in their
            // angle and their random face values.
            float zStep = c.size[0], halfSize = c.size[1], apex1 = c.size[2], apex2 = c.size[3];
            const float ratio = float(e.FloatValue[param::kAngleD]) * k::kSpanScale();
            if (c.stepCount > 0) {
                float twist = c.angle[1];
                float t = base;
                for (int32_t i = 1; i <= c.stepCount; ++i) {
                    const uint32_t c1 = Colour_Lerp(c.colour[0], c.colour[1], t);
                    // The alphas are blended as words of their own. The mask then clears the
                    // colour's low byte so that this result can take its place.
                    const uint32_t c2 = Colour_Lerp(uint32_t(c.alpha[0]), uint32_t(c.alpha[1]), t);
                    Mat_RotationAxis(rz, 'z', armAngle + twist);
                    // Counting from 1 keeps the first piece off the centre. The spacing is scaled
                    // as well as multiplied by i: size 10 with factor 0.5 gives distances 10, 10
                    // and 7.5.
                    Element16_BuildBipyramid(rz, (c1 & 0xFFFFFF00u) | c2, 1, zStep * float(i),
                                             halfSize, apex1, apex2);
                    twist = twist * ratio;
                    zStep = zStep * float(e.FloatValue[param::kStepX]);
                    t = t + tStep;
                    halfSize = halfSize * float(e.FloatValue[param::kStepY]);
                    apex1 = apex1 * float(e.FloatValue[param::kStepZ]);
                    apex2 = apex2 * float(e.FloatValue[param::kStepZ]);
                }
            }
            armAngle = armAngle + armStep;
        }
    }
    // Outside the arm test, so the square is drawn even when there are no arms. Its half size
    // comes from float parameter 2, already multiplied by the angle scale.
    Element16_BuildFlatSquare(c.colour[2] | uint32_t(c.alpha[2]), c.angle[2] * k::kSizeBias());
    Batch_End();
}

} // namespace solid
