#include "tests/support/launch_fixture.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "runtime/cvar/registry.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/log/logging.h"
#include "tests/support/game_fixture.h"
#include "tools/mkgamedata/write.h"

namespace vell::test {

void LaunchFixture::SetUp()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    cvar::RegisterRuntimeFlags();
    cvar::RestoreDefaults();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder per process: other checkouts on the machine run these too.
    folder_ = std::filesystem::temp_directory_path() / "vell_launch" /
              (std::string(info->test_suite_name()) + "." + info->name() + "." +
               std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    paths_.game_data_root = folder_ / "game";
    paths_.user_data_root = folder_ / "user";
    paths_.cache_root = folder_ / "cache";
    std::string error;
    ASSERT_TRUE(mkgamedata::WriteGameData(SampleData(), paths_.game_data_root, error)) << error;
    InitLoggingEarly();
    sink_ = std::make_shared<LogCaptureSink>();
    AddSink(sink_);
    ASSERT_TRUE(context_.Initialize());
}

void LaunchFixture::TearDown()
{
    InitLoggingEarly(); // drops the capture sink
    cvar::RestoreDefaults();
    std::filesystem::remove_all(folder_);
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
