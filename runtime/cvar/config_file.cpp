#include <cstdio>
#include <string>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "runtime/cvar/cvar.h"

namespace vell::cvar {
namespace {

// The table of per-category log levels, read by the logging set-up.
constexpr std::string_view kLogLevelsTable = "log_levels";

void Report(const std::filesystem::path& path, const toml::source_region& where,
            std::string_view reason)
{
    fmt::print(stderr, "{}:{}: {}\n", path.string(), where.begin.line, reason);
}

// The text a TOML value gives a flag of this kind, or nothing when the value's
// type does not fit: strings fit every kind (the flag's setter judges them),
// booleans fit boolean flags, integers fit number flags.
std::optional<std::string> ValueText(const toml::node& node, FlagKind kind)
{
    if (const auto* text = node.as_string())
        return text->get();
    if (const auto* boolean = node.as_boolean(); boolean && kind == FlagKind::Boolean)
        return std::string(FormatBoolean(boolean->get()));
    if (const auto* integer = node.as_integer(); integer && kind == FlagKind::UInt32)
        return std::to_string(integer->get());
    return std::nullopt;
}

void ApplyKey(const std::filesystem::path& path, const toml::key& key, const toml::node& node)
{
    const std::optional<FlagInfo> flag = FindFlag(key.str());
    if (!flag) {
        Report(path, key.source(), fmt::format("unknown flag '{}'", key.str()));
        return;
    }
    const std::optional<std::string> text = ValueText(node, flag->kind);
    if (!text) {
        Report(path, key.source(), fmt::format("'{}' has a value of the wrong kind", key.str()));
        return;
    }
    if (SetFlag(flag->name, *text, FlagSource::ConfigFile) == SetResult::BadValue)
        Report(path, key.source(), DescribeBadValue(flag->name, *text));
}

} // namespace

bool LoadConfig(const std::filesystem::path& path)
{
    toml::table root;
    try {
        root = toml::parse_file(path.string());
    } catch (const toml::parse_error& error) {
        Report(path, error.source(), fmt::format("{}; file skipped", error.description()));
        return false;
    }
    for (const auto& [key, node] : root) {
        const toml::table* category = node.as_table();
        if (!category) {
            ApplyKey(path, key, node);
            continue;
        }
        if (key.str() == kLogLevelsTable)
            continue;
        for (const auto& [inner_key, inner_node] : *category)
            ApplyKey(path, inner_key, inner_node);
    }
    return true;
}

} // namespace vell::cvar
