// The rendering layer's start-up over the sample data with its content files
// (fonts and front-end icons) on disk, so that the fonts and icons load as in
// the game.
#pragma once

#include <filesystem>

#include "tests/support/render_fixture.h"
#include "tests/support/test_folder.h"

namespace text_test {

// Writes the sample content files to a folder of their own and makes it the
// game data root; removes it again.
struct SampleFilesOnDisk {
    SampleFilesOnDisk();
    ~SampleFilesOnDisk();
    vell::test::TestFolder folder{"vell-text"};
    std::filesystem::path root = folder.path();
};

struct TextFixture : SampleFilesOnDisk, vell::test::RenderFixture {
    // A NUL-terminated copy of bytes in the guest heap.
    vell::GuestAddr Text(const std::string& bytes);
};

} // namespace text_test
