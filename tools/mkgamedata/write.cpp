#include "tools/mkgamedata/write.h"

#include <fstream>

namespace mkgamedata {

bool WriteGameData(const GameData& data, const std::filesystem::path& outDir, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) {
        error = "cannot create " + outDir.string() + ": " + ec.message();
        return false;
    }
    for (const auto& [name, bytes] : data.files) {
        std::filesystem::path path = outDir / name;
        std::filesystem::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

} // namespace mkgamedata
