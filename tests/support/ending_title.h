// A title whose main function returns 0 at once, for tests of the launcher and
// the runtime around a title rather than of the game: the sample image is loaded
// and launched, and its start-up code runs a main function that ends straight
// away.
#pragma once

#include "game/core/image_layout.h"
#include "generated/default/quorvandelle_pch.h"
#include "platform/crt/startup.h"

namespace vell::test {

inline int32_t ReturnAtOnce(int32_t /*argc*/, GuestAddr /*argv*/)
{
    return 0;
}

inline void EndingTitleStartup(GuestContext& ctx, uint8_t*)
{
    ctx.r[3] = uint32_t(crt::RunTitleStartup(&ReturnAtOnce));
}

inline const GuestFunctionMapping kEndingTitleMap[] = {
    {img::guest_fn::kStartup, &EndingTitleStartup},
    {0, nullptr},
};

inline PPCImageInfo EndingTitleInfo()
{
    PPCImageInfo info = g_PPCImageInfo;
    info.function_map = kEndingTitleMap;
    return info;
}

} // namespace vell::test
