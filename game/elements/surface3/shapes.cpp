// The seventeen closed-form surfaces of the type-3 element. Transcendental
// functions, fused multiply-adds and the double constants work in double
// precision; the results are stored as single-precision floats.
#include <cmath>

#include "game/elements/surface3/surface3.h"

namespace {

namespace k = img::surface3;

// Turns surface parameters u and v into points by one of seventeen formulas, with a saddle for
// other kinds. Callers can ask for a single point, through host references or guest addresses, or
// for a whole grid through SampleGrid; these routes share the formula code, so they agree. Some
// formulas also depend on a shape value in guest memory, which has to be stored before sampling
// because it is read during the call. ShapeRangeOf supplies the table values that a caller uses as
// parameter limits.
struct Point {
    float x, y, z;
};

double Sin(double a)
{
    // The double parameter widens a float argument first. Given a float directly, std::sin would
    // pick its single-precision overload, as std::cosh(v) and std::sinh(v) do in the formulas
    // below.
    return std::sin(a);
}
double Cos(double a)
{
    return std::cos(a);
}

// A point of the unit sphere carried through a polynomial map (kind 10).
Point SphereImage(float u, float v)
{
    const double ca = k::Ca(), cc = k::Cc();
    // a, b and c lie on the unit sphere, as their squares add up to 1. The terms below have even
    // degree in them, so opposite points (a, b, c) and (-a, -b, -c) land on the same image point.
    const double a = Sin(v) * Sin(u), b = Cos(v) * Sin(u), c = Cos(u);
    const double px = a * b * (a * a - b * b) +
                      c * (b * (b * b - c * c) + ca * a * (a * a - c * c)) +
                      (ca * b * b - a * a - c * c);
    const double py = b * (c * (c * c - b * b) + a * (a * a - b * b)) + (a * a - c * c);
    const double s = a + c + b;
    const double pz = s * (s * s * s + cc * (c - a) * (a - c) * (b - c));
    const double ck = k::Ck(), cb = k::Cb();
    return {float(ck * cb * px), float(ck * cb * std::sqrt(k::Cm()) * py),
            float(ck * k::Cl() * pz)};
}

// The sines and cosines the title's shape takes of u and of v.
struct KleinU {
    double cosU, sinU;
};
// Carries the cosines for both branches of KleinBottleOf, so it depends on v alone and can be
// computed once for a row before u is known.
struct KleinV {
    double sinV, cosV, cosVh;
};

KleinU KleinOfU(float u)
{
    return {Cos(u), Sin(u)};
}

KleinV KleinOfV(float v)
{
    return {Sin(v), Cos(v), Cos(double(v) + k::Ch())};
}

// The title's shape from the sines and cosines of u and v.
Point KleinBottleOf(float u, const KleinU& tu, const KleinV& tv)
{
    const double cg = k::Cg(), ci = k::Ci(), cj = k::Cj(), k1 = img::UnitValue();
    const double cosU = tu.cosU, sinU = tu.sinU, sinV = tv.sinV;
    const double r = double(k::Cc()) * (k1 - double(k::Cb()) * cosU);
    // Below Ch the circle traced by v turns with u. From Ch on, y has no v term, so the circle
    // lies in a plane of constant y and uses the shifted cosine.
    if (u < k::Ch()) {
        const double cosV = tv.cosV;
        return {float(cg * (ci * cosU * (k1 + sinU) + r * cosU * cosV)),
                float(cg * (cj * sinU + r * sinU * cosV)), float(cg * r * sinV)};
    }
    return {float(cg * (ci * cosU * (k1 + sinU) + r * tv.cosVh)), float(cg * cj * sinU),
            float(cg * r * sinV)};
}

Point KleinBottle(float u, float v)
{
    return KleinBottleOf(u, KleinOfU(u), KleinOfV(v));
}

Point SurfacePoint(int32_t kind, float u, float v, float shape)
{
    const double S = shape;
    const double ca = k::Ca(), cb = k::Cb(), cc = k::Cc(), cd = k::Cd(), kc = k::Kc();
    const double k1 = img::UnitValue();
    // The cast turns negative kinds into large numbers, so they reach the default together with
    // kinds past the last case.
    switch (uint32_t(kind)) {
    case 0:
        return {u, img::RestValue(), v};
    case 1:
        return {u, float(double(k::Cy()) * u * u * u - k::Pb() * v * v * v), v};
    case 2: {
        // cosh(v) is at least 1, so d is at least 1 and the divisions below cannot meet zero.
        const double d = std::cosh(v) * std::cosh(v) + double(u) * u;
        return {float(ca * std::cosh(v) * (Cos(u) + u * Sin(u)) / d),
                float(ca * std::cosh(v) * (Sin(u) - u * Cos(u)) / d),
                float(v - ca * std::sinh(v) * std::cosh(v) / d)};
    }
    case 3: {
        const double cq = k::Cq();
        return {float(cq * (Cos(v) + u * Cos(cb * v) * Cos(v))),
                float(cq * (Sin(v) + u * Cos(cb * v) * Sin(v))), float(cq * u * Sin(cb * v))};
    }
    case 4: {
        const double cr = k::Cr();
        return {float(cr * Cos(v) * Cos(v) * Sin(ca * u)), float(cr * Sin(u) * Sin(ca * v)),
                float(cr * Cos(u) * Sin(ca * v))};
    }
    case 5:
        return {float(kc * ((v - Cos(u) * std::sinh(v)) * Cos(S) +
                            (u - Sin(u) * std::cosh(v) - k::Ch()) * Sin(S))),
                float(kc * (Sin(u) * std::sinh(v) * Cos(S) - Cos(u) * std::cosh(v) * Sin(S))),
                float(kc * ((cc - cc * Cos(cb * u) * std::cosh(cb * v)) * Cos(S) +
                            double(k::Cs()) * std::sinh(cb * v) * Sin(cb * u) * Sin(S)))};
    case 6:
        // S acts as an angle blending two surfaces. At S = 0 the Sin(S) terms vanish, leaving
        // circles of radius kc * cosh(v) at height cb * v; at a quarter turn the Cos(S) terms
        // vanish instead, up to rounding.
        return {float(kc * (Sin(u) * std::sinh(v) * Sin(S) + Cos(u) * std::cosh(v) * Cos(S))),
                float(cb * (u * Sin(S) + v * Cos(S))),
                float(kc * (Cos(u) * std::sinh(v) * Sin(S) - Sin(u) * std::cosh(v) * Cos(S)))};
    case 7: {
        const double co = k::Co();
        return {float(kc * (ca * std::sinh(u) * Cos(v) - co * std::sinh(cd * u) * Cos(cd * v))),
                float(kc * (ca * std::sinh(u) * Sin(v) - co * std::sinh(cd * u) * Sin(cd * v))),
                float(kc * ca * std::cosh(ca * u) * Cos(ca * v))};
    }
    case 8: {
        const double cn = k::Cn(), du = u, dv = v;
        return {float(kc * (du - cn * du * du * du + du * dv * dv)),
                float(kc * (dv - cn * dv * dv * dv + du * du * dv)),
                float(kc * (du * du - dv * dv))};
    }
    case 9: {
        const double root = std::sqrt(k::Ce()), ct = k::Ct();
        // The sines stay within -1 and 1, so the denominator keeps clear of zero as long as root *
        // S is smaller in size than ca.
        const double q = k1 / (ca - root * S * Sin(cd * u) * Sin(ca * v));
        const double c2 = Cos(v) * Cos(v);
        return {float(ct * q * (Sin(ca * v) * Cos(u) + root * c2 * Cos(ca * u))),
                float(ct * q * (root * c2 * Sin(ca * u) - Sin(u) * Sin(ca * v))),
                float(ct * (cd * c2 * q - root))};
    }
    case 10:
        return SphereImage(u, v);
    case 11: {
        const double cf = k::Cf(), cx = k::Cx();
        const double h = Sin(cf * v) * Sin(cf * u) + ca;
        return {float(cb * Sin(cx * v) * h), float(cb * Cos(cx * v) * h),
                float(cb * (Sin(cf * v) * Cos(cf * u) + cc * v - ca))};
    }
    case 12: {
        const double cu = k::Cu();
        // S is added to the distance from the z axis, so it widens the ring without changing z.
        const double w = S + Cos(u) * Sin(v) - cb * Sin(u) * Sin(ca * v);
        return {float(cu * Cos(u) * w), float(cu * Sin(u) * w),
                float(cu * (cb * Cos(u) * Sin(ca * v) + Sin(u) * Sin(v)))};
    }
    case surface3::kKleinBottle:
        return KleinBottle(u, v);
    case 14:
        // The unit sphere, with u as longitude and v as latitude: u = v = 0 gives (1, 0, 0).
        return {float(Cos(u) * Cos(v)), float(Sin(u) * Cos(v)), float(Sin(v))};
    case 15: {
        const double cp = k::Cp(), cw = k::Cw(), cv = k::Cv();
        // One expression gives the three coordinates, with u and v shifted together by nothing, cw
        // and cv.
        return {float(cp * (Cos(v) + k1) * Sin(u)), float(cp * (Cos(v + cw) + k1) * Sin(u + cw)),
                float(cp * (Cos(v + cv) + k1) * Sin(u + cv))};
    }
    case 16:
        return {float(Cos(cb * S * u) * Sin(v)), float(Cos(u) * Cos(std::sqrt(k::Cm()) * S * v)),
                float(Cos(u) * Cos(ca * v))};
    default:
        return {u, float(k::Pb() * u * v), v};
    }
}

} // namespace

surface3::ShapeRange surface3::ShapeRangeOf(int32_t kind)
{
    // Kinds outside the table read the first record.
    uint32_t index = uint32_t(kind) < img::kSurfaceShapeKinds ? uint32_t(kind) : 0;
    // Records are 160 bytes apart, so kind 3 starts at byte 480; the first four floats are read. A
    // kind outside the table thus pairs record 0 with the default saddle, not with the plane of
    // case 0.
    GuestAddr record = img::surface3_layout::kShapeTable + index * img::kShapeRecordSize;
    const vell::GuestMemory& memory = vell::Memory();
    return {memory.read<float>(record), memory.read<float>(record + 4),
            memory.read<float>(record + 8), memory.read<float>(record + 12)};
}

void Element03_SurfacePointHost(float& x, float& y, float& z, int32_t kind, float u, float v)
{
    const float shape = vell::Memory().read<float>(img::surface3_layout::kShapeParam);
    Point p = SurfacePoint(kind, u, v, shape);
    x = p.x;
    y = p.y;
    z = p.z;
}

void surface3::SampleGrid(int32_t kind, const float* us, int32_t columns, const float* vs,
                          int32_t rows, float* out)
{
    // The column limit protects the fixed array below. A wider grid takes the general loop, which
    // reaches KleinBottleOf too and gives the same points more slowly.
    if (uint32_t(kind) == kKleinBottle && columns <= kMaxGridSide) {
        // Each column shares its u and each row its v: their sines and
        // cosines are taken once, not at every point.
        KleinU ofU[kMaxGridSide];
        // Two values per column and three per row replace five per point: a 10 x 10 grid needs 50
        // sines and cosines instead of 500.
        for (int32_t c = 0; c < columns; ++c)
            ofU[c] = KleinOfU(us[c]);
        for (int32_t r = 0; r < rows; ++r) {
            const KleinV ofV = KleinOfV(vs[r]);
            for (int32_t c = 0; c < columns; ++c, out += 3) {
                const Point p = KleinBottleOf(us[c], ofU[c], ofV);
                out[0] = p.x;
                out[1] = p.y;
                out[2] = p.z;
            }
        }
        return;
    }
    const float shape = vell::Memory().read<float>(img::surface3_layout::kShapeParam);
    // Points are packed row by row, three floats each: with 65 columns, row 2, column 3 starts at
    // out[3 * (2 * 65 + 3)] = out[399]. The caller supplies room for 3 * columns * rows floats.
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c, out += 3) {
            const Point p = SurfacePoint(kind, us[c], vs[r], shape);
            out[0] = p.x;
            out[1] = p.y;
            out[2] = p.z;
        }
}

void Element03_SurfacePoint(vell::GuestAddr x, vell::GuestAddr y, vell::GuestAddr z, int32_t kind,
                            float u, float v)
{
    // Guest addresses cannot bind to the host version's references, so the point is finished in
    // locals and then stored through guest memory.
    float px, py, pz;
    Element03_SurfacePointHost(px, py, pz, kind, u, v);
    vell::GuestMemory& memory = vell::Memory();
    memory.write<float>(x, px);
    memory.write<float>(y, py);
    memory.write<float>(z, pz);
}
