// The sample data written to a folder of the process's own (removed again at
// the end) and the UI thread's context, for benchmarks that launch the title
// through the scripted-play harness. The caller sets the flags, logging and
// SDL drivers it wants before constructing one.
#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

#include "tests/integration/scripted_play.h"
#include "tests/support/game_fixture.h"
#include "tools/mkgamedata/write.h"

namespace vell::test {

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
