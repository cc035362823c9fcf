/*
 * Reads the [log_levels] table of a TOML file into a map from category to level name. A missing
 * file, a parse error or an absent table gives an empty map; a bad entry is reported on stderr and
 * skipped, and the rest are kept.
 */
#include <cstdio>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "runtime/log/logging.h"

namespace vell {

std::map<std::string, std::string, std::less<>>
ParseCategoryLevelsFromConfig(const std::filesystem::path& path)
{
    std::map<std::string, std::string, std::less<>> levels;
    // With an error_code a failed file query does not throw; it counts as no file.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return levels;
    toml::table root;
    try {
        root = toml::parse_file(path.string());
    } catch (const toml::parse_error&) {
        return levels; // LoadConfig has reported it
    }
    const toml::table* table = root["log_levels"].as_table();
    if (!table)
        return levels;
    for (const auto& [key, node] : *table) {
        // as_string gives null for a value of another type, so a number is rejected just like an
        // unknown level name.
        const auto* text = node.as_string();
        if (!text || !ParseLogLevel(text->get())) {
            fmt::print(stderr,
                       "{}:{}: log level of category '{}' must be one of trace, debug, "
                       "info, warn, error, critical, off\n",
                       path.string(), key.source().begin.line, key.str());
            continue;
        }
        levels.emplace(std::string(key.str()), text->get());
    }
    return levels;
}

} // namespace vell
