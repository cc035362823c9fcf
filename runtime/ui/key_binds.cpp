#include "runtime/ui/key_binds.h"

#include <algorithm>
#include <mutex>

namespace vell::ui {
namespace {

struct Binds {
    std::mutex mutex;
    std::vector<KeyBind> list;
};

Binds& GetBinds()
{
    static Binds binds;
    return binds;
}

} // namespace

void RegisterBind(std::string_view name, std::string_view default_key, std::string_view description,
                  std::function<void()> action)
{
    Binds& binds = GetBinds();
    std::lock_guard lock(binds.mutex);
    std::erase_if(binds.list, [&](const KeyBind& b) { return b.name == name; });
    binds.list.push_back(
        {std::string(name), std::string(default_key), std::string(description), std::move(action)});
}

void UnregisterBind(std::string_view name)
{
    Binds& binds = GetBinds();
    std::lock_guard lock(binds.mutex);
    std::erase_if(binds.list, [&](const KeyBind& b) { return b.name == name; });
}

std::vector<KeyBind> ListBinds()
{
    Binds& binds = GetBinds();
    std::lock_guard lock(binds.mutex);
    std::vector<KeyBind> list;
    for (const KeyBind& bind : binds.list)
        list.push_back({bind.name, bind.key, bind.description, {}});
    return list;
}

bool ProcessKeyEvent(KeyEvent& event)
{
    std::function<void()> action;
    {
        Binds& binds = GetBinds();
        std::lock_guard lock(binds.mutex);
        auto it = std::find_if(binds.list.begin(), binds.list.end(),
                               [&](const KeyBind& b) { return b.key == event.key; });
        if (it == binds.list.end())
            return false;
        action = it->action;
    }
    // The action runs unlocked: toggling a dialog may register or remove binds.
    if (action)
        action();
    event.handled = true;
    return true;
}

} // namespace vell::ui
