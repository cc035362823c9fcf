// mkgamedata OUTDIR: writes the sample game data folder.
// mkgamedata --block FILE: writes the data set as one block (see SaveGameData),
// which the tests of this build read instead of building the data themselves.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tools/mkgamedata/gamedata.h"
#include "tools/mkgamedata/write.h"

int main(int argc, char** argv)
{
    static const char kUsage[] = "usage: mkgamedata OUTDIR\n       mkgamedata --block FILE\n";
    const bool block = argc == 3 && std::strcmp(argv[1], "--block") == 0;
    // A lone word that starts with a dash is an option, never a folder name: writing
    // the whole data set into "--help" helps nobody.
    const bool option = argc == 2 && argv[1][0] == '-';
    if (option && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if ((argc != 2 && !block) || option) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        mkgamedata::GameData data = mkgamedata::Build();
        std::string error;
        const bool written = block ? mkgamedata::WriteGameDataBlock(data, argv[2], error)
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
