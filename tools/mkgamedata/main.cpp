// mkgamedata OUTDIR: writes the sample game data folder.
// mkgamedata --block FILE: writes the data set as one block (see SaveGameData),
// which the tests of this build read instead of building the data themselves.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/mkgamedata/gamedata.h"
#include "tools/mkgamedata/write.h"

namespace {

// Written beside the file and renamed over it, so that a reader never sees half
// a block.
bool WriteBlock(const mkgamedata::GameData& data, const std::filesystem::path& file, std::string& error)
{
    const std::vector<uint8_t> block = mkgamedata::SaveGameData(data);
    std::error_code ec;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    const std::filesystem::path writing = file.string() + ".writing";
    {
        std::ofstream out(writing, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
        if (!out.flush()) {
            error = "cannot write " + writing.string();
            return false;
        }
    }
    std::filesystem::rename(writing, file, ec);
    if (ec) {
        error = "cannot rename " + writing.string() + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool block = argc == 3 && std::strcmp(argv[1], "--block") == 0;
    if (argc != 2 && !block) {
        std::fprintf(stderr, "usage: mkgamedata OUTDIR\n       mkgamedata --block FILE\n");
        return 2;
    }
    try {
        mkgamedata::GameData data = mkgamedata::Build();
        std::string error;
        const bool written = block ? WriteBlock(data, argv[2], error)
                                   : mkgamedata::WriteGameData(data, argv[1], error);
        if (!written) {
            std::fprintf(stderr, "mkgamedata: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
