/*
 * Emits bursts of particles from a fixed pool and draws them. World_EmitParticles turns a position
 * into a world point, and EmitKind picks the emitter for the kind; emitters take records with
 * World_TakeParticle, which moves them from the free to the active list, set motion and life, and
 * call World_FinishParticle for the colours. That last call needs the life and clears the
 * acceleration, so it has to come after the one and before the other. World_DrawParticle later
 * draws the trail and advances the colour phase. g_emittingKind links the two halves: it tags each
 * taken particle, so that drawn points can be counted by kind.
 */
#include "game/world/particles.h"

#include <array>
#include <atomic>
#include <climits>
#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/random.h"
#include "game/render/batch.h"
#include "game/world/image_layout_world.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_context.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "game/world/world_player.h"
#include "platform/crt/crt.h"
#include "platform/crt/format.h"

using vell::GuestAddr;

namespace {

// Caps just the count that enters the speed formula: a burst of 300 still asks for 300 particles,
// but they fly as fast as those of a burst of 200.
constexpr int32_t kBurstSpeedCap = 200;
// Size of both counter arrays; it has to grow along with the cases of EmitKind, since kinds from
// this value on are not counted.
constexpr int32_t kParticleKinds = 15;

// Bursts by kind that took a particle; written on the game's thread, read by
// anyone.
std::array<std::atomic<uint64_t>, kParticleKinds> g_burstsOfKind{};
// Points drawn of the particles of each kind, written and read likewise.
std::array<std::atomic<uint64_t>, kParticleKinds> g_pointsOfKind{};

// The kind of the burst that last took each particle, kept on the game's
// thread in a direct-mapped table: the pool's records are consecutive, so its
// particles fall in different entries, and an entry names the particle it
// holds so that a record of another pool is never taken for it.
struct ParticleKind {
    GuestAddr particle = 0;
    int32_t kind = -1;
};
constexpr size_t kKindTableSize = 4096;
std::array<ParticleKind, kKindTableSize> g_kindOfParticle{};
// The kind of the burst being emitted, -1 outside World_EmitParticles.
int32_t g_emittingKind = -1;

// Neighbouring records differ by one in the quotient and so get neighbouring entries. Two records
// 4096 apart share an entry: the later take overwrites it, and the earlier particle's points are
// no longer counted.
ParticleKind& KindEntry(GuestAddr particle)
{
    return g_kindOfParticle[(particle / sizeof(WorldObject)) % kKindTableSize];
}

// Starts the burst of a kind at p (d: the direction of kind 12).
void EmitKind(GuestAddr header, int32_t kind, int32_t amount, WorldVec p, WorldVec d,
              bool wordFrame, float unit);

void Store4(vell::be<float> (&out)[4], const ParticleColour& c)
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Takes the draw as an argument instead of making it, because the callers draw it ahead of the
// velocity and the order of draws decides which number goes where.
float Damping(int32_t rd, double base)
{
    return float(double(float(rd) * img::BurstKD()) * img::DampingDG() + base);
}

ParticleColours BurstColours()
{
    const float U = img::UnitValue(), Z = img::RestValue();
    const float C1 = img::BurstColourC[0], C2 = img::BurstColourC[1], C3 = img::BurstColourC[2];
    return {{U, C1, U, C2}, {U, Z, C3, C2}, {U, Z, Z, Z}, {Z, U, Z, Z}};
}

// The sign of amount is a flag: -30 asks for 30 particles like 30 does, but selects DampingDF as
// the damping base. header must name an existing world, which World_EmitParticles checks before it
// dispatches; the loop does not test for null.
void EmitBurst(GuestAddr header, int32_t amount, WorldVec p, bool longStreaks)
{
    const int32_t count = amount < 0 ? -amount : amount;
    const bool flagged = amount < 0;
    WorldContextWords fe = World_FrontEndWords();
    const float S = float(img::BurstSpeedDM() *
                          (img::BurstSpeedDB() +
                           double(img::BurstSpeedKC() * float(std::min(count, kBurstSpeedCap)))) *
                          double(fe.speedOption));
    if (count <= 0)
        return;
    const ParticleColours colours = BurstColours();
    const int32_t bonus = World_Globals().particleLifeBonus;
    // Testing the pool before each take keeps the dereference below valid; a burst larger than the
    // pool just ends early.
    for (int32_t made = 0; made < count && World_Header(header)->particlesFree != 0u; ++made) {
        int32_t rd = World_ParticleDampingDraw();
        WorldObject& o = *World_TakeParticle(header, p);
        // Or-ing in the high bit sets a minimum: 8 to 15 points for long streaks, 4 to 7
        // otherwise. Both stay below the 16 entries of the trail.
        int32_t steps = longStreaks ? ((crt::rand() & 7) | 8) : ((crt::rand() & 3) | 4);
        o.subSteps = steps;
        o.trailPoints = steps;
        // With a bonus of 0 the base is 32 to 47 before the life option scales it; the varying
        // base keeps a burst from ending all at once.
        o.life = crt::trunc_sat(float(bonus + (crt::rand() & 15) + 32) * fe.lifeOption);
        const float kv = img::BurstKV();
        if (longStreaks) {
            o.velocity[0] = float(World_ParticleVelocityDraw()) * img::BurstKH() * S;
            o.velocity[1] = float(World_ParticleVelocityDraw()) * img::BurstKH() * S;
            // Uses the raw range 0 to 16383 rather than the centred velocity draw, so the random
            // part of z has one sign while x and y spread both ways.
            o.velocity[2] =
                -(fe.speedOption * img::BurstKL() + float(crt::rand() & 0x3FFF) * kv * S);
        } else {
            for (auto& v : o.velocity)
                v = float(World_ParticleVelocityDraw()) * kv * S;
        }
        o.damping = Damping(rd, flagged ? img::DampingDF() : img::DampingDN());
        World_FinishParticle(o, colours);
    }
}

} // namespace

// Moves the head of particlesFree to particlesActive and places it at p with its
// whole trail; null when the pool is empty.
WorldObject* World_TakeParticle(GuestAddr header, WorldVec p)
{
    WorldHeader* h = World_Header(header);
    if (h == nullptr || h->particlesFree == 0u)
        return nullptr;
    GuestAddr object = h->particlesFree;
    World_ListMove(object, World_HeadAddress(header, &WorldHeader::particlesFree),
                   World_HeadAddress(header, &WorldHeader::particlesActive));
    WorldObject& o = *World_Object(object);
    // Written on every take, with -1 outside a counted burst, so that a reused record does not
    // keep the kind of its previous life.
    KindEntry(object) = {object, g_emittingKind};
    World_Store(o.position, p);
    // A reused record still holds its old path; with the whole trail at p the first draws show no
    // points at places where it was before.
    for (auto& entry : o.trail)
        World_Store(entry, p);
    o.trailIndex = 0;
    return &o;
}

// Acceleration zero, colour phase from zero to the unit over the particle's life.
void World_FinishParticle(WorldObject& o, const ParticleColours& colours)
{
    // Callers set life beforehand, as the step is divided by it: a life of 50 gives a step of a
    // fiftieth of the unit. Values that differ from these defaults, such as an acceleration, are
    // stored after this call.
    const float zero = img::RestValue();
    for (auto& a : o.acceleration)
        a = zero;
    o.colourPhase = zero;
    o.colourPhaseStep = img::UnitValue() / float(int32_t(o.life));
    Store4(o.headColourFrom, colours.headFrom);
    Store4(o.tailColourFrom, colours.tailFrom);
    Store4(o.headColourTo, colours.headTo);
    Store4(o.tailColourTo, colours.tailTo);
}

void World_EmitKind0(GuestAddr header, int32_t amount, WorldVec p)
{
    EmitBurst(header, amount, p, false);
}

void World_EmitKind10(GuestAddr header, int32_t amount, WorldVec p)
{
    EmitBurst(header, amount, p, true);
}

// Emits one particle whatever the amount, which instead selects its life, speed and end colour. An
// amount of 5 lives for 2 x lifeOption at the KSN speed; 60 lives for 60 x lifeOption at the KSB
// speed.
void World_EmitKind4(GuestAddr header, int32_t amount, WorldVec p)
{
    WorldHeader* h = World_Header(header);
    if (h == nullptr || h->particlesFree == 0u)
        return;
    WorldContextWords fe = World_FrontEndWords();
    int32_t rd = World_ParticleDampingDraw();
    const int32_t n = amount < 10 ? 2 : amount;
    WorldObject& o = *World_TakeParticle(header, p);
    o.subSteps = 1;
    o.trailPoints = 1;
    o.life = crt::trunc_sat(fe.lifeOption * float(n));
    const float ks = amount > 50 ? img::SparkSpeedKSB() : img::SparkSpeedKSN();
    for (auto& v : o.velocity)
        v = float(World_ParticleVelocityDraw()) * img::BurstKD() * fe.speedOption * ks;
    crt::rand();
    o.damping = Damping(rd, img::DampingDN());
    const float U = img::UnitValue(), Z = img::RestValue();
    const ParticleColour from{U, U, Z, U};
    ParticleColour to{U, Z, Z, Z};
    // Three end colours: above 50, below 10, and the preset one for 10 to 50 inclusive.
    if (amount > 50)
        to = {img::BurstColourC[2], Z, U, Z};
    else if (amount < 10)
        to = {Z, Z, img::BurstColourC[3], Z};
    World_FinishParticle(o, {from, from, to, to});
}

// Throws one particle along d, with amount as its life factor. World_EmitParticles computes d in
// mode 2, so this kind needs that mode to get a direction from the surface.
void World_EmitKind12(GuestAddr header, int32_t amount, WorldVec p, WorldVec d)
{
    WorldHeader* h = World_Header(header);
    if (h == nullptr || h->particlesFree == 0u)
        return;
    WorldContextWords fe = World_FrontEndWords();
    int32_t rd = World_ParticleDampingDraw();
    WorldObject& o = *World_TakeParticle(header, p);
    o.subSteps = 1;
    o.trailPoints = 1;
    o.life = crt::trunc_sat(fe.lifeOption * float(amount));
    const float scale = float(img::ThrowSpeedDD() * double(fe.speedOption));
    const float ksn = img::SparkSpeedKSN();
    // The random spread is added after scaling, so the speed option changes the throw but not the
    // scatter around it.
    o.velocity[0] = d.x * scale + float(World_ParticleVelocityDraw()) * img::ThrowSpreadKE() * ksn;
    o.velocity[1] = d.y * scale + float(World_ParticleVelocityDraw()) * img::ThrowSpreadKE() * ksn;
    o.velocity[2] = d.z * scale + float(World_ParticleVelocityDraw()) * img::BurstKD() * ksn;
    crt::rand();
    o.damping = Damping(rd, img::DampingDN());
    const float U = img::UnitValue(), Z = img::RestValue();
    World_FinishParticle(o, {{U, U, U, U}, {U, U, U, U}, {U, Z, Z, U}, {U, Z, Z, U}});
}

// Sends the message one character at a time from the player's place on the surface, one step on
// each fourth frame. The position in the text is kept in the world's globals between calls.
void World_EmitKind8(GuestAddr header)
{
    vell::GuestBlock state = Game_State();
    if ((state[gs::FrameCounter] & 3) != 0)
        return;
    WorldGlobals& g = World_Globals();
    const std::string message = img::ParticleMessage();
    if (message.empty())
        return;
    int32_t index = g.particleMessageIndex;
    // Also the wrap-around: after the last of 5 characters the stored index is 5, which restarts
    // the message at 0.
    if (index < 0 || index >= int32_t(message.size()))
        index = 0;
    char c = message[size_t(index)];
    // Advanced before the tests below, so a space, a missing player or an empty pool still uses up
    // its step and the rhythm of the message holds.
    g.particleMessageIndex = index + 1;
    if (c == ' ')
        return;
    WorldVec player;
    if (!World_PlayerPosition(player))
        return;
    WorldContextWords fe = World_FrontEndWords();
    GuestAddr vertices = state[gs::SurfaceVerticesPtr];
    GuestAddr record = state[gs::SurfaceRecordPtr];
    // Two surface points that differ in y alone; their difference gives the direction and, times
    // k, the velocity of the particle.
    WorldVec a = World_SurfacePointOf({player.x, img::UnitValue(), player.z}, vertices, record);
    WorldVec b =
        World_SurfacePointOf({player.x, img::SignalReferenceY(), player.z}, vertices, record);
    const float k = fe.speedOption * img::SignalSpeed();
    WorldVec v{(a.x - b.x) * k, (a.y - b.y) * k, (a.z - b.z) * k};
    WorldHeader* h = World_Header(header);
    if (h == nullptr || h->particlesFree == 0u)
        return;
    crt::rand();
    WorldObject& o = *World_TakeParticle(header, a);
    o.subSteps = 4;
    // A '.' gets a short trail of 2 points, other characters one of 8.
    o.trailPoints = c == '.' ? 2 : 8;
    World_Store(o.velocity, v);
    o.life = crt::trunc_sat(img::SignalLife() * fe.lifeOption);
    o.damping = img::UnitValue();
    const float U = img::UnitValue(), Z = img::RestValue();
    const float C2 = img::BurstColourC[1], C4 = img::BurstColourC[3];
    World_FinishParticle(o, {{C2, Z, U, U}, {C2, Z, U, U}, {U, U, C4, U}, {U, U, C4, U}});
}

void World_EmitParticles(GuestAddr position, GuestAddr header, GuestAddr vertices,
                         GuestAddr surfaceRecord, int32_t kind, int32_t mode, int32_t amount)
{
    // Checked once here for the emitters that rely on a world being present; with an empty pool no
    // random number is drawn either.
    WorldHeader* h = World_Header(header);
    if (h == nullptr || h->particlesFree == 0u)
        return;
    vell::GuestMemory& memory = vell::Memory();
    WorldVec in;
    if (position != 0)
        in = {memory.read<float>(position), memory.read<float>(position + 4),
              memory.read<float>(position + 8)};
    WorldVec p = in;
    WorldVec d;
    // Mode 0 takes the position as it is, other modes map it onto the surface, and mode 2 also
    // derives a direction from a second point a small step further in y.
    if (mode != 0) {
        p = World_SurfacePointOf(in, vertices, surfaceRecord);
        if (mode == 2) {
            WorldVec ahead{in.x, float(double(in.y) + img::BurstDirectionStep()), in.z};
            WorldVec q = World_SurfacePointOf(ahead, vertices, surfaceRecord);
            d = {q.x - p.x, q.y - p.y, q.z - p.z};
        }
    }
    // True on one frame in 64; kinds 1 and 2 then show a word in place of their usual burst.
    const bool wordFrame = (Game_State()[gs::FrameCounter] & 63) == 0;
    const float unit = img::UnitValue();
    // A take removes the head of the free list, so a changed head afterwards proves that at least
    // one particle was emitted. Kind 8 on a skipped frame leaves it alone and is not counted.
    const uint32_t freeBefore = h->particlesFree;
    g_emittingKind = kind >= 0 && kind < kParticleKinds ? kind : -1;
    EmitKind(header, kind, amount, p, d, wordFrame, unit);
    // Reset so that takes made outside this function are not credited to the last kind.
    g_emittingKind = -1;
    if (World_Header(header)->particlesFree != freeBefore && kind >= 0 && kind < kParticleKinds)
        g_burstsOfKind[size_t(kind)].fetch_add(1, std::memory_order_relaxed);
}

uint64_t World_ParticleBurstsOfKind(int32_t kind)
{
    // Relaxed order is enough because the number stands alone: no other data is published through
    // it. Kinds out of range read as 0.
    return kind >= 0 && kind < kParticleKinds
               ? g_burstsOfKind[size_t(kind)].load(std::memory_order_relaxed)
               : 0;
}

uint64_t World_ParticlePointsDrawnOfKind(int32_t kind)
{
    return kind >= 0 && kind < kParticleKinds
               ? g_pointsOfKind[size_t(kind)].load(std::memory_order_relaxed)
               : 0;
}

namespace {

void EmitKind(GuestAddr header, int32_t kind, int32_t amount, WorldVec p, WorldVec d,
              bool wordFrame, float unit)
{
    // The cast turns a negative kind into a huge number, which ends in the default case and emits
    // nothing.
    switch (uint32_t(kind)) {
    case 0:
        World_EmitKind0(header, amount, p);
        break;
    case 1:
        if (wordFrame) {
            World_EmitKind7(header, p, img::BurstWords64[uint32_t(crt::rand() & 63)]);
        } else {
            // Three rings with falling counts: an amount of 40 asks for 40, 20 and 10 particles.
            // They share one pool, so when it runs short the later rings suffer first.
            World_EmitKind1(header, amount, img::BurstR1(), p);
            World_EmitKind1(header, amount >> 1, unit, p);
            World_EmitKind1(header, amount >> 2, img::BurstR3(), p);
        }
        break;
    case 2:
        if (wordFrame)
            World_EmitKind7(header, p, img::BurstWords64[uint32_t(crt::rand() & 15)]);
        else
            World_EmitKind0(header, amount, p);
        break;
    case 3:
        World_EmitKind1(header, amount, img::BurstR4(), p);
        break;
    case 4:
        World_EmitKind4(header, amount, p);
        break;
    case 5:
        World_EmitKind5(header, amount, p, img::BurstR5());
        break;
    case 6: {
        // Amounts 0..8 choose the picture at their own level, 9..17 the picture
        // of amount - 9 at level 8; others name no picture.
        if (amount < 0 || amount > 17)
            break;
        // Amount 2 gives picture 2 at level 2, and amount 11 gives the same picture at level 8.
        const int32_t level = amount < 9 ? amount : 8;
        const uint32_t picture = uint32_t(amount < 9 ? amount : amount - 9);
        World_EmitKind6(header, p, img::BurstTextLists[picture], level);
        break;
    }
    case 7:
        // Amounts 0..5; the sixth word is empty, and others name no word.
        if (amount >= 0 && uint32_t(amount) < img::BurstWords8.size())
            World_EmitKind7(header, p, img::BurstWords8[uint32_t(amount)]);
        break;
    case 8:
        World_EmitKind8(header);
        break;
    case 9:
        World_EmitKind5(header, amount, p, img::BurstR6());
        break;
    case 10:
        World_EmitKind10(header, amount, p);
        break;
    case 11:
        World_EmitKind11(header, amount, img::BurstR1(), p);
        World_EmitKind11(header, amount >> 1, unit, p);
        World_EmitKind11(header, amount >> 2, img::BurstR3(), p);
        break;
    case 12:
        World_EmitKind12(header, amount, p, d);
        break;
    case 13:
        World_EmitKind7(header, p, img::BurstWords16[uint32_t(crt::rand() & 15)]);
        break;
    case 14: {
        WorldGlobals& g = World_Globals();
        // The mask works as a modulo just as long as kParticleTextSlots is a power of two; it also
        // brings a stray stored index back into range before the slot is addressed.
        const int32_t index = g.particleTextSlotIndex & (world::kParticleTextSlots - 1);
        char(&slot)[16] = g.particleTextSlots[index];
        // The number is printed into guest memory because EmitWord reads its text through a guest
        // address; the slot's size limits the output.
        crt::sprintf(WorldBlock::AddressOf(slot), sizeof(slot), img::BurstNumberFormat.addr,
                     amount);
        World_EmitKind14(header, p, WorldBlock::AddressOf(slot));
        g.particleTextSlotIndex = (index + 1) & (world::kParticleTextSlots - 1);
        break;
    }
    default:
        break;
    }
}

} // namespace

void World_EmitParticlesOnSurface(GuestAddr position, int32_t kind, int32_t mode, int32_t amount)
{
    vell::GuestBlock state = Game_State();
    GuestAddr world = state[gs::RegisteredType14Element];
    GuestAddr surface = state[gs::RegisteredType10Element];
    World_EmitParticles(position, World_ElementPrivate(world, 0), World_ElementPrivate(surface, 1),
                        World_ElementPrivate(surface, 0), kind, mode, amount);
    // The bonus holds for a single burst: whoever wants it must set it right before each call. It
    // reaches the bursts made by EmitBurst, that is kinds 0, 2 and 10.
    World_Globals().particleLifeBonus = 0;
}

void World_EmitParticlesFlat(GuestAddr position, int32_t kind, int32_t mode, int32_t amount)
{
    GuestAddr world = Game_State()[gs::RegisteredType14Element];
    if (world == 0)
        return;
    // No surface is handed over here, so the position is meant to be used directly, as mode 0
    // does.
    World_EmitParticles(position, World_ElementPrivate(world, 0), 0, 0, kind, mode, amount);
    World_Globals().particleLifeBonus = 0;
}

void World_EmitParticlesAt(WorldVec position, int32_t kind, int32_t mode, int32_t amount)
{
    WorldGlobals& g = World_Globals();
    // The emitters take a guest address, so the host-side vector is first copied into a global;
    // each call overwrites the previous position.
    World_Store(g.burstPosition, position);
    World_EmitParticlesOnSurface(WorldBlock::AddressOf(g.burstPosition), kind, mode, amount);
}

namespace {

ParticleColour Load4(const vell::be<float> (&v)[4])
{
    return {v[0], v[1], v[2], v[3]};
}

// a + (b - a) x t, with t folded back below the unit above it.
ParticleColour LerpFolded(const ParticleColour& a, const ParticleColour& b, float t)
{
    if (t > img::UnitValue())
        t = img::UnitValue() - t;
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

uint32_t Channel(float v)
{
    return uint32_t(crt::trunc_sat(v * img::ParticleColourScale()));
}

} // namespace

// Blends the head and tail colours by the colour phase, then runs from one to the other along the
// trail, starting with the newest entry.
void World_DrawParticle(GuestAddr particle)
{
    WorldObject* op = World_Object(particle);
    if (op == nullptr)
        return;
    WorldObject& p = *op;
    const float phase = p.colourPhase;
    ParticleColour c1 = LerpFolded(Load4(p.headColourFrom), Load4(p.headColourTo), phase);
    ParticleColour c2 = LerpFolded(Load4(p.tailColourFrom), Load4(p.tailColourTo), phase);
    const int32_t n = p.trailPoints;
    const float nf = float(n);
    // Dividing by n leaves the last point one step short of the tail colour: with 4 points they
    // lie at 0, 1/4, 2/4 and 3/4 of the way. For n = 0 the loop below does not run, so the
    // quotient is not used.
    ParticleColour step{(c2.r - c1.r) / nf, (c2.g - c1.g) / nf, (c2.b - c1.b) / nf,
                        (c2.a - c1.a) / nf};
    const bool paused = Game_State()[gs::WorldPaused] != 0;
    float q = Rand_Float(img::FlickerRange());
    // The further the phase has advanced, the more likely it exceeds the draw, so ageing particles
    // flicker more. A flicker paints the whole trail in one colour, and a pause suppresses it
    // although the number is still drawn.
    if (phase > q && !paused) {
        const float unit = img::UnitValue();
        c1 = {unit, unit, unit, unit / nf};
        step = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    for (int32_t k = 0; k < n; ++k) {
        // The trail is a ring of 16, and the mask wraps backwards: with trailIndex 0 the points
        // read are entries 15, 14, 13 and so on.
        const auto& entry = p.trail[(p.trailIndex - 1 - k) & 15];
        uint32_t colour = ((Channel(c1.r) & 0xFF) << 24) | (Channel(c1.g) << 16) |
                          (Channel(c1.b) << 8) | Channel(c1.a);
        Batch_PointVertex(colour, entry[0], entry[1], entry[2]);
        c1 = {c1.r + step.r, c1.g + step.g, c1.b + step.b, c1.a + step.a};
    }
    // Counts the points only if the entry still names this particle; another record may have taken
    // it over since.
    if (const ParticleKind& taken = KindEntry(particle);
        taken.particle == particle && taken.kind >= 0 && n > 0)
        g_pointsOfKind[size_t(taken.kind)].fetch_add(uint64_t(n), std::memory_order_relaxed);
    // The phase moves on with each draw, not with the world step, so drawing a particle twice in a
    // frame would age its colours twice as fast.
    if (!paused)
        p.colourPhase = phase + float(p.colourPhaseStep);
}

// Ranges from -2047 to 2048, centred but for one step; the callers scale it with BurstKD.
int32_t World_ParticleDampingDraw()
{
    return (crt::rand() & 0xFFF) - 0x7FF;
}

// Ranges from -8191 to 8192, four times as wide as the damping draw, so the two are not
// interchangeable under the same factor.
int32_t World_ParticleVelocityDraw()
{
    return (crt::rand() & 0x3FFF) - 0x1FFF;
}
