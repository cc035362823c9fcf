/*
 * Turns environment variables into flag values: ApplyEnvironment passes std::getenv to
 * ApplyEnvironmentFrom, which looks up one variable for each flag registered at that moment and
 * hands its text to SetFlag, so flags must be registered first.
 */
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "runtime/cvar/cvar.h"

namespace vell::cvar {

std::string EnvironmentName(std::string_view flag_name)
{
    std::string name = "VELL_";
    for (char c : flag_name)
        name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return name;
}

std::vector<std::string> ApplyEnvironmentFrom(const std::function<const char*(const char*)>& lookup)
{
    std::vector<std::string> errors;
    for (const FlagInfo& flag : ListFlags()) {
        const std::string variable = EnvironmentName(flag.name);
        const char* value = lookup(variable.c_str());
        if (value == nullptr)
            continue;
        // A flag already set by a higher-ranked source answers Superseded and is passed over
        // silently; BadValue alone becomes an error line.
        if (SetFlag(flag.name, value, FlagSource::Environment) == SetResult::BadValue)
            errors.push_back(
                fmt::format("environment {}: {}", variable, DescribeBadValue(flag.name, value)));
    }
    return errors;
}

void ApplyEnvironment()
{
    const std::vector<std::string> errors = ApplyEnvironmentFrom(std::getenv);
    if (errors.empty())
        return;
    for (const std::string& error : errors)
        fmt::print(stderr, "{}\n", error);
    std::exit(1);
}

} // namespace vell::cvar
