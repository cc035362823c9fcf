/*
 * Puts the generated data on disk, either as a folder holding the game image and its content files
 * or as one block file. Both routes go through WriteFile and return false with a reason in error
 * at the first failure.
 */
#include "tools/mkgamedata/write.h"

#include <fstream>

#include "tools/mkgamedata/xex_writer.h"

namespace mkgamedata {
namespace {

bool WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
               std::string& error)
{
    std::error_code ec;
    // The result is not tested here: if the folder is missing, the stream fails to open and the
    // check after the write reports it.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

} // namespace

bool WriteGameDataBlock(const GameData& data, const std::filesystem::path& file, std::string& error)
{
    // Staying in the same folder keeps the rename within one file system.
    const std::filesystem::path writing = file.string() + ".writing";
    if (!WriteFile(writing, SaveGameData(data), error))
        return false;
    std::error_code ec;
    std::filesystem::rename(writing, file, ec);
    if (ec) {
        error = "cannot rename " + writing.string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool WriteGameData(const GameData& data, const std::filesystem::path& outDir, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) {
        error = "cannot create " + outDir.string() + ": " + ec.message();
        return false;
    }
    // Content files are written after the image, so one with this name would replace it.
    if (data.files.count(kImageFileName)) {
        error =
            std::string(kImageFileName) + " is the game image; no content file may use the name";
        return false;
    }
    if (!WriteFile(outDir / kImageFileName, BuildDefaultXex(data), error))
        return false;
    // A failure stops the loop, and files written before it stay in the folder.
    for (const auto& [name, bytes] : data.files)
        if (!WriteFile(outDir / name, bytes, error))
            return false;
    return true;
}

} // namespace mkgamedata
