#include "runtime/host/guest_path.h"

#include "runtime/host/utf8.h"

#include <string>
#include <system_error>
#include <vector>

namespace vell {
namespace fs = std::filesystem;
namespace {

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

const fs::path* RootForDevice(std::string_view device, const GuestPathRoots& roots,
                              const GuestMounts& mounts)
{
    std::string name;
    for (char c : device)
        name.push_back(LowerAscii(c));
    if (auto mount = mounts.find(name); mount != mounts.end())
        return &mount->second;
    if (name == "game" || name == "d")
        return &roots.gameData;
    if (name == "cache")
        return &roots.cache;
    return &roots.userData;
}

// The components after the device, or nullopt when one of them is refused.
std::optional<std::vector<std::string>> SplitComponents(std::string_view rest)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= rest.size()) {
        size_t end = rest.find_first_of("\\/", at);
        if (end == std::string_view::npos)
            end = rest.size();
        std::string_view part = rest.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == ".." || part.find(':') != std::string_view::npos)
            return std::nullopt;
        parts.emplace_back(part);
    }
    return parts;
}

// The name of the entry of dir that matches name ignoring case: name itself
// when it exists, else the first match in name order, else nothing.
std::optional<std::string> FindEntry(const fs::path& dir, const std::string& name)
{
    std::error_code ec;
    if (fs::symlink_status(dir / name, ec).type() != fs::file_type::not_found && !ec)
        return name;
    std::optional<std::string> best;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (string::utf8_equal_case(entry, name) && (!best || entry < *best))
            best = std::move(entry);
    }
    return best;
}

// The path with every symbolic link followed, a dangling one too: a file
// made through a link that leads nowhere yet appears where the link points.
// Empty when the links cannot be read or go round in a loop.
fs::path Followed(const fs::path& path)
{
    constexpr int kMostLinks = 40; // as many as the system follows in one path
    std::error_code ec;
    fs::path pending = path;
    for (int links = 0; links <= kMostLinks; ++links) {
        // Every link of the existing part is followed; the first part that
        // does not exist is either missing or a dangling link.
        const fs::path real = fs::weakly_canonical(pending, ec);
        if (ec)
            return {};
        fs::path existing;
        fs::path rest;
        bool dangling = false;
        for (const fs::path& part : real) {
            if (dangling) {
                rest /= part;
                continue;
            }
            const fs::path next = existing / part;
            if (fs::exists(fs::status(next, ec))) {
                existing = next;
                continue;
            }
            if (!fs::is_symlink(fs::symlink_status(next, ec)))
                return real;
            dangling = true;
            existing = next;
        }
        if (!dangling)
            return real;
        const fs::path target = fs::read_symlink(existing, ec);
        if (ec)
            return {};
        pending = existing.parent_path() / target / rest;
    }
    return {};
}

} // namespace

bool IsInside(const fs::path& path, const fs::path& root)
{
    const fs::path realRoot = Followed(root);
    const fs::path realPath = Followed(path);
    if (realRoot.empty() || realPath.empty())
        return false;
    const fs::path relative = realPath.lexically_relative(realRoot);
    return !relative.empty() && *relative.begin() != "..";
}

bool LeadsOutside(const fs::path& path, const fs::path& root)
{
    if (root.empty())
        return false;
    std::error_code ec;
    const fs::path named = fs::absolute(path, ec).lexically_normal();
    const fs::path folder = fs::absolute(root, ec).lexically_normal();
    const fs::path relative = named.lexically_relative(folder);
    const bool under = !relative.empty() && *relative.begin() != "..";
    return under && !IsInside(path, root);
}

std::optional<fs::path> ResolveGuestPath(std::string_view guestPath, const GuestPathRoots& roots)
{
    return ResolveGuestPath(guestPath, roots, {});
}

std::optional<fs::path> ResolveGuestPath(std::string_view guestPath, const GuestPathRoots& roots,
                                         const GuestMounts& mounts)
{
    if (guestPath.find('\0') != std::string_view::npos)
        return std::nullopt;
    const size_t colon = guestPath.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    const fs::path* root = RootForDevice(guestPath.substr(0, colon), roots, mounts);
    if (root->empty())
        return std::nullopt;
    auto parts = SplitComponents(guestPath.substr(colon + 1));
    if (!parts)
        return std::nullopt;

    fs::path result = *root;
    bool lookingUp = true;
    for (const std::string& part : *parts) {
        std::optional<std::string> found = lookingUp ? FindEntry(result, part) : std::nullopt;
        lookingUp = found.has_value();
        result /= found ? *found : part;
    }
    if (!IsInside(result, *root))
        return std::nullopt;
    return result;
}

} // namespace vell
