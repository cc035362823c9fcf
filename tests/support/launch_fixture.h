// A test that launches the title on the sample data without a display: SDL's
// dummy video and audio drivers, the runtime's flags at their defaults, the
// sample data in a folder that the processes of one build share (read only),
// user data and cache in a folder of the test's own (in memory where
// /dev/shm exists), the log captured and the UI thread's context ready for its
// message loop.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/path_config.h"
#include "runtime/log/log_capture_sink.h"
#include "runtime/ui/sdl_windowed_app_context.h"
#include "tests/support/test_folder.h"

namespace vell::test {

class LaunchFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The captured log lines of one level, oldest first.
    std::vector<std::string> Lines(int32_t level) const;

    // False (set before SetUp) keeps SDL's video on the display, for tests
    // that draw into a window (under Xvfb).
    bool dummyVideo_ = true;
    std::optional<TestFolder> dir_;
    std::filesystem::path folder_;
    launcher::PathConfig paths_;
    std::shared_ptr<LogCaptureSink> sink_;
    ui::SDLWindowedAppContext context_;
};

} // namespace vell::test
