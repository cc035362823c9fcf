#include "tests/support/launch_fixture.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "runtime/cvar/registry.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/log/logging.h"
#include "tests/support/game_fixture.h"
#include "tools/mkgamedata/write.h"

namespace vell::test {

namespace {

namespace fs = std::filesystem;

// Memory-backed when the machine has it: the title's saves and database syncs
// then cost no disk writes.
fs::path TempRoot()
{
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec))
        return "/dev/shm";
    return fs::temp_directory_path();
}

// The sample data is built into this executable, so every process of one build
// writes the same folder: the first one writes it, the others use it (writing
// and generating it is seconds of a sanitizer build's test). A folder is named
// after the executable's path and keyed by its size and time of change; copies
// of earlier builds of the same executable are removed.
fs::path SharedSampleData(std::string& error)
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const fs::path parent =
        TempRoot() / "vell_sample" / std::to_string(std::hash<std::string>{}(exe.string()));
    std::string key = "unkeyed." + std::to_string(getpid());
    if (!ec) {
        const uintmax_t size = fs::file_size(exe, ec);
        const auto changed = fs::last_write_time(exe, ec).time_since_epoch().count();
        if (!ec)
            key = std::to_string(size) + "." + std::to_string(changed);
    }
    const fs::path folder = parent / key;
    if (fs::exists(folder / "complete", ec))
        return folder;
    for (const fs::directory_entry& old : fs::directory_iterator(parent, ec))
        if (old.path().filename() != key &&
            old.path().filename().string().find(".writing.") == std::string::npos)
            fs::remove_all(old.path(), ec);
    const fs::path writing = parent / (key + ".writing." + std::to_string(getpid()));
    fs::remove_all(writing, ec);
    if (!mkgamedata::WriteGameData(SampleData(), writing, error))
        return {};
    std::ofstream(writing / "complete") << "complete\n";
    // Another process may have finished first: its copy is the same.
    fs::rename(writing, folder, ec);
    fs::remove_all(writing, ec);
    if (!fs::exists(folder / "complete", ec)) {
        error = "the sample data folder " + folder.string() + " could not be made";
        return {};
    }
    return folder;
}

} // namespace

void LaunchFixture::SetUp()
{
    if (dummyVideo_)
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    cvar::RegisterRuntimeFlags();
    cvar::RestoreDefaults();
    dir_.emplace("vell-launch", TempRoot());
    folder_ = dir_->path();
    paths_.user_data_root = folder_ / "user";
    paths_.cache_root = folder_ / "cache";
    std::string error;
    paths_.game_data_root = SharedSampleData(error);
    ASSERT_FALSE(paths_.game_data_root.empty()) << error;
    InitLoggingEarly();
    sink_ = std::make_shared<LogCaptureSink>();
    AddSink(sink_);
    ASSERT_TRUE(context_.Initialize());
}

void LaunchFixture::TearDown()
{
    InitLoggingEarly(); // drops the capture sink
    cvar::RestoreDefaults();
    dir_.reset();
}

std::vector<std::string> LaunchFixture::Lines(int32_t level) const
{
    std::vector<std::string> lines;
    for (const LogCaptureSink::Line& line : sink_->Lines())
        if (line.level == level)
            lines.push_back(line.text);
    return lines;
}

} // namespace vell::test
