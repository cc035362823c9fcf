/*
 * Defines each flag as a function-local static inside its accessor: the first call constructs it,
 * exactly once even when threads race, and later calls only read its current value.
 * RegisterRuntimeFlags runs through the accessors to force that construction early. Values come
 * back as stored, so the fallbacks that the help texts describe for empty paths are left to the
 * callers.
 */
#include "runtime/cvar/runtime_flags.h"

#include "runtime/cvar/flag_value.h"

namespace vell::cvar {

// The folders, the log file, the debug overlay's first showing and the heap
// size are read once, while the program starts.
void RegisterRuntimeFlags()
{
    // Called for the side effect, with the results dropped; a flag whose accessor is missing here
    // stays unregistered until its first use elsewhere.
    game_data_root();
    user_data_root();
    update_data_root();
    cache_root();
    metadata_root();
    log_file();
    log_level();
    log_verbose();
    fullscreen();
    show_debug_overlay();
    vellcrt_heap_size_mb();
}

std::string game_data_root()
{
    static RegisteredFlag<std::string> flag(
        kReadAtStart, "game_data_root", "Storage",
        "Folder of the game data: default.xex and its content files. Required.", "");
    return flag.Get();
}

std::string user_data_root()
{
    static RegisteredFlag<std::string> flag(
        kReadAtStart, "user_data_root", "Storage",
        "Folder of profiles and saved data; empty uses the user's data folder "
        "($XDG_DATA_HOME or ~/.local/share) joined with the program's name.",
        "");
    return flag.Get();
}

std::string update_data_root()
{
    static RegisteredFlag<std::string> flag(kReadAtStart, "update_data_root", "Storage",
                                            "Folder of title update data; empty means none.", "");
    return flag.Get();
}

std::string cache_root()
{
    static RegisteredFlag<std::string> flag(
        kReadAtStart, "cache_root", "Storage",
        "Folder of caches such as shader storage; empty uses 'cache' under the user data "
        "root.",
        "");
    return flag.Get();
}

std::string metadata_root()
{
    static RegisteredFlag<std::string> flag(kReadAtStart, "metadata_root", "Storage",
                                            "Folder of title metadata; empty means none.", "");
    return flag.Get();
}

std::string log_file()
{
    static RegisteredFlag<std::string> flag(
        kReadAtStart, "log_file", "Logging",
        "Log file; empty writes logs/<program>.log next to the executable.", "");
    return flag.Get();
}

std::string log_level()
{
    static RegisteredFlag<std::string> flag(
        "log_level", "Logging", "Lowest level written to the log.", "info",
        {"trace", "debug", "info", "warn", "error", "critical", "off"});
    // Returned by value: a caller's copy does not follow later changes of the flag.
    return flag.Get();
}

bool log_verbose()
{
    // log_level() still returns "info" while this is true, so whoever sets the level has to read
    // both.
    static RegisteredFlag<bool> flag("log_verbose", "Logging",
                                     "Raise the log level 'info' to 'trace'.", false);
    return flag.Get();
}

bool fullscreen()
{
    static RegisteredFlag<bool> flag("fullscreen", "Display", "Show the window fullscreen.", false);
    return flag.Get();
}

bool show_debug_overlay()
{
    static RegisteredFlag<bool> flag(kReadAtStart, "show_debug_overlay", "Display",
                                     "Open the debug overlay at start-up.", false);
    return flag.Get();
}

uint32_t vellcrt_heap_size_mb()
{
    // A byte count needs a factor of 1,048,576: the default 256 gives 268,435,456. From 4096 on,
    // the product no longer fits in 32 bits and has to be widened first.
    static RegisteredFlag<uint32_t> flag(
        kReadAtStart, "vellcrt_heap_size_mb", "Kernel",
        "Size in MiB of the guest C runtime heap, for titles that ask for one.", 256);
    return flag.Get();
}

} // namespace vell::cvar
