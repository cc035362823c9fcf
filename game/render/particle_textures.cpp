/*
 * Draws textures by simulating particles that add light to a shared colour buffer. The builder
 * walks the image's list, clears the buffer for each texture, runs that texture's descriptors over
 * it and hands the result to FinishStartupTexture. For each descriptor, Place fills the particle
 * records and Step then runs repeatedly until it finds no live particle or the step limit is
 * reached. Descriptors of one texture accumulate in the colour buffer, but each reuses the
 * particle buffer from its start.
 */
#include "game/render/particle_textures.h"

#include <algorithm>
#include <cstring>

#include "game/core/error.h"
#include "game/core/game_log.h"
#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/core/periodic_sources.h"
#include "game/core/random.h"
#include "game/render/image_layout_render.h"
#include "game/render/texture_record.h"
#include "platform/crt/crt.h"
#include "runtime/log/logging.h"

using vell::GuestAddr;

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;

// (C + r) - S * H: the sum in single precision, the difference in one rounding.
float Spread(float centre, float r, float spread, float centring)
{
    float sum = centre + r;
    // The product of two floats is exact in double. Doing this line in single precision could
    // change the last bits of positions and velocities.
    return float(double(sum) - double(spread) * double(centring));
}

float RandomValue(float centre, float spread, float centring)
{
    return Spread(centre, Rand_Float(spread), spread, centring);
}

// r = (S * l) / n: the index's share of the spread.
float IndexShare(float spread, uint32_t l, int32_t n)
{
    // The share never reaches the full spread: with a spread of 64 and n = 4, indices 0..3 give 0,
    // 16, 32 and 48. n must not be zero, which holds because Place calls this only inside its
    // loop.
    return (spread * float(l)) / float(n);
}

float IndexPosition(float centre, float spread, uint32_t l, int32_t n, float centring, bool mirror)
{
    float r = IndexShare(spread, l, n);
    // Here the offset is rounded before the centre is added, unlike in Spread. Taking a centring
    // factor of 0.5 as an example, centre 32, spread 64, n = 4 and l = 1 give e = 16 - 32 = -16:
    // position 16, or 48 when mirrored.
    float e = float(double(r) - double(spread) * double(centring));
    return mirror && (l & 1) ? centre - e : centre + e;
}

uint32_t ParticleColour(int32_t group, uint32_t l)
{
    // Groups past the three tables have no colours of their own: white, as a
    // negative group.
    if (group < 0 || group > 2)
        return kWhite;
    // Each group has eight colours, reused every eight particles: group 1 with l = 10 reads entry
    // 8 + 2 = 10.
    return kStampColours[8 * uint32_t(group) + (l & 7)];
}

// Writes every field of records 0..n-1, so nothing left by an earlier descriptor survives in them.
// The caller must keep n within the buffer's capacity.
void Place(const ParticleDescriptor& d, int32_t n, ParticleRecord* particles)
{
    const float h = img::ParticleCentringFactor();
    const uint32_t flags = d.flags;
    for (uint32_t l = 0; l < uint32_t(n); ++l) {
        ParticleRecord& p = particles[l];
        p.alive = 1u;
        p.phase = float(d.startPhase);
        p.phaseStep = float(d.phaseStep);
        p.phaseLimit = float(d.phaseLimit);
        p.colour = ParticleColour(d.colourGroup, l);
        // Random values are drawn in the order x, y, x velocity, y velocity.
        p.x = flags & kParticleXByIndex
                  ? IndexPosition(d.xCentre, d.xSpread, l, n, h, flags & kParticleMirrorX)
                  : RandomValue(d.xCentre, d.xSpread, h);
        p.y = flags & kParticleYByIndex
                  ? IndexPosition(d.yCentre, d.ySpread, l, n, h, flags & kParticleMirrorY)
                  : RandomValue(d.yCentre, d.ySpread, h);
        float vx = flags & kParticleXVelocityByIndex
                       ? Spread(d.xVelocityCentre, IndexShare(d.xVelocitySpread, l, n),
                                d.xVelocitySpread, h)
                       : RandomValue(d.xVelocityCentre, d.xVelocitySpread, h);
        float vy = flags & kParticleYVelocityByIndex
                       ? Spread(d.yVelocityCentre, IndexShare(d.yVelocitySpread, l, n),
                                d.yVelocitySpread, h)
                       : RandomValue(d.yVelocityCentre, d.yVelocitySpread, h);
        // Negation comes after the velocity is chosen, so it applies to random and index-placed
        // velocities alike.
        if ((l & 1) && (flags & kParticleNegateXVelocity))
            vx = -vx;
        if ((l & 1) && (flags & kParticleNegateYVelocity))
            vy = -vy;
        p.xVelocity = vx;
        p.yVelocity = vy;
    }
}

// The brightness b tinted with colour 0x00RRGGBB; 0 for b = 0.
uint32_t Tint(int32_t b, uint32_t colour)
{
    if (b == 0)
        return 0;
    const int32_t red = int32_t((colour >> 16) & 0xFF), green = int32_t((colour >> 8) & 0xFF);
    const int32_t blue = int32_t(colour & 0xFF);
    // The brightness goes into the top byte and also scales each colour channel. Brightness 128
    // with colour 0x00FF8000 gives red 127, green 64 and blue 0, packed as 0x807F4000.
    return (uint32_t(b) << 24) | (uint32_t((red * b) >> 8) << 16) |
           (uint32_t((green * b) >> 8) << 8) | uint32_t((blue * b) >> 8);
}

void Deposit(uint8_t* colour, int32_t x, int32_t y, uint32_t value)
{
    if (value == 0)
        return;
    // Masking wraps coordinates at the 64-texel edge, so a glow that crosses one side continues on
    // the opposite side: x = -1 lands on column 63.
    uint8_t* texel = colour + 4 * (uint32_t(x & 63) + kTexelBufferSide * uint32_t(y & 63));
    vell::StoreBE<uint32_t>(texel, render::AddTexelCapped(vell::LoadBE<uint32_t>(texel), value));
}

// One step over records 0..n-1; whether any record was alive at its visit.
bool Step(ParticleRecord* particles, int32_t n, float gain, uint8_t* colour)
{
    const float unit = img::TexUnitConstant(), h = img::ParticleCentringFactor();
    const float diagonal = img::ParticleDiagonal();
    bool visited = false;
    for (int32_t l = 0; l < n; ++l) {
        ParticleRecord& p = particles[l];
        if (p.alive == 0u)
            continue;
        // Set before the phase test, so a step in which the last particle dies still returns true.
        // One further call, which deposits nothing, ends the caller's loop.
        visited = true;
        p.x = float(p.x) + float(p.xVelocity);
        p.y = float(p.y) + float(p.yVelocity);
        // The sine is taken before the phase advances, so the first deposit uses the start phase,
        // although the position has already moved by one velocity step.
        const float s = Source_Sine(p.phase);
        p.phase = float(p.phase) + float(p.phaseStep);
        // The comparison is strict. With start phase 0, step 1 and limit 2, the phase becomes 1,
        // 2, 3, and the particle dies in its third step after three deposits.
        if (float(p.phase) > float(p.phaseLimit))
            p.alive = 0u; // it still deposits in this step
        const float m = gain * (s + unit);
        const uint32_t side = Tint(crt::trunc_sat(m * h), p.colour);
        const uint32_t corner = Tint(crt::trunc_sat(m * diagonal), p.colour);
        const int32_t x = crt::trunc_sat(float(p.x)) & 63, y = crt::trunc_sat(float(p.y)) & 63;
        // The centre and its four edge neighbours receive the same value; the diagonal neighbours
        // use their own factor. Neighbours can leave 0..63 here, and Deposit wraps them.
        Deposit(colour, x, y, side);
        Deposit(colour, x - 1, y, side);
        Deposit(colour, x + 1, y, side);
        Deposit(colour, x, y - 1, side);
        Deposit(colour, x, y + 1, side);
        Deposit(colour, x - 1, y - 1, corner);
        Deposit(colour, x + 1, y - 1, corner);
        Deposit(colour, x - 1, y + 1, corner);
        Deposit(colour, x + 1, y + 1, corner);
    }
    return visited;
}

} // namespace

bool Tex_DrawParticleDescriptor(GuestAddr descriptorAddr, GuestAddr colourBuffer,
                                GuestAddr particleBuffer)
{
    vell::GuestMemory& memory = vell::Memory();
    const auto* descriptor = memory.as<ParticleDescriptor>(descriptorAddr);
    uint8_t* colour = memory.span(colourBuffer, kTexelBufferBytes).data();
    auto* particles =
        reinterpret_cast<ParticleRecord*>(memory.span(particleBuffer, kParticleBufferBytes).data());
    if (!descriptor || !colour || !particles) {
        vell::Log(game_log::Render(), spdlog::level::err,
                  "particle texture: descriptor {:#x} cannot be read", descriptorAddr);
        return false;
    }
    // The buffer holds 256 particles; a larger count draws the first 256.
    const int32_t n = std::min(int32_t(descriptor->count), int32_t(kParticleCapacity));
    // An empty or negative count is a success, so the caller goes on to the next descriptor.
    if (n <= 0)
        return true;
    Place(*descriptor, n, particles);
    const float gain = descriptor->gain;
    uint32_t steps = 0;
    while (Step(particles, n, gain, colour)) {
        // Reaching the limit keeps what has been drawn and still returns true, so the remaining
        // descriptors of the texture are drawn too.
        if (++steps == kParticleStepLimit) {
            vell::Log(game_log::Render(), spdlog::level::err,
                      "particle texture: descriptor {:#x} still runs after {} steps; stopped",
                      descriptorAddr, steps);
            break;
        }
    }
    return true;
}

namespace render {

void BuildParticleTextures(GuestAddr colourBuffer, StaticRecordSequence& records)
{
    const GuestAddr particles = GameMem_Alloc(int32_t(kParticleBufferBytes));
    if (!particles) {
        Game_SetError(kErrorOutOfMemory, img::TextureBuffersFailedText.addr, 0);
        return;
    }
    vell::GuestMemory& memory = vell::Memory();
    const GuestAddr scratch = Game_State().address() + gs::ScratchTexture.offset;
    // An entry is two words: the descriptor count and the guest address of the first descriptor.
    // An unreadable entry or a count of zero or less ends the list.
    for (GuestAddr entry = img::ParticleTextureList;; entry += 8) {
        int32_t count = 0;
        uint32_t first = 0;
        if (!memory.read(entry, count) || !memory.read(entry + 4, first) || count <= 0)
            break;
        // No static record is left for a further texture: the list ends here.
        const int32_t record = records.Next();
        if (record < 0) {
            vell::Log(game_log::Render(), spdlog::level::err,
                      "particle texture list: no static record left for entry {:#x}", entry);
            break;
        }
        Tex_CreateRecordLinear(scratch, 0, 64, 64, kTextureKindArgb, 1, 1, 0);
        // Deposits add to what is already there, so without this clear the previous texture would
        // show through.
        std::memset(memory.translate(colourBuffer), 0, kTexelBufferBytes);
        // Descriptors lie one after another, 60 bytes each, so d = 2 is at first + 120. A failed
        // descriptor ends this loop only; the texture is still finished with what was drawn before
        // it.
        for (int32_t d = 0; d < count; ++d)
            if (!Tex_DrawParticleDescriptor(first + uint32_t(d) * sizeof(ParticleDescriptor),
                                            colourBuffer, particles))
                break;
        FinishStartupTexture(colourBuffer, record);
    }
    // Every early end of the list loop is a break, not a return, so the particle buffer is
    // released on those paths too.
    GameMem_Free(particles);
}

} // namespace render
