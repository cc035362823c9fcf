// mkgamedata OUTDIR: writes the sample game data folder.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "tools/mkgamedata/gamedata.h"
#include "tools/mkgamedata/write.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkgamedata OUTDIR\n");
        return 2;
    }
    try {
        mkgamedata::GameData data = mkgamedata::Build();
        std::string error;
        if (!mkgamedata::WriteGameData(data, argv[1], error)) {
            std::fprintf(stderr, "mkgamedata: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
