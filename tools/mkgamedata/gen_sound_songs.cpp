// The title's songs, synthesised: four-on-the-floor electronic pieces with a
// clear beat (so the spectrum analysis has something to follow), built bar by
// bar from a chord progression and a plan of sections.
#include <cmath>
#include <map>

#include "tools/mkgamedata/gen_sound_parts.h"
#include "tools/mkgamedata/sound_synth.h"

namespace mkgamedata {
namespace {

using synth::Buffer;
using synth::Note;
using synth::NoteFrequency;
using synth::Shape;

// Used both for synthesis and for the WAV header; the two must agree, or the songs would play at
// the wrong speed and pitch.
constexpr uint32_t kSongRate = 22050;

enum class Part { Intro, Main, Break, Lift, Outro };

// The fifth is fixed at 7 semitones in the layers, so only major and minor chords can be written.
struct Chord {
    int root; // semitones above the song's key
    bool minor;
};

struct SongPlan {
    std::u16string title;
    // A bare file name in plain ASCII; BuildSongs puts the folder in front, and Narrow keeps only
    // such characters intact.
    std::u16string file;
    double bpm;
    int key; // MIDI note of the key's root (bass octave)
    // One chord a bar, repeated through the whole song.
    Chord progression[4];
    uint32_t seed;
};

// Sections of every song: (part, bars). Four bars make one pass of the progression.
const std::pair<Part, int> kSections[] = {
    {Part::Intro, 4}, {Part::Main, 8}, {Part::Break, 8}, {Part::Lift, 12}, {Part::Outro, 4},
};

// A song is made of bars; a bar is the sum of layers (drums by part; bass, pad,
// arpeggio and lead by chord), each synthesised once per song and reused. Every
// note ends inside its bar, so bars follow each other without clicks.
class SongRenderer {
  public:
    // Keeps a reference to the plan, which must outlive the renderer. bar_ is computed from beat_,
    // so beat_ has to stay declared before it. At 120 bpm a beat is 0.5 s and a bar 2 s.
    explicit SongRenderer(const SongPlan& song)
        : song_(song), noise_(song.seed), beat_(60.0 / song.bpm), bar_(beat_ * 4.0)
    {
    }

    // Lays the bars end to end, adding each bar's layers at its offset. The sections add up to 36
    // bars, or 72 s at 120 bpm.
    std::vector<int16_t> render()
    {
        int bars = 0;
        for (const auto& section : kSections)
            bars += section.second;
        // Taken from a real bar buffer and not computed from the tempo, so it has the same
        // rounding as the layers. At 128 bpm a bar is 41343.75 frames; a separate rounding could
        // leave a gap or an overlap at each bar line.
        const size_t barFrames = Bar().frames();
        Buffer out(kSongRate, 1, 0.0);
        out.samples.resize(barFrames * bars, 0.0f);
        // Runs on across sections. Every section is a multiple of four bars long, so each starts
        // on the first chord; another length would shift the chords of all sections after it.
        int barIndex = 0;
        for (const auto& [part, count] : kSections) {
            for (int i = 0; i < count; ++i, ++barIndex) {
                const int chord = barIndex % 4;
                const size_t at = barFrames * barIndex;
                mix(out, at, drums(part), 1.0f);
                // The bass plays in the main part, the lift and the outro. The intro is drums
                // alone, and the break leaves the low end empty.
                if (part != Part::Intro && part != Part::Break)
                    mix(out, at, layer(bass_, chord, [&] { return bass(chord); }), 1.0f);
                // The gain is applied while mixing and isn't part of the cached pad, so one buffer
                // per chord serves both levels: 0.13 in the break, where no kick or bass covers
                // it, and 0.08 elsewhere.
                if (part == Part::Break || part == Part::Main || part == Part::Lift)
                    mix(out, at, layer(pads_, chord, [&] { return pad(chord); }),
                        part == Part::Break ? 0.13f : 0.08f);
                if (part == Part::Break)
                    mix(out, at, layer(arps_, chord, [&] { return arpeggio(chord, false); }), 1.0f);
                if (part == Part::Lift) {
                    // The lift has a cache of its own. The key is only the chord, so sharing arps_
                    // would bring back the break's version without the climb.
                    mix(out, at, layer(liftArps_, chord, [&] { return arpeggio(chord, true); }),
                        1.0f);
                    mix(out, at, layer(leads_, chord, [&] { return lead(chord); }), 1.0f);
                }
            }
        }
        return synth::ToPcm(out, 0.85f);
    }

  private:
    Buffer Bar() const { return Buffer(kSongRate, 1, bar_); }

    // Adds without limiting; the sum may pass 1.0 until ToPcm brings the finished song to its
    // level. Layers that reach past the end of the song are cut there.
    static void mix(Buffer& out, size_t at, const Buffer& layer, float gain)
    {
        for (size_t i = 0; i < layer.samples.size() && at + i < out.samples.size(); ++i)
            out.samples[at + i] += layer.samples[i] * gain;
    }

    // Calls `make` only for a key not seen yet. The returned reference stays good as more layers
    // are added, because a std::map doesn't move its elements. Anything that changes the sound
    // must be in the key or have its own map.
    template <class Make> const Buffer& layer(std::map<int, Buffer>& cache, int key, Make make)
    {
        auto it = cache.find(key);
        if (it == cache.end())
            it = cache.emplace(key, make()).first;
        return it->second;
    }

    int root(int chord) const { return song_.key + song_.progression[chord].root; }
    int third(int chord) const { return song_.progression[chord].minor ? 3 : 4; }

    // All layers draw on the song's one generator, in the order in which they are first needed.
    // Changing the sections or that order can therefore change the drums' noise, even with the
    // same seed.
    void note(Buffer& b, const Note& n) { synth::Render(b, n, noise_); }

    // Four-on-the-floor kick, claps on 2 and 4, off-beat hats (quiet in the
    // break; the outro thins out).
    const Buffer& drums(Part part)
    {
        return layer(drums_, int(part), [&] {
            Buffer b = Bar();
            const bool claps = part == Part::Main || part == Part::Lift;
            for (int i = 0; i < 4; ++i) {
                // The kick lasts 0.9 of a beat and the last hat ends at 3.8 beats, so the drums
                // stay inside the bar.
                const double at = i * beat_;
                if (part != Part::Break)
                    note(b, Note{.shape = Shape::Sine,
                                 .start = at,
                                 .length = beat_ * 0.9,
                                 .freq = 150,
                                 .freqEnd = 42,
                                 .amp = 1.0f,
                                 .attack = 0.001,
                                 .decay = 0.12,
                                 .release = 0.03});
                if (claps && (i == 1 || i == 3)) {
                    // A clap is two notes: noise kept between 900 and 7000 Hz, and below it a
                    // short 190 Hz tone that gives it body.
                    note(b, Note{.shape = Shape::Noise,
                                 .start = at,
                                 .length = beat_ * 0.6,
                                 .amp = 0.5f,
                                 .attack = 0.001,
                                 .decay = 0.09,
                                 .release = 0.03,
                                 .lowpass = 7000,
                                 .highpass = 900});
                    note(b, Note{.shape = Shape::Triangle,
                                 .start = at,
                                 .length = 0.12,
                                 .freq = 190,
                                 .amp = 0.3f,
                                 .decay = 0.04});
                }
                // In the outro only the first two beats keep their hat, so the second half of each
                // bar has just the kick.
                if (part != Part::Outro || i < 2)
                    note(b, Note{.shape = Shape::Noise,
                                 .start = at + beat_ * 0.5,
                                 .length = beat_ * 0.3,
                                 .amp = part == Part::Break ? 0.12f : 0.22f,
                                 .attack = 0.001,
                                 .decay = 0.025,
                                 .release = 0.01,
                                 .highpass = 6000});
            }
            return b;
        });
    }

    // Eighths on the root, the octave on every fourth.
    Buffer bass(int chord)
    {
        Buffer b = Bar();
        // The octave falls on e = 3 and e = 7. In "Gridline Pulse" (key 33) the second chord has
        // root 8, giving note 41 with jumps to 53. The last eighth ends at 3.95 beats.
        for (int e = 0; e < 8; ++e)
            note(b, Note{.shape = Shape::Saw,
                         .start = e * beat_ * 0.5,
                         .length = beat_ * 0.45,
                         .freq = NoteFrequency(root(chord) + (e % 4 == 3 ? 12 : 0)),
                         .amp = 0.35f,
                         .decay = 0.18,
                         .release = 0.02,
                         .lowpass = 900,
                         .lowpassEnd = 300});
        return b;
    }

    // The chord held over the bar, at unit level (the mix sets its gain).
    Buffer pad(int chord)
    {
        Buffer b = Bar();
        // Three voices two octaves above the bass. The first chord of "Gridline Pulse" is minor on
        // 33, so the pad holds 57, 60 and 64.
        const int tones[3] = {0, third(chord), 7};
        for (int t : tones)
            note(b, Note{.shape = Shape::Saw,
                         .length = bar_,
                         .freq = NoteFrequency(root(chord) + 24 + t),
                         .amp = 1.0f,
                         .attack = bar_ * 0.2,
                         .release = bar_ * 0.25,
                         .vibratoRate = 5.0,
                         .vibratoDepth = 0.08,
                         .lowpass = 2200});
        return b;
    }

    // Sixteenths through the chord; in the lift the second half climbs an octave.
    Buffer arpeggio(int chord, bool lift)
    {
        Buffer b = Bar();
        const int tones[4] = {0, third(chord), 7, 12};
        for (int s = 0; s < 16; ++s) {
            // Applies from the ninth sixteenth on. Over a minor chord on 33 each group of four
            // runs 69, 72, 76, 81; in the lift the last two groups run 81, 84, 88, 93.
            const int up = lift && s >= 8 ? 12 : 0;
            note(b, Note{.shape = Shape::Square,
                         .start = s * beat_ * 0.25,
                         .length = beat_ * 0.22,
                         .freq = NoteFrequency(root(chord) + 36 + tones[s % 4] + up),
                         .amp = 0.1f,
                         .decay = 0.06,
                         .release = 0.01,
                         .pulseWidth = 0.25,
                         .lowpass = 5000});
        }
        return b;
    }

    // Chord tones on the beat.
    Buffer lead(int chord)
    {
        Buffer b = Bar();
        // Semitones above the chord's root, starting at the octave. The third chord of "Lattice
        // Drive" (36 + 9, minor) gives 93, 88, 84, 88.
        const int line[4] = {12, 7, third(chord), 7};
        for (int i = 0; i < 4; ++i)
            note(b, Note{.shape = Shape::Triangle,
                         .start = i * beat_,
                         .length = beat_ * 0.85,
                         .freq = NoteFrequency(root(chord) + 36 + line[i]),
                         .amp = 0.2f,
                         .attack = 0.01,
                         .release = 0.08,
                         .vibratoRate = 6.0,
                         .vibratoDepth = 0.15});
        return b;
    }

    const SongPlan& song_;
    synth::Noise noise_;
    const double beat_;
    const double bar_;
    // The drums are keyed by part, the others by chord number, 0 to 3.
    std::map<int, Buffer> drums_, bass_, pads_, arps_, liftArps_, leads_;
};

// Turns each 16-bit unit into one char, which is right for ASCII only; any other character would
// come out changed.
std::string Narrow(std::u16string_view text)
{
    return std::string(text.begin(), text.end());
}

} // namespace

std::vector<Song> BuildSongs()
{
    // The order matters: the playlists pick songs by position, the first three for one and the
    // last for the other.
    const SongPlan plans[] = {
        {u"Gridline Pulse",
         u"gridline_pulse.wav",
         128.0,
         33,
         {{0, true}, {8, false}, {3, false}, {10, false}},
         0x50A1u},
        {u"Vector Bloom",
         u"vector_bloom.wav",
         140.0,
         38,
         {{0, true}, {5, true}, {10, false}, {7, false}},
         0x50A2u},
        {u"Lattice Drive",
         u"lattice_drive.wav",
         120.0,
         36,
         {{0, false}, {7, false}, {9, true}, {5, false}},
         0x50A3u},
        {u"Afterglow Circuit",
         u"afterglow_circuit.wav",
         132.0,
         31,
         {{0, true}, {3, false}, {8, false}, {7, false}},
         0x50A4u},
    };
    std::vector<Song> songs;
    for (const SongPlan& plan : plans) {
        Song song;
        song.title = plan.title;
        song.artist = u"Sample Ensemble";
        // The guest path and the file path below must name the same file, one as the game opens it
        // and one as the generator writes it. Both come from plan.file, so a rename there keeps
        // them together.
        song.guestPath = u"game:\\music\\" + plan.file;
        song.filePath = "music/" + Narrow(plan.file);
        song.wav = sound::WriteWav(kSongRate, 1, SongRenderer(plan).render());
        songs.push_back(std::move(song));
    }
    return songs;
}

} // namespace mkgamedata
