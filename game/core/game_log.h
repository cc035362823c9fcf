// The game's log categories, one function each (see
// runtime/log/log_categories.h for the runtime's).
#pragma once

#include "runtime/log/log_categories.h"

namespace game_log {

// Keeps the spelling of the game's log categories in one place: a call returns the id that the
// runtime's Category template yields for a name fixed at compile time, so callers use a function
// the compiler checks, not a string.
inline vell::LogCategoryId Display()
{
    return vell::logcat::Category<"display">();
}
inline vell::LogCategoryId FrontEnd()
{
    return vell::logcat::Category<"frontend">();
}
inline vell::LogCategoryId Game()
{
    return vell::logcat::Category<"game">();
}
inline vell::LogCategoryId Phases()
{
    return vell::logcat::Category<"phases">();
}
inline vell::LogCategoryId Render()
{
    return vell::logcat::Category<"render">();
}
inline vell::LogCategoryId Sound()
{
    return vell::logcat::Category<"sound">();
}
inline vell::LogCategoryId Text()
{
    return vell::logcat::Category<"text">();
}

} // namespace game_log
