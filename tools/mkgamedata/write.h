// Writing the sample data to a folder.
#pragma once

#include <filesystem>
#include <string>

#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

// The game image's file name in the data folder.
inline constexpr const char* kImageFileName = "default.xex";

// Writes the game image (default.xex) and every content file of data under
// outDir (created when missing). False with a reason on failure.
bool WriteGameData(const GameData& data, const std::filesystem::path& outDir, std::string& error);

// Writes data as one block (SaveGameData) to file, beside it first and then
// renamed over it, so that a reader never sees half a block.
bool WriteGameDataBlock(const GameData& data, const std::filesystem::path& file,
                        std::string& error);

} // namespace mkgamedata
