#include "game/core/game_main.h"

#include "generated/default/quorvandelle_pch.h"
#include "platform/crt/startup.h"

// Placeholder until the game's main function is built: it returns at once, so
// the title ends through its normal path and the program shuts down.
int32_t GameMain(int32_t /*argc*/, vell::GuestAddr /*argv*/)
{
    return 0;
}

void TitleStartup(GuestContext& ctx, uint8_t* /*base*/)
{
    ctx.r[3] = uint32_t(crt::RunTitleStartup(&GameMain));
}
