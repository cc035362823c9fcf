// The log categories of the runtime, the platform layer and the launcher, one
// function each: the category's id, registered on first use under the name
// that the log's lines and the configuration's [log_levels] table use. The
// game's own categories are in game/core/game_log.h.
#pragma once

#include <algorithm>
#include <cstddef>

#include "runtime/log/logging.h"

namespace vell::logcat {

// A category's name as a template argument.
template <size_t N> struct Name {
    char text[N];
    constexpr Name(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// The id of the category `name`, registered the first time it is asked for.
template <Name name> LogCategoryId Category()
{
    static const LogCategoryId id = RegisterLogCategory(name.text);
    return id;
}

inline LogCategoryId Audio()
{
    return Category<"audio">();
}
inline LogCategoryId Core()
{
    return Category<"core">();
}
inline LogCategoryId Cpu()
{
    return Category<"cpu">();
}
inline LogCategoryId Files()
{
    return Category<"files">();
}
inline LogCategoryId Gpu()
{
    return Category<"gpu">();
}
inline LogCategoryId Input()
{
    return Category<"input">();
}
inline LogCategoryId Kernel()
{
    return Category<"kernel">();
}
inline LogCategoryId Online()
{
    return Category<"online">();
}
inline LogCategoryId System()
{
    return Category<"system">();
}
inline LogCategoryId Ui()
{
    return Category<"ui">();
}

} // namespace vell::logcat
