#include "platform/online/content_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "platform/online/online_store.h"
#include "platform/online/sys_content.h"
#include "platform/sys/held_folder.h"
#include "platform/sys/synced_files.h"
#include "platform/sys/sys_files.h"
#include "platform/sys/user_folder.h"
#include "runtime/host/filesystem.h"
#include "runtime/host/guest_path.h"
#include "runtime/kernel/data_roots.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace vell::online {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStagedSuffix = "~new";
constexpr const char* kReadySuffix = "~ready";
constexpr const char* kOldSuffix = "~old";
constexpr const char* kDescriptorSuffix = "~descriptor";
constexpr const char* kSetAsideSuffix = "~set-aside";
// The record of a ready copy's files, the last file the close writes into the
// staging folder; it goes with the earlier files once the package is whole.
constexpr const char* kContentsRecord = "~contents";
constexpr const char* kContentsHeader = "package contents 1\n";
// The copy of its descriptor a package keeps among its files, written when
// it is created: what lists it again when a damaged index lost its entry.
constexpr const char* kDescriptorCopy = "~descriptor";

ContentStepHook& StepHook()
{
    static ContentStepHook hook;
    return hook;
}

const char* StepName(ContentStep step)
{
    switch (step) {
    case ContentStep::SyncFiles:
        return "syncing the new files";
    case ContentStep::WriteDescriptor:
        return "writing the new descriptor";
    case ContentStep::MarkReady:
        return "marking the new files whole";
    case ContentStep::MoveOldAside:
        return "moving the earlier files aside";
    case ContentStep::MoveNewIn:
        return "moving the new files in";
    case ContentStep::RecordDescriptor:
        return "recording the new descriptor";
    case ContentStep::DropOld:
        return "removing the earlier files";
    }
    return "?";
}

enum class Outcome { Done, Failed, Ended };

// Runs one step unless the hook ends or fails it.
template <class Work> Outcome RunStep(ContentStep step, std::string& why, Work&& work)
{
    const StepAnswer answer = StepHook() ? StepHook()(step) : StepAnswer::Go;
    if (answer == StepAnswer::End)
        return Outcome::Ended;
    bool done = false;
    if (answer == StepAnswer::Fail)
        why = "an injected failure";
    else
        done = work();
    if (done)
        return Outcome::Done;
    why = std::string(StepName(step)) + ": " + why;
    return Outcome::Failed;
}

// The sibling of a package's folder with the suffix.
fs::path Beside(const fs::path& package, const char* suffix)
{
    return package.parent_path() / (package.filename().string() + suffix);
}

// Every entry is reached through the user data folder the lock holds (see
// held_folder.h), never through its name: a folder moved under the game gets
// the close's writes wherever it went, and the folder that took its name gets
// none.

// Opened to sync, a file without following a link or waiting on a named pipe
// put in its place.
constexpr int kFileToSync = O_RDONLY | O_NOFOLLOW | O_NONBLOCK;

bool SyncFileAt(const sys::HeldFolder& folder, const std::string& name, std::string& why)
{
    const int fd = folder.OpenFile(name, kFileToSync, 0, why);
    if (fd < 0)
        return false;
    const bool ok = sys::SyncFile(fd, folder.Named(name), why);
    ::close(fd);
    return ok;
}

// A folder may be a link that stays inside the user data root.
bool SyncOne(const fs::path& path, bool folder, std::string& why)
{
    if (folder)
        return sys::SyncHeldFolder(path, why);
    const int fd = sys::OpenHeldFile(path, kFileToSync, 0, why);
    if (fd < 0)
        return false;
    const bool ok = sys::SyncFile(fd, path, why);
    ::close(fd);
    return ok;
}

bool Exists(const fs::path& path)
{
    return sys::HeldStatus(path).has_value();
}

// True when path is a folder (not a link) that holds nothing.
bool IsEmptyFolder(const fs::path& path)
{
    const std::optional<struct stat> status = sys::HeldStatus(path);
    std::string why;
    const std::optional<sys::HeldFolder> folder =
        status && S_ISDIR(status->st_mode) ? sys::HeldFolder::Open(path, why) : std::nullopt;
    const auto names = folder ? folder->List(why) : std::nullopt;
    return names && names->empty();
}

// A file of a package open to read, or -1 with the reason in why. Only what
// is a regular file is opened, and never waited on: a link is not followed
// (O_NOFOLLOW), a named pipe or a device opens at once (O_NONBLOCK) and is
// then refused by what fstat says it is. Its size in size.
class RegularFile {
  public:
    RegularFile(const fs::path& file, std::string& why)
    {
        std::string cause;
        Take(sys::OpenHeldFile(file, kToRead, 0, cause), why);
    }
    RegularFile(const sys::HeldFolder& folder, const std::string& name, std::string& why)
    {
        std::string cause;
        Take(folder.OpenFile(name, kToRead, 0, cause), why);
    }
    ~RegularFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    explicit operator bool() const { return fd_ >= 0; }
    // Reads up to size bytes into bytes: how many it read (fewer only at the
    // file's end), or -1 on an error.
    ssize_t read(char* bytes, size_t size)
    {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd_, bytes + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            done += size_t(n);
        }
        return ssize_t(done);
    }

    uintmax_t size = 0;

  private:
    static constexpr int kToRead = O_RDONLY | O_NOFOLLOW | O_NONBLOCK;

    // Keeps the descriptor the open gave when it is a regular file's.
    void Take(int fd, std::string& why)
    {
        fd_ = fd;
        struct stat st {};
        if (fd_ < 0) {
            why = errno == ELOOP ? "it is a symbolic link, not a file" : std::strerror(errno);
        } else if (::fstat(fd_, &st) != 0) {
            why = std::strerror(errno);
        } else if (!S_ISREG(st.st_mode)) {
            why = vell::filesystem::WhyNotAFile(st.st_mode);
        } else {
            size = uintmax_t(st.st_size);
            return;
        }
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
};

// At most `most` bytes from the start of a regular file of a package;
// nothing when it is not one or cannot be read (the reason in why).
std::optional<std::string> ReadAtMost(const fs::path& file, size_t most, std::string& why)
{
    RegularFile in(file, why);
    if (!in)
        return std::nullopt;
    std::string bytes(size_t(std::min<uintmax_t>(in.size + 1, most)), '\0');
    const ssize_t n = in.read(bytes.data(), bytes.size());
    if (n < 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    bytes.resize(size_t(n));
    return bytes;
}

// The size of a regular file and the FNV-1a hash of its bytes, what a record
// of its contents keeps of it; nothing when it is not one or cannot be read
// (the reason in why).
std::optional<std::pair<uintmax_t, uint64_t>> Hash(RegularFile& in, std::string& why)
{
    if (!in)
        return std::nullopt;
    uint64_t hash = 14695981039346656037ull;
    uintmax_t size = 0;
    char chunk[8192];
    for (ssize_t n; (n = in.read(chunk, sizeof chunk)) != 0;) {
        if (n < 0) {
            why = std::strerror(errno);
            return std::nullopt;
        }
        for (ssize_t i = 0; i < n; ++i)
            hash = (hash ^ uint8_t(chunk[i])) * 1099511628211ull;
        size += uintmax_t(n);
    }
    return std::pair(size, hash);
}

std::optional<std::pair<uintmax_t, uint64_t>> HashFile(const fs::path& file, std::string& why)
{
    RegularFile in(file, why);
    return Hash(in, why);
}

// The line of a contents record that stands for the descriptor file: its
// size and hash; nothing when it cannot be read.
std::optional<std::string> DescriptorLine(const fs::path& file)
{
    std::string why;
    const auto hashed = HashFile(file, why);
    if (!hashed)
        return std::nullopt;
    char line[64];
    std::snprintf(line, sizeof line, "descriptor %ju %016llx\n", hashed->first,
                  static_cast<unsigned long long>(hashed->second));
    return line;
}

// The descriptor line a contents record holds (after its header); nothing
// when the record is missing, is not a regular file (the reason in why) or
// is not one. No more than the two lines can hold is read.
std::optional<std::string> RecordedDescriptorLine(const fs::path& record, std::string& why)
{
    const std::optional<std::string> start = ReadAtMost(record, 128, why);
    const std::string header = kContentsHeader;
    if (!start || start->compare(0, header.size(), header) != 0)
        return std::nullopt;
    const size_t end = start->find('\n', header.size());
    if (end == std::string::npos)
        return std::nullopt;
    return start->substr(header.size(), end + 1 - header.size());
}

// " (why)", or nothing without a reason.
std::string Because(const std::string& why)
{
    return why.empty() ? "" : " (" + why + ")";
}

bool Rename(const fs::path& from, const fs::path& to, std::string& why)
{
    return sys::RenameHeld(from, to, why);
}

bool Remove(const fs::path& path, std::string& why)
{
    return sys::RemoveHeld(path, why);
}

// Renames an entry to another name in its folder, then syncs the folder.
bool RenameSynced(const fs::path& from, const fs::path& to, std::string& why)
{
    const std::optional<sys::HeldFolder> folder = sys::HeldFolder::Open(from.parent_path(), why);
    sys::StepError error;
    if (!folder)
        return false;
    if (sys::RenameSynced(sys::Entry(*folder, from.filename().string()),
                          sys::Entry(*folder, to.filename().string()), error))
        return true;
    why = error.text;
    return false;
}

// The names written are the close's own: whatever stands there goes first,
// so that a link is not followed to overwrite the file it names and the open
// of a named pipe does not wait for a reader. The file is written whole and
// synced, then the folder that holds it.
bool WriteSynced(const fs::path& file, const std::vector<uint8_t>& bytes, std::string& why)
{
    const std::optional<sys::HeldFolder> folder = sys::HeldFolder::Open(file.parent_path(), why);
    if (!folder)
        return false;
    const std::string name = file.filename().string();
    ::unlinkat(folder->fd(), name.c_str(), 0);
    sys::StepError error;
    const sys::At at = sys::Entry(*folder, name);
    const sys::At itself = sys::Entry(*folder, ".");
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const bool written = sys::WriteNewFileSynced(at, text, 0644, error);
    if (written && sys::SyncFolder(itself, error))
        return true;
    why = (written ? itself : at).shown.string() + ": " + error.cause;
    return false;
}

// The bytes of a descriptor file, nothing when it is not a regular file of a
// descriptor's size or cannot be read (its size in `size`, 0 when it has
// none): more than a descriptor is never read.
std::optional<std::vector<uint8_t>> ReadDescriptor(const fs::path& file, uintmax_t& size)
{
    std::string why;
    RegularFile in(file, why);
    size = in ? in.size : 0;
    if (size != kContentDescriptorSize)
        return std::nullopt;
    std::vector<uint8_t> bytes(kContentDescriptorSize);
    if (in.read(reinterpret_cast<char*>(bytes.data()), bytes.size()) != ssize_t(bytes.size()))
        return std::nullopt;
    return bytes;
}

// The device id a descriptor of its full size begins with.
uint32_t DeviceOf(const std::vector<uint8_t>& descriptor)
{
    return (uint32_t(descriptor[0]) << 24) | (uint32_t(descriptor[1]) << 16) |
           (uint32_t(descriptor[2]) << 8) | descriptor[3];
}

// Package names are what PackageFolder takes; a staging name adds a suffix.
bool IsPackageName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// True when the index keeps the descriptor as the entry of the player's
// package of that name.
bool IndexHolds(OnlineStore& store, uint64_t player, const std::string& name,
                const std::vector<uint8_t>& descriptor)
{
    const auto index = store.contentIndex();
    if (std::find(index.begin(), index.end(), std::pair(player, name)) == index.end())
        return false;
    for (const std::vector<uint8_t>& kept : store.contents(player, DeviceOf(descriptor)))
        if (kept == descriptor && DescriptorFileName(kept) == name)
            return true;
    return false;
}

// Records the descriptor kept beside the package, one the settling trusts
// (the close's record names it). One that is not a descriptor's size counts
// as done: it is dropped, the index keeping the earlier descriptor, rather
// than tried again at every start.
bool RecordKeptDescriptor(OnlineStore* store, uint64_t player, const fs::path& package,
                          std::string& why)
{
    const fs::path file = Beside(package, kDescriptorSuffix);
    uintmax_t size = 0;
    const std::optional<std::vector<uint8_t>> bytes = ReadDescriptor(file, size);
    if (!bytes) {
        vell::Log(vell::logcat::Online(), spdlog::level::err,
                  "The new descriptor {} of the saved content is damaged ({} bytes, not {}): the "
                  "index keeps the earlier one",
                  file.string(), size, kContentDescriptorSize);
        return true;
    }
    if (!store ||
        !store->putContent(player, package.filename().string(), DeviceOf(*bytes), *bytes)) {
        why = store ? "the database does not take it: " + store->lastError()
                    : std::string("the database does not take it");
        return false;
    }
    return true;
}

// The lines of a contents record for what the folder holds (the record
// aside), in name order: a file with its size and hash, a folder, anything
// else by its name; then the end line.
std::optional<std::string> ContentsLines(const fs::path& folder, std::string& why)
{
    const std::optional<sys::HeldFolder> top = sys::HeldFolder::Open(folder, why);
    if (!top)
        return std::nullopt;
    std::map<std::string, std::string> lines;
    const auto line = [&](const std::string& name, const struct stat& status,
                          const sys::HeldFolder& parent, const std::string& entry) {
        if (name == kContentsRecord)
            return true;
        if (S_ISREG(status.st_mode)) {
            std::string cause;
            RegularFile in(parent, entry, cause);
            const auto hashed = Hash(in, cause);
            if (!hashed) {
                why = parent.Named(entry).string() + ": " + cause;
                return false;
            }
            char text[64];
            std::snprintf(text, sizeof text, "file %ju %016llx ", hashed->first,
                          static_cast<unsigned long long>(hashed->second));
            lines[name] = text + name + "\n";
        } else {
            lines[name] = (S_ISDIR(status.st_mode) ? "folder " : "other ") + name + "\n";
        }
        return true;
    };
    if (!sys::WalkTree(*top, line, why))
        return std::nullopt;
    std::string text;
    for (const auto& [name, line] : lines)
        text += line;
    return text + "end\n";
}

// Writes the record of the staged files, and of the descriptor beside them,
// into the staging folder and syncs it: the last thing the close puts there
// before it marks the files ready, so that a start takes a ready copy only
// when it is what the close wrote.
bool WriteContentsRecord(const fs::path& package, std::string& why)
{
    const fs::path descriptor = Beside(package, kDescriptorSuffix);
    const std::optional<std::string> descriptorLine = DescriptorLine(descriptor);
    if (!descriptorLine) {
        why = descriptor.string() + ": cannot be read";
        return false;
    }
    const fs::path staged = Beside(package, kStagedSuffix);
    const std::optional<std::string> lines = ContentsLines(staged, why);
    if (!lines)
        return false;
    const std::string text = kContentsHeader + *descriptorLine + *lines;
    return WriteSynced(staged / kContentsRecord, {text.begin(), text.end()}, why);
}

// True when the ready copy beside the package is one a close finished: a
// folder holding its record, exactly the files the record lists, and the
// descriptor the record names beside it. Else false with what is wrong.
bool ReadyIsWhole(const fs::path& package, std::string& wrong)
{
    const fs::path ready = Beside(package, kReadySuffix);
    const std::optional<struct stat> status = sys::HeldStatus(ready);
    if (!status || !S_ISDIR(status->st_mode)) {
        wrong = status ? vell::filesystem::WhyNotAFolder(status->st_mode) : "it is gone";
        return false;
    }
    const fs::path record = ready / kContentsRecord;
    if (!Exists(record)) {
        wrong = "it holds no record of its files: a close of an older build, or none, made it";
        return false;
    }
    std::string why;
    const std::optional<std::string> recorded = RecordedDescriptorLine(record, why);
    if (!recorded) {
        wrong = "its record of its files is damaged" + Because(why);
        return false;
    }
    const fs::path descriptor = Beside(package, kDescriptorSuffix);
    if (!Exists(descriptor)) {
        wrong = "its descriptor is missing";
        return false;
    }
    const std::optional<std::string> descriptorLine = DescriptorLine(descriptor);
    if (descriptorLine != recorded) {
        wrong = "its descriptor is damaged (not the one its files were recorded with)";
        return false;
    }
    const std::optional<std::string> lines = ContentsLines(ready, why);
    if (!lines) {
        wrong = "its files cannot be read: " + why;
        return false;
    }
    // One byte more than the record should hold tells a longer one.
    const std::string expected = kContentsHeader + *descriptorLine + *lines;
    if (ReadAtMost(record, expected.size() + 1, why) != expected) {
        wrong = "its files are not those its record lists";
        return false;
    }
    return true;
}

// The first free name beside the package for an entry taken out of its way:
// "~set-aside", then "~set-aside-2", ... A name the folder cannot hold (the
// package's own is too long for a suffix) has the package's part cut so that
// it can: an entry that can be moved nowhere would be found again at every
// start.
fs::path SetAsideName(const fs::path& package)
{
    const std::string name = package.filename().string();
    const auto nth = [&](int n) {
        const std::string suffix =
            kSetAsideSuffix + (n < 2 ? std::string() : "-" + std::to_string(n));
        const size_t room = NAME_MAX > suffix.size() ? NAME_MAX - suffix.size() : 0;
        return package.parent_path() / (name.substr(0, room) + suffix);
    };
    fs::path aside = nth(1);
    for (int n = 2; Exists(aside); ++n)
        aside = nth(n);
    return aside;
}

// Takes a ready copy that is not whole out of the package's way, the
// descriptor beside it first (alone it would be taken for the new files in
// place): an empty folder or a link is removed, anything else is kept under a
// name of its own beside the package. Logs what was done.
bool SetAsideReady(const fs::path& package, const std::string& wrong, std::string& why)
{
    const fs::path ready = Beside(package, kReadySuffix);
    const fs::path descriptor = Beside(package, kDescriptorSuffix);
    const fs::path folder = package.parent_path();
    const bool hadDescriptor = Exists(descriptor);
    if (hadDescriptor && (!Remove(descriptor, why) || !SyncOne(folder, true, why)))
        return false;
    const std::optional<struct stat> status = sys::HeldStatus(ready);
    const bool link = status && S_ISLNK(status->st_mode);
    std::string done;
    if (link || IsEmptyFolder(ready)) {
        if (!Remove(ready, why))
            return false;
        done = "it is removed";
    } else {
        const fs::path aside = SetAsideName(package);
        if (!Rename(ready, aside, why))
            return false;
        done = "it is set aside as " + aside.string();
    }
    if (!SyncOne(folder, true, why))
        return false;
    vell::Log(vell::logcat::Online(), spdlog::level::warn,
              "The saved content {} has a ready copy {} beside it that no close finished ({}): "
              "nothing of it takes the package's place, {}{}",
              package.string(), ready.string(), wrong, done,
              hadDescriptor ? ", and the descriptor beside it is removed" : "");
    return true;
}

// Removes the record of the files from a package whose new files are in
// place, synced before the descriptor beside it goes: until then a start
// finds the descriptor and finishes this.
bool DropContentsRecord(const fs::path& package, std::string& why)
{
    const fs::path record = package / kContentsRecord;
    return !Exists(record) || (Remove(record, why) && SyncOne(package, true, why));
}

// True when the descriptor kept beside the package (with neither staged nor
// ready files beside it) is one a close wrote and has yet to finish with:
// the new files in place still hold the close's record, which names it, or
// the index holds it already (the close was removing it). Else false with
// what is wrong: a descriptor alone says nothing of the files it stands for.
bool KeptDescriptorIsTheCloses(OnlineStore* store, uint64_t player, const fs::path& package,
                               std::string& wrong)
{
    const fs::path descriptor = Beside(package, kDescriptorSuffix);
    const fs::path record = package / kContentsRecord;
    if (Exists(record)) {
        std::string why;
        const std::optional<std::string> recorded = RecordedDescriptorLine(record, why);
        if (recorded && recorded == DescriptorLine(descriptor))
            return true;
        wrong = recorded ? "it is not the one the package's files were recorded with"
                         : "the package's record of its files is damaged" + Because(why);
        return false;
    }
    uintmax_t size = 0;
    const std::optional<std::vector<uint8_t>> bytes = ReadDescriptor(descriptor, size);
    const std::string name = package.filename().string();
    // A copy of another package's descriptor would index this name.
    const std::string named = bytes ? DescriptorFileName(*bytes) : "";
    if (bytes && named == name && store && IndexHolds(*store, player, name, *bytes))
        return true;
    if (bytes && named != name && IsPackageName(named)) {
        wrong = "it names another package, " + named;
        return false;
    }
    wrong = "the package holds no record of a close that wrote it";
    return false;
}

// Takes a descriptor that no close finished out of the package's way (it
// would be taken for the new files' own): it is set aside under a name of
// its own beside the package, together with the record of a close whose
// descriptor it replaced, and the index keeps the entry it has. Logs what
// was done.
bool SetAsideDescriptor(const fs::path& package, const std::string& wrong, std::string& why)
{
    const fs::path descriptor = Beside(package, kDescriptorSuffix);
    const fs::path aside = SetAsideName(package);
    if (!RenameSynced(descriptor, aside, why))
        return false;
    const bool inPlace = Exists(package / kContentsRecord);
    if (!DropContentsRecord(package, why))
        return false;
    vell::Log(vell::logcat::Online(), spdlog::level::warn,
              "The saved content {} has a new descriptor {} beside it that no close finished "
              "({}): the index keeps the entry it has{}, and the descriptor is set aside as {}",
              package.string(), descriptor.string(), wrong,
              inPlace ? " (the package keeps the new files in place)" : "", aside.string());
    return true;
}

// Steps 4 to 7 for a package whose new files are whole (marked ready), or
// 6 and 7 when they are in place already.
// Earlier files beside a package whose folder is gone: put back in its place;
// or, when they are a link leading out of the user data folder (which no close
// leaves: the earlier files are the package's own folder), the link is
// removed and nothing it leads to is touched, since in the package's place it
// would take the package's writes out of the folder.
bool PutBackEarlier(const fs::path& package, std::string& why)
{
    const fs::path old = Beside(package, kOldSuffix);
    if (!LeadsOutside(old, kernel::DataRoots().userData))
        return Rename(old, package, why);
    if (!Remove(old, why))
        return false;
    vell::Log(vell::logcat::Online(), spdlog::level::warn,
              "The saved content {} has earlier files {} beside it that lead outside the user "
              "data folder {} (a symbolic link, which no close leaves): the link is removed, and "
              "nothing it leads to is touched",
              package.string(), old.string(), kernel::DataRoots().userData.string());
    return true;
}

Outcome FinishReady(OnlineStore* store, uint64_t player, const fs::path& package, std::string& why)
{
    const fs::path ready = Beside(package, kReadySuffix);
    const fs::path old = Beside(package, kOldSuffix);
    const fs::path folder = package.parent_path();
    Outcome o = Outcome::Done;
    if (Exists(ready)) {
        o = RunStep(ContentStep::MoveOldAside, why, [&] {
            // Without the package, "~old" may hold its earlier files already.
            return !Exists(package) || (Remove(old, why) && Rename(package, old, why));
        });
        if (o != Outcome::Done)
            return o;
        o = RunStep(ContentStep::MoveNewIn, why, [&] { return RenameSynced(ready, package, why); });
        if (o != Outcome::Done)
            return o;
    }
    if (Exists(Beside(package, kDescriptorSuffix))) {
        // Kept until it is recorded: a later settling records it then.
        o = RunStep(ContentStep::RecordDescriptor, why,
                    [&] { return RecordKeptDescriptor(store, player, package, why); });
        if (o != Outcome::Done)
            return o;
    }
    return RunStep(ContentStep::DropOld, why, [&] {
        // The earlier files are never the only ones dropped: without the
        // package (removed by something else) they are put back instead.
        const bool earlierDone = Exists(package) ? Remove(old, why)
                                 : Exists(old)   ? PutBackEarlier(package, why)
                                                 : true;
        return earlierDone && DropContentsRecord(package, why) &&
               Remove(Beside(package, kDescriptorSuffix), why) && SyncOne(folder, true, why);
    });
}

enum class Settled { Nothing, Finished, SetAside, Dropped, PutBack };

Outcome Settle(OnlineStore* store, uint64_t player, const fs::path& package, Settled& settled,
               std::string& why)
{
    const fs::path staged = Beside(package, kStagedSuffix);
    const fs::path old = Beside(package, kOldSuffix);
    const fs::path descriptor = Beside(package, kDescriptorSuffix);
    settled = Settled::Nothing;
    const bool ready = Exists(Beside(package, kReadySuffix));
    std::string wrong;
    if (ready && !ReadyIsWhole(package, wrong)) {
        // Not what a close finished: the package stays as it is.
        settled = Settled::SetAside;
        if (!SetAsideReady(package, wrong, why))
            return Outcome::Failed;
    } else if (!ready && Exists(descriptor) && !Exists(staged) &&
               !KeptDescriptorIsTheCloses(store, player, package, wrong)) {
        // Not what a close finished: the index keeps its entry.
        settled = Settled::SetAside;
        if (!SetAsideDescriptor(package, wrong, why))
            return Outcome::Failed;
    } else if (ready || (Exists(descriptor) && !Exists(staged))) {
        settled = Settled::Finished;
        return FinishReady(store, player, package, why);
    }
    if (Exists(staged)) {
        // The descriptor goes first: without the staged files beside it, it
        // would be taken for a package made whole.
        settled = Settled::Dropped;
        if (!Remove(descriptor, why) || !SyncOne(package.parent_path(), true, why) ||
            !Remove(staged, why))
            return Outcome::Failed;
    }
    if (Exists(old)) {
        if (Exists(package)) {
            // A close moves the earlier files aside only with the package
            // out of its place, and removes them before anything else it
            // leaves: beside the package in place they are no close's.
            if (!Remove(old, why) || !SyncOne(package.parent_path(), true, why))
                return Outcome::Failed;
            vell::Log(vell::logcat::Online(), spdlog::level::warn,
                      "The saved content {} has earlier files {} beside it that no close needs "
                      "(the package is in place): they are removed",
                      package.string(), old.string());
        } else {
            const bool linkedOut = LeadsOutside(old, kernel::DataRoots().userData);
            if (!linkedOut)
                settled = Settled::PutBack;
            else if (settled == Settled::Nothing)
                settled = Settled::SetAside; // said as it is done
            if (!PutBackEarlier(package, why))
                return Outcome::Failed;
        }
    }
    if (settled != Settled::Nothing && !SyncOne(package.parent_path(), true, why))
        return Outcome::Failed;
    return Outcome::Done;
}

// Settles the package and says what was done.
bool SettleAndLog(OnlineStore* store, uint64_t player, const fs::path& package, Settled& settled)
{
    std::string why;
    const std::string name = package.filename().string();
    const auto index =
        store ? store->contentIndex() : std::vector<std::pair<uint64_t, std::string>>{};
    const bool indexed =
        std::find(index.begin(), index.end(), std::pair(player, name)) != index.end();
    const Outcome o = Settle(store, player, package, settled, why);
    if (o == Outcome::Ended)
        return false;
    if (o == Outcome::Failed) {
        // Whatever else is left, the package keeps a folder when one is there.
        const fs::path old = Beside(package, kOldSuffix);
        std::string ignored;
        if (!Exists(package) && Exists(old))
            PutBackEarlier(package, ignored);
        vell::Log(vell::logcat::Online(), spdlog::level::err,
                  "The saved content {} was being made again when that was interrupted, and what "
                  "it left cannot be settled: {}",
                  package.string(), why);
        return false;
    }
    switch (settled) {
    case Settled::Nothing:
    case Settled::SetAside: // said as it was done
        break;
    case Settled::Finished:
        if (indexed)
            vell::Log(vell::logcat::Online(), spdlog::level::warn,
                      "The saved content {} was being made again when that was interrupted after "
                      "its new files were whole: it keeps them, and its new descriptor is "
                      "recorded",
                      package.string());
        else
            vell::Log(vell::logcat::Online(), spdlog::level::warn,
                      "The saved content {} was being made for the first time when that was "
                      "interrupted after its files were whole: it is listed with them",
                      package.string());
        break;
    case Settled::Dropped:
        if (Exists(package))
            vell::Log(vell::logcat::Online(), spdlog::level::warn,
                      "The saved content {} was being made again when that was interrupted: the "
                      "unfinished new files are dropped, and it keeps its earlier ones",
                      package.string());
        else
            vell::Log(vell::logcat::Online(), spdlog::level::warn,
                      "The saved content {} was being made for the first time when that was "
                      "interrupted: its unfinished files are dropped (it was never whole, and "
                      "is not listed)",
                      package.string());
        break;
    case Settled::PutBack:
        vell::Log(vell::logcat::Online(), spdlog::level::warn,
                  "The saved content {} was being made again when that was interrupted: its "
                  "earlier files are put back",
                  package.string());
        break;
    }
    return true;
}

std::optional<uint64_t> PlayerOfFolder(const std::string& name)
{
    if (name.size() != 16)
        return std::nullopt;
    uint64_t id = 0;
    for (char c : name) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        id = id << 4 | uint64_t(digit);
    }
    return id;
}

// Why a package's copy of its descriptor cannot list it as the package
// named `name`; empty when it can.
std::string WhyCopyUnusable(const fs::path& copy, const std::optional<std::vector<uint8_t>>& bytes,
                            uintmax_t size, const std::string& name)
{
    if (!Exists(copy))
        return "it keeps no copy of its descriptor (a build before this one made it)";
    if (!bytes)
        return "its copy of its descriptor " + copy.string() + " is damaged (" +
               std::to_string(size) + " bytes, not " + std::to_string(kContentDescriptorSize) +
               ", or not a file)";
    const std::string named = DescriptorFileName(*bytes);
    if (named != name)
        return "its copy of its descriptor " + copy.string() +
               (IsPackageName(named) ? " names another package, " + named : " names no package");
    return "";
}

// The names of a folder's entries, in order; none when it cannot be read.
std::vector<std::string> FolderNames(const fs::path& path)
{
    std::string why;
    const std::optional<sys::HeldFolder> folder = sys::HeldFolder::Open(path, why);
    std::optional<std::vector<std::string>> names = folder ? folder->List(why) : std::nullopt;
    if (!names)
        return {};
    std::sort(names->begin(), names->end());
    return *names;
}

// Why a package of the index is not whole, as far as can be seen without its
// title: its folder is missing or is none, holds nothing, or holds an empty
// file or a short copy of its descriptor. A close lists a package only once
// its files are synced, so this is a write in place that ended part-way,
// a build before this one cut short, or files taken from under the program.
// Empty when nothing says so.
std::string WhyNotWhole(const fs::path& package)
{
    const std::optional<struct stat> status = sys::HeldStatus(package);
    if (!status)
        return "its folder is missing";
    std::string why;
    const std::optional<sys::HeldFolder> folder = sys::HeldFolder::Open(package, why);
    // A folder that cannot be opened now (no descriptors left) is not known
    // to be short.
    if (!folder)
        return S_ISDIR(status->st_mode) ? std::string()
                                        : vell::filesystem::WhyNotAFolder(status->st_mode);
    std::string wrong;
    bool holds = false;
    const auto look = [&](const std::string& below, const struct stat& st, const sys::HeldFolder&,
                          const std::string&) {
        holds = true;
        if (!S_ISREG(st.st_mode))
            return true;
        if (st.st_size == 0)
            wrong = "its file " + below + " is empty";
        else if (below == kDescriptorCopy && uintmax_t(st.st_size) != kContentDescriptorSize)
            wrong = "its copy of its descriptor " + below + " holds " + std::to_string(st.st_size) +
                    " bytes, not " + std::to_string(kContentDescriptorSize);
        return wrong.empty();
    };
    if (!sys::WalkTree(*folder, look, why) && wrong.empty())
        return ""; // what cannot be read is not known to be short
    if (!wrong.empty())
        return wrong;
    return holds ? "" : "its folder is empty";
}

// Takes a package of the index that is not whole out of it, so that it is not
// listed as if its files were whole: its entry goes, an empty folder is
// removed, a folder holding files is set aside beside it (the files stay for
// whoever wants them), and anything else is left as it is. Logs what was done.
void DropNotWhole(OnlineStore& store, uint64_t player, const fs::path& package,
                  const std::string& wrong)
{
    std::string done;
    if (!store.removeContent(player, package.filename().string()))
        done = "; the index keeps its entry (" + store.lastError() + ")";
    else
        done = "; its entry is dropped";
    const std::optional<struct stat> status = sys::HeldStatus(package);
    std::string why;
    if (status && S_ISDIR(status->st_mode)) {
        const bool empty = IsEmptyFolder(package);
        const fs::path aside = SetAsideName(package);
        if (!(empty ? Remove(package, why) : Rename(package, aside, why)) ||
            !SyncOne(package.parent_path(), true, why))
            done += ", and its folder is left (" + why + ")";
        else
            done += empty ? ", and its empty folder is removed"
                          : ", and its files are set aside as " + aside.string();
    }
    vell::Log(vell::logcat::Online(), spdlog::level::warn,
              "The saved content {} is in the index, but {}: it is not whole, so it is not "
              "listed{}",
              package.string(), wrong, done);
}

// Removes a package folder that holds nothing and that no entry of the index
// names: what a creation that ended before its first file leaves (a build
// before this one made the package's folder first).
void RemoveIfEmpty(const fs::path& package)
{
    if (!IsEmptyFolder(package))
        return;
    std::string why;
    if (!Remove(package, why) || !SyncOne(package.parent_path(), true, why)) {
        vell::Log(vell::logcat::Online(), spdlog::level::warn,
                  "The saved content folder {} is empty and no entry of the index names it, but "
                  "it cannot be removed: {}",
                  package.string(), why);
        return;
    }
    vell::Log(vell::logcat::Online(), spdlog::level::warn,
              "The saved content folder {} was empty and no entry of the index named it (a "
              "creation that did not finish left it): it is removed",
              package.string());
}

// After a damaged database was salvaged: each whole package in the player's
// folder that no entry of the index names (the salvage lost its row) is
// listed again from the copy of its descriptor it keeps. One without a copy
// that names it is logged and left unlisted, its files as they are: the
// content type and the display name of a descriptor are the title's, and
// nothing on the disk but the copy tells them.
void ListAgainLostPackages(OnlineStore& store, uint64_t player, const fs::path& players,
                           const fs::path& userData)
{
    std::set<std::string> indexed;
    for (const auto& [of, name] : store.contentIndex())
        if (of == player)
            indexed.insert(name);
    for (const std::string& name : FolderNames(players)) {
        const fs::path package = players / name;
        if (!IsPackageName(name) || indexed.count(name) || !sys::HeldIsFolder(package) ||
            !IsInside(package, userData))
            continue;
        const fs::path copy = package / kDescriptorCopy;
        uintmax_t size = 0;
        const std::optional<std::vector<uint8_t>> bytes = ReadDescriptor(copy, size);
        std::string why = Exists(package / kContentsRecord)
                              ? "a close of it did not finish"
                              : WhyCopyUnusable(copy, bytes, size, name);
        if (why.empty() && store.putContent(player, name, DeviceOf(*bytes), *bytes)) {
            vell::Log(vell::logcat::Online(), spdlog::level::warn,
                      "The saved content {} was not in the index the damaged database left: it "
                      "is listed again from the copy of its descriptor it keeps",
                      package.string());
            continue;
        }
        if (why.empty())
            why = "the database does not take it: " + store.lastError();
        vell::Log(vell::logcat::Online(), spdlog::level::warn,
                  "The saved content {} is on the disk but not in the index the damaged database "
                  "left, and it cannot be listed again: {}; it is found but not listed, its files "
                  "kept as they are",
                  package.string(), why);
    }
}

} // namespace

std::string DescriptorFileName(const std::vector<uint8_t>& descriptor)
{
    std::string name;
    for (uint32_t i = 0; i < kContentFileNameSize; ++i) {
        const size_t at = kContentFileNameOffset + i;
        if (at >= descriptor.size() || descriptor[at] == 0)
            break;
        name.push_back(char(descriptor[at]));
    }
    return name;
}

bool WriteDescriptorCopy(const fs::path& folder, const std::vector<uint8_t>& descriptor,
                         std::string& why)
{
    return WriteSynced(folder / kDescriptorCopy, descriptor, why);
}

std::optional<fs::path> PackageFolder(uint64_t player, const std::string& fileName)
{
    if (!IsPackageName(fileName))
        return std::nullopt;
    const fs::path root = kernel::DataRoots().userData;
    if (root.empty())
        return std::nullopt;
    char id[24];
    std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(player));
    const fs::path folder = root / "Content" / id / fileName;
    if (!sys::UserFolderInPlace(folder, "saved content"))
        return std::nullopt; // the name leads to another folder now
    return folder;
}

fs::path StagingFolder(const fs::path& package)
{
    return Beside(package, kStagedSuffix);
}

bool SyncTree(const fs::path& folder, std::string& why)
{
    const std::optional<sys::HeldFolder> top = sys::HeldFolder::Open(folder, why);
    if (!top)
        return false;
    const auto sync = [&](const std::string&, const struct stat& status,
                          const sys::HeldFolder& parent, const std::string& name) {
        if (S_ISREG(status.st_mode))
            return SyncFileAt(parent, name, why);
        if (!S_ISDIR(status.st_mode))
            return true;
        const std::optional<sys::HeldFolder> inner = parent.Folder(name, why);
        return inner && inner->Sync(why);
    };
    return sys::WalkTree(*top, sync, why) && top->Sync(why);
}

bool SyncParentFolders(const fs::path& package, std::string& why)
{
    const fs::path root = kernel::DataRoots().userData;
    for (fs::path folder = package.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (!SyncOne(folder, true, why))
            return false;
        if (folder == root || folder == folder.parent_path())
            break;
    }
    return true;
}

bool CommitStaged(OnlineStore* store, uint64_t player, const fs::path& package,
                  const std::vector<uint8_t>& descriptor)
{
    const fs::path staged = StagingFolder(package);
    const fs::path folder = package.parent_path();
    // Made the first time: no earlier files to keep or go back to.
    const bool first = !Exists(package) && !Exists(Beside(package, kOldSuffix));
    std::string why;
    Outcome o = RunStep(ContentStep::SyncFiles, why, [&] { return SyncTree(staged, why); });
    if (o == Outcome::Done)
        o = RunStep(ContentStep::WriteDescriptor, why, [&] {
            return WriteSynced(Beside(package, kDescriptorSuffix), descriptor, why);
        });
    bool marked = false;
    if (o == Outcome::Done) {
        o = RunStep(ContentStep::MarkReady, why, [&] {
            return WriteContentsRecord(package, why) &&
                   RenameSynced(staged, Beside(package, kReadySuffix), why);
        });
        marked = o == Outcome::Done;
    }
    if (o == Outcome::Done)
        o = FinishReady(store, player, package, why);
    if (o == Outcome::Done)
        return true;
    if (o == Outcome::Ended)
        return false;
    if (first && !(store && IndexHolds(*store, player, package.filename().string(), descriptor))) {
        // A package made the first time is listed whole or not at all: one
        // the index did not take is taken away again (descriptor first), so
        // that no later start lists what the player was told failed.
        std::string left;
        for (const fs::path& made :
             {Beside(package, kDescriptorSuffix), Beside(package, kReadySuffix), staged, package})
            if (std::string cause; !Remove(made, cause))
                left += " (" + cause + ")";
        if (std::string cause; !SyncOne(folder, true, cause))
            left += " (" + cause + ")";
        vell::Log(vell::logcat::Online(), spdlog::level::err,
                  "The saved content {} is not made: {}{}", package.string(), why,
                  left.empty() ? "" : "; what it left cannot all be removed" + left);
        return false;
    }
    // Once the ready files have gone into the package's place they are its
    // files, whatever fails after (recording the descriptor, removing the
    // earlier files): that only leaves the index or the folder to tidy.
    const auto inPlace = [&] { return marked && !Exists(Beside(package, kReadySuffix)); };
    if (inPlace())
        vell::Log(vell::logcat::Online(), spdlog::level::err,
                  "The new files of the saved content {} are in place, but the close cannot "
                  "finish: {}",
                  package.string(), why);
    else
        vell::Log(vell::logcat::Online(), spdlog::level::err,
                  "Cannot put the new files of the saved content {} in place: {}", package.string(),
                  why);
    // Past the mark the new files are the package's: the settling finishes
    // putting them in place, or else the earlier files are kept.
    Settled settled = Settled::Nothing;
    const bool settledNow = SettleAndLog(store, player, package, settled);
    if (inPlace() && Exists(package)) {
        if (!settledNow)
            vell::Log(vell::logcat::Online(), spdlog::level::warn,
                      "The saved content {} keeps its new files; the next start finishes what "
                      "the close left (until then it is listed with its earlier descriptor)",
                      package.string());
        return true;
    }
    return settledNow && settled == Settled::Finished;
}

bool DropStaged(const fs::path& package, std::string& why)
{
    return Remove(StagingFolder(package), why) && SyncOne(package.parent_path(), true, why);
}

bool SettlePackage(OnlineStore* store, uint64_t player, const fs::path& package)
{
    Settled settled = Settled::Nothing;
    return SettleAndLog(store, player, package, settled);
}

void SettleContent(OnlineStore& store, const fs::path& userData)
{
    const fs::path content = userData / "Content";
    const auto index = store.contentIndex();
    if (sys::HeldIsFolder(content) && IsInside(content, userData)) {
        for (const std::string& id : FolderNames(content)) {
            const fs::path players = content / id;
            const std::optional<uint64_t> player = PlayerOfFolder(id);
            if (!player || !sys::HeldIsFolder(players) || !IsInside(players, userData))
                continue;
            std::set<std::string> packages;
            for (const std::string& name : FolderNames(players)) {
                const size_t mark = name.find('~');
                if (mark != std::string::npos && IsPackageName(name.substr(0, mark)))
                    packages.insert(name.substr(0, mark));
            }
            for (const std::string& name : packages)
                SettlePackage(&store, *player, players / name);
            for (const std::string& name : FolderNames(players))
                if (IsPackageName(name) &&
                    std::find(index.begin(), index.end(), std::pair(*player, name)) == index.end())
                    RemoveIfEmpty(players / name);
            // Only after a salvage: on any other start a package without an
            // entry is one whose entry went on purpose.
            if (store.setAside() && store.setAside()->damaged)
                ListAgainLostPackages(store, *player, players, userData);
        }
    }
    for (const auto& [player, fileName] : index) {
        const std::optional<fs::path> folder = PackageFolder(player, fileName);
        if (!folder)
            continue;
        if (const std::string wrong = WhyNotWhole(*folder); !wrong.empty())
            DropNotWhole(store, player, *folder, wrong);
    }
}

void SetContentStepHook(ContentStepHook hook)
{
    StepHook() = std::move(hook);
}

} // namespace vell::online
