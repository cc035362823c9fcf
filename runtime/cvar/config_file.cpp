#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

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
    std::string line = fmt::format("{}:{}: {}", path.string(), where.begin.line, reason);
    fmt::print(stderr, "{}\n", line);
    AddFlagNotice(std::move(line));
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

// The flag's value as a TOML value of its kind.
void StoreValue(toml::table& table, const FlagInfo& flag)
{
    switch (flag.kind) {
    case FlagKind::Boolean:
        table.insert_or_assign(flag.name, ParseBoolean(flag.value));
        break;
    case FlagKind::UInt32: {
        uint64_t number = 0;
        std::from_chars(flag.value.data(), flag.value.data() + flag.value.size(), number);
        table.insert_or_assign(flag.name, int64_t(number));
        break;
    }
    case FlagKind::String:
        table.insert_or_assign(flag.name, flag.value);
        break;
    }
}

} // namespace

bool SaveConfig(const std::filesystem::path& path, std::string& error)
{
    toml::table root;
    std::error_code exists_error;
    if (std::filesystem::exists(path, exists_error)) {
        try {
            root = toml::parse_file(path.string());
        } catch (const toml::parse_error& parse_error) {
            error = fmt::format("{} cannot be read ({}); it was left as it is", path.string(),
                                parse_error.description());
            return false;
        }
    }
    for (const FlagInfo& flag : ListFlags()) {
        if (flag.source != FlagSource::ConfigFile && flag.source != FlagSource::Runtime)
            continue;
        toml::table* home = &root;
        for (auto& [key, node] : root)
            if (toml::table* category = node.as_table();
                category && key.str() != kLogLevelsTable && category->contains(flag.name))
                home = category;
        StoreValue(*home, flag);
    }
    std::filesystem::path temporary = path;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << root << "\n";
        if (!out.flush()) {
            error = fmt::format("{} cannot be written", temporary.string());
            return false;
        }
    }
    std::error_code rename_error;
    std::filesystem::rename(temporary, path, rename_error);
    if (rename_error) {
        error = fmt::format("{} cannot be replaced: {}", path.string(), rename_error.message());
        std::filesystem::remove(temporary, rename_error);
        return false;
    }
    return true;
}

bool LoadConfig(const std::filesystem::path& path)
{
    std::error_code error;
    if (const auto status = std::filesystem::status(path, error);
        !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        std::string line =
            fmt::format("{}: not a file; the configuration is skipped", path.string());
        fmt::print(stderr, "{}\n", line);
        AddFlagNotice(std::move(line));
        return false;
    }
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
