/*
 * Lists a folder in one go and then hands the entries out one per call. Sys_FindFirstFile splits
 * the guest path into folder and pattern, has List collect and sort the matches, and writes the
 * first into the guest record. The snapshot lives in a SearchObject behind the returned handle,
 * and Sys_FindNextFile walks it under the object's mutex. Files created or deleted after the first
 * call therefore don't change a listing in progress.
 */
#include "platform/sys/sys_find.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sys/guest_files.h"
#include "platform/sys/sys_files.h"
#include "runtime/memory/guest_memory.h"

namespace fs = std::filesystem;
using namespace vell::sys;

namespace {

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

struct Entry {
    std::string name;
    uint64_t size;
    bool directory;
};

// A listing in progress: its entries, taken once at the start.
struct SearchObject : vell::HandleObject {
    std::mutex mutex;
    std::vector<Entry> entries;
    // Index of the entry the next call delivers; it moves on only after a successful Fill.
    size_t next = 0;
};

std::string LowerName(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower)
        c = Lower(c);
    return lower;
}

std::vector<Entry> List(const fs::path& folder, const std::string& pattern)
{
    std::vector<Entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Names of 260 bytes or more are dropped here because Fill copies the name with its NUL
        // into fileName without checking the length again.
        if (name.size() >= sizeof(GuestFindData::fileName) ||
            !MatchWildcard(pattern.c_str(), name.c_str()))
            continue;
        // A separate error code lets one unreadable entry be skipped; an error in ec would end the
        // whole loop.
        std::error_code entryError;
        const bool directory = it->is_directory(entryError);
        const uint64_t size = directory ? 0 : it->file_size(entryError);
        if (entryError)
            continue;
        entries.push_back({std::move(name), size, directory});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        std::string la = LowerName(a.name), lb = LowerName(b.name);
        // Names equal but for case, such as "A.txt" and "a.txt", fall back to byte order, so the
        // result doesn't depend on the order the host lists them in.
        return la != lb ? la < lb : a.name < b.name;
    });
    return entries;
}

bool Fill(vell::GuestAddr findData, const Entry& entry)
{
    auto* record = vell::Memory().as<GuestFindData>(findData);
    if (!record)
        return false;
    std::memset(record, 0, sizeof(*record));
    record->attributes = entry.directory ? kAttributeDirectory : kAttributeNormal;
    // A size of 0x100000005 is stored as high 1 and low 5.
    record->sizeHigh = uint32_t(entry.size >> 32);
    record->sizeLow = uint32_t(entry.size);
    std::memcpy(record->fileName, entry.name.c_str(), entry.name.size() + 1);
    return true;
}

} // namespace

namespace vell::sys {

bool MatchWildcard(const char* pattern, const char* name)
{
    // Without this case the general match would demand a dot, and "README" would fail.
    if (std::strcmp(pattern, "*.*") == 0)
        return true;
    // Greedy match with one backtrack point: the last '*' seen.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern && (*pattern == '?' || Lower(*pattern) == Lower(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            // On a mismatch the last '*' takes one more character and matching restarts behind it:
            // "*.jpg" against "a.b.jpg" fails at 'b', then succeeds from the second dot.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

} // namespace vell::sys

uint32_t Sys_FindFirstFile(vell::GuestAddr pattern, vell::GuestAddr findData)
{
    vell::GuestMemory& memory = vell::Memory();
    std::string text = memory.readString(pattern, kMaxGuestPath);
    // The folder is everything up to the last separator (or the device's
    // colon); the rest is the pattern.
    size_t split = text.find_last_of("\\/");
    if (split == std::string::npos)
        split = text.find(':');
    // A path that ends at its separator has no pattern and is refused.
    if (split == std::string::npos || split + 1 >= text.size())
        return kInvalidHandle;
    // "game:\Qiv\*.jpg" splits at index 9 into "game:\Qiv\" and "*.jpg".
    const std::string wildcard = text.substr(split + 1);
    std::optional<fs::path> folder = ResolveGuestFile(std::string_view(text).substr(0, split + 1));
    std::error_code ec;
    if (!folder || !fs::is_directory(*folder, ec))
        return kInvalidHandle;

    auto search = std::make_shared<SearchObject>();
    search->entries = List(*folder, wildcard);
    if (search->entries.empty() || !Fill(findData, search->entries[0]))
        return kInvalidHandle;
    search->next = 1;
    return memory.handles().add(std::move(search));
}

uint32_t Sys_FindNextFile(uint32_t search, vell::GuestAddr findData)
{
    vell::GuestMemory& memory = vell::Memory();
    auto object = memory.handles().get<SearchObject>(search);
    if (!object)
        return 0;
    std::unique_lock lock(object->mutex);
    if (object->next >= object->entries.size()) {
        // The search's lock is let go before the handle table is called, so the two are not held
        // together.
        lock.unlock();
        memory.handles().remove(search);
        return 0;
    }
    if (!Fill(findData, object->entries[object->next]))
        return 0;
    ++object->next;
    return 1;
}
