#include "game/core/pending_calls.h"

#include "game/core/hresult.h"

void Placeholder_LayerSet_Build(vell::GuestAddr, vell::GuestAddr) {}
void Placeholder_LayerSet_Start(vell::GuestAddr) {}
void Placeholder_LayerSet_Run(vell::GuestAddr) {}
void Placeholder_SceneBank_Restore(vell::GuestAddr, vell::GuestAddr) {}
void Placeholder_Scene_Rebuild(vell::GuestAddr, vell::GuestAddr, int32_t, int32_t) {}
void Placeholder_Element_ResolveBuiltinTemplateNames() {}
void Placeholder_Layer_ReleaseRenderTarget(vell::GuestAddr) {}
void Placeholder_Layer_BuildElementSummary(vell::GuestAddr) {}
void Placeholder_Layer_Destroy(vell::GuestAddr) {}

int32_t Placeholder_FrontEnd_Run()
{
    return 0;
}
void Placeholder_RunGamePhase(vell::GuestAddr) {}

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
