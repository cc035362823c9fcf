// Particle emitters of rings, sparks, pictures and words.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/surface_grid.h"
#include "game/services/image_layout_services.h"
#include "game/text/vector_font.h"
#include "game/world/image_layout_world.h"
#include "game/world/particles.h"
#include "game/world/world_context.h"
#include "game/world/world_lists.h"
#include "game/world/world_records.h"
#include "platform/crt/crt.h"

using vell::GuestAddr;

namespace {

// Longest text or picture row read, most rows of a picture, and the largest
// glyph taken from the font's data.
constexpr uint32_t kMaxTextLength = 256;
constexpr int32_t kMaxPictureRows = 64;
constexpr int32_t kMaxGlyphSize = 64;

// Columns and rows of a glyph, limited so that corrupt font data cannot make a
// word's layout overflow or run long.
int32_t GlyphColumns(const text::VectorGlyph& g)
{
    // A negative advance counts as 0. With at most 256 characters of 64 + 3 columns each, a word
    // is at most 17152 cells wide, far inside int32_t.
    return std::clamp(g.advance, 0, kMaxGlyphSize);
}
int32_t GlyphRows(const text::VectorGlyph& g)
{
    return std::clamp(g.rows, 0, kMaxGlyphSize);
}

// True without a header as well: these are the two conditions under which World_TakeParticle
// returns null. The emitters here test this before a take and then dereference the result
// unchecked, so the test has to stay in front of it.
bool PoolEmpty(GuestAddr header)
{
    WorldHeader* h = World_Header(header);
    return h == nullptr || h->particlesFree == 0u;
}

// A NUL-terminated text of guest memory, read up to the first byte that is not
// there or kMaxTextLength bytes.
std::string ReadText(GuestAddr text)
{
    std::string out;
    if (text == 0)
        return out;
    vell::GuestMemory& memory = vell::Memory();
    for (uint32_t i = 0; i < kMaxTextLength; ++i) {
        auto byte = memory.span(text + i, 1);
        if (byte.data() == nullptr || byte[0] == 0)
            break;
        out.push_back(char(byte[0]));
    }
    return out;
}

// The top byte becomes the first component and the low byte the last, the same order in which
// World_DrawParticle packs a colour again. 0xFF000000 therefore gives a full r with g, b and a at
// zero.
ParticleColour Unpack(uint32_t colour)
{
    const float k = img::ColourChannelScale();
    return {float(colour >> 24) * k, float((colour >> 16) & 0xFF) * k,
            float((colour >> 8) & 0xFF) * k, float(colour & 0xFF) * k};
}

// Sends up to n particles out from p in directions RingAngleKA / n apart, with s as the base speed
// in x and y and a fixed speed in z. If the pool runs dry on the way, the directions not yet
// reached stay empty.
void Ring(GuestAddr header, int32_t n, float s, WorldVec p, const ParticleColours& colours)
{
    // n can still be 0 here; the floating-point division does not trap, and the test below returns
    // before the step is used.
    const float angleStep = img::RingAngleKA() / float(n);
    if (n < 1 || PoolEmpty(header))
        return;
    const WorldContextWords fe = World_FrontEndWords();
    const double speed = fe.speedOption;
    const int32_t life = crt::trunc_sat(fe.lifeOption * img::RingLifeLR());
    float theta = img::RestValue();
    for (int32_t i = 0; i < n && !PoolEmpty(header); ++i) {
        // One draw per particle feeds both x and y, but through different factors below, so the
        // ring is uneven while each particle still needs just one random number.
        const float j = float(World_ParticleDampingDraw()) * img::BurstKD();
        const WorldVec v{
            float(std::sin(double(theta)) * (double(s) + double(j) * img::BurstSpeedDM()) * speed),
            float(std::cos(double(theta)) * (double(s) + double(j) * img::RingSpreadDJ()) * speed),
            fe.speedOption * img::SparkSpeedKSB()};
        WorldObject& o = *World_TakeParticle(header, p);
        World_Store(o.velocity, v);
        o.subSteps = 4;
        o.trailPoints = 4;
        o.damping = img::RingDampingKR();
        o.life = life;
        // Has to follow the assignment of life, because the colour step is computed from it.
        World_FinishParticle(o, colours);
        theta += angleStep;
    }
}

// Kinds 7 and 14 differ in their cell size, trail and lifetime.
struct WordStyle {
    double column;   // DC, DE
    float row;       // KL, KN
    int32_t points;  // trail points drawn
    float lifeConst; // LT, LN
};

// Works in two passes over the text: the first measures it, the second takes one particle for each
// '*' cell of the glyph rows. Both passes must use the same clamped columns and the same gap of 3,
// or the start offset no longer fits the word.
void EmitWord(GuestAddr header, WorldVec p, GuestAddr word, const WordStyle& style)
{
    const std::string text = ReadText(word);
    int32_t width = 0, height = 0;
    for (char c : text) {
        const text::VectorGlyph glyph = text::VectorFont_Glyph(uint8_t(c));
        // Two glyphs of 8 columns give (8 + 3) + (8 + 3) = 22 cells, the last gap included.
        width += GlyphColumns(glyph) + 3;
        height = std::max(height, GlyphRows(glyph));
    }
    // Drawn once for the whole word: cell width, cell height and the common y velocity all derive
    // from it, so the cells stay on one regular grid.
    const float g = float(World_ParticleDampingDraw()) * img::BurstKD();
    const float sx = float(double(g) * img::WordSizeDB() - style.column);
    const float sy = g + style.row;
    const float bias = float(double(g) * img::WordBiasDU() - img::WordBiasDV());
    // Serves twice: as the factor of the start offset in x and y, and as the last component of the
    // second colour below. A change to it for the colour's sake would also move the word.
    const float c2 = img::BurstColourC[1];
    float x = -(float(width + 1) * c2 * sx);
    const float y0 = -(float(height + 1) * c2 * sy);
    const WorldContextWords fe = World_FrontEndWords();
    const float U = img::UnitValue(), Z = img::RestValue();
    const ParticleColours colours{{U, img::BurstColourC[0], U, img::SparkPhaseC5()},
                                  {U, Z, img::BurstColourC[2], c2},
                                  {U, Z, Z, Z},
                                  {Z, U, Z, Z}};
    const int32_t life = crt::trunc_sat(fe.lifeOption * style.lifeConst);
    for (char c : text) {
        const text::VectorGlyph glyph = text::VectorFont_Glyph(uint8_t(c));
        const int32_t columns = GlyphColumns(glyph);
        float y = y0;
        for (int32_t r = 0; r < GlyphRows(glyph); ++r) {
            // A row shorter than the glyph's columns has no cells past its end.
            const std::string row = ReadText(text::VectorFont_Row(glyph, r));
            float xx = x;
            for (int32_t k = 0; k < columns; ++k) {
                if (size_t(k) < row.size() && row[size_t(k)] == '*') {
                    // The word stays incomplete when the pool runs out: cells already emitted live
                    // on, and the remaining ones are dropped.
                    if (PoolEmpty(header))
                        return;
                    const float q =
                        float(World_ParticleDampingDraw()) * img::BurstKD() * fe.speedOption;
                    // The same scatter goes into x and y, so cells drift apart along a diagonal,
                    // while bias moves them together in y.
                    const float scatter = float(double(q) * img::WordScatterDT());
                    WorldObject& o = *World_TakeParticle(header, {p.x + xx, p.y + y, p.z});
                    World_Store(o.velocity,
                                {scatter, scatter + bias, fe.speedOption * img::WordZSpeedKW()});
                    o.subSteps = 2;
                    o.trailPoints = style.points;
                    o.damping = img::RingDampingKR();
                    o.life = life;
                    World_FinishParticle(o, colours);
                    // Set after World_FinishParticle, which clears the acceleration; earlier it
                    // would be lost.
                    o.acceleration[2] = img::WordZAccelKG2();
                }
                // Blank cells advance too, which keeps the '*' cells in their columns.
                xx += sx;
            }
            y += sy;
        }
        x += float(columns + 3) * sx;
    }
}

} // namespace

void World_EmitKind1(GuestAddr header, int32_t amount, float speed, WorldVec p)
{
    const float U = img::UnitValue(), Z = img::RestValue();
    const ParticleColour from{U, img::BurstColourC[0], U, U};
    const ParticleColour to{U, Z, Z, Z};
    Ring(header, amount, speed, p, {from, from, to, to});
}

void World_EmitKind11(GuestAddr header, int32_t amount, float speed, WorldVec p)
{
    // The low byte is forced to 255, so whatever the palette entry holds there, the ring starts
    // with a at full.
    const ParticleColour from = Unpack(World_PaletteEntry(kLaneColourEntry) | 0xFFu);
    const ParticleColour to = Unpack(0xFF000000u);
    Ring(header, amount, speed, p, {from, from, to, to});
}

// Emits a single particle; amount is not a count here but the factor of its lifetime, and s is the
// base of its z velocity.
void World_EmitKind5(GuestAddr header, int32_t amount, WorldVec p, float s)
{
    if (PoolEmpty(header))
        return;
    const WorldContextWords fe = World_FrontEndWords();
    // Drawn before the velocity although it is used last. The order of the draws decides which
    // random number each value gets, so it must not move down to the damping line.
    const int32_t rd = World_ParticleDampingDraw();
    WorldObject& o = *World_TakeParticle(header, p);
    o.subSteps = 1;
    o.trailPoints = 1;
    o.life = crt::trunc_sat(fe.lifeOption * float(amount));
    const double kd = img::BurstKD();
    const double dx = img::SparkSpreadDX();
    const double speed = fe.speedOption;
    o.velocity[0] = float(speed * double(World_ParticleVelocityDraw()) * kd * dx);
    o.velocity[1] = float(speed * double(World_ParticleVelocityDraw()) * kd * dx);
    o.velocity[2] = float(
        (double(s) + double(World_ParticleVelocityDraw()) * kd * img::BurstSpeedDM()) * speed);
    // The result is dropped, but the draw advances the generator; without it the numbers of later
    // draws would shift.
    crt::rand();
    o.damping = float(double(float(rd) * img::BurstKD()) * img::DampingDG() + img::DampingDN());
    const float U = img::UnitValue(), Z = img::RestValue();
    World_FinishParticle(o, {{U, U, Z, U}, {U, U, Z, U}, {U, Z, Z, Z}, {U, Z, Z, Z}});
    // Replaces the step World_FinishParticle has just set, so the colour phase covers SparkPhaseC5
    // instead of the unit over the life. It therefore has to come last.
    o.colourPhaseStep = img::SparkPhaseC5() / float(int32_t(o.life));
}

// Reads picture as an array of big-endian 32-bit row addresses that ends at a zero address, at
// unreadable memory or after kMaxPictureRows, then takes one particle per '*'. Level 8 gives the
// particles a drift towards the eye, a longer trail and an acceleration.
void World_EmitKind6(GuestAddr header, WorldVec p, GuestAddr picture, int32_t level)
{
    vell::GuestMemory& memory = vell::Memory();
    std::vector<std::string> rows;
    for (int32_t j = 0; picture != 0 && j < kMaxPictureRows; ++j) {
        auto word = memory.span(picture + 4 * uint32_t(j), 4);
        if (word.data() == nullptr)
            break;
        const GuestAddr row = vell::LoadBE<uint32_t>(word.data());
        if (row == 0)
            break;
        rows.push_back(ReadText(row));
    }
    const int32_t h = int32_t(rows.size());
    // The first row sets the width: longer rows are cut to it, shorter ones count as blank past
    // their end, and an empty first row draws nothing.
    const int32_t w = h > 0 ? int32_t(rows[0].size()) : 0;
    WorldVec drift;
    if (level == 8) {
        vell::GuestBlock state = Game_State();
        const GuestAddr record = state ? GuestAddr(state[gs::SurfaceRecordPtr]) : 0;
        const SurfaceRecord* surface = record == 0 ? nullptr : memory.as<SurfaceRecord>(record);
        // Without a surface record the eye is taken to be p itself, which makes the drift zero.
        const WorldVec eye =
            surface != nullptr ? WorldVec{surface->eye[0], surface->eye[1], surface->eye[2]} : p;
        const float kf = img::PictureDriftKF();
        drift = {(eye.x - p.x) * kf, (eye.y - p.y) * kf, (eye.z - p.z) * kf};
    }
    const float c2 = img::BurstColourC[1];
    float y = float(h + 1) * c2 * img::PictureFirstRowKY0();
    // Dropped on purpose of the sequence alone, and placed before the test of h, so a picture
    // without rows uses up one random number too.
    crt::rand();
    if (h < 1)
        return;
    const float x0 = float(w + 1) * c2 * img::PictureStepKX();
    const WorldContextWords fe = World_FrontEndWords();
    const float U = img::UnitValue(), Z = img::RestValue();
    const ParticleColours colours{{U, img::BurstColourC[0], U, U},
                                  {U, Z, img::BurstColourC[2], U},
                                  {U, Z, Z, Z},
                                  {Z, U, Z, Z}};
    const double dp = img::PictureSpeedDP();
    for (const std::string& row : rows) {
        float x = x0;
        for (int32_t k = 0; k < w; ++k) {
            if (size_t(k) < row.size() && row[size_t(k)] == '*') {
                if (PoolEmpty(header))
                    return;
                crt::rand();
                // The x and y velocities are proportional to the cell's offset from p, so the
                // picture keeps its shape as it grows: a cell twice as far out moves twice as
                // fast.
                WorldVec v{float(double(fe.speedOption * x) * dp),
                           float(double(fe.speedOption * y) * dp),
                           float(double(fe.speedOption) * img::PictureSpeedDZ())};
                WorldObject& o = *World_TakeParticle(header, {p.x + x, p.y + y, p.z});
                o.subSteps = 4;
                o.trailPoints = 4;
                o.life = crt::trunc_sat(fe.lifeOption * img::RingLifeLR());
                // Overrides the values just set, so it must stay between them and World_Store and
                // World_FinishParticle, which use the velocity and the life.
                if (level == 8) {
                    const double dd = img::ThrowSpeedDD();
                    v = {float(double(v.x) * dd + double(drift.x)),
                         float(double(v.y) * dd + double(drift.y)),
                         fe.speedOption * img::PictureZSpeedKZ8()};
                    o.trailPoints = 16;
                    o.subSteps = 2;
                    o.life = crt::trunc_sat(fe.lifeOption * img::WordLifeLT());
                }
                World_Store(o.velocity, v);
                o.damping = img::PictureDampingKP();
                World_FinishParticle(o, colours);
                // Like the words, this waits until World_FinishParticle has cleared the
                // acceleration.
                if (level == 8)
                    o.acceleration[2] = img::PictureZAccelKG();
            }
            // Columns run from x0 downwards in steps of PictureStepKX, whereas rows add
            // PictureStepKY.
            x -= img::PictureStepKX();
        }
        y += img::PictureStepKY();
    }
}

void World_EmitKind7(GuestAddr header, WorldVec p, GuestAddr word)
{
    EmitWord(header, p, word, {img::WordColumnDC(), img::WordRowKL(), 2, img::WordLifeLT()});
}

void World_EmitKind14(GuestAddr header, WorldVec p, GuestAddr text)
{
    EmitWord(header, p, text, {img::WordColumnDE(), img::WordRowKN(), 1, img::NumberLifeLN()});
}
