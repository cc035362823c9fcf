// The game's sound cues, synthesised: shots, explosions, pickups, announcements,
// menu ticks, ambience and the two looping hums. Cue numbers are the ones the
// game plays; each cue has a wave of its own.
#include <cmath>
#include <functional>

#include "tools/mkgamedata/gamedata.h"
#include "tools/mkgamedata/gen_sound_parts.h"
#include "tools/mkgamedata/sound_synth.h"

namespace mkgamedata {
namespace {

using sound::Binding;
using sound::Target;
using synth::Buffer;
using synth::Note;
using synth::NoteFrequency;
using synth::Shape;

// One cue's recipe: how its wave sounds and how the cue plays it. Every wave
// peaks near full scale; the volumes leave the mix headroom, so that the forty
// and more cues of a busy moment (the game keeps up to fifty), at the
// categories' starting volume and over the music, stay mostly below the
// mixer's limiter: an explosion, the loudest, at 0.3.
struct Recipe {
    // One of the kCat values. BuildCues copies it into the cue unchanged, so a recipe states its
    // category as well as its sound.
    uint16_t category;
    float volume;
    // Each binding names a cue variable, what it drives, and two numbers: for pitch in semitones,
    // a span and an offset. An empty list leaves the cue at its plain pitch and volume.
    std::vector<Binding> bindings;
    // Runs only when BuildCues calls it, with a generator made for that cue alone. A recipe whose
    // function is left empty is treated there as a missing cue.
    std::function<Buffer(synth::Noise&)> sound;
    // Off by default, so recipes that give only the first four values play once; the two hums pass
    // a fifth. When it is set, BuildCues loops the whole wave, which therefore has to join at its
    // ends.
    bool loop = false;
};

// Bindings shared by many cues: variable A bends the pitch (up to an octave over
// its range), scales the volume, or the cue ignores its variables.
const std::vector<Binding> kPitchByA = {{kVarA, Target::Pitch, 12.0f, -6.0f}};
// The same twelve-semitone span as kPitchByA but with offset 0 in place of -6, so the pitch starts
// at the note as synthesised and goes up from there instead of bending to both sides of it.
const std::vector<Binding> kRisingByA = {{kVarA, Target::Pitch, 12.0f, 0.0f}};
const std::vector<Binding> kVolumeByA = {{kVarA, Target::Volume, 1.0f, 0.0f}};
const std::vector<Binding> kNone;

// Renders the notes on top of each other into one buffer. The buffer's length is the caller's and
// isn't worked out from the notes, so a note's start plus its length should stay within it. Cue
// 57, for example, ends its second note at 0.29 s of 0.3 s.
Buffer Make(uint32_t rate, double seconds, std::initializer_list<Note> notes, synth::Noise& noise,
            uint32_t channels = 1)
{
    // The buffer takes the channel count before the length, the other way round from this
    // function's own parameters.
    Buffer b(rate, channels, seconds);
    // The notes draw on one noise generator in list order, so moving or adding a noise note can
    // change what the later ones sound like.
    for (const Note& n : notes)
        synth::Render(b, n, noise);
    return b;
}

// A falling square "pew" with a click of noise.
Buffer Shot(synth::Noise& noise, double from, double to, double length)
{
    // The tone's decay follows the length while the click stays at 0.02 s. For cue 52, 0.13 s
    // long, the decay is 0.065 s, and the click covers only the first sixth or so of the shot.
    return Make(
        32000, length,
        {Note{.shape = Shape::Square,
              .length = length,
              .freq = from,
              .freqEnd = to,
              .amp = 0.5f,
              .decay = length * 0.5,
              .pulseWidth = 0.3},
         Note{
             .shape = Shape::Noise, .length = 0.02, .amp = 0.4f, .decay = 0.006, .highpass = 2000}},
        noise);
}

// Noise through a closing filter over a falling thump.
Buffer Explosion(synth::Noise& noise, double length, double brightness, double thump)
{
    // All times scale with the length, and the thump drops to 35% of its starting pitch. Cue 12
    // (0.8 s, 5000, 110) gets noise with a decay of 0.24 s and a release of 0.16 s while its
    // filter closes from 5000 to 150, over a 0.48 s thump falling from 110 to 38.5 Hz.
    return Make(22050, length,
                {Note{.shape = Shape::Noise,
                      .length = length,
                      .amp = 0.9f,
                      .attack = 0.002,
                      .decay = length * 0.3,
                      .release = length * 0.2,
                      .lowpass = brightness,
                      .lowpassEnd = 150},
                 Note{.shape = Shape::Sine,
                      .length = length * 0.6,
                      .freq = thump,
                      .freqEnd = thump * 0.35,
                      .amp = 0.8f,
                      .decay = length * 0.2}},
                noise);
}

// Notes of a chord or arpeggio, each ringing with a decay.
Buffer Chime(synth::Noise& noise, std::initializer_list<double> notes, double spacing, double ring,
             Shape shape = Shape::Sine, uint32_t channels = 1)
{
    // One spacing per note plus the ring of the last. Cue 1 has four notes 0.09 s apart ringing
    // for 0.8 s, so 1.16 s in all; its last note starts at 0.27 s and ends at 1.07 s. A single
    // note with spacing 0 gets exactly its ring.
    const double length = spacing * double(notes.size()) + ring;
    Buffer b(24000, channels, length);
    double start = 0.0;
    float pan = -0.5f;
    // The values are note numbers, not frequencies: 12 more is an octave up, and NoteFrequency
    // turns them into Hz.
    for (double n : notes) {
        synth::Render(b,
                      Note{.shape = shape,
                           .start = start,
                           .length = ring,
                           .freq = NoteFrequency(n),
                           .amp = 0.45f,
                           .decay = ring * 0.35,
                           .release = ring * 0.3,
                           .pan = pan},
                      noise);
        start += spacing;
        // Successive notes swap sides. This is meant for the chimes that ask for two channels,
        // cues 46, 47 and 48; the others keep the default of one.
        pan = -pan;
    }
    return b;
}

// A short tone, the building block of ticks and blips.
Buffer Blip(synth::Noise& noise, Shape shape, double freq, double freqEnd, double length,
            uint32_t rate = 24000)
{
    // Equal start and end frequencies give a steady tone, as in cues 6, 26, 41 and 51; different
    // ones glide. The decay is 40% of the length, so short ticks die away as fully as longer
    // blips.
    return Make(rate, length,
                {Note{.shape = shape,
                      .length = length,
                      .freq = freq,
                      .freqEnd = freqEnd,
                      .amp = 0.6f,
                      .decay = length * 0.4}},
                noise);
}

// A rushing sweep of filtered noise.
Buffer Whoosh(synth::Noise& noise, double length, double from, double to)
{
    // Fading in takes 40% of the length and fading out 50%, which leaves a tenth at full level:
    // 0.48, 0.12 and 0.6 s for the 1.2 s of cue 3. The filter opens when `from` is below `to` and
    // closes otherwise, as in cue 50 (3000 to 300).
    return Make(22050, length,
                {Note{.shape = Shape::Noise,
                      .length = length,
                      .amp = 0.8f,
                      .attack = length * 0.4,
                      .release = length * 0.5,
                      .lowpass = from,
                      .lowpassEnd = to}},
                noise);
}

// A saw glide with vibrato: beams and zaps.
Buffer Zap(synth::Noise& noise, double from, double to, double length, double wobble)
{
    // The glide rises or falls with the order of `from` and `to`, and `wobble` is the vibrato's
    // depth. In cue 31 the pitch hardly moves (400 to 420), so its character comes from the depth
    // of 3.0. The lowpass takes the edge off the saw's upper harmonics.
    return Make(32000, length,
                {Note{.shape = Shape::Saw,
                      .length = length,
                      .freq = from,
                      .freqEnd = to,
                      .amp = 0.5f,
                      .decay = length * 0.6,
                      .vibratoRate = 30.0,
                      .vibratoDepth = wobble,
                      .lowpass = 6000}},
                noise);
}

// A soft, distant ambience texture for the random ambience cues.
Buffer Ambience(synth::Noise& noise, double root, double length, double shimmer)
{
    // The second voice lies seven semitones, a fifth, above the root: root 45 sounds with 52. The
    // voices enter one after another, with attacks of 30, 40 and 50% of the length. Attack and
    // release together stay below the full length in each voice, so no fade in runs into its own
    // fade out.
    return Make(22050, length,
                {Note{.shape = Shape::Triangle,
                      .length = length,
                      .freq = NoteFrequency(root),
                      .amp = 0.35f,
                      .attack = length * 0.3,
                      .release = length * 0.5,
                      .vibratoRate = shimmer,
                      .vibratoDepth = 0.2},
                 Note{.shape = Shape::Sine,
                      .length = length,
                      .freq = NoteFrequency(root + 7),
                      .amp = 0.25f,
                      .attack = length * 0.4,
                      .release = length * 0.4},
                 Note{.shape = Shape::Noise,
                      .length = length,
                      .amp = 0.12f,
                      .attack = length * 0.5,
                      .release = length * 0.4,
                      .lowpass = 900}},
                noise);
}

// A seamless stereo drone: every partial completes whole cycles over the loop,
// so the loop point joins without a click.
Buffer Drone(synth::Noise& noise, double fundamental, std::initializer_list<double> ratios)
{
    // The rounding below uses this length too, so changing it moves the grid of allowed
    // frequencies along and the loop still joins.
    constexpr double kLength = 4.0; // seconds; frequencies are multiples of 1/4 Hz
    Buffer b(24000, 2, kLength);
    float pan = -0.6f;
    for (double ratio : ratios) {
        // Rounds the number of cycles in the loop to a whole one. For 55 Hz and ratio 4.02, 221.1
        // Hz would make 884.4 cycles; it becomes 884 cycles, or 221 Hz. That is still 1 Hz off the
        // exact fourth harmonic, so the slight detuning survives the rounding.
        const double f = std::round(fundamental * ratio * kLength) / kLength;
        // No attack and no release: a fade at either end would be heard as a dip in level each
        // time the loop comes round.
        synth::Render(b,
                      Note{.shape = Shape::Sine,
                           .length = kLength,
                           .freq = f,
                           .amp = 0.3f,
                           .attack = 0.0,
                           .release = 0.0,
                           .pan = pan},
                      noise);
        // The partials alternate sides and move inwards: -0.6, 0.48, -0.384, 0.307.
        pan = -pan * 0.8f;
    }
    return b;
}

// Builds the table of recipes with the cue number as index. The entries are grouped by category
// and not in number order, so look a cue up by its index. No wave is synthesised here; the lambdas
// run later, in BuildCues.
std::vector<Recipe> Recipes()
{
    using N = synth::Noise;
    // Sized for every cue at once, so that entries can be assigned in any order. A number that no
    // line below fills keeps an empty sound and makes BuildCues fail. A new cue needs this count
    // raised as well, or its assignment would write past the end.
    std::vector<Recipe> r(61);
    // Player weapons.
    r[0] = {kCatPlayerWeapons, 0.24f, kNone, [](N& n) { return Zap(n, 220, 1760, 0.7, 0.3); }};
    r[8] = {kCatPlayerWeapons, 0.24f, kNone, [](N& n) { return Whoosh(n, 0.6, 400, 6000); }};
    r[49] = {kCatPlayerWeapons, 0.27f, kNone, [](N& n) { return Zap(n, 1800, 90, 0.9, 1.0); }};
    // The guns' shot: each gun plays it for each shot (the two in step, so
    // their waves add), up to every frame while a special fires streams.
    r[52] = {kCatPlayerWeapons, 0.075f, kNone, [](N& n) { return Shot(n, 1500, 280, 0.13); }};
    // Level and event announcements.
    r[1] = {kCatAnnouncements, 0.24f, kNone, [](N& n) {
                return Chime(n, {72, 76, 79, 84}, 0.09, 0.8, Shape::Triangle);
            }};
    r[2] = {kCatAnnouncements, 0.24f, kNone, [](N& n) { return Chime(n, {79, 84}, 0.12, 0.9); }};
    r[3] = {kCatAnnouncements, 0.21f, kNone, [](N& n) { return Whoosh(n, 1.2, 200, 9000); }};
    // Six notes, the last starting at 0.35 s while the first still rings, so the run piles up into
    // a chord; 1.42 s in all.
    r[46] = {kCatAnnouncements, 0.255f, kNone, [](N& n) {
                 return Chime(n, {67, 72, 76, 79, 84, 88}, 0.07, 1.0, Shape::Square, 2);
             }};
    r[48] = {kCatAnnouncements, 0.255f, kNone, [](N& n) {
                 return Chime(n, {48, 55, 60, 64, 67}, 0.15, 1.6, Shape::Saw, 2);
             }};
    // Targets moving, firing and being hit.
    r[5] = {kCatTargets, 0.18f, kPitchByA,
            [](N& n) { return Blip(n, Shape::Square, 880, 660, 0.08); }};
    // With the two numbers as factor and offset, A from 0 to 1 bends the pitch from -3 to +4
    // semitones, while C from 0 to 1 lowers the volume from 1.0 to 0.4. It is the one cue here
    // that uses variable C.
    r[6] = {kCatTargets,
            0.15f,
            {{kVarA, Target::Pitch, 7.0f, -3.0f}, {kVarC, Target::Volume, -0.6f, 1.0f}},
            [](N& n) { return Blip(n, Shape::Triangle, 1320, 1320, 0.05); }};
    r[7] = {kCatTargets, 0.21f, kNone, [](N& n) { return Zap(n, 300, 900, 0.35, 2.0); }};
    r[13] = {kCatTargets, 0.18f, kNone, [](N& n) { return Shot(n, 700, 180, 0.2); }};
    r[27] = {kCatTargets, 0.18f, kNone, [](N& n) { return Blip(n, Shape::Saw, 500, 1200, 0.18); }};
    r[30] = {kCatTargets, 0.18f, kPitchByA,
             [](N& n) { return Blip(n, Shape::Sine, 1200, 200, 0.5); }};
    r[31] = {kCatTargets, 0.135f, kPitchByA, [](N& n) { return Zap(n, 400, 420, 0.3, 3.0); }};
    r[34] = {kCatTargets, 0.21f, kNone, [](N& n) { return Blip(n, Shape::Sine, 160, 520, 0.25); }};
    r[36] = {kCatTargets, 0.18f, kPitchByA, [](N& n) { return Shot(n, 2200, 900, 0.18); }};
    r[39] = {kCatTargets, 0.21f, kNone, [](N& n) { return Zap(n, 110, 440, 1.0, 0.5); }};
    r[41] = {kCatTargets, 0.15f, kPitchByA,
             [](N& n) { return Blip(n, Shape::Square, 600, 600, 0.06); }};
    r[50] = {kCatTargets, 0.15f, kNone, [](N& n) { return Whoosh(n, 0.5, 3000, 300); }};
    // Explosions.
    r[12] = {kCatExplosions, 0.27f, kPitchByA, [](N& n) { return Explosion(n, 0.8, 5000, 110); }};
    r[28] = {kCatExplosions, 0.3f, kNone, [](N& n) { return Explosion(n, 1.6, 7000, 70); }};
    r[37] = {kCatExplosions, 0.27f, kPitchByA, [](N& n) { return Zap(n, 3000, 60, 0.6, 4.0); }};
    r[38] = {kCatExplosions, 0.27f, kPitchByA, [](N& n) { return Explosion(n, 1.0, 6000, 90); }};
    r[40] = {kCatExplosions, 0.3f, kNone, [](N& n) {
                 // Both blasts take their noise from the same generator, one after the other, so
                 // the second isn't a copy of the first's noise.
                 Buffer a = Explosion(n, 1.8, 8000, 60);
                 Buffer b = Explosion(n, 1.2, 5000, 90);
                 // Delays the second blast by 0.3 s, which is 6615 samples at 22050. Samples can
                 // be counted as frames because Explosion makes one-channel buffers, and added one
                 // to one because both have the same rate.
                 const size_t offset = size_t(0.3 * a.rate);
                 // The first buffer sets the length of the result. The second blast ends at 0.3 +
                 // 1.2 = 1.5 s, inside the first one's 1.8 s, so it is heard whole; if the lengths
                 // change, the first test cuts off what would run past the end.
                 for (size_t i = 0; i + offset < a.samples.size() && i < b.samples.size(); ++i)
                     a.samples[i + offset] += b.samples[i];
                 return a;
             }};
    // Built from a note directly, since Explosion has neither a highpass nor a way to leave out
    // the thump. The decay of 0.05 s makes it a crackle that is mostly over well before its 0.4 s
    // are up.
    r[54] = {kCatExplosions, 0.18f, kNone, [](N& n) {
                 return Make(22050, 0.4,
                             {Note{.shape = Shape::Noise,
                                   .length = 0.4,
                                   .amp = 0.7f,
                                   .decay = 0.05,
                                   .highpass = 1500}},
                             n);
             }};
    r[55] = {kCatExplosions, 0.27f, kNone, [](N& n) { return Explosion(n, 1.1, 6500, 100); }};
    // Impacts and hits.
    r[4] = {kCatImpacts, 0.24f, kNone,
            [](N& n) { return Blip(n, Shape::Sine, 140, 40, 0.35, 22050); }};
    // The noise stops at 0.3 s, so the end of the cue is the low square alone.
    r[11] = {kCatImpacts, 0.27f, kNone, [](N& n) {
                 return Make(22050, 0.5,
                             {Note{.shape = Shape::Square,
                                   .length = 0.5,
                                   .freq = 90,
                                   .freqEnd = 70,
                                   .amp = 0.7f,
                                   .decay = 0.25,
                                   .pulseWidth = 0.2},
                              Note{.shape = Shape::Noise,
                                   .length = 0.3,
                                   .amp = 0.5f,
                                   .decay = 0.1,
                                   .lowpass = 2500}},
                             n);
             }};
    r[14] = {kCatImpacts, 0.21f, kPitchByA,
             [](N& n) { return Chime(n, {93}, 0.0, 0.5, Shape::Triangle); }};
    // 1130 Hz is about 2.69 times 420 Hz. As that is no whole multiple, the two tones don't blend
    // into one pitch and the hit sounds metallic.
    r[33] = {kCatImpacts, 0.21f, kPitchByA, [](N& n) {
                 return Make(32000, 0.25,
                             {Note{.shape = Shape::Square,
                                   .length = 0.25,
                                   .freq = 420,
                                   .amp = 0.5f,
                                   .decay = 0.05,
                                   .pulseWidth = 0.1},
                              Note{.shape = Shape::Triangle,
                                   .length = 0.25,
                                   .freq = 1130,
                                   .amp = 0.4f,
                                   .decay = 0.07}},
                             n);
             }};
    r[42] = {kCatImpacts, 0.21f, kNone,
             [](N& n) { return Blip(n, Shape::Triangle, 200, 120, 0.2); }};
    r[58] = {kCatImpacts, 0.18f, kNone, [](N& n) {
                 return Make(22050, 0.15,
                             {Note{.shape = Shape::Noise,
                                   .length = 0.15,
                                   .amp = 0.7f,
                                   .decay = 0.03,
                                   .lowpass = 4000}},
                             n);
             }};
    // Pickups and bonuses.
    r[9] = {kCatPickups, 0.21f, kNone, [](N& n) { return Chime(n, {84, 88, 91, 96}, 0.04, 0.3); }};
    r[10] = {kCatPickups, 0.21f, kNone, [](N& n) { return Chime(n, {88, 95}, 0.06, 0.35); }};
    r[29] = {kCatPickups, 0.21f, kRisingByA,
             [](N& n) { return Chime(n, {72}, 0.0, 0.3, Shape::Square); }};
    r[44] = {kCatBonus, 0.24f, kNone, [](N& n) { return Zap(n, 300, 2400, 0.8, 0.2); }};
    r[56] = {kCatBonus, 0.21f, kNone, [](N& n) { return Chime(n, {81, 86, 90}, 0.05, 0.4); }};
    // Set pieces and other effects.
    r[15] = {kCatEffects, 0.18f, kPitchByA,
             [](N& n) { return Blip(n, Shape::Sine, 300, 900, 0.12); }};
    r[35] = {kCatEffects, 0.15f, kPitchByA, [](N& n) { return Whoosh(n, 0.35, 1200, 5000); }};
    r[43] = {kCatEffects, 0.27f, kNone, [](N& n) {
                 return Make(22050, 1.2,
                             {Note{.shape = Shape::Saw,
                                   .length = 1.2,
                                   .freq = 70,
                                   .freqEnd = 45,
                                   .amp = 0.6f,
                                   .attack = 0.05,
                                   .decay = 0.6,
                                   .vibratoRate = 7,
                                   .vibratoDepth = 1.5,
                                   .lowpass = 1200},
                              Note{.shape = Shape::Noise,
                                   .length = 1.0,
                                   .amp = 0.3f,
                                   .decay = 0.4,
                                   .lowpass = 800}},
                             n);
             }};
    // Both voices glide up an octave, from 55 to 110 and from 110 to 220 Hz, so they stay an
    // octave apart all the way. The longest fades, 1.0 s in and 0.8 s out, still fit in the 2 s.
    r[45] = {kCatEffects, 0.24f, kNone, [](N& n) {
                 return Make(24000, 2.0,
                             {Note{.shape = Shape::Sine,
                                   .length = 2.0,
                                   .freq = 55,
                                   .freqEnd = 110,
                                   .amp = 0.7f,
                                   .attack = 0.8,
                                   .release = 0.8},
                              Note{.shape = Shape::Triangle,
                                   .length = 2.0,
                                   .freq = 110,
                                   .freqEnd = 220,
                                   .amp = 0.3f,
                                   .attack = 1.0,
                                   .release = 0.8}},
                             n);
             }};
    // The front end.
    r[26] = {kCatInterface, 0.15f, kNone,
             [](N& n) { return Blip(n, Shape::Triangle, 1800, 1800, 0.03); }};
    r[32] = {kCatInterface, 0.15f, kNone,
             [](N& n) { return Blip(n, Shape::Square, 990, 1320, 0.07); }};
    // With only 0.02 s between them the five notes sound like one strummed chord, left to ring for
    // 2.5 s.
    r[47] = {kCatInterface, 0.27f, kNone, [](N& n) {
                 return Chime(n, {48, 60, 67, 72, 76}, 0.02, 2.5, Shape::Triangle, 2);
             }};
    r[51] = {kCatInterface, 0.135f, kNone,
             [](N& n) { return Blip(n, Shape::Triangle, 2400, 2400, 0.025); }};
    r[53] = {kCatInterface, 0.15f, kNone, [](N& n) {
                 return Chime(n, {84, 91}, 0.05, 0.15, Shape::Square);
             }};
    // Two buzzes, the second lower, with a gap from 0.13 to 0.16 s that keeps them apart.
    r[57] = {kCatInterface, 0.18f, kNone, [](N& n) {
                 return Make(
                     24000, 0.3,
                     {Note{.shape = Shape::Square, .length = 0.13, .freq = 140, .amp = 0.6f},
                      Note{.shape = Shape::Square,
                           .start = 0.16,
                           .length = 0.13,
                           .freq = 110,
                           .amp = 0.6f}},
                     n);
             }};
    // Random ambience, louder the further the ambience has faded (variable A).
    const double roots[10] = {45, 50, 52, 57, 43, 48, 55, 40, 47, 53};
    // Fills cues 16 to 25. The count has to match both the number of roots and the gap that the
    // other assignments leave.
    for (int i = 0; i < 10; ++i) {
        const double root = roots[i];
        // Lengths go through 1.5, 1.75, 2.0 and 2.25 s and start over, while the shimmer below
        // rises from 3 to 12, so that no two of the ten share all their settings.
        const double length = 1.5 + 0.25 * (i % 4);
        const double shimmer = 3.0 + i;
        // The values are captured by copy because the lambda runs in BuildCues, long after this
        // loop's variables are gone.
        r[16 + i] = {kCatAmbience, 0.15f, kVolumeByA,
                     [root, length, shimmer](N& n) { return Ambience(n, root, length, shimmer); }};
    }
    // The two held hums: A sets their level, B bends them a little. Once the
    // ambience is in, the game keeps A between 0 and 0.2, so theirs are the
    // bank's highest volumes: a bed that the menus hear over nothing else.
    const std::vector<Binding> hum = {{kVarA, Target::Volume, 1.0f, 0.0f},
                                      {kVarB, Target::Pitch, 1.0f, 0.0f}};
    // Partials at 55, 110, 165 and 221 Hz. With A at its usual top of 0.2, the volume of 1.2 comes
    // down to 0.24, in line with the other cues.
    r[59] = {kCatHum, 1.2f, hum, [](N& n) { return Drone(n, 55.0, {1.0, 2.0, 3.0, 4.02}); }, true};
    // A fifth above the other hum: 82.5, 123.75, 165 and, rounded from 248.325, 248.25 Hz.
    r[60] = {kCatHum, 1.0f, hum, [](N& n) { return Drone(n, 82.5, {1.0, 1.5, 2.0, 3.01}); }, true};
    return r;
}

} // namespace

// Appends one wave and one cue for each recipe, in cue-number order. Cues are found by their place
// in the list, so `cues` has to be empty on entry; `waves` may already hold others, as each cue
// stores its wave's actual index.
void BuildCues(std::vector<sound::Wave>& waves, std::vector<sound::Cue>& cues)
{
    const std::vector<Recipe> recipes = Recipes();
    for (size_t i = 0; i < recipes.size(); ++i) {
        const Recipe& recipe = recipes[i];
        // Caught here so that the message names the cue; calling an empty std::function would only
        // throw a general error.
        if (!recipe.sound)
            ImageBuilder::Fail("cue " + std::to_string(i) + " has no sound");
        // A new generator for each cue, seeded from its number (cue 40 gets 0x5EED0028). A cue's
        // noise therefore doesn't depend on the cues made before it, and editing one recipe leaves
        // the other waves as they were.
        synth::Noise noise(0x5EED0000u + uint32_t(i));
        const Buffer buffer = recipe.sound(noise);
        sound::Wave wave;
        wave.sampleRate = buffer.rate;
        wave.channels = buffer.channels;
        // The same peak level goes to every wave. Amplitudes inside a recipe thus set the balance
        // between its notes; to make a whole cue louder or softer, change the recipe's volume.
        wave.samples = synth::ToPcm(buffer, 0.89f);
        if (recipe.loop) {
            wave.hasLoop = true;
            wave.loopBegin = 0;
            // Counted in frames, not samples: a hum of 4 s at 24000 is 96000 frames, though its
            // two channels hold 192000 samples.
            wave.loopLength = buffer.frames();
        }
        sound::Cue cue;
        // Read before the wave is added, when the size is the index the wave is about to get. The
        // index is stored in 16 bits.
        cue.wave = uint16_t(waves.size());
        cue.category = recipe.category;
        cue.volume = recipe.volume;
        cue.loop = recipe.loop;
        cue.bindings = recipe.bindings;
        waves.push_back(std::move(wave));
        cues.push_back(std::move(cue));
    }
}

} // namespace mkgamedata
