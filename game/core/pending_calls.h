// Calls of the frame driver into subsystems whose functions are not written yet.
// Each placeholder does nothing and reports nothing; it keeps its caller's order
// of calls until the real function replaces it, by the same name without the
// prefix.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// Display engine.
void Placeholder_Scene_Rebuild(vell::GuestAddr layerSet, vell::GuestAddr block, int32_t mode,
                               int32_t flag);

// Front end.
int32_t Placeholder_FrontEnd_Run();

// Online services: no request can be made, so each answers the failure
// E_FAIL and the caller keeps its state as for any refused request.
uint32_t Placeholder_Online_WriteAchievements(uint32_t count, vell::GuestAddr awards,
                                              vell::GuestAddr overlapped);
uint32_t Placeholder_Online_SetUserContext(uint32_t user, uint32_t context, uint32_t value,
                                           vell::GuestAddr overlapped);
uint32_t Placeholder_Online_SetUserProperty(uint32_t user, uint32_t property, uint32_t size,
                                            vell::GuestAddr value, vell::GuestAddr overlapped);
void Placeholder_Online_NetStartup();
void Placeholder_Online_NetCleanup();
