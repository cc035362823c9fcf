/*
 * Turns the program's arguments into flag values and positional words, and prints the help text.
 * Init registers the flags first, because parsing looks each one up to learn its kind. Parsing
 * sets flags as it goes and gathers errors instead of stopping, so one run reports them all; Init
 * then prints the help or the errors and exits, or returns the positional words.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "runtime/cvar/cvar.h"
#include "runtime/cvar/runtime_flags.h"

namespace vell::cvar {
namespace {

// Only an unknown name or an unfit value counts as an error; a value that was superseded or works
// only at start-up passes silently.
void Apply(std::string_view name, std::string_view value, CommandLine& result)
{
    switch (SetFlag(name, value, FlagSource::CommandLine)) {
    case SetResult::UnknownFlag:
        result.errors.push_back(fmt::format("unknown flag --{}", name));
        break;
    case SetResult::BadValue:
        result.errors.push_back(DescribeBadValue(name, value));
        break;
    case SetResult::Applied:
    case SetResult::Superseded:
    case SetResult::StartUpOnly:
        break;
    }
}

// Words of a help text on lines of at most 80 columns, indented.
std::string Wrap(std::string_view text, std::string_view indent)
{
    std::string out;
    size_t column = 0;
    while (!text.empty()) {
        const size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        // Leading or repeated spaces give empty words; dropping them collapses each run into one
        // space.
        if (word.empty())
            continue;
        // The 1 is the joining space: at column 74 a word of 5 ends at 80 and stays, one of 6
        // starts a new line. A word too long for any line is not split.
        if (column > 0 && column + 1 + word.size() > 80) {
            out += '\n';
            column = 0;
        }
        if (column == 0) {
            out += indent;
            column = indent.size();
        } else {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out + '\n';
}

const char* KindName(FlagKind kind)
{
    switch (kind) {
    case FlagKind::Boolean:
        return "boolean";
    case FlagKind::UInt32:
        return "number";
    case FlagKind::String:
        return "text";
    }
    return "value";
}

} // namespace

CommandLine ParseCommandLine(std::span<const std::string> args)
{
    CommandLine result;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Everything after a bare "--" is positional, even words that start with dashes.
            result.positional.insert(result.positional.end(), args.begin() + i + 1, args.end());
            break;
        }
        // Words with a single dash, such as "-x", are positional too.
        if (!arg.starts_with("--")) {
            result.positional.push_back(arg);
            continue;
        }
        if (arg == "--help") {
            result.help = true;
            continue;
        }
        const std::string_view body = std::string_view(arg).substr(2);
        const size_t equals = body.find('=');
        // The first '=' splits, so "--name=a=b" gives the value "a=b" and "--name=" an empty one.
        if (equals != std::string_view::npos) {
            Apply(body.substr(0, equals), body.substr(equals + 1), result);
            continue;
        }
        // Without '=', the kind decides whether the next word belongs to the flag. A boolean never
        // takes it: "--flag false" sets true and leaves "false" positional.
        const std::optional<FlagInfo> info = FindFlag(body);
        if (!info) {
            result.errors.push_back(fmt::format("unknown flag --{}", body));
        } else if (info->kind == FlagKind::Boolean) {
            Apply(body, "true", result);
        } else if (i + 1 < args.size()) {
            // The increment keeps the value from being parsed again as an argument of its own.
            Apply(body, args[++i], result);
        } else {
            result.errors.push_back(fmt::format("--{} needs a value", body));
        }
    }
    return result;
}

std::vector<std::string> Init(int argc, char** argv)
{
    RegisterRuntimeFlags();
    const std::string program =
        argc > 0 ? std::filesystem::path(argv[0]).filename().string() : std::string("program");
    // Skips the program name; with argc 0 both ends are argv and the list is empty.
    std::vector<std::string> args(argv + std::min(argc, 1), argv + std::max(argc, 0));
    CommandLine parsed = ParseCommandLine(args);
    // Help comes before the errors, so "--help" beside a wrong flag still prints the list and
    // exits with 0.
    if (parsed.help) {
        std::fputs(FormatHelp(program).c_str(), stdout);
        std::exit(0);
    }
    if (!parsed.errors.empty()) {
        for (const std::string& error : parsed.errors)
            fmt::print(stderr, "{}: {}\n", program, error);
        fmt::print(stderr, "Run '{} --help' to list the flags.\n", program);
        std::exit(1);
    }
    return std::move(parsed.positional);
}

std::string FormatHelp(std::string_view program_name)
{
    std::string text = fmt::format(
        "Usage: {} [--name=value | --name value | --flag] ...\n"
        "A boolean flag given alone is true; \"1\", \"yes\" and \"true\" are true, any other\n"
        "text is false. Every flag can also come from the environment ({}) or\n"
        "from the configuration file; the command line wins over the environment,\n"
        "which wins over the file.\n",
        program_name, EnvironmentName("name"));
    // Starts unset so that the first flag always prints a heading. A heading follows each change
    // of category, so flags of one category must be adjacent in the list.
    std::optional<std::string> category;
    for (const FlagInfo& flag : ListFlags()) {
        if (flag.category != category) {
            category = flag.category;
            text += fmt::format("\n{}:\n", flag.category);
        }
        // Quotes make an empty text default visible.
        const std::string shown_default = flag.kind == FlagKind::String
                                              ? fmt::format("\"{}\"", flag.default_value)
                                              : flag.default_value;
        text +=
            fmt::format("  --{} ({}, default {})\n", flag.name, KindName(flag.kind), shown_default);
        if (!flag.choices.empty())
            text += Wrap(fmt::format("One of: {}.", fmt::join(flag.choices, ", ")), "      ");
        text += Wrap(flag.help, "      ");
    }
    return text;
}

} // namespace vell::cvar
