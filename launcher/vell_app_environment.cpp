// The first start-up step: data paths, configuration file and logging.
#include <system_error>

#include "launcher/vell_app.h"
#include "runtime/cvar/cvar.h"
#include "runtime/cvar/registry.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/host/filesystem.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace vell::launcher {
namespace {

// Anything at the path counts, so that a folder in its place is reported by
// the configuration loader rather than silently skipped.
bool FileExists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::status(path, error));
}

} // namespace

bool VellApp::SetupEnvironment()
{
    namespace fs = std::filesystem;
    const fs::path executable_folder = filesystem::GetExecutableFolder();

    // The configuration file is read before the data paths, so that the paths
    // it sets count as much as the other flags it sets.
    const fs::path default_config = executable_folder / (name() + ".toml");
    if (FileExists(default_config))
        cvar::LoadConfig(default_config);

    PathConfig paths;
    paths.game_data_root = cvar::game_data_root();
    paths.user_data_root = cvar::user_data_root();
    if (paths.user_data_root.empty())
        paths.user_data_root = filesystem::GetUserFolder() / name();
    paths.update_data_root = cvar::update_data_root();
    paths.cache_root = cvar::cache_root();
    if (paths.cache_root.empty())
        paths.cache_root = paths.user_data_root / "cache";
    paths.metadata_root = cvar::metadata_root();
    paths.config_file = default_config;
    AdjustPaths(paths);

    game_data_root_ = paths.game_data_root;
    user_data_root_ = paths.user_data_root;
    update_data_root_ = paths.update_data_root;
    cache_root_ = paths.cache_root;
    metadata_root_ = paths.metadata_root;
    config_path_ = paths.config_file;
    paths_ = paths;

    // A file the hook moved elsewhere is read now; its paths come too late to count.
    const bool config_exists = FileExists(config_path_);
    if (config_exists && config_path_ != default_config)
        cvar::LoadConfig(config_path_);

    const std::string log_file = cvar::log_file();
    const std::string level = EffectiveLogLevel(cvar::log_level(), cvar::log_verbose());
    LogConfig log_config =
        BuildLogConfig(log_file.empty() ? std::nullopt : std::optional<fs::path>(log_file), level,
                       ParseCategoryLevelsFromConfig(config_path_));
    if (log_file.empty()) {
        log_config.app_name = name();
        log_config.log_folder = path_to_utf8(executable_folder / "logs");
    }
    InitLogging(log_config);
    RegisterLogLevelCallback();

    capture_sink_ = std::make_shared<LogCaptureSink>();
    AddSink(capture_sink_);
    OnLoggingReady();

    const LogCategoryId core = logcat::Core();
    for (const std::string& notice : cvar::TakeFlagNotices())
        Log(core, spdlog::level::warn, "{}", notice);
    constexpr auto debug = spdlog::level::debug;
    if (config_exists)
        Log(core, debug, "Loaded config: {}", path_to_utf8(config_path_.filename()));
    Log(core, debug, "{} starting", name());
    if (!game_data_root_.empty())
        Log(core, debug, "  Game directory: {}", path_to_utf8(game_data_root_));
    if (!user_data_root_.empty())
        Log(core, debug, "  User data:      {}", path_to_utf8(user_data_root_));
    if (!update_data_root_.empty())
        Log(core, debug, "  Update data:    {}", path_to_utf8(update_data_root_));
    Log(core, debug, "  Cache root:     {}", path_to_utf8(cache_root_));
    if (!metadata_root_.empty())
        Log(core, debug, "  Metadata root:  {}", path_to_utf8(metadata_root_));
    return true;
}

} // namespace vell::launcher
