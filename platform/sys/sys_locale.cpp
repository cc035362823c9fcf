/*
 * Answers the language, locale and region calls from settings read anew on each call.
 */
#include "platform/sys/sys_locale.h"

#include "platform/sys/sys_settings.h"

uint32_t Sys_GetLanguage()
{
    return vell::sys::CurrentSettings().language;
}

uint32_t Sys_GetLocale()
{
    return vell::sys::CurrentSettings().locale;
}

uint32_t Sys_GetGameRegion()
{
    return vell::sys::CurrentSettings().region;
}
