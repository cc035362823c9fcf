/*
 * Holds the process's flags, change callbacks and pending notices in one Registry behind one
 * mutex. A flag enters through RegisterFlag, which stores its default; SetFlag then checks
 * lifecycle, source rank, choices and the setter, in that order, before it records the new source
 * and notifies. Queries hand out copies, which stay valid after the lock is released. The mutex is
 * not recursive: an entry's set and get functions, and the change passed to Modify, run while it
 * is held and must not call back into these functions.
 */
#include "runtime/cvar/registry.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include <fmt/format.h>

namespace vell::cvar {
namespace {

struct Flag {
    FlagEntry entry;
    // Where the last accepted value came from; SetFlag ranks later start-up sources against it.
    FlagSource source = FlagSource::Default;
};

struct Callback {
    uint64_t id;
    std::string name;
    ChangeCallback function;
};

// Setters run under the registry lock; change callbacks run after it is
// released, so that a callback may read or set flags.
struct Registry {
    std::mutex mutex;
    // Ordered by name, which ListFlags relies on; std::less<> lets find take a string_view without
    // building a string.
    std::map<std::string, Flag, std::less<>> flags;
    std::vector<Callback> callbacks;
    uint64_t next_callback_id = 1;
    std::vector<std::string> notices;
};

constexpr size_t kMostNotices = 64;

// A boolean is true only for 1, yes and true; these words mean false.
bool IsBooleanWord(std::string_view value)
{
    for (std::string_view word : {"1", "yes", "true", "0", "no", "false", ""})
        if (value == word)
            return true;
    return false;
}

Registry& GetRegistry()
{
    // A RegisteredFlag calls in here from its constructor, so for a static flag the registry is
    // complete first and destroyed last, and the flag's destructor can still unregister.
    static Registry registry;
    return registry;
}

FlagInfo MakeInfo(const Flag& flag)
{
    const FlagEntry& e = flag.entry;
    // Filled by position, so the order must match FlagInfo's fields. The getter runs here, under
    // the caller's lock.
    return {e.name,  e.kind,    e.category,  e.help,      e.default_value,
            e.get(), e.choices, flag.source, e.lifecycle, e.read_at_start};
}

bool IsChoice(const FlagEntry& entry, std::string_view value)
{
    return entry.choices.empty() ||
           std::find(entry.choices.begin(), entry.choices.end(), value) != entry.choices.end();
}

} // namespace

bool RegisterFlag(FlagEntry entry)
{
    if (entry.name.empty() || !entry.set || !entry.get)
        return false;
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    // Tested before the setter runs, so a refused duplicate does not write its default into its
    // storage.
    if (registry.flags.contains(entry.name))
        return false;
    entry.set(entry.default_value);
    // Copied out because the entry, name included, is moved into the map in the next statement.
    std::string name = entry.name;
    registry.flags.emplace(std::move(name), Flag{std::move(entry)});
    return true;
}

bool UnregisterFlag(std::string_view name)
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.flags.find(name);
    if (it == registry.flags.end())
        return false;
    registry.flags.erase(it);
    return true;
}

bool FlagRegistrar::Modify(std::string_view name, const std::function<void(FlagEntry&)>& change)
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.flags.find(name);
    if (it == registry.flags.end())
        return false;
    FlagEntry& entry = it->second.entry;
    const std::string kept_name = entry.name;
    change(entry);
    // The entry's name must stay equal to its map key, so a rename made by the change is undone.
    entry.name = kept_name;
    return true;
}

uint64_t RegisterChangeCallback(std::string_view name, ChangeCallback callback)
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    // Ids count up and are not reused, so a stale id cannot remove a newer callback.
    const uint64_t id = registry.next_callback_id++;
    registry.callbacks.push_back({id, std::string(name), std::move(callback)});
    return id;
}

void UnregisterChangeCallback(uint64_t id)
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    std::erase_if(registry.callbacks, [id](const Callback& c) { return c.id == id; });
}

SetResult SetFlag(std::string_view name, std::string_view value, FlagSource source)
{
    Registry& registry = GetRegistry();
    std::vector<ChangeCallback> to_call;
    std::function<void()> on_set;
    {
        std::lock_guard lock(registry.mutex);
        auto it = registry.flags.find(name);
        if (it == registry.flags.end())
            return SetResult::UnknownFlag;
        Flag& flag = it->second;
        if (source == FlagSource::Runtime && flag.entry.lifecycle == FlagLifecycle::StartUp)
            return SetResult::StartUpOnly;
        // A start-up source ranked below the recorded one is refused, while an equal one passes,
        // so the last of several values from the same source wins. Run-time changes skip the
        // ranking.
        if (source != FlagSource::Runtime && source < flag.source)
            return SetResult::Superseded;
        // The choice test comes first, so a text outside the list never reaches the setter. On
        // refusal the recorded source stays as it was and nothing is notified.
        if (!IsChoice(flag.entry, value) || !flag.entry.set(value))
            return SetResult::BadValue;
        // The value is already stored at this point; "TRUE" or "on" is accepted as false and
        // leaves a notice. Once 64 notices are waiting, further ones are dropped until
        // TakeFlagNotices empties the list.
        if (flag.entry.kind == FlagKind::Boolean && !IsBooleanWord(value) &&
            registry.notices.size() < kMostNotices)
            registry.notices.push_back(fmt::format(
                "--{}={} reads as false: a boolean is true only for 1, yes or true (in lower "
                "case) and false for 0, no or false",
                name, value));
        flag.source = source;
        // Copied, like the callbacks below, because another thread may unregister the flag or a
        // callback once the lock is released. A callback removed in that gap can therefore still
        // run once.
        on_set = flag.entry.on_set;
        for (const Callback& c : registry.callbacks)
            if (c.name == name)
                to_call.push_back(c.function);
    }
    if (on_set)
        on_set();
    // Callbacks get the text as given, not as stored: after "yes" for a boolean flag they see
    // "yes", while GetFlag returns "true".
    for (const ChangeCallback& callback : to_call)
        callback(name, value);
    return SetResult::Applied;
}

std::optional<std::string> GetFlag(std::string_view name)
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.flags.find(name);
    if (it == registry.flags.end())
        return std::nullopt;
    return it->second.entry.get();
}

std::optional<FlagInfo> FindFlag(std::string_view name)
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.flags.find(name);
    if (it == registry.flags.end())
        return std::nullopt;
    return MakeInfo(it->second);
}

std::vector<FlagInfo> ListFlags()
{
    std::vector<FlagInfo> list;
    {
        Registry& registry = GetRegistry();
        std::lock_guard lock(registry.mutex);
        for (const auto& [name, flag] : registry.flags)
            list.push_back(MakeInfo(flag));
    }
    // The list arrives in name order and a stable sort keeps it within each category: a (Window),
    // b (Logging), c (Logging) becomes b, c, a.
    std::stable_sort(list.begin(), list.end(),
                     [](const FlagInfo& a, const FlagInfo& b) { return a.category < b.category; });
    return list;
}

void RestoreDefaults()
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    for (auto& [name, flag] : registry.flags) {
        // Goes straight to the setter, so neither on_set nor change callbacks run.
        flag.entry.set(flag.entry.default_value);
        // Resetting the source as well lets start-up sources that were outranked before set the
        // flag again.
        flag.source = FlagSource::Default;
    }
}

void AddFlagNotice(std::string notice)
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    if (registry.notices.size() < kMostNotices)
        registry.notices.push_back(std::move(notice));
}

std::vector<std::string> TakeFlagNotices()
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    // Taking and emptying happen under one lock, so no notice is handed out twice or lost between
    // the two.
    return std::exchange(registry.notices, {});
}

std::string DescribeBadValue(std::string_view name, std::string_view value)
{
    // FindFlag takes the registry lock, so this must be called without holding it.
    const std::optional<FlagInfo> info = FindFlag(name);
    if (!info)
        return fmt::format("unknown flag --{}", name);
    std::string expected;
    // Choices come before the kind because SetFlag tests them before the setter, whatever the
    // kind.
    if (!info->choices.empty())
        expected = fmt::format("one of: {}", fmt::join(info->choices, ", "));
    else if (info->kind == FlagKind::UInt32)
        expected = "an unsigned 32-bit number";
    else if (info->kind == FlagKind::Boolean)
        expected = "1, yes or true (any other text is false)";
    else
        expected = "a text";
    return fmt::format("--{} expects {}, not '{}'", name, expected, value);
}

std::string DescribeChange(std::string_view name, std::string_view value, SetResult result)
{
    switch (result) {
    case SetResult::Applied: {
        // Looked up after the change was made; if the flag has since been unregistered, the plain
        // form is used.
        const std::optional<FlagInfo> info = FindFlag(name);
        if (info && info->read_at_start)
            return fmt::format("{} = {}: {}", name, value, kAppliesAtNextStart);
        return fmt::format("{} = {}", name, value);
    }
    case SetResult::BadValue:
        return DescribeBadValue(name, value);
    case SetResult::StartUpOnly:
        return fmt::format("{} is read at start-up only", name);
    case SetResult::Superseded:
    case SetResult::UnknownFlag:
        break;
    }
    return fmt::format("{} was not changed", name);
}

} // namespace vell::cvar
