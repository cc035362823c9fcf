#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "runtime/cvar/cvar.h"

namespace vell::cvar {
namespace {

// The table of per-category log levels, read by the logging set-up.
constexpr std::string_view kLogLevelsTable = "log_levels";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// More than any settings file holds: a bigger one is not read into memory.
constexpr off_t kMaxConfigBytes = off_t(16) << 20;

ConfigWriteHook& WriteHook()
{
    static ConfigWriteHook hook;
    return hook;
}

void Report(const std::filesystem::path& path, const toml::source_region& where,
            std::string_view reason)
{
    std::string line = fmt::format("{}:{}: {}", path.string(), where.begin.line, reason);
    fmt::print(stderr, "{}\n", line);
    AddFlagNotice(std::move(line));
}

// The text a TOML value gives a flag of this kind, or nothing when the value's
// type does not fit: strings fit every kind (the flag's setter judges them),
// booleans fit boolean flags, integers fit number flags.
std::optional<std::string> ValueText(const toml::node& node, FlagKind kind)
{
    if (const auto* text = node.as_string())
        return text->get();
    if (const auto* boolean = node.as_boolean(); boolean && kind == FlagKind::Boolean)
        return std::string(FormatBoolean(boolean->get()));
    if (const auto* integer = node.as_integer(); integer && kind == FlagKind::UInt32)
        return std::to_string(integer->get());
    return std::nullopt;
}

void ApplyKey(const std::filesystem::path& path, const toml::key& key, const toml::node& node)
{
    const std::optional<FlagInfo> flag = FindFlag(key.str());
    if (!flag) {
        Report(path, key.source(), fmt::format("unknown flag '{}'", key.str()));
        return;
    }
    const std::optional<std::string> text = ValueText(node, flag->kind);
    if (!text) {
        Report(path, key.source(), fmt::format("'{}' has a value of the wrong kind", key.str()));
        return;
    }
    if (SetFlag(flag->name, *text, FlagSource::ConfigFile) == SetResult::BadValue)
        Report(path, key.source(), DescribeBadValue(flag->name, *text));
}

std::optional<uint64_t> ParseNumber(std::string_view text)
{
    uint64_t number = 0;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, number);
    if (text.empty() || error != std::errc() || ptr != end)
        return std::nullopt;
    return number;
}

// Whether the reader, given this value, sets the flag to the value it has.
bool ReadsAs(const toml::node& node, const FlagInfo& flag)
{
    const std::optional<std::string> text = ValueText(node, flag.kind);
    if (!text)
        return false;
    switch (flag.kind) {
    case FlagKind::Boolean:
        return ParseBoolean(*text) == ParseBoolean(flag.value);
    case FlagKind::UInt32: {
        const std::optional<uint64_t> number = ParseNumber(*text);
        return number && number == ParseNumber(flag.value);
    }
    case FlagKind::String:
        break;
    }
    return *text == flag.value;
}

// Every value the reader would set the flag from: a key of the top level, or
// one of a category table.
std::vector<const toml::node*> KeysOf(const toml::table& root, std::string_view name)
{
    std::vector<const toml::node*> found;
    auto take = [&](const toml::node* node) {
        // A table or a list of tables under the flag's name sets no flag and
        // is no value that could be rewritten on its line.
        if (node && !node->is_table() && !node->is_array_of_tables())
            found.push_back(node);
    };
    take(root.get(name));
    for (const auto& [key, node] : root)
        if (const toml::table* category = node.as_table(); category && key.str() != kLogLevelsTable)
            take(category->get(name));
    return found;
}

// A basic string: quotes, backslashes and control characters escaped.
std::string StringText(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (uint8_t(c) < 0x20 || c == 0x7F)
                out += fmt::format("\\u{:04X}", unsigned(uint8_t(c)));
            else
                out += c;
        }
    }
    return out + "\"";
}

// A key as TOML writes it: bare when it can be.
std::string KeyText(std::string_view name)
{
    const bool bare = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
    return bare ? std::string(name) : StringText(name);
}

// The flag's value as a TOML value of its kind.
std::string ValueLiteral(const FlagInfo& flag)
{
    switch (flag.kind) {
    case FlagKind::Boolean:
        return FormatBoolean(ParseBoolean(flag.value));
    case FlagKind::UInt32:
        if (ParseNumber(flag.value))
            return flag.value;
        break;
    case FlagKind::String:
        break;
    }
    return StringText(flag.value);
}

// The settings file as lines, to find places in it by the parser's positions.
class ConfigText {
  public:
    explicit ConfigText(std::string_view text) : text_(text)
    {
        starts_.push_back(0);
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n')
                starts_.push_back(i + 1);
        if (starts_.back() == text.size() && starts_.size() > 1)
            starts_.pop_back(); // the line break ends the last line; no line follows
        // The file's line break is its first one's, wherever that ends: also
        // after the last line (a file of one line).
        const size_t first_break = text.find('\n');
        crlf_ = first_break != std::string_view::npos && first_break > 0 &&
                text[first_break - 1] == '\r';
    }

    size_t lines() const { return text_.empty() ? 0 : starts_.size(); }
    size_t LineStart(size_t line) const
    {
        return line < starts_.size() ? starts_[line] : text_.size();
    }
    // The line without its line break and, on the first line, the byte order mark.
    std::string_view Line(size_t line) const
    {
        size_t begin = LineStart(line);
        size_t end = line + 1 < starts_.size() ? starts_[line + 1] : text_.size();
        if (line == 0 && text_.substr(0, kByteOrderMark.size()) == kByteOrderMark)
            begin += kByteOrderMark.size();
        std::string_view out = text_.substr(begin, end - begin);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.remove_suffix(1);
        return out;
    }
    // The first character that is not a space or a tab, or 0 on a blank line.
    char Lead(size_t line) const
    {
        for (const char c : Line(line))
            if (c != ' ' && c != '\t')
                return c;
        return 0;
    }
    // The byte offset of a parser position: 1-based lines, and columns that
    // count characters (a character of several UTF-8 bytes is one column).
    size_t Offset(const toml::source_position& at) const
    {
        const size_t line = at.line > 0 ? at.line - 1 : 0;
        if (line >= starts_.size())
            return text_.size();
        size_t offset = LineStart(line);
        if (line == 0 && text_.substr(0, kByteOrderMark.size()) == kByteOrderMark)
            offset += kByteOrderMark.size();
        for (uint32_t column = 1; column < at.column && offset < text_.size(); ++column) {
            ++offset;
            while (offset < text_.size() && (uint8_t(text_[offset]) & 0xC0) == 0x80)
                ++offset;
        }
        return offset;
    }
    const char* line_break() const { return crlf_ ? "\r\n" : "\n"; }
    bool ends_with_line_break() const { return text_.empty() || text_.back() == '\n'; }

  private:
    std::string_view text_;
    std::vector<size_t> starts_;
    bool crlf_ = false;
};

// Marks the lines that continue a value begun on an earlier line (a string
// or a list over several lines): they are neither keys nor table headers.
void MarkContinuedLines(const toml::node& node, std::vector<bool>& continued)
{
    if (const toml::table* table = node.as_table()) {
        for (const auto& [key, child] : *table)
            MarkContinuedLines(child, continued);
        return;
    }
    if (const toml::array* array = node.as_array()) {
        for (const toml::node& child : *array)
            MarkContinuedLines(child, continued);
        if (array->is_array_of_tables())
            return;
    }
    const toml::source_region& where = node.source();
    for (size_t line = where.begin.line; line < where.end.line && line < continued.size(); ++line)
        continued[line] = true;
}

// Where keys of the top level that the file does not hold yet go: after its
// last key above the first table header, else before the first header (and
// the comment lines right above it, which speak of it), else at the end.
size_t TopLevelEnd(const ConfigText& text, const toml::table& root, bool& before_header)
{
    std::vector<bool> continued(text.lines(), false);
    MarkContinuedLines(root, continued);
    size_t header = text.lines();
    for (size_t line = 0; line < text.lines(); ++line)
        if (!continued[line] && text.Lead(line) == '[') {
            header = line;
            break;
        }
    before_header = false;
    for (size_t line = header; line-- > 0;) {
        const char lead = text.Lead(line);
        if (continued[line] || (lead != 0 && lead != '#'))
            return text.LineStart(line + 1);
    }
    if (header == text.lines())
        return text.LineStart(header);
    size_t first = header;
    while (first > 0 && text.Lead(first - 1) == '#')
        --first;
    before_header = true;
    return text.LineStart(first);
}

struct TextEdit {
    size_t offset;
    size_t length;
    std::string text;
};

// The settings file's text with the flags' values: each key the file holds
// for a flag gets the flag's value in place, where it does not read as that
// value already; flags the file does not hold are added at the top level.
// Every other byte (comments, blank lines, other keys and tables) stays.
std::string EditConfigText(std::string_view original, const toml::table& root,
                           const std::vector<FlagInfo>& flags)
{
    const ConfigText text(original);
    std::vector<TextEdit> edits;
    std::string added;
    for (const FlagInfo& flag : flags) {
        const std::vector<const toml::node*> keys = KeysOf(root, flag.name);
        if (keys.empty())
            added += KeyText(flag.name) + " = " + ValueLiteral(flag) + text.line_break();
        for (const toml::node* node : keys) {
            if (ReadsAs(*node, flag))
                continue;
            const size_t begin = text.Offset(node->source().begin);
            const size_t end = std::max(begin, text.Offset(node->source().end));
            edits.push_back({begin, end - begin, ValueLiteral(flag)});
        }
    }
    if (!added.empty()) {
        bool before_header = false;
        const size_t at = TopLevelEnd(text, root, before_header);
        if (at == original.size() && !text.ends_with_line_break())
            added.insert(0, text.line_break());
        if (before_header)
            added += text.line_break();
        edits.push_back({at, 0, std::move(added)});
    }
    std::sort(edits.begin(), edits.end(),
              [](const TextEdit& a, const TextEdit& b) { return a.offset > b.offset; });
    std::string out(original);
    for (const TextEdit& edit : edits)
        out.replace(edit.offset, edit.length, edit.text);
    return out;
}

// The flags a save writes: those set from the file or changed while the
// program runs.
std::vector<FlagInfo> SavedFlags()
{
    std::vector<FlagInfo> flags = ListFlags();
    std::erase_if(flags, [](const FlagInfo& flag) {
        return flag.source != FlagSource::ConfigFile && flag.source != FlagSource::Runtime;
    });
    return flags;
}

std::optional<toml::table> ParseText(std::string_view text, const std::filesystem::path& path,
                                     std::string& reason)
{
    try {
        return toml::parse(text, std::string_view(path.string()));
    } catch (const toml::parse_error& error) {
        reason = fmt::format("line {}: {}", error.source().begin.line, error.description());
        return std::nullopt;
    }
}

// Whether text is UTF-8, as a TOML file must be: no stray continuation
// bytes, no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view text)
{
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = uint8_t(text[i]);
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x06 ? 2
                              : (lead >> 4) == 0x0E ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        if (length == 0 || i + length > text.size())
            return false;
        uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k) {
            const uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Whether the text sets every flag to the value it has, wherever it names it.
bool ReadsBack(std::string_view text, const std::filesystem::path& path,
               const std::vector<FlagInfo>& flags, std::string& reason)
{
    const std::optional<toml::table> root = ParseText(text, path, reason);
    if (!root) {
        reason =
            fmt::format("the new settings would not read back ({}); it was left as it is", reason);
        return false;
    }
    for (const FlagInfo& flag : flags) {
        const std::vector<const toml::node*> keys = KeysOf(*root, flag.name);
        if (keys.empty() || !std::all_of(keys.begin(), keys.end(), [&](const toml::node* node) {
                return ReadsAs(*node, flag);
            })) {
            reason = fmt::format(
                "the value of {} would not read back the same; it was left as it is", flag.name);
            return false;
        }
    }
    return true;
}

// Reads the file whole; a missing one reads as empty. Gives the permissions
// of a file that is there.
bool ReadConfigText(const std::filesystem::path& path, std::string& text,
                    std::optional<mode_t>& mode, std::string& reason)
{
    // Without waiting on a FIFO's writer: only a file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        reason = std::strerror(errno);
        return false;
    }
    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0;
    reason = ok ? "" : std::strerror(errno);
    if (ok && !S_ISREG(status.st_mode))
        reason = "it is not a file";
    else if (ok && status.st_size > kMaxConfigBytes)
        reason = fmt::format("it holds more than {} bytes", kMaxConfigBytes);
    ok = ok && reason.empty();
    char buffer[16384];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (text.size() + size_t(n) > size_t(kMaxConfigBytes)) {
            reason = fmt::format("it holds more than {} bytes", kMaxConfigBytes);
            ok = false;
        } else {
            text.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    if (ok)
        mode = status.st_mode & 07777;
    return ok;
}

// Runs one step of the write, unless the test's hook fails it: 0, or the
// errno the step failed with.
template <class Call> int RunStep(ConfigWriteStep step, Call call)
{
    if (const ConfigWriteHook& hook = WriteHook())
        if (const int injected = hook(step))
            return injected;
    return call() ? 0 : errno;
}

int WriteAllText(int fd, std::string_view text)
{
    for (size_t done = 0; done < text.size();) {
        ssize_t n = 0;
        const int error = RunStep(ConfigWriteStep::Write, [&] {
            n = ::write(fd, text.data() + done, text.size() - done);
            return n >= 0;
        });
        if (error == EINTR)
            continue;
        if (error)
            return error;
        if (n == 0)
            return EIO; // the system took none of the bytes and said nothing
        done += size_t(n);
    }
    return 0;
}

// The new file of this save: "<file>.<pid>.new", or with "-<n>" after the pid
// where a file of that name stands already (one a save of an earlier program
// of this pid left). Made exclusively: a name that stands is never opened,
// followed or removed, so whatever another save made stays its own.
int OpenOwnNewFile(const std::filesystem::path& path, std::string& name)
{
    const std::string stem = fmt::format("{}.{}", path.string(), ::getpid());
    for (int n = 0; n < 100; ++n) {
        name = n == 0 ? stem + ".new" : fmt::format("{}-{}.new", stem, n);
        const int fd = ::open(
            name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1; // errno: EEXIST
}

// Replaces the file with text whole: a new file of this save's own beside
// it, written, synced and closed, renamed over it, and the folder synced so
// that the rename lasts. Any failure leaves the file as it was and no new
// file behind. True only when the file in place is the one this save wrote.
bool ReplaceConfigFile(const std::filesystem::path& path, std::string_view text,
                       std::optional<mode_t> mode, std::string& reason)
{
    std::string next;
    int fd = -1;
    int error = RunStep(ConfigWriteStep::Open, [&] {
        fd = OpenOwnNewFile(path, next);
        return fd >= 0;
    });
    if (!error && mode && ::fchmod(fd, *mode) != 0)
        error = errno;
    if (!error)
        error = WriteAllText(fd, text);
    if (!error)
        error = RunStep(ConfigWriteStep::Sync, [&] { return ::fsync(fd) == 0; });
    struct stat written {};
    if (!error && ::fstat(fd, &written) != 0)
        error = errno;
    const bool made = fd >= 0;
    if (made) {
        // The descriptor goes whether or not the close reports an error.
        const bool closed = ::close(fd) == 0;
        const int close_error = RunStep(ConfigWriteStep::Close, [&] { return closed; });
        error = error ? error : close_error;
    }
    if (!error)
        error = RunStep(ConfigWriteStep::Rename,
                        [&] { return ::rename(next.c_str(), path.c_str()) == 0; });
    if (error) {
        if (made)
            ::unlink(next.c_str());
        reason = std::strerror(error);
        return false;
    }
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    error = folder_fd < 0 ? errno : RunStep(ConfigWriteStep::SyncFolder, [&] {
        // A file system that cannot sync a folder says EINVAL: the rename is
        // all it offers.
        return ::fsync(folder_fd) == 0 || errno == EINVAL;
    });
    if (folder_fd >= 0)
        ::close(folder_fd);
    if (error) {
        reason = fmt::format("{} (the new settings are in place but may not outlast a power cut)",
                             std::strerror(error));
        return false;
    }
    // A program that takes no lock (an editor, an older build) may have put
    // its own file in place since.
    struct stat in_place {};
    if (::stat(path.c_str(), &in_place) != 0 || in_place.st_dev != written.st_dev ||
        in_place.st_ino != written.st_ino) {
        reason = "another program replaced it at the same time; this save's settings are not "
                 "in it";
        return false;
    }
    return true;
}

// How long a save waits for another one of the same file (in this program or
// another) to finish: a save takes well under a second, one that holds the
// lock longer is stuck on its disk.
constexpr auto kLockWait = std::chrono::seconds(10);

// The lock that lets one save of a file at a time read, edit and replace it:
// an exclusive lock on "<file>.lock" beside it, which stays (empty) after
// the save. Two saves at once would otherwise both edit the text the file had
// before either, and the later rename would drop the earlier save's values.
// A file system that takes no lock leaves the saves unserialised (each still
// writes a file of its own).
class SaveLock {
  public:
    SaveLock() = default;
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
    ~SaveLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // lets the lock go
    }

    bool Take(const std::filesystem::path& file, std::string& reason)
    {
        const std::string name = file.string() + ".lock";
        // Without following a link to make a file where it leads.
        const int error = RunStep(ConfigWriteStep::Lock, [&] {
            fd_ = ::open(name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                         0644);
            return fd_ >= 0;
        });
        struct stat status {};
        if (error == ELOOP ||
            (!error && (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)))) {
            reason = fmt::format("its lock {} is not a file; it was left as it is", name);
            return false;
        }
        if (error) {
            reason = std::strerror(error);
            return false;
        }
        const auto until = std::chrono::steady_clock::now() + kLockWait;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                return true;
            if (std::chrono::steady_clock::now() >= until) {
                reason = fmt::format("another save of it did not finish within {} s; it was left "
                                     "as it is",
                                     kLockWait.count());
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

  private:
    int fd_ = -1;
};

} // namespace

void SetConfigWriteHook(ConfigWriteHook hook)
{
    WriteHook() = std::move(hook);
}

bool SaveConfig(const std::filesystem::path& path, std::string& reason)
{
    // A link is followed: the file it names is the one replaced.
    std::filesystem::path file = path;
    std::error_code link_error;
    if (std::filesystem::is_symlink(path, link_error)) {
        file = std::filesystem::canonical(path, link_error);
        if (link_error) {
            reason = fmt::format("the link does not lead to a file ({})", link_error.message());
            return false;
        }
    }
    // Held from the read to the rename, so that a save edits the text the
    // save before it put in place.
    SaveLock lock;
    if (!lock.Take(file, reason))
        return false;
    std::string text;
    std::optional<mode_t> mode;
    if (!ReadConfigText(file, text, mode, reason)) {
        reason = fmt::format("it cannot be read ({}); it was left as it is", reason);
        return false;
    }
    const std::optional<toml::table> root = ParseText(text, file, reason);
    if (!root) {
        reason = fmt::format("it does not read as settings ({}); it was left as it is", reason);
        return false;
    }
    const std::vector<FlagInfo> flags = SavedFlags();
    for (const FlagInfo& flag : flags) {
        if (!IsUtf8(flag.value)) {
            reason = fmt::format("the value of {} is not UTF-8 text, which the file cannot hold; "
                                 "it was left as it is",
                                 flag.name);
            return false;
        }
    }
    const std::string edited = EditConfigText(text, *root, flags);
    if (!ReadsBack(edited, file, flags, reason))
        return false;
    return ReplaceConfigFile(file, edited, mode, reason);
}

bool LoadConfig(const std::filesystem::path& path)
{
    std::error_code error;
    if (const auto status = std::filesystem::status(path, error);
        !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        std::string line =
            fmt::format("{}: not a file; the configuration is skipped", path.string());
        fmt::print(stderr, "{}\n", line);
        AddFlagNotice(std::move(line));
        return false;
    }
    toml::table root;
    try {
        root = toml::parse_file(path.string());
    } catch (const toml::parse_error& error) {
        Report(path, error.source(), fmt::format("{}; file skipped", error.description()));
        return false;
    }
    for (const auto& [key, node] : root) {
        const toml::table* category = node.as_table();
        if (!category) {
            ApplyKey(path, key, node);
            continue;
        }
        if (key.str() == kLogLevelsTable)
            continue;
        for (const auto& [inner_key, inner_node] : *category)
            ApplyKey(path, inner_key, inner_node);
    }
    return true;
}

} // namespace vell::cvar
