/*
 * Checks that MakeSeededName builds its three-word text from the seed alone and leaves the shared
 * random generator in a state that depends on the caller's sequence, not on the seed.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/world/image_layout_world.h"
#include "game/world/seeded_names.h"
#include "platform/crt/crt.h"
#include "tests/game/world/world_fixture.h"

namespace {

std::string Name(world_test::WorldFixture& f)
{
    return f.TextAt(World_SeededNameBuffer());
}

TEST(SeededNames, SameSeedSameNameAndTheSequenceGoesOnFromTheFirstDraw)
{
    world_test::WorldFixture f;
    const uint32_t seeds[] = {0u, 1u, 12345u, 0xFFFFFFFFu};
    for (uint32_t seed : seeds) {
        crt::srand(7);
        MakeSeededName(seed);
        std::string first = Name(f);
        // A different generator state before the second call shows that it has no influence on the
        // name.
        crt::srand(99999);
        MakeSeededName(seed);
        EXPECT_EQ(Name(f), first) << seed;

        // The three words are the lists' entries the seed's draws pick.
        crt::srand(seed);
        uint32_t a = uint32_t(crt::rand()) % 123;
        uint32_t b = uint32_t(crt::rand()) % 133;
        uint32_t c = uint32_t(crt::rand()) % 129;
        // The draws are made in the order A, B, C, but the words appear as C, B, A.
        std::string expected = f.TextAt(img::NameWordsC[c]) + " " + f.TextAt(img::NameWordsB[b]) +
                               " " + f.TextAt(img::NameWordsA[a]);
        EXPECT_EQ(first, expected) << seed;
    }
    // After a name the generator continues from the draw made before it.
    crt::srand(42);
    int32_t t = crt::rand();
    crt::srand(42);
    MakeSeededName(5);
    int32_t after = crt::rand();
    // The value drawn before the name becomes the generator's new seed afterwards.
    crt::srand(uint32_t(t));
    EXPECT_EQ(after, crt::rand());
}

} // namespace
