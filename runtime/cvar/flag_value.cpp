/*
 * Builds registry entries that move a flag's value between text and typed storage. Each MakeFlag
 * overload fills the descriptive fields through Describe, then adds a setter and a getter that
 * capture the storage by reference, so the storage must outlive the entry. The default is merely
 * recorded as text here; the storage receives it when RegisterFlag passes that text to the setter.
 */
#include "runtime/cvar/flag_value.h"

#include <charconv>

namespace vell::cvar {
namespace {

// Whole text, decimal digits only: no sign, no spaces, no suffix.
bool ParseUInt32(std::string_view text, uint32_t& value)
{
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    // Both checks are needed: "12a" parses as 12 but stops before the end, and "4294967296"
    // reaches the end but reports out of range.
    return error == std::errc() && ptr == end;
}

FlagEntry Describe(std::string name, FlagKind kind, std::string category, std::string help)
{
    FlagEntry entry;
    entry.name = std::move(name);
    entry.kind = kind;
    entry.category = std::move(category);
    entry.help = std::move(help);
    return entry;
}

} // namespace

bool ParseBoolean(std::string_view text)
{
    return text == "1" || text == "yes" || text == "true";
}

const char* FormatBoolean(bool value)
{
    return value ? "true" : "false";
}

FlagEntry MakeFlag(std::string name, std::string category, std::string help,
                   FlagValue<std::string>& storage, std::string default_value)
{
    FlagEntry entry =
        Describe(std::move(name), FlagKind::String, std::move(category), std::move(help));
    entry.set = [&storage](std::string_view text) {
        storage.Set(std::string(text));
        return true;
    };
    entry.get = [&storage] { return storage.Get(); };
    entry.default_value = std::move(default_value);
    return entry;
}

FlagEntry MakeFlag(std::string name, std::string category, std::string help,
                   FlagValue<bool>& storage, bool default_value)
{
    FlagEntry entry =
        Describe(std::move(name), FlagKind::Boolean, std::move(category), std::move(help));
    entry.set = [&storage](std::string_view text) {
        // No text is refused here: "on" is stored as false and the setter still reports success.
        storage.Set(ParseBoolean(text));
        return true;
    };
    entry.get = [&storage] { return std::string(FormatBoolean(storage.Get())); };
    entry.default_value = FormatBoolean(default_value);
    return entry;
}

FlagEntry MakeFlag(std::string name, std::string category, std::string help,
                   FlagValue<uint32_t>& storage, uint32_t default_value)
{
    FlagEntry entry =
        Describe(std::move(name), FlagKind::UInt32, std::move(category), std::move(help));
    entry.set = [&storage](std::string_view text) {
        // Parsing into a local leaves the storage untouched when the text is refused.
        uint32_t value = 0;
        if (!ParseUInt32(text, value))
            return false;
        storage.Set(value);
        return true;
    };
    entry.get = [&storage] { return std::to_string(storage.Get()); };
    // Plain decimal, the form ParseUInt32 accepts, so the default passes through the setter.
    entry.default_value = std::to_string(default_value);
    return entry;
}

} // namespace vell::cvar
