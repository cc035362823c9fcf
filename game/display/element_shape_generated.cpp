// Element type 32, kinds 3..7: meshes computed from the element's parameters.
// Every corner has a vertex of its own; positions are built in the shape's
// frame, swept kinds turn them about y, and every corner ends transformed by M.
#include <algorithm>
#include <climits>
#include <cmath>

#include "game/display/element_shape.h"
#include "game/display/element_shape_build.h"
#include "game/display/image_layout_scenes.h"
#include "game/display/scene_globals.h"
#include "game/render/matrix.h"
#include "game/services/vector.h"
#include "platform/crt/crt.h"

namespace scenes {
namespace {

namespace param = shape_builder::param;

// Tells FaceKind how many Corner calls follow for the face: four after kQuad, three after
// kTriangle.
constexpr uint32_t kQuad = 0, kTriangle = 1;

// Mirrors values above UnitValue back below it, so a fraction that keeps growing runs up and then
// down again. With a unit of 1, 0.75 stays 0.75 and 1.25 becomes 0.75. Input below zero passes
// through unchanged.
float Fold(float x)
{
    const float one = img::UnitValue();
    return x <= one ? x : one - (x - one);
}

struct Point {
    float x, y, z;
};

// p transformed by the rotation matrix at rotation.
Point Rotate(GuestAddr rotation, Point p)
{
    // The vector is transformed in place in scratch slot 0, which the next call overwrites.
    // Copying the result out by value is what lets callers pass four Rotate results to one Face
    // call, in whatever order the arguments are evaluated.
    const GuestAddr v = ScratchVector(0);
    Vec3& s = Scratch().vector[0];
    s.x = p.x;
    s.y = p.y;
    s.z = p.z;
    Vec_TransformCoord(rotation, v, v);
    return {s.x, s.y, s.z};
}

// Builds a fan of n triangles, two rim corners and then the shared tip. The rim is an ellipse,
// since x scales with kRadiusA and y with kRadiusB. It divides by n, so the caller has to rule out
// n below 1 first.
void Cone(ShapeBuild& b, int32_t n)
{
    const float h = img::scenes::CentreFactor();
    const float zero = img::RestValue();
    const float s = img::scenes::RingSweepAngle() / float(n);
    float a = zero;
    for (int32_t i = 0; i < n; ++i) {
        b.FaceKind(i, kTriangle);
        for (float angle : {a, a + s}) {
            const float sn = Math_Sin(angle), cs = Math_Cos(angle);
            // Texture coordinates come from the bare sine and cosine, not from the radii. With a
            // CentreFactor of 0.5 they span 0 to 1 around the tip's 0.5, whatever the size of the
            // cone.
            b.Corner(b.F(param::kRadiusA) * sn, b.F(param::kRadiusB) * cs, b.F(param::kRimDepth),
                     b.colours[1], h * sn + h, h * cs + h);
        }
        b.Corner(zero, zero, b.F(param::kInnerDepth), b.colours[0], h, h);
        a = a + s;
    }
}

// Joins an outer circle of kRadiusA to an inner one of kRadiusB with n quads. Corners go outer a,
// outer b, inner b, inner a, which walks round the edge of the quad. As in Cone, n must be at
// least 1.
void Ring(ShapeBuild& b, int32_t n)
{
    const float h = img::scenes::CentreFactor();
    const float s = img::scenes::RingSweepAngle() / float(n);
    float a = img::RestValue();
    for (int32_t i = 0; i < n; ++i) {
        b.FaceKind(i, kQuad);
        const float bAngle = a + s;
        const float sa = Math_Sin(a), ca = Math_Cos(a);
        const float sb = Math_Sin(bAngle), cb = Math_Cos(bAngle);
        b.Corner(b.F(param::kRadiusA) * sa, b.F(param::kRadiusA) * ca, b.F(param::kRimDepth),
                 b.colours[1], h * sa + h, h * ca + h);
        b.Corner(b.F(param::kRadiusA) * sb, b.F(param::kRadiusA) * cb, b.F(param::kRimDepth),
                 b.colours[1], h * sb + h, h * cb + h);
        const float ix = b.F(param::kRadiusB) * sb, iy = b.F(param::kRadiusB) * cb;
        b.Corner(ix, iy, b.F(param::kInnerDepth), b.colours[0], h * ix + h, h * iy + h);
        // In float arithmetic (a + s) - s need not give back a exactly. The inner corner and the
        // next step's start both derive from this rounded value, so putting a in its place can
        // shift vertices in their last bits.
        const float aPrime = bAngle - s;
        const float jx = b.F(param::kRadiusB) * Math_Sin(aPrime),
                    jy = b.F(param::kRadiusB) * Math_Cos(aPrime);
        b.Corner(jx, jy, b.F(param::kInnerDepth), b.colours[0], h * jx + h, h * jy + h);
        a = aPrime + s;
    }
}

// One sweep step of the swept kinds: the rotations about y at phi and
// phi + dPhi, and the two colours at the folded fractions t and t + dt.
struct SweepStep {
    // These are shared scratch matrices that the constructor refills, so a second SweepStep would
    // overwrite the rotations of the first. The builders finish all faces of one step before
    // making the next.
    GuestAddr ra = ScratchMatrix(2), rb = ScratchMatrix(3);
    float colourA[4], colourB[4];
    float vA, vB;

    SweepStep(const ShapeBuild& b, float phi, float dPhi, float t, float dt)
    {
        Mat_RotationAxis(ra, 'y', phi);
        Mat_RotationAxis(rb, 'y', phi + dPhi);
        // Folding lets a closed sweep end on the colour it began with. With a span of 2, a unit of
        // 1 and four steps, t runs 0, 0.5, 1, 1.5, 2 and folds to 0, 0.5, 1, 0.5, 0. The v
        // coordinate follows the same folded value.
        const float fa = Fold(t), fb = Fold(t + dt);
        for (int c = 0; c < 4; ++c) {
            colourA[c] = Math_Lerp(b.colours[0][c], b.colours[1][c], fa);
            colourB[c] = Math_Lerp(b.colours[0][c], b.colours[1][c], fb);
        }
        vA = fa * b.vRepeat;
        vB = fb * b.vRepeat;
    }

    // The face's corners in order P0, P2, P3, P1, from points already turned.
    void Face(ShapeBuild& b, int32_t face, Point p0, Point p1, Point p2, Point p3, float u0,
              float u1) const
    {
        b.FaceKind(face, kQuad);
        // P0 and P1 lie on the near rotation, P2 and P3 on the far one. Going P0, P2, P3, P1
        // follows the outline; numeric order would cross the quad over itself.
        b.Corner(p0.x, p0.y, p0.z, colourA, u0, vA);
        b.Corner(p2.x, p2.y, p2.z, colourB, u0, vB);
        b.Corner(p3.x, p3.y, p3.z, colourB, u1, vB);
        b.Corner(p1.x, p1.y, p1.z, colourA, u1, vA);
    }
};

// Sweeps a tube of m sides through k slices about y. Faces are numbered slice by slice, so with m
// = 8, side 3 of slice 2 is face 19. The caller allocates m * k faces, and both counts must be at
// least 1.
void Torus(ShapeBuild& b, int32_t m, int32_t k)
{
    const float one = img::UnitValue(), zero = img::RestValue();
    const float sweep = img::scenes::RingSweepAngle();
    const float dPhi = sweep * (one / float(k));
    const float dt = img::scenes::ShapeColourSpan() * (one / float(k));
    const float dTheta = sweep * (one / float(m));
    const float du = b.uRepeat * (one / float(m));
    // The tube's cross-section, a circle of radius kRadiusB centred at x = -kRadiusA. Turning it
    // about y carries that centre round the main ring.
    auto p = [&](float theta) {
        return Point{b.F(param::kRadiusB) * Math_Sin(theta) - b.F(param::kRadiusA),
                     b.F(param::kRadiusB) * Math_Cos(theta), zero};
    };
    float phi = zero, t = zero;
    int32_t face = 0;
    for (int32_t slice = 0; slice < k; ++slice) {
        SweepStep step(b, phi, dPhi, t, dt);
        float theta = zero, u = zero;
        for (int32_t q = 0; q < m; ++q) {
            step.Face(b, face++, Rotate(step.ra, p(theta)), Rotate(step.ra, p(theta + dTheta)),
                      Rotate(step.rb, p(theta)), Rotate(step.rb, p(theta + dTheta)), u, u + du);
            theta = theta + dTheta;
            u = u + du;
        }
        phi = phi + dPhi;
        t = t + dt;
    }
}

// Makes a flat strip, one quad per step, whose two edges turn about the strip's centre line while
// the strip is swept about y.
void TwistedBand(ShapeBuild& b, int32_t n)
{
    const float one = img::UnitValue(), zero = img::RestValue();
    const float dPhi = img::scenes::RingSweepAngle() * (one / float(n));
    const float dt = img::scenes::ShapeColourSpan() * (one / float(n));
    // Here kLoops sets the twist and not a number of faces: 1 gives a flat band, and 3 spreads two
    // BandTwistUnits over the n steps.
    const float dTheta = (float(b.I(param::kLoops) - 1) * img::scenes::BandTwistUnit()) / float(n);
    auto p = [&](float theta) {
        return Point{b.F(param::kRadiusB) * Math_Sin(theta) - b.F(param::kRadiusA),
                     b.F(param::kRadiusB) * Math_Cos(theta), zero};
    };
    // The point opposite p on the same circle, so the band is 2 * kRadiusB wide at every angle.
    auto q = [&](float theta) {
        return Point{-b.F(param::kRadiusB) * Math_Sin(theta) - b.F(param::kRadiusA),
                     -b.F(param::kRadiusB) * Math_Cos(theta), zero};
    };
    float phi = zero, theta = zero, t = zero;
    for (int32_t i = 0; i < n; ++i) {
        SweepStep step(b, phi, dPhi, t, dt);
        // The far edge uses theta + dTheta, which is the near edge of the next step, so
        // neighbouring quads meet.
        step.Face(b, i, Rotate(step.ra, p(theta)), Rotate(step.ra, q(theta)),
                  Rotate(step.rb, p(theta + dTheta)), Rotate(step.rb, q(theta + dTheta)), zero,
                  b.uRepeat);
        phi = phi + dPhi;
        theta = theta + dTheta;
        t = t + dt;
    }
}

// Sweeps a tube of m sides along k segments while its radius, distance from the axis and height
// change. Values at a segment's far end equal the next one's near end, apart from nothing but the
// running sums they share.
void Helix(ShapeBuild& b, int32_t m, int32_t k)
{
    const float one = img::UnitValue(), zero = img::RestValue();
    const float sweep = img::scenes::RingSweepAngle();
    const float span = img::scenes::ShapeColourSpan();
    const float kf = float(k);
    const float dPhi =
        (img::scenes::ShapeIntFactor() * float(b.I(param::kHelixTurns)) * sweep) / kf;
    const float dt = span / kf;
    const float dTheta = sweep * (one / float(m));
    const float du = b.uRepeat * (one / float(m));
    const float dg = (b.F(param::kTaperEnd) - b.F(param::kTaperStart)) / kf;
    const float de = (b.F(param::kDriftEnd) - b.F(param::kDriftStart)) / kf;
    const float yStart = (float(b.I(param::kHelixHeight)) * img::scenes::HelixHeightFactorA()) *
                         img::scenes::HelixHeightFactorB();
    // Height falls by yStart * span over the whole sweep. With a span of 2 the helix runs from
    // yStart down to -yStart.
    const float dy = -(yStart * span) / kf;
    // The sine term makes the tube swell and shrink along the sweep, and g tapers it. With a unit
    // of 1 and a taper from -1 to 1, the radius is zero at both ends and full in the middle.
    auto radius = [&](float phi, float g) {
        return b.F(param::kRadiusB) *
               (one + b.F(param::kWobbleAmplitude) * Math_Sin(b.F(param::kWobbleFrequency) * phi)) *
               (one - std::fabs(g));
    };
    auto centre = [&](float e) { return b.F(param::kRadiusA) * std::fabs(e) - one; };
    float phi = zero, t = zero, g = b.F(param::kTaperStart), e = b.F(param::kDriftStart),
          y0 = yStart;
    int32_t face = 0;
    for (int32_t segment = 0; segment < k; ++segment) {
        SweepStep step(b, phi, dPhi, t, dt);
        const float rA = radius(phi, g), rB = radius(phi + dPhi, g + dg);
        const float wA = centre(e), wB = centre(e + de);
        float theta = zero, u = zero;
        for (int32_t q = 0; q < m; ++q) {
            const float s0 = Math_Sin(theta), c0 = Math_Cos(theta);
            const float s1 = Math_Sin(theta + dTheta), c1 = Math_Cos(theta + dTheta);
            Point p0 = Rotate(step.ra, {rA * s0 + wA, rA * c0, zero});
            Point p1 = Rotate(step.ra, {rA * s1 + wA, rA * c1, zero});
            Point p2 = Rotate(step.rb, {rB * s0 + wB, rB * c0, zero});
            Point p3 = Rotate(step.rb, {rB * s1 + wB, rB * c1, zero});
            p0.y = p0.y + y0;
            p1.y = p1.y + y0;
            p2.y = p2.y + (y0 + dy);
            p3.y = p3.y + (y0 + dy);
            step.Face(b, face++, p0, p1, p2, p3, u, u + du);
            theta = theta + dTheta;
            u = u + du;
        }
        phi = phi + dPhi;
        t = t + dt;
        g = g + dg;
        e = e + de;
        y0 = y0 + dy;
    }
}

// Scales the segment count with the turns, as Helix does with its total angle, so before
// truncation a segment covers one sweep divided by kLoops. With a factor of 1, 12 loops and 3
// turns give 36 segments.
int32_t HelixSegments(const ShapeBuild& b)
{
    return crt::trunc_sat(float(b.I(param::kLoops)) *
                          (img::scenes::ShapeIntFactor() * float(b.I(param::kHelixTurns))));
}

// Clamps instead of wrapping: 70000 by 70000 faces is 4900000000, which becomes 2147483647 and not
// a smaller number that looks valid.
int32_t Narrow(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// Works out the counts for the kind, has Allocate reserve room, then runs the matching builder.
// The counts must agree with what the builder writes. Kinds outside 3 to 7 return before anything
// is allocated.
void BuildGeneratedShape(ShapeBuild& b, uint32_t kind)
{
    const int32_t n = b.I(param::kSteps);
    // Kinds 3, 4 and 6 keep these defaults, so the emptiness test below looks at n alone for them.
    int32_t loops = n, perLoop = 1, faces = 0, cornersPerFace = 4;
    switch (kind) {
    case 3:
        faces = n;
        cornersPerFace = 3;
        break;
    case 4:
        faces = n;
        break;
    case 5:
        loops = b.I(param::kLoops);
        perLoop = n;
        break;
    case 6:
        faces = n;
        break;
    case 7:
        loops = HelixSegments(b);
        perLoop = n;
        break;
    default:
        return;
    }
    const int64_t wideFaces = (kind == 5 || kind == 7) ? int64_t(perLoop) * loops : faces;
    // A loop count below 1 writes no face: the record then holds none, whatever
    // the product of two negative counts would say.
    const bool empty = loops < 1 || perLoop < 1;
    // Two negative counts such as -2 and -3 would multiply to 6, and this makes that 0. A product
    // that is already negative is passed on as it is.
    const int64_t counted = empty ? std::min<int64_t>(wideFaces, 0) : wideFaces;
    // Allocate runs even for an empty shape so that the record is updated; only then does the
    // function leave.
    if (!b.Allocate(Narrow(counted), Narrow(counted * cornersPerFace), kind))
        return;
    if (empty)
        return;
    switch (kind) {
    case 3:
        Cone(b, n);
        break;
    case 4:
        Ring(b, n);
        break;
    case 5:
        Torus(b, n, loops);
        break;
    case 6:
        TwistedBand(b, n);
        break;
    case 7:
        Helix(b, n, loops);
        break;
    }
}

} // namespace scenes
