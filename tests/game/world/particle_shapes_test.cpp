/*
 * Emits particle bursts that form rings, single sparks, pictures and words, and checks how many
 * particles become active and how they are set up. ShapeFixture builds a world with a large
 * particle pool and wraps the emit call; Active then lists the particles with the newest first, so
 * back() is the first one emitted. Expected counts for pictures and words come from counting the
 * '*' cells in the picture rows and font glyphs. Several tests seed the random sequence twice,
 * once to peek at a number and once to run the burst from the same point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "game/core/front_end_context.h"
#include "game/text/vector_font.h"
#include "game/world/image_layout_world.h"
#include "game/world/particles.h"
#include "platform/crt/crt.h"
#include "tests/game/world/world_fixture.h"

namespace {

using vell::GuestAddr;

struct ShapeFixture : world_test::WorldFixture {
    ShapeFixture()
    {
        FrontEnd_Context()->speedOption = 1.0f;
        FrontEnd_Context()->speedRatio = 1.0f;
        header = SmallWorld(2000);
        state[gs::FrameCounter] = 1;
    }
    std::vector<WorldObject*> Active() { return List(Header(header).particlesActive); }
    // The burst starts at the origin with no surface vertices or record and with mode 0, so that
    // just the kind and the amount vary between cases.
    void Emit(int32_t kind, int32_t amount)
    {
        World_EmitParticles(Floats({0, 0, 0}), header, 0, 0, kind, 0, amount);
    }
    GuestAddr Text(const std::string& s)
    {
        // The extra byte holds the terminating zero, which marks the end of a picture row.
        GuestAddr a = memory.heap().alloc(uint32_t(s.size()) + 1, 4);
        std::memcpy(memory.translate(a), s.c_str(), s.size() + 1);
        return a;
    }
    // The '*' cells of a text in the dot-matrix font.
    int32_t Cells(const std::string& s)
    {
        int32_t n = 0;
        for (char c : s) {
            text::VectorGlyph g = text::VectorFont_Glyph(uint8_t(c));
            for (int32_t r = 0; r < g.rows; ++r) {
                GuestAddr row = text::VectorFont_Row(g, r);
                // Columns are read up to the glyph's advance or the row's terminating zero,
                // whichever comes first, and a row address of 0 counts as an empty row.
                for (int32_t k = 0; k < g.advance && row != 0; ++k) {
                    char ch = char(memory.read<uint8_t>(row + uint32_t(k)));
                    if (ch == 0)
                        break;
                    n += ch == '*' ? 1 : 0;
                }
            }
        }
        return n;
    }
    GuestAddr header = 0;
};

TEST(ParticleRings, KindsOneThreeAndElevenMakeRings)
{
    struct Case {
        int32_t kind, amount;
        size_t count;
    };
    // The amount is not the particle count for kinds 1 and 11: 40 makes 70, and 3 makes 4 for kind
    // 1. Kind 3 makes 12 for 12. Amounts of 0 and -5 make none.
    const Case cases[] = {{1, 40, 70}, {1, 3, 4}, {3, 12, 12}, {11, 40, 70}, {1, 0, 0}, {3, -5, 0}};
    for (const Case& c : cases) {
        ShapeFixture f;
        f.Emit(c.kind, c.amount);
        auto active = f.Active();
        ASSERT_EQ(active.size(), c.count) << c.kind << " " << c.amount;
        // The set collapses equal lives, so one entry means that the whole burst shares a life.
        // The empty bursts leave it without an entry, hence the bound of at most one below.
        std::set<int32_t> lives;
        for (WorldObject* p : active) {
            lives.insert(p->life);
            EXPECT_EQ(p->subSteps, 4);
            EXPECT_EQ(p->trailPoints, 4);
            EXPECT_FLOAT_EQ(float(p->damping), img::RingDampingKR());
        }
        EXPECT_LE(lives.size(), 1u) << c.kind; // the phases of one burst run in step
        // Newer particles go in front, so the first one of the ring is at the back of the list.
        if (c.kind == 3 && !active.empty()) {
            EXPECT_FLOAT_EQ(float(active.back()->velocity[0]), 0.0f); // the first, at angle 0
        }
        if (c.kind == 11 && !active.empty()) {
            // The high byte goes to channel 0 and the low byte to channel 3: 0xFF / 255 = 1 and
            // 0x00 gives 0.
            EXPECT_FLOAT_EQ(float(active[0]->headColourTo[0]), 1.0f); // unpacked 0xFF000000
            EXPECT_FLOAT_EQ(float(active[0]->headColourTo[3]), 0.0f);
            EXPECT_FLOAT_EQ(float(active[0]->headColourFrom[3]), 1.0f); // alpha made full
        }
    }
}

TEST(ParticleSparks, KindsFiveAndNine)
{
    // The amount is the life of a single spark here, not a count: 30 gives one particle with life
    // 30, whose colour phase moves by a thirtieth of SparkPhaseC5 per step.
    for (int32_t kind : {5, 9}) {
        ShapeFixture f;
        f.Emit(kind, 30);
        auto active = f.Active();
        ASSERT_EQ(active.size(), 1u);
        EXPECT_EQ(active[0]->life, 30);
        EXPECT_FLOAT_EQ(float(active[0]->colourPhaseStep), img::SparkPhaseC5() / 30.0f);
    }
    // With the pool empty no random number is drawn.
    world_test::WorldFixture f;
    GuestAddr header = f.SmallWorld(1);
    // Clearing the head of the free list empties the pool without touching the records themselves.
    f.Header(header).particlesFree = 0u;
    // The first number of the seed is peeked and the seed is then set again. If the burst drew
    // even once, the last rand would return the second number of the sequence instead.
    crt::srand(3);
    const int32_t next = crt::rand();
    crt::srand(3);
    World_EmitParticles(f.Floats({0, 0, 0}), header, 0, 0, 5, 0, 30);
    EXPECT_EQ(crt::rand(), next);
}

TEST(ParticlePictures, PicturesByAmountAndLevel)
{
    struct Case {
        int32_t amount;
        size_t picture;
        int32_t trailPoints;
    };
    // Amounts 3 and 12 share picture 3 and so have the same cell count, but their trails differ: 4
    // points against 16.
    const Case cases[] = {{3, 3, 4}, {8, 8, 16}, {12, 3, 16}};
    for (const Case& c : cases) {
        ShapeFixture f;
        f.Emit(6, c.amount);
        auto active = f.Active();
        int32_t cells = 0;
        // A picture is a list of 4-byte row addresses ended by a zero address, and a row is a
        // string ended by a zero byte. Both ends have to be found here, because no length is
        // stored with the list.
        for (uint32_t j = 0;; ++j) {
            GuestAddr row =
                f.memory.read<uint32_t>(img::BurstTextLists[uint32_t(c.picture)] + 4 * j);
            if (row == 0)
                break;
            for (uint32_t k = 0; f.memory.read<uint8_t>(row + k) != 0; ++k)
                cells += f.memory.read<uint8_t>(row + k) == '*' ? 1 : 0;
        }
        ASSERT_EQ(active.size(), size_t(cells)) << c.amount;
        EXPECT_EQ(active[0]->trailPoints, c.trailPoints) << c.amount;
    }
    for (int32_t amount : {-1, 18, 1000}) { // no picture: nothing
        ShapeFixture f;
        f.Emit(6, amount);
        EXPECT_TRUE(f.Active().empty()) << amount;
    }
}

TEST(ParticlePictures, CellsSitAtTheirOffsets)
{
    ShapeFixture f;
    // Twelve bytes hold two row addresses and the zero that ends the list.
    GuestAddr picture = f.memory.heap().alloc(12, 4);
    f.memory.write<uint32_t>(picture, f.Text("*.*"));
    f.memory.write<uint32_t>(picture + 4, f.Text(".*")); // shorter than the first row
    f.memory.write<uint32_t>(picture + 8, 0);
    World_EmitKind6(f.header, {1.0f, 2.0f, 3.0f}, picture, 0);
    auto active = f.Active();
    ASSERT_EQ(active.size(), 3u);
    const float c2 = img::BurstColourC[1];
    const float kx = img::PictureStepKX();
    const float y = 3.0f * c2 * img::PictureFirstRowKY0();
    // Offset of column 0 from the burst position. Later columns subtract kx, so the picture runs
    // toward smaller x.
    const float x0 = 4.0f * c2 * kx;
    // Newest first: (x0 - KX, y + KY), (x0 - 2KX, y), (x0, y).
    EXPECT_NEAR(float(active[2]->position[0]), 1.0f + x0, 1e-5);
    EXPECT_NEAR(float(active[2]->position[1]), 2.0f + y, 1e-5);
    EXPECT_NEAR(float(active[1]->position[0]), 1.0f + x0 - 2.0f * kx, 1e-5);
    EXPECT_NEAR(float(active[0]->position[0]), 1.0f + x0 - kx, 1e-5);
    EXPECT_NEAR(float(active[0]->position[1]), 2.0f + y + img::PictureStepKY(), 1e-5);

    ShapeFixture empty; // no rows: nothing, one draw
    GuestAddr none = empty.memory.heap().alloc(4, 4);
    empty.memory.write<uint32_t>(none, 0);
    // One number is thrown away before the peek, so the check passes when the burst has drawn
    // exactly once, although it made no particle.
    crt::srand(9);
    crt::rand();
    const int32_t next = crt::rand();
    crt::srand(9);
    World_EmitKind6(empty.header, {0, 0, 0}, none, 0);
    EXPECT_EQ(crt::rand(), next);
    EXPECT_TRUE(empty.Active().empty());
}

TEST(ParticleWords, WordsOfKindsSevenThirteenAndFourteen)
{
    ShapeFixture f;
    // The amount is the index into the word table, and the burst makes one particle for each '*'
    // in the glyphs of that word.
    const std::string four = f.memory.readString(img::BurstWords8[3]);
    f.Emit(7, 3);
    auto active = f.Active();
    ASSERT_EQ(active.size(), size_t(f.Cells(four)));
    EXPECT_EQ(active[0]->trailPoints, 2);

    for (int32_t amount : {5, 6, -1}) { // the empty sixth word, and no word at all
        ShapeFixture g;
        g.Emit(7, amount);
        EXPECT_TRUE(g.Active().empty()) << amount;
    }

    // Kind 13 takes its word from the game's random sequence.
    ShapeFixture k;
    // The low four bits of the first draw choose one of 16 words. The burst must draw that number
    // before any other, or it would spell a different word from the one peeked here.
    crt::srand(21);
    const std::string word = k.memory.readString(img::BurstWords16[uint32_t(crt::rand() & 15)]);
    crt::srand(21);
    k.Emit(13, 200);
    EXPECT_EQ(k.Active().size(), size_t(k.Cells(word)));

    // Kind 14 writes the amount into the next of 64 text slots.
    ShapeFixture n;
    n.Emit(14, 1234);
    EXPECT_EQ(std::string(World_Globals().particleTextSlots[0]), "1234");
    // Counted before the second burst, since its particles join the same active list.
    EXPECT_EQ(n.Active().size(), size_t(n.Cells("1234")));
    EXPECT_EQ(n.Active()[0]->trailPoints, 1);
    World_Globals().particleTextSlotIndex = 63; // the 64th slot, then the first again
    n.Emit(14, 7);
    EXPECT_EQ(std::string(World_Globals().particleTextSlots[63]), "7");
    EXPECT_EQ(World_Globals().particleTextSlotIndex, 0);
}

} // namespace
