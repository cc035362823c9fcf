// The set piece's state, set-up, pass order and destroy routines, the steering
// of the creature and the lane geometry (pass 1), items, scoring, lane heat and
// the fall (pass 2) and the flying pieces (pass 3).
#include "game/elements/set_piece/set_piece.h"

#include <algorithm>
#include <cmath>

#include "game/core/front_end_context.h"
#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/random.h"
#include "game/display/element_frame.h"
#include "game/render/matrix.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/services/vector.h"
#include "game/sound/sound.h"
#include "game/world/particles.h"
#include "game/world/scoring.h"
#include "platform/crt/crt.h"

namespace {

namespace k = img::set_piece_layout;
using namespace set_piece;

// Indexed by lane. ResetStage copies each colour into the lane record and into all 128 item slots
// of that lane.
constexpr uint32_t kLaneColours[kLanes] = {0x0000FF00, 0x00FF0000, 0x00FF00FF, 0x0000FFFF};
using set_piece::kTrackMask;
// As an integer this is far above kCatchableHeat, so a slot that has not been fed yet is kept from
// being caught by live = 0, not by its heat.
constexpr int32_t kItemHeatWord = 0x40000000;
constexpr int32_t kFirstAbsorbQuota = 10;
constexpr int32_t kPieceFrames = 64;
constexpr int32_t kItemFrames = 127;
// The one slot of the 128 where PassItems tests an item against the claws; a live item of enough
// heat is either caught or missed there.
constexpr int32_t kCatchPosition = 48;
constexpr int32_t kCatchableHeat = 17;
constexpr int32_t kFeedPeriodMask = 31;
constexpr int32_t kLaneFeedOffset = 8;
constexpr uint32_t kTrackBytes = kTrackPoints * sizeof(TrackPoint);
constexpr int32_t kStatusRunning = 1;
constexpr int32_t kStatusOver = 3;
constexpr uint32_t kGlowValue = 4;
// Point counts of the creature's four trails: arms, neck, tail.
constexpr int32_t kTrailPoints[4] = {6, 6, 4, 16};

vell::GuestMemory& Mem()
{
    return vell::Memory();
}

// The inverse of Mem().as: turns a host pointer back into a guest address. The pointer must lie
// inside guest memory, so a local variable won't do.
GuestAddr AddrOf(const void* field)
{
    return GuestAddr(reinterpret_cast<const uint8_t*>(field) - Mem().base());
}

bool Paused()
{
    return int32_t(Game_State()[gs::WorldPaused]) != 0;
}

// Frees the track and the creature with its trail points; the pointers become 0.
void FreeBlocks(Element& element)
{
    Element_FreePrivate(element, 1);
    // The addresses of the trail points are stored inside the creature block, so the points have
    // to be freed before the block itself.
    if (element.Private[2] != 0u) {
        SetPieceCreature& c = *Mem().as<SetPieceCreature>(element.Private[2]);
        for (Trail& trail : c.trails) {
            if (trail.points != 0u) {
                GameMem_Free(trail.points);
                trail.points = 0u;
            }
        }
    }
    Element_FreePrivate(element, 2);
}

float Sin(float a)
{
    return float(std::sin(double(a)));
}
float Cos(float a)
{
    return float(std::cos(double(a)));
}

// The 64 control points of the rim from the element's shape parameters, then the
// 15 interpolated points after each.
void BuildTrack(const Element& e, TrackPoint* track)
{
    const float rest = img::RestValue();
    const float slope = k::SizeSlope();
    const float s = slope * float(e.FloatValue[param::kSize]) + k::SizeOffset();
    // Mirroring negates only the turning; stepLength uses the unsigned s, so the rim bends the
    // other way with steps of the same length.
    const float turn = (int32_t(e.IntValue[param::kOptions]) & kMirrorShape) != 0 ? -s : s;
    const float stepLength = s * k::StepConstant();
    const float wf = slope * float(e.FloatValue[param::kWidth]) + k::CapValue();
    const float hf = slope * float(e.FloatValue[param::kHeight]) + k::CapValue();
    const float start =
        float(e.FloatValue[param::kStartHeading]) * k::HeadingUnit() + k::HeadingOffset();
    // A shape number outside the table takes the first shape.
    int32_t shape = e.IntValue[param::kShape];
    if (shape < 0 || shape >= int32_t(k::kShapeCount))
        shape = 0;
    const GuestAddr headings = k::ShapeTable[uint32_t(shape)];
    auto heading = [&](int32_t i) {
        // A zero table entry reads as heading 0 throughout, which makes every step point along the
        // start heading.
        const float h = headings != 0 ? Mem().read<float>(headings + 4u * uint32_t(i)) : 0.0f;
        return start + h * turn * k::HeadingUnit() * k::FineStep();
    };
    // If rest is zero, a step runs along (sin a, cos a) and this gives (-cos a, sin a), a quarter
    // turn from it.
    auto normal = [&](float a, float& nx, float& ny) {
        nx = Sin(a) * rest - Cos(a);
        ny = Cos(a) * rest + Sin(a);
    };
    float u = rest, v = rest, nx = 0, ny = 0;
    // Point 0 has no step leading to it and takes the normal of the first heading. Each later
    // point takes the normal of the step that reached it, set at the end of the loop body.
    normal(heading(0), nx, ny);
    // The minima start large and the maxima small so that the first point replaces them; both
    // constants must lie outside the range of the rim's coordinates.
    float minX = k::BoxLarge(), minY = k::BoxLarge(), maxX = k::BoxSmall(), maxY = k::BoxSmall();
    for (int32_t i = 0; i < kControlPoints; ++i) {
        // Control points go to every sixteenth entry, which leaves room for the 15 interpolated
        // points that the last loop fills in.
        TrackPoint& p = track[16 * i];
        const float x = u * wf, y = v * hf;
        p.x = x, p.y = y, p.nx = nx, p.ny = ny;
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
        const float a = heading(i);
        u = u + (Sin(a) * stepLength - Cos(a) * rest);
        v = v + (Cos(a) * stepLength + Sin(a) * rest);
        normal(a, nx, ny);
    }
    const float centring = k::HalfStep();
    for (int32_t i = 0; i < kControlPoints; ++i) {
        TrackPoint& p = track[16 * i];
        // With a centring factor of one half and x running from 2 to 10, x = 2 becomes 0 - 4 = -4
        // and x = 10 becomes 4. This must precede the interpolation, which reads the centred
        // points.
        p.x = (float(p.x) - minX) - (maxX - minX) * centring;
        p.y = (float(p.y) - minY) - (maxY - minY) * centring;
    }
    for (int32_t c = 0; c < kControlPoints; ++c) {
        const TrackPoint& a = track[16 * c];
        // The mask closes the ring: for c = 63 the next index is 1,024, which wraps to point 0.
        const TrackPoint& b = track[(16 * c + 16) & kTrackMask];
        for (int32_t j = 1; j < 16; ++j) {
            // The spacing is even across the gap to the next control point only while FineStep is
            // one sixteenth.
            const float t = float(j) * k::FineStep();
            TrackPoint& p = track[16 * c + j];
            p.x = Math_Lerp(a.x, b.x, t);
            p.y = Math_Lerp(a.y, b.y, t);
            p.nx = Math_Lerp(a.nx, b.nx, t);
            p.ny = Math_Lerp(a.ny, b.ny, t);
        }
    }
}

// Set-up steps after the blocks: the stage's shared state.
void ResetStage()
{
    SetPieceState& s = State();
    vell::GuestBlock state = Game_State();
    const float rest = img::RestValue(), cap = k::CapValue();
    const FrontEndContext* context = FrontEnd_Context();
    // Completed interludes raise the difficulty; no context counts as none. The phase steps use r
    // without a limit, while the amplitudes use rc, which stops at CapValue.
    const float r = float(context ? int32_t(context->interludesCompleted) : 0) * k::FineStep();
    const float rc = std::min(r, cap);
    state[gs::GameValues][kGlowValue] = cap;
    s.depth = k::StartingDepth();
    s.fallSpeed = rest; // read by the first fall frame only when the constants allow it
    s.pass = 0;
    s.absorbQuota = kFirstAbsorbQuota;
    s.level = 1;
    s.hits = 0;
    s.absorbCountdown = kFirstAbsorbQuota;
    for (FlyingPiece& piece : s.pieces)
        piece.framesLeft = 0;
    for (int32_t lane = 0; lane < kLanes; ++lane) {
        const uint32_t colour = kLaneColours[lane];
        for (int32_t slot = 0; slot < kLaneSlots; ++slot) {
            LaneItem& item = s.laneItems[lane * kLaneSlots + slot];
            item.heat = kItemHeatWord;
            item.colour = colour;
            item.live = 0;
        }
        s.lanePhases[2 * lane] = 0.0f;
        s.lanePhases[2 * lane + 1] = 0.0f;
        s.lanes[lane].heat = k::HeatMaximum();
        s.lanes[lane].colour = colour;
        s.lanes[lane].cooling = k::StartingCooling();
        // Lane 0 gets AmplitudeOffset alone, since its lane number cancels the first term; the
        // higher lanes swing wider as rc grows.
        const float amplitude = float(lane) * rc * k::HalfStep() + k::AmplitudeOffset();
        s.laneAmplitudes[2 * lane] = amplitude;
        s.laneAmplitudes[2 * lane + 1] = amplitude;
        // There are two claw records, set up within the lane loop. Their control fields differ in
        // meaning: record 0 holds the position along the rim, record 1 the spread between the
        // claws.
        if (lane < 2) {
            ClawRecord& claw = s.claws[lane];
            claw.control = lane == 0 ? k::RimConstant() : k::SpreadMaximum();
            claw.velocity = rest;
            for (auto& p : claw.position)
                p = rest;
        }
    }
    s.lanePhaseBase[0] = rest;
    s.lanePhaseBase[1] = k::SecondPhaseBase();
    const float slopes[kLanes] = {k::S0(), k::S1(), k::S2(), k::S3()};
    const float firsts[kLanes] = {k::OffsetP(), k::OffsetR(), k::OffsetR(), k::OffsetQ()};
    const float seconds[kLanes] = {k::OffsetQ(), k::OffsetT(), k::OffsetU(), k::OffsetV()};
    for (int32_t lane = 0; lane < kLanes; ++lane) {
        // Each lane adds two sine waves. Giving each wave its own step lets the pair drift in and
        // out of phase along the lane.
        s.phaseSteps[2 * lane] = slopes[lane] * r + firsts[lane];
        s.phaseSteps[2 * lane + 1] = slopes[lane] * r + seconds[lane];
    }
}

FrontEndContext* Context()
{
    return FrontEnd_Context();
}

// Without a front-end context the request is dropped.
void SetStatus(int32_t status)
{
    if (FrontEndContext* context = Context())
        context->worldReadyOverride = status;
}

} // namespace

// Looks the address up in the shared state on each call, so it gives null from Element24_Destroy
// until pass 0 publishes a block again.
SetPieceCreature* set_piece::Creature()
{
    const GuestAddr addr = State().creatureBlock;
    return addr != 0 ? Mem().as<SetPieceCreature>(addr) : nullptr;
}

TrackPoint* set_piece::Track()
{
    const GuestAddr addr = State().trackBlock;
    return addr != 0 ? Mem().as<TrackPoint>(addr) : nullptr;
}

// A matrix is 16 floats, hence 64 bytes. The index must be 0 to 7 and is not checked.
GuestAddr set_piece::MatrixAddr(int32_t i)
{
    return VELL_GLOBAL_ADDR(StateBlock, matrices) + 64u * uint32_t(i);
}

// A vector is three floats, hence 12 bytes. The index must be 0 to 3 and is not checked.
GuestAddr set_piece::VectorAddr(int32_t i)
{
    return VELL_GLOBAL_ADDR(StateBlock, vectors) + 12u * uint32_t(i);
}

// Replaces the element's blocks and builds the rim. The new addresses stay in the element's
// private slots; the shared state receives them later, in pass 0 of Element24_Run.
bool Element24_Setup(GuestAddr addr)
{
    Element* element = Element_At(addr);
    if (!element)
        return false;
    FreeBlocks(*element);
    // Nothing may go on drawing from the blocks just freed.
    State().creatureBlock = 0u;
    State().trackBlock = 0u;
    const GuestAddr track = Element_AllocPrivate(*element, 1, int32_t(kTrackBytes), 0, 0);
    const GuestAddr creature =
        Element_AllocPrivate(*element, 2, int32_t(sizeof(SetPieceCreature)), 0, 0);
    if (track == 0 || creature == 0) {
        FreeBlocks(*element); // the state word stays set: the next frame tries again
        return false;
    }
    // PassLanes creates a trail where points is 0 and FreeBlocks frees it where points is not, so
    // both rely on these fields being cleared before use.
    for (Trail& trail : Mem().as<SetPieceCreature>(creature)->trails)
        trail.points = 0u;
    BuildTrack(*element, Mem().as<TrackPoint>(track));
    SetStatus(kStatusRunning);
    Element_CompleteSetup(*element);
    return true;
}

// Both element types run this routine, and the shared pass number decides what a call does. Five
// calls make a full round: point field, lanes, items, pieces, models. Each pass stores the number
// of the next, and PassModels returns it to 0. The order matters, because the lanes pass places
// the vertices and claw tips that the items pass tests.
void Element24_Run(GuestAddr addr, GuestAddr view)
{
    Element* element = addr != 0 ? Element_At(addr) : nullptr;
    SetPieceState& s = State();
    int32_t pass = s.pass;
    if (element != nullptr && Element_SetupRequested(*element)) {
        // A failed set-up leaves the pass number alone and draws nothing.
        if (!Element24_Setup(addr))
            return;
        ResetStage();
        Element_CompleteSetup(*element);
        pass = 0;
    }
    if (pass == 0 && element != nullptr) {
        // The count is taken once a round, so a catch later in the same round scores with it and
        // the fall test in PassItems uses it too.
        CountHotLanes();
        // Publishing the blocks in the shared state lets the later passes reach them whichever
        // element makes the call.
        s.trackBlock = element->Private[1];
        s.creatureBlock = element->Private[2];
        // The pass number is still 0 here, so the next call tries again.
        if (Track() == nullptr || Creature() == nullptr)
            return;
        DrawPointField(view);
        s.pass = 1;
        return;
    }
    // Without both blocks (no set-up yet, or after the destroy routine) the
    // stage does nothing.
    if (Track() == nullptr || Creature() == nullptr)
        return;
    switch (pass) {
    case 1:
        PassLanes(view);
        break;
    case 2:
        PassItems(view);
        break;
    case 3:
        PassPieces(view);
        break;
    default:
        PassModels(view);
        break;
    }
}

// The shared state is cleared even when the element can't be found. Pass -1 keeps later calls out
// of pass 0, and with both block addresses 0 they return early until a new set-up calls
// ResetStage.
void Element24_Destroy(GuestAddr addr)
{
    if (Element* element = Element_At(addr))
        FreeBlocks(*element);
    SetPieceState& s = State();
    s.creatureBlock = 0u;
    s.trackBlock = 0u;
    s.pass = -1;
    SetStatus(0);
}

// Frees just this element's own slot 0; the track and creature belong to the type 24 element.
void Element34_Destroy(GuestAddr addr)
{
    if (Element* element = Element_At(addr))
        Element_FreePrivate(*element, 0);
}

// A lane at exactly HeatUnit counts as hot here, while PassItems needs more than HeatUnit to
// process its items.
void set_piece::CountHotLanes()
{
    SetPieceState& s = State();
    int32_t hot = 0;
    for (const LaneRecord& lane : s.lanes)
        if (lane.heat >= k::HeatUnit())
            ++hot;
    s.hotLanes = hot;
}

// Moves a claw record's control along the rim. It suits record 0 only, because it wraps the value
// at the track length, whereas the spread in record 1 has to be clamped.
void Element24_Step(GuestAddr recordAddr, float input)
{
    if (Paused())
        return;
    ClawRecord& claw = *Mem().as<ClawRecord>(recordAddr);
    const float a = input * k::SteeringGain();
    float velocity = claw.velocity;
    // Within the dead zone the old velocity dies away by Damping per call. Outside it the input
    // replaces the velocity outright, so nothing builds up from call to call.
    if (std::fabs(a) < k::DeadZone()) {
        velocity = velocity * k::Damping();
    } else {
        velocity = a;
        if (velocity < k::VelocityMin())
            velocity = k::VelocityMin();
        if (velocity > k::VelocityMax())
            velocity = k::VelocityMax();
    }
    claw.velocity = velocity;
    const float length = k::TrackLength();
    float position = float(claw.control) + velocity * length;
    // With a length of 1,024, position 1,020 and a move of 10 gives 1,030 and wraps to 6. A single
    // correction each way is enough only while a move is no longer than the track. A position
    // equal to the length is kept.
    if (position > length)
        position = position - length;
    if (position < img::RestValue())
        position = position + length;
    claw.control = position;
}

namespace {

void SetVec(vell::be<float> (&v)[3], float x, float y, float z)
{
    v[0] = x, v[1] = y, v[2] = z;
}

// Point n of a trail, or null when the trail has no such point.
TrailPoint* PointOf(const Trail& trail, int32_t n)
{
    if (trail.points == 0u || n < 0 || n >= int32_t(trail.count))
        return nullptr;
    return Mem().as<TrailPoint>(trail.points + uint32_t(n) * sizeof(TrailPoint));
}

void PlacePoint(const Trail& trail, int32_t n, const vell::be<float> (&at)[3])
{
    // A trail that has no points, or too few, is left alone.
    if (TrailPoint* p = PointOf(trail, n))
        for (int i = 0; i < 3; ++i)
            p->position[i] = float(at[i]);
}

void Pull(Trail& trail, const vell::be<float> (&to)[3], const vell::be<float> (&from)[3],
          float factor)
{
    // The gravity is overwritten, not added to, so each round's pull depends just on the current
    // distance between the two points.
    for (int i = 0; i < 3; ++i)
        trail.gravity[i] = (float(to[i]) - float(from[i])) * factor;
}

} // namespace

// Places the lane vertices along the rim, steers the claws, and moves the creature's trails. The
// tips stored at the end are what PassItems measures catches against.
void set_piece::PassLanes(GuestAddr view)
{
    SetPieceState& s = State();
    TrackPoint* track = Track();
    SetPieceCreature& c = *Creature();
    vell::GuestBlock state = Game_State();
    const float clawOffset = k::ClawOffset(), depthScale = k::DepthScale(), step = k::LengthStep();

    for (int32_t lane = 0; lane < kLanes; ++lane) {
        // Local copies, so the stored phases are unchanged here. PassItems moves them on by one
        // step per unpaused round, which shifts the whole wave by one slot.
        float a = s.lanePhases[2 * lane], b = s.lanePhases[2 * lane + 1];
        const float base = s.lanePhaseBase[lane];
        for (int32_t j = 0; j < kLaneSlots; ++j) {
            a = a + float(s.phaseSteps[2 * lane]);
            b = b + float(s.phaseSteps[2 * lane + 1]);
            const float wave = float(s.laneAmplitudes[2 * lane]) * Sin(base + a) +
                               float(s.laneAmplitudes[2 * lane + 1]) * Sin(base + b);
            const float along = float(j) * step;
            const int32_t n = crt::trunc_sat(along);
            const int32_t w = crt::trunc_sat(wave * k::WaveGain());
            // Masking also wraps negative numbers: w = 0 gives point 512, halfway round the ring,
            // and w = 100 gives -612, which becomes 412.
            const int32_t t = (-512 - w) & kTrackMask;
            const TrackPoint& p = track[t];
            LaneVertex& v = s.laneVertices[lane * kLaneSlots + j];
            v.x = float(p.x) + float(p.nx) * clawOffset;
            v.y = float(p.y) + float(p.ny) * clawOffset;
            v.z = along * depthScale;
            v.trackIndex = t;
            // Fades along the lane: n = 0 gives 255 and n = 400 gives 155. The value stays at or
            // above 0 while n is below 1,024.
            v.alpha = 255 - (n >> 2);
        }
    }

    DrawLaneBands(view);

    const FrontEndContext* context = FrontEnd_Context();
    // The mask keeps the index within four players; without a context player 0 steers.
    const uint32_t player = context ? uint32_t(int32_t(context->activeUser)) & 3u : 0u;
    Element24_Step(VELL_GLOBAL_ADDR(StateBlock, claws), -float(state[gs::PlayerAxis0][player]));
    const float zc = float(s.depth) + k::RimConstant();
    ClawRecord& c0 = s.claws[0];
    ClawRecord& c1 = s.claws[1];
    c0.position[2] = zc;
    c0.unused = 0.0f;
    const int32_t p = crt::trunc_sat(float(c0.control));
    float spread = float(c1.control) + float(state[gs::PlayerAxis3][player]) * depthScale;
    if (spread > k::SpreadMaximum())
        spread = k::SpreadMaximum();
    else if (spread < img::RestValue())
        spread = img::RestValue();
    c1.control = spread;
    const int32_t w = crt::trunc_sat(spread);
    // The claws sit w points to either side of the rim position. With p = 10 and w = 30 they land
    // on points 1,004 and 40.
    const int32_t ia = (p - w) & kTrackMask, ib = (p + w) & kTrackMask;
    c0.trackIndex = ia;
    c1.trackIndex = ib;
    const float af1 = k::AngleFactor1();
    c.coreAngle = float(p) * af1 * k::AngleFactor2();
    const float d = float(w) * af1 * k::SecondPhaseBase();
    c.angleA = float(c.coreAngle) - d;
    c.angleB = float(c.coreAngle) + d;
    const TrackPoint& ta = track[ia];
    const TrackPoint& tb = track[ib];
    SetVec(c0.position, float(ta.x) + float(ta.nx) * clawOffset,
           float(ta.y) + float(ta.ny) * clawOffset, zc);
    SetVec(c1.position, float(tb.x) + float(tb.nx) * clawOffset,
           float(tb.y) + float(tb.ny) * clawOffset, zc);
    c1.unused = 0.0f;
    SetVec(c.targetA, c0.position[0], c0.position[1], zc);
    SetVec(c.targetB, c1.position[0], c1.position[1], zc);
    // The rim position can equal the track length: point 1,024 is point 0.
    const TrackPoint& tp = track[p & kTrackMask];
    const float core = k::FallAcceleration(), tailOffset = k::TailOffset();
    SetVec(c.core, float(tp.x) + float(tp.nx) * core, float(tp.y) + float(tp.ny) * core,
           float(s.depth) + k::CoreDepth());
    SetVec(c.body, c.core[0], c.core[1], zc);
    SetVec(c.tail, float(tp.x) - float(tp.nx) * tailOffset, float(tp.y) - float(tp.ny) * tailOffset,
           float(s.depth));

    const GuestAddr starts[4] = {AddrOf(&c.body), AddrOf(&c.body), AddrOf(&c.core),
                                 AddrOf(&c.tail)};
    // Set-up only clears the trails; they are created here because their starting positions are
    // not known until the lines above have run.
    if (c.trails[0].points == 0u) {
        for (int32_t i = 0; i < 4; ++i)
            if (c.trails[i].points == 0u)
                Trail_Create(AddrOf(&c.trails[i]), kTrailPoints[i], starts[i]);
    }
    // Pins the trails before the update: arms and tail hang from the body by their first point,
    // while the neck is held at both ends, core and body. The neck therefore needs no pull below.
    PlacePoint(c.trails[0], 0, c.body);
    PlacePoint(c.trails[1], 0, c.body);
    PlacePoint(c.trails[3], 0, c.body);
    PlacePoint(c.trails[2], 0, c.core);
    PlacePoint(c.trails[2], kTrailPoints[2] - 1, c.body);
    Pull(c.trails[0], c.targetA, c.body, k::ArmPull());
    Pull(c.trails[1], c.targetB, c.body, k::ArmPull());
    Pull(c.trails[3], c.tail, c.body, k::TailPull());
    // A pause stops the trails from moving, but the pass number still advances so that the
    // remaining passes go on drawing.
    if (!Paused())
        for (Trail& trail : c.trails)
            if (trail.points != 0u)
                Trail_Update(AddrOf(&trail));
    s.pass = int32_t(s.pass) + 1;
    // The tip is the last point of the arm, index 5 of 6. If the trail has no points the previous
    // tip stays in use.
    if (const TrailPoint* tip = PointOf(c.trails[0], kTrailPoints[0] - 1))
        SetVec(c.tipA, tip->position[0], tip->position[1], tip->position[2]);
    if (const TrailPoint* tip = PointOf(c.trails[1], kTrailPoints[1] - 1))
        SetVec(c.tipB, tip->position[0], tip->position[1], tip->position[2]);
}

namespace {

// Launches a piece, bursts, scores and heats the lane for a catch by claw c.
void Catch(int32_t lane, LaneItem& item, int32_t claw)
{
    SetPieceState& s = State();
    SetPieceCreature& creature = *Creature();
    vell::GuestBlock state = Game_State();
    const float cap = k::CapValue();
    // The first free piece takes over the item's place. With all 32 in flight none is launched,
    // though the score and heat below still apply.
    for (FlyingPiece& piece : s.pieces) {
        if (piece.framesLeft != 0)
            continue;
        SetVec(piece.position, s.currentVertex.x, s.currentVertex.y, s.currentVertex.z);
        SetVec(piece.angles, img::RestValue(), img::RestValue(), img::RestValue());
        for (auto& spin : piece.spin)
            spin = Rand_Float(k::StartingCooling());
        piece.framesLeft = kPieceFrames;
        piece.t = k::PieceStep();
        piece.dt = k::PieceStep();
        item.live = 0;
        break;
    }
    const GuestAddr tip = AddrOf(claw == 0 ? &creature.tipA : &creature.tipB);
    World_EmitParticlesFlat(VELL_GLOBAL_ADDR(StateBlock, currentVertex), 0, 0, 20);
    World_EmitParticlesFlat(tip, 3, 0, 30);
    state[gs::GameValues][0] = cap;
    state[gs::GameValues][1] = cap;
    s.hits = int32_t(s.hits) + 1;
    // Hits already includes this catch. Lives 3, hits 20, hot lanes 4 and level 2 multiply to 480,
    // and 480 / 100 + 1 gives 5 points. The 64-bit product is clamped, so a result too large for
    // 32 bits doesn't wrap.
    const int64_t product = int64_t(int32_t(state[gs::Lives])) * int32_t(s.hits) *
                            int32_t(s.hotLanes) * int32_t(s.level);
    const int32_t points = int32_t(std::clamp<int64_t>(product / 100 + 1, INT32_MIN, INT32_MAX));
    World_EmitParticlesFlat(tip, 14, 0, points);
    World_AddScore(points);
    LaneRecord& record = s.lanes[lane];
    // A catch scales the lane's cooling by CoolingCut, while a miss in PassItems scales it by
    // CoolingGrowth.
    record.cooling = float(record.cooling) * k::CoolingCut();
    Sound_PlayCueWithVariable(cue::kItemCaught, Rand_Float(cap));
    float heat = float(record.heat) + k::HeatUnit();
    // Both waves of the lane change speed by the same factor. The change adds up over catches and
    // lasts until ResetStage.
    s.phaseSteps[2 * lane] = float(s.phaseSteps[2 * lane]) * k::StepGrowth();
    s.phaseSteps[2 * lane + 1] = float(s.phaseSteps[2 * lane + 1]) * k::StepGrowth();
    if (heat > k::HeatMaximum())
        heat = k::HeatMaximum();
    record.heat = heat;
}

// Ignores z: the test takes place at one fixed slot, so distance across the lane is enough.
float PlaneDistance(const LaneVertex& v, const vell::be<float> (&tip)[3])
{
    const float dx = float(v.x) - float(tip[0]), dy = float(v.y) - float(tip[1]);
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

// Draws the live items, settles catches and misses, then, unless paused, feeds new items and moves
// the stage on. Feeding comes after the drawing loop, so a new item is first seen in the next
// round.
void set_piece::PassItems(GuestAddr view)
{
    SetPieceState& s = State();
    SetPieceCreature& creature = *Creature();
    vell::GuestBlock state = Game_State();
    const bool paused = Paused();
    const float unit = k::HeatUnit(), rest = img::RestValue(), cap = k::CapValue();
    Tex_BindStatic0(6);
    Shader_SelectDrawingMode(0);
    for (int32_t lane = 0; lane < kLanes; ++lane) {
        LaneRecord& record = s.lanes[lane];
        // A lane at or below HeatUnit is skipped whole. Heat rises in Catch, which is called from
        // inside this loop, so such a lane can't warm up again here.
        if (!(record.heat > unit))
            continue;
        const float d = float(record.heat) - unit;
        // The catch radius follows the lane's heat above HeatUnit in a straight line.
        const float radius = (d * k::RadiusSlope() + k::RadiusOffset()) * k::RadiusScale();
        for (int32_t j = 0; j < kLaneSlots; ++j) {
            // Copied into the shared state because Catch passes the vertex to the particle code by
            // guest address.
            s.currentVertex = s.laneVertices[lane * kLaneSlots + j];
            // The rotation grows by one per unpaused round, so an item moves from slot j to j - 1.
            // The wave shifts by the same slot, and the item rides along with it.
            LaneItem& item = s.laneItems[lane * kLaneSlots + ((j + int32_t(s.laneRotation)) & 127)];
            if (item.live != 0) {
                // A new item has 127 frames left, so this count starts at 1 and rises by one each
                // unpaused round.
                DrawItem(s.currentVertex, view,
                         float(128 - int32_t(item.framesLeft)) * k::ItemScale());
                if (!paused) {
                    item.framesLeft = int32_t(item.framesLeft) - 1;
                    if (item.framesLeft <= 0)
                        item.live = 0;
                }
            }
            // An item fed when its lane's heat was below 17 passes the slot without counting as a
            // catch or a miss.
            if (j != kCatchPosition || item.heat < kCatchableHeat || item.live == 0)
                continue;
            int32_t claw = -1;
            // Claw A is tested first, so an item within reach of both claws is counted once.
            if (PlaneDistance(s.currentVertex, creature.tipA) < radius)
                claw = 0;
            else if (PlaneDistance(s.currentVertex, creature.tipB) < radius)
                claw = 1;
            if (claw >= 0) {
                Catch(lane, item, claw);
            } else if (int32_t(state[gs::UnsmoothedInputFlag]) == 0 && !paused) {
                // A miss takes the current cooling off the heat, stopping at RestValue. The
                // cooling is scaled afterwards, so the change is felt at the next miss.
                float heat = float(record.heat) - float(record.cooling);
                if (heat < rest)
                    heat = rest;
                record.heat = heat;
                record.cooling = float(record.cooling) * k::CoolingGrowth();
            }
        }
    }
    if (!paused) {
        const float length = k::TrackLength();
        for (int32_t g = 0; g < 4; ++g) {
            // The four values advance by 2, 4, 6 and 8 per round, and each wraps at the track
            // length.
            float drift = float(s.drift[g]) + float(2 * (g + 1));
            if (drift > length)
                drift = drift - length;
            s.drift[g] = drift;
        }
        const int32_t r = int32_t(s.laneRotation) & 127;
        for (int32_t lane = 0; lane < kLanes; ++lane) {
            LaneRecord& record = s.lanes[lane];
            // Slot r was drawn at position 0 this round. Once the rotation advances it appears at
            // position 127, so this is the place to put a new item. It reaches position 48 after
            // 79 more rounds.
            LaneItem& item = s.laneItems[lane * kLaneSlots + r];
            item.heat = crt::trunc_sat(float(record.heat));
            item.colour = uint32_t(record.colour);
            // Each lane feeds every 32 rounds, eight apart: lane 0 at r = 0, lane 3 at r = 8, lane
            // 2 at r = 16 and lane 1 at r = 24.
            if (((r + kLaneFeedOffset * lane) & kFeedPeriodMask) == 0) {
                // No items are fed while the creature is still rising from below RestValue.
                if (!(s.depth < rest)) {
                    item.live = 1;
                    item.framesLeft = kItemFrames;
                }
            } else {
                item.live = 0;
            }
            s.lanePhases[2 * lane] = float(s.lanePhases[2 * lane]) + float(s.phaseSteps[2 * lane]);
            s.lanePhases[2 * lane + 1] =
                float(s.lanePhases[2 * lane + 1]) + float(s.phaseSteps[2 * lane + 1]);
        }
        s.laneRotation = (r + 1) & 127;
        // With one hot lane or none the creature falls. The count dates from pass 0, so a lane
        // that cooled in this pass takes effect in the next round.
        if (s.hotLanes <= 1) {
            float step = s.fallSpeed;
            if (s.depth < cap) {
                Sound_PlayCue(cue::kCreatureFalls);
                Sound_PlayCue(cue::kSpecial);
                World_EmitParticlesFlat(AddrOf(&creature.tail), 0, 0, 200);
                // Restarts the fall at one unit of acceleration instead of the stored speed. The
                // speed saved below is one unit more, so later steps are two units, then three,
                // and so on.
                step = k::FallAcceleration();
            }
            float glow = float(state[gs::GameValues][kGlowValue]) + k::OffsetT();
            state[gs::GameValues][kGlowValue] = std::min(glow, cap);
            s.depth = float(s.depth) + step;
            s.fallSpeed = step + k::FallAcceleration();
            if (s.depth > k::FallLimit())
                SetStatus(kStatusOver);
        }
        // The rise at the start of the stage: depth climbs by RiseStep, and once past RiseTop it
        // snaps to RestValue. That ends this branch and allows feeding from the next round.
        if (s.depth < rest) {
            state[gs::GameValues][kGlowValue] =
                float(state[gs::GameValues][kGlowValue]) * k::GlowDecay();
            s.depth = float(s.depth) + k::RiseStep();
            if (s.depth > k::RiseTop())
                s.depth = rest;
        }
    }
    s.pass = int32_t(s.pass) + 1;
}

// Spins and draws the caught pieces as they fly into the core, and counts those that arrive
// towards the next level.
void set_piece::PassPieces(GuestAddr view)
{
    SetPieceState& s = State();
    SetPieceCreature& creature = *Creature();
    const bool paused = Paused();
    Tex_BindStatic0(6);
    Shader_SelectDrawingMode(0);
    for (FlyingPiece& piece : s.pieces) {
        if (piece.framesLeft == 0)
            continue;
        if (!paused)
            for (int i = 0; i < 3; ++i)
                piece.angles[i] = float(piece.angles[i]) + float(piece.spin[i]);
        // The result overwrites the position, so each step covers a fraction t of the distance
        // still left, not of the whole path. The core is read afresh each time, and the pieces
        // follow the creature as it moves.
        Vec3_Lerp(AddrOf(&piece.position), AddrOf(&piece.position), AddrOf(&creature.core),
                  piece.t);
        DrawPiece(piece, view);
        if (!paused) {
            piece.t = float(piece.t) + float(piece.dt);
            piece.framesLeft = int32_t(piece.framesLeft) - 1;
            // A piece counts as absorbed when its 64 frames run out; framesLeft = 0 also frees its
            // entry for Catch.
            if (piece.framesLeft == 0) {
                s.absorbCountdown = int32_t(s.absorbCountdown) - 1;
                if (s.absorbCountdown <= 0) {
                    // The countdown takes the quota before the quota grows. Starting from 10 and
                    // 10, the levels therefore take 10, 10, 11 and then 12 pieces.
                    s.absorbCountdown = int32_t(s.absorbQuota);
                    s.absorbQuota = int32_t(s.absorbQuota) + 1;
                    World_EmitParticlesFlat(AddrOf(&creature.core), 13, 0, 200);
                    Sound_PlayCue(cue::kCreatureRises);
                    s.level = int32_t(s.level) + 1;
                }
            }
        }
    }
    s.pass = int32_t(s.pass) + 1;
}

// The last pass of a round. It sets the pass number back to 0 and, after drawing the creature,
// puts the view matrix into slot 0 for whatever draws next.
void set_piece::PassModels(GuestAddr view)
{
    Tex_BindStatic0(6);
    Shader_SelectDrawingMode(0);
    State().pass = 0;
    DrawCreature(*Creature(), view);
    Mat_SetSlot(view, 0);
}

void SetPiece_RegisterElementTypes()
{
    // Both types share the run routine and the pass number, but only the type 24 destroy routine
    // releases the shared blocks.
    ElementType_Register(element_type::kSetPiece,
                         {&element_call::WithView<&Element24_Run>, &Element24_Destroy});
    ElementType_Register(element_type::kSetPiecePass,
                         {&element_call::WithView<&Element24_Run>, &Element34_Destroy});
}
