/*
 * Tells callers whether a name still leads to the locked user data folder before they write
 * through it; a false result is logged with the path and purpose, and may also raise the player's
 * notice built below.
 */
#include "platform/sys/user_folder.h"

#include <optional>

#include "runtime/host/filesystem.h"
#include "runtime/kernel/player_notice.h"
#include "runtime/log/log_categories.h"

namespace vell::sys {

bool UserFolderInPlace(const std::filesystem::path& path, std::string_view what)
{
    const std::optional<filesystem::MovedFolder> moved = filesystem::MovedLockedFolder(path);
    if (!moved)
        return true;
    Log(logcat::System(), spdlog::level::err,
        "Nothing is written at {} ({}): the user data folder {} was renamed or moved while the "
        "game ran, and that name no longer leads to the folder this program locked at its start "
        "(another program may use it now)",
        path.string(), what, moved->folder.string());
    // The log line above is written on each refusal, the player's notice only when the lookup
    // marks it as a first finding, so repeated writes do not repeat the notice.
    if (moved->first)
        kernel::TellPlayer(MovedUserFolderNotice(moved->folder));
    return false;
}

std::string MovedUserFolderNotice(const std::filesystem::path& folder)
{
    return "The user data folder " + folder.string() +
           " was renamed or moved while the game ran. Your settings, progress and awards are "
           "still saved in the folder the game started with, wherever it is now, but no saved "
           "content is made or changed: the name may now be another folder's, and the game "
           "writes nothing into it. Start the game again, or move the folder back, to save "
           "content.";
}

} // namespace vell::sys
