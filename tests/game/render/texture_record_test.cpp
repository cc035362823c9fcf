/*
 * Checks that Tex_InitRecords turns a count and an array of texture handles into that many
 * consecutive records, by presetting four records with a marker and seeing which of them the call
 * changed.
 */
#include <gtest/gtest.h>

#include "game/render/texture_record.h"
#include "tests/support/game_state_fixture.h"

namespace {

using vell::GuestAddr;
using vell::test::GameStateFixture;

TEST(TextureRecords, InitFillsCountRecordsFromHandles)
{
    struct Case {
        int32_t count;
        uint32_t filled;
    };
    // A count of 0 or below writes nothing. With a count of 1, record 0 gets texture 0x100 and
    // records 1 to 3 keep the marker.
    const Case cases[] = {{3, 3}, {1, 1}, {0, 0}, {-2, 0}};
    for (const Case& c : cases) {
        GameStateFixture game;
        GuestAddr records = game.memory.heap().alloc(4 * sizeof(TextureRecord));
        // The block holds four records of seven words, so a call that runs past its count still
        // writes inside it and is noticed.
        for (uint32_t i = 0; i < 4 * 7; ++i)
            game.memory.write<uint32_t>(records + 4 * i, 0xEEEEEEEE);
        GuestAddr handles = game.memory.heap().alloc(16);
        for (uint32_t i = 0; i < 4; ++i)
            game.memory.write<uint32_t>(handles + 4 * i, 0x100 + i);
        Tex_InitRecords(records, c.count, handles);
        for (uint32_t i = 0; i < 4; ++i) {
            const auto* record = game.memory.as<TextureRecord>(records + i * sizeof(TextureRecord));
            if (i < c.filled) {
                EXPECT_EQ(record->texture, 0x100 + i);
                EXPECT_EQ(record->codeA, 0u);
                EXPECT_EQ(record->codeB, 0u);
                EXPECT_EQ(record->byteArg, 0u);
                EXPECT_EQ(record->constA, 1u);
                EXPECT_EQ(record->constB, 1u);
                EXPECT_EQ(record->ownerTag, kTextureOwnedTag);
            } else {
                EXPECT_EQ(record->texture, 0xEEEEEEEEu) << "count " << c.count << " record " << i;
            }
        }
    }
}

} // namespace
