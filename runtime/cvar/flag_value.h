// Storage of one flag's value and the entries that bind a storage object to the
// registry. Values are read from any thread, so each storage guards its value.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/cvar/flag_entry.h"
#include "runtime/cvar/registry.h"

namespace vell::cvar {

template <typename T> class FlagValue {
  public:
    explicit FlagValue(T initial) : value_(std::move(initial)) {}
    FlagValue(const FlagValue&) = delete;
    FlagValue& operator=(const FlagValue&) = delete;

    T Get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void Set(T value)
    {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

  private:
    mutable std::mutex mutex_;
    T value_;
};

// An entry bound to a storage object, which must outlive the registration. The
// setter and getter follow the kind's text rules (ParseBoolean, decimal numbers).
FlagEntry MakeFlag(std::string name, std::string category, std::string help,
                   FlagValue<std::string>& storage, std::string default_value);
FlagEntry MakeFlag(std::string name, std::string category, std::string help,
                   FlagValue<bool>& storage, bool default_value);
FlagEntry MakeFlag(std::string name, std::string category, std::string help,
                   FlagValue<uint32_t>& storage, uint32_t default_value);

// Marks a RegisteredFlag that the program reads only while it starts
// (FlagEntry::read_at_start).
struct ReadAtStart {};
inline constexpr ReadAtStart kReadAtStart;

// A flag that registers itself when constructed and unregisters when destroyed.
// The runtime's own flags are function-local statics of this type: created on
// first use, destroyed at exit.
template <typename T> class RegisteredFlag {
  public:
    RegisteredFlag(std::string name, std::string category, std::string help, T default_value,
                   std::vector<std::string> choices = {})
        : RegisteredFlag(std::move(name), std::move(category), std::move(help),
                         std::move(default_value), std::move(choices), false)
    {
    }
    RegisteredFlag(ReadAtStart, std::string name, std::string category, std::string help,
                   T default_value)
        : RegisteredFlag(std::move(name), std::move(category), std::move(help),
                         std::move(default_value), {}, true)
    {
    }
    ~RegisteredFlag()
    {
        if (registered_)
            UnregisterFlag(name_);
    }
    RegisteredFlag(const RegisteredFlag&) = delete;
    RegisteredFlag& operator=(const RegisteredFlag&) = delete;

    T Get() const { return value_.Get(); }

  private:
    RegisteredFlag(std::string name, std::string category, std::string help, T default_value,
                   std::vector<std::string> choices, bool read_at_start)
        : value_(default_value), name_(name)
    {
        FlagEntry entry =
            MakeFlag(std::move(name), std::move(category), std::move(help), value_, default_value);
        entry.choices = std::move(choices);
        entry.read_at_start = read_at_start;
        registered_ = RegisterFlag(std::move(entry));
    }

    FlagValue<T> value_;
    std::string name_;
    bool registered_ = false;
};

} // namespace vell::cvar
