// The console's language, locale and game region, from the system settings.
#pragma once

#include <cstdint>

// Console language number, 1-based (1 English).
uint32_t Sys_GetLanguage();
// Console locale number.
uint32_t Sys_GetLocale();
// Game region code of the console.
uint32_t Sys_GetGameRegion();
