// The six configured paths of the application. An empty path was not given.
#pragma once

#include <filesystem>

namespace vell::launcher {

struct PathConfig {
    std::filesystem::path game_data_root;
    std::filesystem::path user_data_root;
    std::filesystem::path update_data_root;
    std::filesystem::path cache_root;
    std::filesystem::path metadata_root;
    std::filesystem::path config_file;

    bool operator==(const PathConfig&) const = default;
};

} // namespace vell::launcher
