// A folder of the running test's own on disk.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace vell::test {

// A folder under `parent` (the system's temporary folder unless given), empty
// when made and removed with the object. Its name holds the tag, the running
// test's suite and name, the process id and a count, so that the same tests of
// another checkout running at the same time, and two folders of one test, never
// meet.
class TestFolder {
  public:
    explicit TestFolder(std::string_view tag, const std::filesystem::path& parent =
                                                  std::filesystem::temp_directory_path())
    {
        static std::atomic<int> made{0};
        std::string test;
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
            test = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : test)
            if (c == '/')
                c = '.'; // parameterised tests' names
        if (test.size() > 160)
            test.resize(160);
        path_ = parent / (std::string(tag) + "-" + test + "-" + std::to_string(::getpid()) + "-" +
                          std::to_string(++made));
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        std::filesystem::create_directories(path_);
    }
    ~TestFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const
    {
        return path_ / relative;
    }

    // Writes a file under the folder (making the folders on its way) and
    // returns its path.
    std::filesystem::path Write(const std::filesystem::path& relative,
                                std::span<const uint8_t> bytes) const
    {
        const std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file;
    }
    std::filesystem::path Write(const std::filesystem::path& relative, std::string_view text) const
    {
        return Write(relative, std::span<const uint8_t>(
                                   reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }

    // The names of the entries right in the folder that end with the suffix.
    std::vector<std::string> NamesEndingIn(std::string_view suffix) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            const std::string name = entry.path().filename().string();
            if (std::string_view(name).ends_with(suffix))
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::filesystem::path path_;
};

} // namespace vell::test
