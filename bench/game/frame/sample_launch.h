// The sample data written to a folder of the process's own (removed again at
// the end) and the UI thread's context, for benchmarks that launch the title
// through the scripted-play harness. The caller sets the flags, logging and
// SDL drivers it wants before constructing one (RunHeadless for none of its
// own).
#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

#include "runtime/cvar/registry.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/log/logging.h"
#include "tests/integration/scripted_play.h"
#include "tests/support/game_fixture.h"
#include "tools/mkgamedata/write.h"

namespace vell::test {

// SDL's dummy drivers, the runtime's flags at their defaults and only errors
// logged (on the console).
inline void RunHeadless()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    cvar::RegisterRuntimeFlags();
    cvar::RestoreDefaults();
    cvar::SetFlag("log_level", "error", cvar::FlagSource::CommandLine);
    InitLoggingEarly();
}

struct SampleLaunch {
    explicit SampleLaunch(const char* name)
    {
        folder = std::filesystem::temp_directory_path() / name / std::to_string(getpid());
        std::filesystem::remove_all(folder);
        paths.game_data_root = folder / "game";
        paths.user_data_root = folder / "user";
        paths.cache_root = folder / "cache";
        std::string error;
        ok = mkgamedata::WriteGameData(SampleData(), paths.game_data_root, error) &&
             context.Initialize();
    }
    ~SampleLaunch() { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    launcher::PathConfig paths;
    ui::SDLWindowedAppContext context;
    bool ok = false;
};

} // namespace vell::test
