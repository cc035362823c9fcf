// The surface's set-up and release: the four profile curves, the vertex block,
// the record and the alpha map, registered and published in the GameState.
#include <algorithm>
#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/surface_grid.h"
#include "game/display/element_frame.h"
#include "game/elements/image_layout_elements_b.h"
#include "game/elements/surface/surface.h"

namespace {

namespace k = img::eb;
namespace p = playfield_surface::param;

// Signed copy of the point count, to match the signed loop counters below.
constexpr int32_t kPoints = int32_t(kSurfaceCurvePoints);

// Start must run before the first Add, because the fields have no initial values. It only works
// while kMinStart is not below, and kMaxStart not above, the coordinates being added.
struct Extent {
    float minX, minY, maxX, maxY;
    void Start()
    {
        minX = minY = k::kMinStart();
        maxX = maxY = k::kMaxStart();
    }
    void Add(float x, float y)
    {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
};

// Withdraws the published words that name one of this element's blocks.
void WithdrawBlock(vell::GuestBlock& state, uint32_t block)
{
    // Any private block may be passed. One that neither published word names, such as the curves
    // or the alpha map, changes nothing.
    if (block == 0u)
        return;
    if (state[gs::SurfaceRecordPtr] == block)
        state[gs::SurfaceRecordPtr] = 0u;
    if (state[gs::SurfaceVerticesPtr] == block)
        state[gs::SurfaceVerticesPtr] = 0u;
}

// Replaces private block n by a new one; false (nothing to write through) on
// failure, which the pooled allocator has recorded itself. The old block is
// withdrawn from the GameState before it is freed, so a failed allocation
// leaves no published word naming freed memory.
bool Allocate(vell::GuestBlock& state, Element& e, int32_t n, int32_t size)
{
    WithdrawBlock(state, e.Private[n]);
    Element_FreePrivate(e, n);
    return Element_AllocPrivate(e, n, size, 0, 0) != 0u;
}

// One step of a curve walk along the direction angle th.
void Walk(float& x, float& y, float length, float th)
{
    // The angle is measured from the y axis: at th = 0 the whole length goes into y, at a quarter
    // turn into x.
    const float s = float(std::sin(double(th)));
    const float c = float(std::cos(double(th)));
    const float base = k::kBase();
    x = x + (length * s - base * c);
    y = y + (length * c + base * s);
}

// The shaped curves A and B of the playfield band.
void BuildShapedCurves(const Element& e, SurfaceCurves& curves)
{
    const int32_t options = e.IntValue[p::kOptions];
    const float paramScale = k::kParamScale();
    const double bias = k::kBias();
    // A turn-scale parameter of 0 leaves the bias alone as the starting scale.
    float sA = float(bias + double(paramScale * float(e.FloatValue[p::kTurnScaleA])));
    float sB = float(bias + double(paramScale * float(e.FloatValue[p::kTurnScaleB])));
    // Reversing the sign turns the curve the opposite way for the same profile. The growth factor
    // multiplies the scale, so the reversal carries through the whole walk.
    if (options & playfield_surface::kNegateTurnA)
        sA = -sA;
    if (options & playfield_surface::kNegateTurnB)
        sB = -sB;
    const double growth = double(k::kGrowthScale()) * k::kGrowthScale2();
    // gA and gB are factors applied once per point, so the turn scale changes geometrically. A
    // factor of 1.1 gives 1.1 after one step and 1.21 after two.
    const float gA = float(double(int32_t(e.IntValue[p::kGrowthA])) * growth + bias);
    const float gB = float(double(int32_t(e.IntValue[p::kGrowthB])) * growth + bias);
    const float jitter = k::kJitterOffset();
    const float stepScale = k::kStepScale();
    const float lA = float(double(float(e.FloatValue[p::kStepA]) * jitter) + bias) * stepScale;
    const float lB = float(double(float(e.FloatValue[p::kStepB]) * jitter) + bias) * stepScale;
    const float unit = k::kUnit();
    // Scale parameters are additions to unit, so 0 keeps the walked shape unchanged.
    const float scaleAx = float(e.FloatValue[p::kScaleAX]) * paramScale + unit;
    const float scaleAy = float(e.FloatValue[p::kScaleAY]) * paramScale + unit;
    const float scaleBx = float(e.FloatValue[p::kScaleBX]) * paramScale + unit;
    const float scaleBy = float(e.FloatValue[p::kScaleBY]) * paramScale + unit;
    const float angleUnit = k::kAngleUnit();
    const float weight = k::kTurnWeight();
    const float phaseA = float(e.FloatValue[p::kPhaseA]) * angleUnit + k::kAngleOffset();
    const float phaseB = float(e.FloatValue[p::kPhaseB]) * angleUnit + k::kAngleOffset();
    const uint32_t profileA = uint32_t(int32_t(e.IntValue[p::kProfileA]));
    const uint32_t profileB = uint32_t(int32_t(e.IntValue[p::kProfileB]));

    float xA = k::kBase(), yA = k::kBase(), xB = k::kBase(), yB = k::kBase();
    Extent a, b;
    a.Start();
    b.Start();
    for (int32_t i = 0; i < kPoints; ++i) {
        // The point is stored before the walk moves on, so point 0 is the start and the last step
        // goes unused. Scaling applies to the stored copy alone and therefore does not compound
        // along the curve.
        curves.a[i].x = xA * scaleAx;
        curves.a[i].y = yA * scaleAy;
        curves.b[i].x = xB * scaleBx;
        curves.b[i].y = yB * scaleBy;
        // The extent is taken from the scaled points, since those are what gets centred
        // afterwards.
        a.Add(curves.a[i].x, curves.a[i].y);
        b.Add(curves.b[i].x, curves.b[i].y);
        // The direction comes straight from the profile value at i and is not summed from step to
        // step. A change to one profile entry bends one step and shifts the points after it.
        const float thA = angleUnit * sA * k::Profile(profileA, uint32_t(i)) * weight + phaseA;
        const float thB = angleUnit * sB * k::Profile(profileB, uint32_t(i)) * weight + phaseB;
        Walk(xA, yA, lA, thA);
        Walk(xB, yB, lB, thB);
        // Grown after use, so the first step still has the unchanged starting scale.
        sA = sA * gA;
        sB = sB * gB;
    }
    const float mid = k::kMid();
    const float minStart = k::kMinStart();
    // Centring needs the complete extent and so runs after the walk. With mid at one half and x
    // from 2 to 6, the ends become 0 - 2 = -2 and 4 - 2 = 2, and the scaled offset is added to
    // that.
    auto centre = [&](SurfaceCurvePoint* points, const Extent& ext, float dx, float dy) {
        for (int32_t i = 0; i < kPoints; ++i) {
            points[i].x =
                (float(points[i].x) - ext.minX) - (ext.maxX - ext.minX) * mid + dx * minStart;
            points[i].y =
                (float(points[i].y) - ext.minY) - (ext.maxY - ext.minY) * mid + dy * minStart;
        }
    };
    centre(curves.a, a, e.FloatValue[p::kOffsetAX], e.FloatValue[p::kOffsetAY]);
    centre(curves.b, b, e.FloatValue[p::kOffsetBX], e.FloatValue[p::kOffsetBY]);
}

// The plain curves C and D of the lead-in and lead-out bands.
void BuildPlainCurves(const Element& e, SurfaceCurves& curves)
{
    const float angleUnit = k::kAngleUnit();
    const float weight = k::kTurnWeight();
    const float offset = k::kAngleOffset();
    // The parameters that set the turn growth of A and B are taken here as raw step lengths, so
    // editing one changes a shaped curve and a plain curve together.
    const float lC = float(int32_t(e.IntValue[p::kGrowthA]));
    const float lD = float(int32_t(e.IntValue[p::kGrowthB]));
    const uint32_t profileA = uint32_t(int32_t(e.IntValue[p::kProfileA]));
    const uint32_t profileB = uint32_t(int32_t(e.IntValue[p::kProfileB]));
    float xC = k::kBase(), yC = k::kBase(), xD = k::kBase(), yD = k::kBase();
    Extent c, d;
    c.Start();
    d.Start();
    for (int32_t i = 0; i < kPoints; ++i) {
        curves.c[i].x = xC;
        curves.c[i].y = yC;
        curves.d[i].x = xD;
        curves.d[i].y = yD;
        c.Add(xC, yC);
        d.Add(xD, yD);
        // The same profiles as for A and B, but without turn scale, growth or phase parameter, so
        // C and D do not react to those settings.
        Walk(xC, yC, lC, angleUnit * k::Profile(profileA, uint32_t(i)) * weight + offset);
        Walk(xD, yD, lD, angleUnit * k::Profile(profileB, uint32_t(i)) * weight + offset);
    }
    const float mid = k::kMid();
    // Unlike the shaped curves, these take an offset in y only, as a whole number that is added
    // unscaled.
    auto centre = [&](SurfaceCurvePoint* points, const Extent& ext, int32_t dy) {
        for (int32_t i = 0; i < kPoints; ++i) {
            points[i].x = (float(points[i].x) - ext.minX) - (ext.maxX - ext.minX) * mid;
            points[i].y = (float(points[i].y) - ext.minY) - (ext.maxY - ext.minY) * mid + float(dy);
        }
    };
    centre(curves.c, c, e.IntValue[p::kOffsetC]);
    centre(curves.d, d, e.IntValue[p::kOffsetD]);
}

void ResetVertices(SurfaceVertex* vertices)
{
    const float base = k::kBase();
    const float init = k::kVertexInit();
    // Covers the whole block, so a vertex that the fill does not reach still holds defined values.
    for (uint32_t v = 0; v < kSurfaceVertexCount; ++v) {
        SurfaceVertex& s = vertices[v];
        for (int i = 0; i < 3; ++i) {
            s.position[i] = base;
            s.normal[i] = base;
        }
        s.texU = base;
        s.texV = base;
        // Every colour is defined from the start; the fill colours the band.
        s.colour = 0u;
        s.reserved0 = base;
        s.reserved1 = init;
        s.reserved2 = 0u;
        s.reserved3 = 0;
    }
}

void ResetRecord(SurfaceRecord& r)
{
    const float base = k::kBase();
    const float unit = k::kUnit();
    // Requests the fill and the mesh, which are done once after each set-up.
    r.rebuildPending = 1;
    for (auto& w : r.reserved)
        w = 0u;
    // Both scales start from the constant that also shapes the camera's projection, so changing it
    // affects the two together.
    r.columnScale = k::kGridScale();
    r.rowScale = k::kGridScale();
    r.spare = base;
    for (int i = 0; i < 3; ++i) {
        r.eye[i] = base;
        r.target[i] = base;
        r.up[i] = base;
    }
    // Set after the loop, which would overwrite them. They give the record a target apart from the
    // eye and an up along y, so it describes a usable view before the first camera update.
    r.target[2] = unit;
    r.up[1] = unit;
}

} // namespace

// Blocks are replaced in the order curves, vertices, record, alpha map. A failure returns at once
// and keeps the blocks already made in the element's private slots, where the next set-up or the
// free routine releases them.
void Element10_Setup(GuestAddr addr)
{
    Element* e = Element_At(addr);
    vell::GuestBlock state = Game_State();
    if (e == nullptr || !state)
        return;
    vell::GuestMemory& memory = vell::Memory();
    Element_CompleteSetup(*e);

    if (!Allocate(state, *e, 2, int32_t(sizeof(SurfaceCurves))))
        return;
    // The address is read from the private slot after the allocation, because the block there has
    // just been replaced.
    SurfaceCurves* curves = memory.as<SurfaceCurves>(e->Private[2]);
    BuildShapedCurves(*e, *curves);
    BuildPlainCurves(*e, *curves);

    if (!Allocate(state, *e, 1, int32_t(kSurfaceVertexBlockSize)))
        return;
    ResetVertices(memory.as<SurfaceVertex>(e->Private[1]));

    if (!Allocate(state, *e, 0, int32_t(sizeof(SurfaceRecord))))
        return;
    ResetRecord(*memory.as<SurfaceRecord>(e->Private[0]));

    // The camera reaches the record and vertices through this registration, so it waits until both
    // blocks exist and are reset.
    state[gs::RegisteredType10Element] = addr;

    if (!Allocate(state, *e, 3, int32_t(kSurfaceAlphaMapSize)))
        return;
    auto alpha = memory.span(e->Private[3], kSurfaceAlphaMapSize);
    // Every byte of the map starts at its highest value, 255.
    std::fill(alpha.begin(), alpha.end(), uint8_t(0xFF));

    // A repeated set-up also starts with these words at zero, so nothing in them carries over from
    // the surface before.
    auto words = state[gs::WorldStateWords];
    for (uint32_t i = 0; i < words.size(); ++i)
        words[i] = 0;
    // Published last, when all four blocks exist. If the alpha map fails, these two words are not
    // set to the new blocks.
    state[gs::SurfaceRecordPtr] = uint32_t(e->Private[0]);
    state[gs::SurfaceVerticesPtr] = uint32_t(e->Private[1]);
}

void Element10_Destroy(GuestAddr addr)
{
    Element* e = Element_At(addr);
    if (e == nullptr)
        return;
    vell::GuestBlock state = Game_State();
    // Both addresses are noted before the blocks are freed, because the withdrawal at the end
    // still compares against them.
    const uint32_t record = e->Private[0];
    const uint32_t vertices = e->Private[1];
    // The blocks are released even when there is no game state. The curves and the alpha map need
    // no withdrawal, as no published word is set to them.
    for (int32_t n = 0; n < 4; ++n)
        Element_FreePrivate(*e, n);
    if (!state)
        return;
    // Only what names this element and its blocks is withdrawn: another surface
    // element keeps its registration.
    if (state[gs::RegisteredType10Element] == addr)
        state[gs::RegisteredType10Element] = 0u;
    WithdrawBlock(state, record);
    WithdrawBlock(state, vertices);
}
