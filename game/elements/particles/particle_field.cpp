// The particle field's set-up, spawning, per-frame step and free routine.
#include <algorithm>
#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/random.h"
#include "game/display/element_frame.h"
#include "game/elements/image_layout_elements_b.h"
#include "game/elements/particles/particles.h"
#include "game/render/batch.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/services/vector.h"
#include "platform/crt/crt.h"

namespace {

namespace k = img::eb;

constexpr int32_t kPreRunSteps = 600;
// The colour number reads ColourRamps from entry 256 on (the table that
// follows it); numbers are held to those 256 entries.
constexpr int32_t kRampColours = 256;

// The address is translated on each call, and Step gives up if either this block or the countdown
// is missing.
ParticleRecord* Records(const Element& e)
{
    return vell::Memory().as<ParticleRecord>(e.Private[0]);
}

// One countdown serves the whole field: it times the waves of new particles, not single ones.
be<int32_t>* Countdown(const Element& e)
{
    return vell::Memory().as<be<int32_t>>(e.Private[1]);
}

// A block the element already has is kept; a failure records error 1 with the
// block's message.
bool AllocBlock(Element& e, int32_t n, int32_t size, GuestAddr message)
{
    return Element_EnsurePrivate(e, n, size, message, 0) != 0u;
}

// Draws from a range proportional to j and moves the result down by j. It takes one random number
// even when j is 0.
float Jitter(float j)
{
    return Rand_Float(j * k::kSpanScale()) - j;
}

// Only a particle that spins faster than the threshold, in either direction, starts at a random
// angle; others start at the rest angle and so stay aligned with each other.
float StartAngle(float spin)
{
    return std::fabs(double(spin)) > k::kSpinThreshold() ? Rand_Float(k::kAngleScale())
                                                         : k::kBase();
}

// Fades a particle near both depth bounds, over a distance of |s|. With low -100, high 100 and s
// -20, z = -90 lies in the lower zone and gives 10 / 20, half of the full level. Between the two
// zones the previous fade is kept. The separate branches for the sign of s keep the fade positive
// whichever way the particle travels.
void UpdateFade(ParticleRecord& p, float s, float low, float high, int32_t alphaScale)
{
    const float z = p.position[2];
    const float base = k::kBase();
    float fade = p.fade;
    if (s < base) {
        if (z < low - s)
            fade = ((z - low) / s) * k::kUnitToByteNeg();
        else if (z > high + s)
            fade = ((high - z) / s) * k::kUnitToByteNeg();
    } else {
        if (z < low + s)
            fade = ((z - low) / s) * k::kUnitToByte();
        else if (z > high - s)
            fade = ((high - z) / s) * k::kUnitToByte();
    }
    p.fade = fade;
    const int32_t level = crt::trunc_sat(fade);
    // The scale is in 256ths: a level of 255 with scale 128 gives 32640 >> 8 = 127. Multiplying as
    // unsigned lets a large product wrap instead of overflowing a signed value.
    const int32_t alpha = int32_t(uint32_t(level) * uint32_t(alphaScale)) >> 8;
    p.colour = (uint32_t(p.colour) & 0xFFFFFF00u) | (uint32_t(alpha) & 0xFFu);
}

// One step of the field; with `frame` the step also draws and honours the
// paused world.
void Step(GuestAddr addr, Element& e, bool frame, GuestAddr layerMatrix)
{
    vell::GuestBlock state = Game_State();
    ParticleRecord* records = Records(e);
    be<int32_t>* countdown = Countdown(e);
    if (records == nullptr || countdown == nullptr)
        return;
    // These state words are rewritten from the element's own parameters on every step, and the
    // loop below reads the count and the bounds back from them.
    state[gs::ParticleCount] = int32_t(e.IntValue[particle_sprites::param::kCount]);
    state[gs::ParticleDepthBound] = float(e.FloatValue[particle_sprites::param::kDepthBound]);
    state[gs::ParticleDepthBoundNeg] = -float(e.FloatValue[particle_sprites::param::kDepthBound]);
    // Style 0 puts all sprites into one batch opened here. In the other styles each particle sets
    // its own matrix and opens its own batches, so none may be open around the loop.
    const bool flat = e.IntValue[particle_sprites::param::kStyle] == 0;
    if (frame) {
        if (e.IntValue[particle_sprites::param::kTexture0] != 0)
            Tex_BindSlot0(e.IntValue[particle_sprites::param::kTexture0]);
        if (e.IntValue[particle_sprites::param::kTexture1] != 0)
            Tex_BindSlot1(e.IntValue[particle_sprites::param::kTexture1]);
        if (float(e.FloatValue[particle_sprites::param::kTexture2]) > k::kBase())
            Tex_BindSlot2(crt::trunc_sat(float(e.FloatValue[particle_sprites::param::kTexture2])));
        Shader_SelectDrawingMode(e.IntValue[particle_sprites::param::kDrawingMode]);
        if (flat)
            Batch_Begin(render::kQuads, 1, 4);
    }
    // A paused world stops counting, spawning, motion and roll, but the particles are still drawn.
    // Silent steps ignore the pause, so the pre-run always advances.
    const bool paused = frame && state[gs::WorldPaused] != 0;
    // A wave is due when the count falls below 0, so waves are interval + 1 steps apart: from 3 it
    // goes 2, 1, 0, -1 and spawns on the fourth step.
    if (!paused)
        *countdown = int32_t(*countdown) - 1;
    int32_t spawned = 0;
    // The count is held to the size of the record block. Records beyond a lowered count are
    // neither moved nor drawn, and keep their state.
    for (int32_t i = 0; i < std::min<int32_t>(state[gs::ParticleCount], kParticleRecords); ++i) {
        ParticleRecord& p = records[i];
        const GuestAddr recordAddr = e.Private[0] + uint32_t(i) * uint32_t(sizeof(ParticleRecord));
        // A negative state marks a free record. A wave fills the free records in index order, up
        // to the spawn limit, and a new particle goes on through the rest of this step.
        if (p.state < 0 && *countdown < 0 &&
            spawned < e.IntValue[particle_sprites::param::kSpawnMax] && !paused) {
            Element01_SpawnParticle(recordAddr, addr);
            ++spawned;
        }
        if (p.state < 0)
            continue;
        if (!paused) {
            for (int c = 0; c < 3; ++c) {
                p.position[c] = float(p.position[c]) + float(p.velocity[c]);
                p.rotation[c] = float(p.rotation[c]) + float(p.spin[c]);
            }
        }
        // The fade distance is what the particle covers in kFadeSpan steps, so fast and slow
        // particles take equally long to fade.
        const float s = float(p.velocity[2]) * k::kFadeSpan();
        const float low = state[gs::ParticleDepthBound];
        const float z = p.position[2];
        // The depth bound has to be negative: with -100 a particle lives from -100 to 100, while a
        // positive bound would free each one at once. A freed record is still drawn in this step
        // and can be reused from the next.
        if (z > -low || z < low)
            p.state = -1;
        if (frame) {
            const bool mirrored = (int32_t(e.IntValue[particle_sprites::param::kOptions]) &
                                   particle_sprites::kMirrorZ) != 0;
            // The flip is only for drawing and is undone below, since motion and fade work on the
            // unmirrored depth.
            if (mirrored)
                p.position[2] = -float(p.position[2]);
            float position[3] = {p.position[0], p.position[1], p.position[2]};
            if (flat) {
                // This comes to size[0] * kSpriteScale * (1 + parameter): size 2 with parameter
                // 1.5 gives 5 times the scale, and parameter 0 leaves the plain size.
                const float width = std::fma(
                    float(e.FloatValue[particle_sprites::param::kSizeX]) * float(p.size[0]),
                    k::kSpriteScale(), float(p.size[0]) * k::kSpriteScale());
                const float height = std::fma(
                    float(e.FloatValue[particle_sprites::param::kSizeY]) * float(p.size[1]),
                    k::kSpriteScale(), float(p.size[1]) * k::kSpriteScale());
                Element01_EmitSpriteQuad(width, height, p.roll, p.colour, position);
            } else {
                const float rotation[3] = {p.rotation[0], p.rotation[1], p.rotation[2]};
                Element01_DrawParticle(rotation, position, layerMatrix, p.colour, addr);
            }
            if (mirrored)
                p.position[2] = -float(p.position[2]);
        }
        if (!paused)
            p.roll = float(p.roll) + float(p.rollRate);
        // Without depth speed s would be a zero divisor, so such a particle keeps its alpha. The
        // fade comes after drawing and so shows from the next frame, which leaves a new particle
        // at alpha 0 when first drawn.
        if (s != k::kBase())
            UpdateFade(p, s, low, state[gs::ParticleDepthBoundNeg],
                       e.IntValue[particle_sprites::param::kAlphaScale]);
    }
    // The countdown is rearmed only after the loop, because every record of the wave has to see it
    // below 0.
    if (*countdown < 0)
        *countdown = int32_t(e.IntValue[particle_sprites::param::kSpawnInterval]);
    if (frame && flat)
        Batch_End();
}

} // namespace

// Rewrites the whole record from the element's current parameters, so later parameter changes to
// speed, spin or colour reach only newly spawned particles.
void Element01_SpawnParticle(GuestAddr recordAddr, GuestAddr elementAddr)
{
    ParticleRecord* p = vell::Memory().as<ParticleRecord>(recordAddr);
    const Element* e = Element_At(elementAddr);
    vell::GuestBlock state = Game_State();
    if (p == nullptr || e == nullptr || !state)
        return;
    const float f0 = e->FloatValue[particle_sprites::param::kCentreX],
                f1 = e->FloatValue[particle_sprites::param::kCentreY],
                f2 = e->FloatValue[particle_sprites::param::kDepthBound];
    const int32_t i3 = e->IntValue[particle_sprites::param::kExtentA],
                  i4 = e->IntValue[particle_sprites::param::kExtentB];
    if (int32_t(e->IntValue[particle_sprites::param::kOptions]) & particle_sprites::kSpawnOnDisc) {
        const float a = Rand_Float(k::kAngleScale());
        // Extent B is the inner radius and extent A the outer one: with 300 and 100 the radius is
        // Rand_Float(200) + 100.
        const float r = Rand_Float(float(int32_t(uint32_t(i3) - uint32_t(i4)))) + float(i4);
        p->position[0] = std::fma(Math_Sin(a), r, f0);
        p->position[1] = std::fma(Math_Cos(a), r, f1);
        // Particles start at the bound opposite to the one a positive speed parameter carries them
        // towards. The bound test in Step is strict, so a start exactly on it is still alive.
        p->position[2] = -f2;
    } else {
        const float mid = k::kMid();
        // Subtracting the kMid share of the extent places the random range about the centre
        // parameter instead of starting at it.
        p->position[0] = (Rand_Float(float(i3)) + f0) - float(i3) * mid;
        p->position[1] = (Rand_Float(float(i4)) + f1) - float(i4) * mid;
        p->position[2] = -(f2 + Rand_Float(k::kBase()));
    }
    p->velocity[0] = Jitter(e->FloatValue[particle_sprites::param::kJitterX]) +
                     float(e->FloatValue[particle_sprites::param::kVelocityX]);
    p->velocity[1] = Jitter(e->FloatValue[particle_sprites::param::kJitterY]) +
                     float(e->FloatValue[particle_sprites::param::kVelocityY]);
    p->velocity[2] = Jitter(e->FloatValue[particle_sprites::param::kJitterZ]) -
                     float(e->FloatValue[particle_sprites::param::kSpeedZ]);
    const float spin[3] = {e->FloatValue[particle_sprites::param::kSpinX],
                           e->FloatValue[particle_sprites::param::kSpinY],
                           -float(e->FloatValue[particle_sprites::param::kSpinZ])};
    for (int c = 0; c < 3; ++c) {
        p->spin[c] = spin[c];
        p->rotation[c] = StartAngle(spin[c]);
    }
    for (int c = 0; c < 3; ++c)
        p->size[c] = float(e->FloatValue[3 + c]);
    p->state = 0;
    // Colour number 0 reads entry 256 and 255 reads entry 511; a number of 300 is held to 511 as
    // well.
    const int32_t ramp =
        kRampColours +
        std::clamp<int32_t>(e->IntValue[particle_sprites::param::kColour], 0, kRampColours - 1);
    const uint32_t rampColour =
        vell::Memory().read<uint32_t>(state.addressOf(gs::ColourRamps) + 4u * uint32_t(ramp));
    // Red and green from the ramp, blue from int 12, alpha 0 until the first fade.
    p->colour =
        (rampColour & 0xFFFF0000u) |
        ((uint32_t(int32_t(e->IntValue[particle_sprites::param::kBlue])) << 8) & 0xFFFFFF00u);
    p->fade = k::kBase();
    const float rollScale = k::kRollScale();
    const float spread =
        float(int32_t(e->IntValue[particle_sprites::param::kRollSpread])) * rollScale;
    const float roll =
        (float(int32_t(e->IntValue[particle_sprites::param::kRollBase])) * rollScale +
         Rand_Float(spread)) -
        spread * k::kMid();
    // One random value serves as both the first angle and the turn per step, so a particle with
    // 0.1 is drawn at 0.1, 0.2, 0.3 and so on.
    p->roll = roll;
    p->rollRate = roll;
}

void Element01_SilentStep(GuestAddr addr)
{
    Element* e = Element_At(addr);
    if (e != nullptr && Game_State())
        Step(addr, *e, false, 0);
}

// Can run again on an element that already has its blocks: they are kept, but the particles in
// them are discarded. If either allocation fails it returns before set-up is marked complete.
void Element01_Alloc(GuestAddr addr)
{
    Element* e = Element_At(addr);
    if (e == nullptr)
        return;
    if (!AllocBlock(*e, 0, kParticleRecords * int32_t(sizeof(ParticleRecord)),
                    img::eb::kParticleTableText.addr))
        return;
    if (!AllocBlock(*e, 1, 4, img::eb::kParticleCountdownText.addr))
        return;
    // Every record must be marked free before the first step, which decides from the state what to
    // spawn and move. The countdown of -1 makes that first step spawn at once.
    ParticleRecord* records = Records(*e);
    for (int32_t i = 0; i < kParticleRecords; ++i)
        records[i].state = -1;
    *Countdown(*e) = -1;
    // The pre-run fills the depth range, so the field doesn't start empty on screen. With an
    // interval of 5 a wave comes every 6 steps, which makes 100 waves in 600 steps.
    for (int32_t i = 0; i < kPreRunSteps; ++i)
        Element01_SilentStep(addr);
    Element_CompleteSetup(*e);
}

void Element01_Run(GuestAddr addr, GuestAddr layerMatrix)
{
    Element* e = Element_At(addr);
    vell::GuestBlock state = Game_State();
    if (e == nullptr || !state)
        return;
    if (Element_SetupRequested(*e))
        Element01_Alloc(addr);
    // Checked after the set-up, so a failed allocation just above ends the frame before any
    // drawing starts.
    if (Element_ErrorRecorded())
        return;
    Step(addr, *e, true, layerMatrix);
}

void Element01_Destroy(GuestAddr addr)
{
    Element* e = Element_At(addr);
    if (e == nullptr)
        return;
    // Releases the two blocks Element01_Alloc obtains: the records in slot 0 and the countdown in
    // slot 1.
    Element_FreePrivate(*e, 0);
    Element_FreePrivate(*e, 1);
}

void ParticleField_RegisterElementTypes()
{
    // The handler is registered with the view argument because Step passes the layer matrix on to
    // the particles that aren't flat.
    ElementType_Register(element_type::kParticleSprites,
                         {element_call::WithView<Element01_Run>, Element01_Destroy});
}
