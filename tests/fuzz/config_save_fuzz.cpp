// Fuzz entry point of the settings save: whatever bytes the configuration
// file holds, the save either leaves them as they are (and no ".new" file),
// or writes a file that sets every saved flag to its value.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/cvar/cvar.h"
#include "runtime/cvar/flag_value.h"

namespace {

namespace fs = std::filesystem;
using namespace vell::cvar;

struct FuzzFlags {
    FlagValue<std::string> text{""};
    FlagValue<bool> on{false};
    FlagValue<uint32_t> count{0};
    fs::path folder =
        fs::temp_directory_path() / ("vell-config-fuzz-" + std::to_string(::getpid()));

    FuzzFlags()
    {
        RegisterFlag(MakeFlag("fuzz_text", "Fuzz", "A text.", text, "start"));
        RegisterFlag(MakeFlag("fuzz_switch", "Fuzz", "A switch.", on, false));
        RegisterFlag(MakeFlag("fuzz_count", "Other", "A number.", count, 3));
        fs::create_directories(folder);
    }
    ~FuzzFlags()
    {
        std::error_code error;
        fs::remove_all(folder, error);
    }
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFlags flags;
    const fs::path file = flags.folder / "settings.toml";
    const std::string before(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << before;

    RestoreDefaults();
    SetFlag("fuzz_text", "new \"text\" \\ é", FlagSource::Runtime);
    SetFlag("fuzz_switch", "true", FlagSource::Runtime);
    SetFlag("fuzz_count", "12", FlagSource::Runtime);
    std::string reason;
    const bool saved = SaveConfig(file, reason);
    if (fs::exists(file.string() + ".new"))
        std::abort();
    if (!saved) {
        if (reason.empty() || ReadAll(file) != before)
            std::abort();
        return 0;
    }
    RestoreDefaults();
    if (!LoadConfig(file))
        std::abort();
    TakeFlagNotices(); // the file's other keys are reported, not kept
    if (flags.text.Get() != "new \"text\" \\ é" || !flags.on.Get() || flags.count.Get() != 12)
        std::abort();
    return 0;
}
