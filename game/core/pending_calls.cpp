#include "game/core/pending_calls.h"

#include "game/core/hresult.h"

void Placeholder_Scene_Rebuild(vell::GuestAddr, vell::GuestAddr, int32_t, int32_t) {}

int32_t Placeholder_FrontEnd_Run()
{
    return 0;
}

uint32_t Placeholder_Online_WriteAchievements(uint32_t, vell::GuestAddr, vell::GuestAddr)
{
    return uint32_t(E_FAIL);
}
uint32_t Placeholder_Online_SetUserContext(uint32_t, uint32_t, uint32_t, vell::GuestAddr)
{
    return uint32_t(E_FAIL);
}
uint32_t Placeholder_Online_SetUserProperty(uint32_t, uint32_t, uint32_t, vell::GuestAddr,
                                            vell::GuestAddr)
{
    return uint32_t(E_FAIL);
}
void Placeholder_Online_NetStartup() {}
void Placeholder_Online_NetCleanup() {}
