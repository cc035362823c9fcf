// Key bindings: named actions run on the UI thread when their key is pressed.
//
// A bind's key is the value of the flag of the same name when such a flag is
// registered (so the configuration file and the settings dialog can move it),
// else the default key it was registered with. Key names are those of
// key_names.h and compare ignoring letter case.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ui/window.h"

namespace vell::ui {

struct KeyBind {
    std::string name;
    std::string key; // the key in force
    std::string description;
    std::function<void()> action;
};

// Replaces a bind of the same name.
void RegisterBind(std::string_view name, std::string_view default_key, std::string_view description,
                  std::function<void()> action);
void UnregisterBind(std::string_view name);
// The registered binds, in order of registration (without their actions).
std::vector<KeyBind> ListBinds();
// Why a bind cannot take the key: "Key binding <name>: '<key>' is not a key
// name (such as F3, Backtick or K)"; empty when the key names one.
std::string NotAKeyName(std::string_view name, std::string_view key);
// The same for a run-time change of a flag (the settings overlay's), with the
// key the bind keeps: empty when the flag is no bind's or the key names one.
std::string RefuseBindKey(std::string_view flag, std::string_view key);
// Runs the action of the first bind whose key the event names and marks the
// event handled; true when a bind matched.
bool ProcessKeyEvent(KeyEvent& event);

} // namespace vell::ui
