/*
 * Keeps a process-wide list of named actions and runs one when a key event carries its key. A bind
 * stores only its default key; the key in force is looked up anew through KeyOf each time, so a
 * changed flag takes effect at the next event without registering again. One mutex guards the
 * list, and actions are copied out and run after it is released.
 */
#include "runtime/ui/key_binds.h"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "runtime/cvar/registry.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/ui/key_names.h"

namespace vell::ui {
namespace {

struct Bind {
    std::string name;
    std::string default_key;
    std::string description;
    std::function<void()> action;
};

struct Binds {
    std::mutex mutex;
    std::vector<Bind> list;
};

Binds& GetBinds()
{
    static Binds binds;
    return binds;
}

// A flag's value wins even when it names no key; RegisterBind checks for that.
std::string KeyOf(const Bind& bind)
{
    if (std::optional<std::string> key = cvar::GetFlag(bind.name))
        return *key;
    return bind.default_key;
}

// The four-iterator std::equal also compares lengths, so "F1" does not match "F11". Only ASCII
// letters are folded, whatever the locale.
bool SameKey(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

void RegisterBind(std::string_view name, std::string_view default_key, std::string_view description,
                  std::function<void()> action)
{
    Bind bind{std::string(name), std::string(default_key), std::string(description),
              std::move(action)};
    // A key name that names no key would leave the binding without a key,
    // and the player wondering why the key they set does nothing.
    if (const std::string key = KeyOf(bind); !IsKeyName(key)) {
        const LogCategoryId ui = logcat::Ui();
        // Fails when the flag cannot take the default; the warning then says that the bind has no
        // key.
        const bool reset = cvar::SetFlag(bind.name, bind.default_key, cvar::FlagSource::Runtime) ==
                           cvar::SetResult::Applied;
        Log(ui, spdlog::level::warn, "{}; \"{}\" {}", NotAKeyName(name, key), description,
            reset ? "uses " + bind.default_key + " instead" : "has no key");
    }
    Binds& binds = GetBinds();
    std::lock_guard lock(binds.mutex);
    // A replaced bind moves to the end of the list, so it loses its precedence over others on the
    // same key.
    std::erase_if(binds.list, [&](const Bind& b) { return b.name == name; });
    binds.list.push_back(std::move(bind));
}

std::string NotAKeyName(std::string_view name, std::string_view key)
{
    if (IsKeyName(key))
        return {};
    return fmt::format("Key binding {}: '{}' is not a key name (such as F3, Backtick or K)", name,
                       key);
}

std::string RefuseBindKey(std::string_view flag, std::string_view key)
{
    std::string kept;
    {
        Binds& binds = GetBinds();
        std::lock_guard lock(binds.mutex);
        auto it = std::find_if(binds.list.begin(), binds.list.end(),
                               [&](const Bind& b) { return b.name == flag; });
        if (it == binds.list.end())
            return {};
        // Copied out under the lock, since the iterator may not be used after it. KeyOf reads the
        // flag as it stands, so this has to be called before the new value is stored.
        kept = KeyOf(*it);
    }
    // Taken, the name would leave the bind without a key for the rest of the
    // run (and in the file once saved): it keeps the key it has.
    std::string why = NotAKeyName(flag, key);
    if (!why.empty())
        why += fmt::format("; it keeps {}", kept);
    return why;
}

// An action that ProcessKeyEvent has already copied can still run after this returns, so what it
// captures must outlive that call.
void UnregisterBind(std::string_view name)
{
    Binds& binds = GetBinds();
    std::lock_guard lock(binds.mutex);
    std::erase_if(binds.list, [&](const Bind& b) { return b.name == name; });
}

std::vector<KeyBind> ListBinds()
{
    Binds& binds = GetBinds();
    std::lock_guard lock(binds.mutex);
    std::vector<KeyBind> list;
    for (const Bind& bind : binds.list)
        list.push_back({bind.name, KeyOf(bind), bind.description, {}});
    return list;
}

bool ProcessKeyEvent(KeyEvent& event)
{
    // A key without a name arrives empty and would otherwise match a bind whose key is empty.
    if (event.key.empty())
        return false;
    std::function<void()> action;
    {
        Binds& binds = GetBinds();
        std::lock_guard lock(binds.mutex);
        auto it = std::find_if(binds.list.begin(), binds.list.end(),
                               [&](const Bind& b) { return SameKey(KeyOf(b), event.key); });
        if (it == binds.list.end())
            return false;
        // A copy, so the action stays alive even if it removes its own bind.
        action = it->action;
    }
    // The action runs unlocked: toggling a dialog may register or remove binds.
    if (action)
        action();
    event.handled = true;
    return true;
}

} // namespace vell::ui
