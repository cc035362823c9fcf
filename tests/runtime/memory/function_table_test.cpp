/*
 * Calls guest functions by address and checks who answers: the installed map, then the resolver
 * for an address the map lacks, then nobody, which makes the call report false. The two stubs
 * leave different values in r3, so the register shows which one ran.
 */
#include <gtest/gtest.h>

#include "generated/default/quorvandelle_pch.h"

namespace vell {
namespace {

void SetR3To7(GuestContext& ctx, uint8_t*)
{
    ctx.r[3] = 7;
}
void SetR3To9(GuestContext& ctx, uint8_t*)
{
    ctx.r[3] = 9;
}
PPCFunc* ResolveOnly(uint32_t addr)
{
    return addr == 0x82090100 ? &SetR3To9 : nullptr;
}

TEST(GuestFunctionTable, MapEntriesThenResolverThenNothing)
{
    GuestMemory memory;
    memory.MakeCurrent();
    const GuestFunctionMapping map[] = {{0x82090010, &SetR3To7}, {0, nullptr}};
    InstallGuestFunctionTable(memory, map, &ResolveOnly);

    GuestContext ctx{};
    EXPECT_TRUE(CallGuestFunction(0x82090010, ctx));
    EXPECT_EQ(ctx.r[3], 7u);
    EXPECT_TRUE(CallGuestFunction(0x82090100, ctx));
    EXPECT_EQ(ctx.r[3], 9u);
    // This address is neither in the map nor the one address ResolveOnly accepts.
    EXPECT_FALSE(CallGuestFunction(0x82090200, ctx));
    EXPECT_EQ(FindGuestFunction(0x82090012), nullptr) << "unaligned code address";
    EXPECT_EQ(FindGuestFunction(0x90000000), nullptr) << "outside the code range";
    EXPECT_EQ(g_PPCImageInfo.code_base, 0x82090000u);
    EXPECT_EQ(g_PPCImageInfo.final_flag, 1);
}

} // namespace
} // namespace vell
