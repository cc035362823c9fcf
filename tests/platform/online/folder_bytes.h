// The bytes of files, for tests that check a folder is left as it was.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace vell::test {

inline std::string FileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file of a folder (not below it) by name, with its bytes.
inline std::map<std::filesystem::path, std::string> FolderBytes(const std::filesystem::path& folder)
{
    std::map<std::filesystem::path, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename()] = FileBytes(entry.path());
    return files;
}

} // namespace vell::test
