/*
 * Draws three word indices from a briefly reseeded shared generator and prints the words into one
 * world buffer, so a later name overwrites an earlier one.
 */
#include "game/world/seeded_names.h"

#include "game/world/image_layout_world.h"
#include "game/world/world_globals.h"
#include "platform/crt/crt.h"
#include "platform/crt/format.h"

void MakeSeededName(uint32_t seed)
{
    int32_t t = crt::rand();
    crt::srand(seed);
    // The draw order decides the name: A, B, C here, though the format receives them as C, B, A.
    uint32_t a = uint32_t(crt::rand()) % img::NameWordsA.size();
    uint32_t b = uint32_t(crt::rand()) % img::NameWordsB.size();
    uint32_t c = uint32_t(crt::rand()) % img::NameWordsC.size();
    WorldGlobals& g = World_Globals();
    crt::sprintf(WorldBlock::AddressOf(g.seededNameBuffer), sizeof(g.seededNameBuffer),
                 img::NameFormat.addr, img::NameWordsC[c], img::NameWordsB[b], img::NameWordsA[a]);
    crt::srand(uint32_t(t));
}

uint32_t World_SeededNameBuffer()
{
    return WorldBlock::AddressOf(World_Globals().seededNameBuffer);
}
