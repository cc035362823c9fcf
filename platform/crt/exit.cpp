/*
 * Throws the exit code up the game's stack, where RunTitleMain turns it into a result.
 */
#include "platform/crt/exit.h"

namespace crt {

void exit(int32_t code)
{
    throw TitleExit{code};
}

int32_t RunTitleMain(const std::function<int32_t()>& titleMain)
{
    try {
        return titleMain();
    } catch (const TitleExit& exit) {
        return exit.code;
    }
}

} // namespace crt
