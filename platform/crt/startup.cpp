/*
 * Splits the title's command line into arguments and runs the title's main function with them.
 * RunTitleStartup takes the line from the current kernel state, has SplitCommandLine cut it into
 * host strings, and copies these into guest heap blocks behind a zero-ended pointer array. The
 * blocks are freed only after RunTitleMain has returned, so main can use the pointers for as long
 * as it runs.
 */
#include "platform/crt/startup.h"

#include "platform/crt/exit.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/memory/guest_memory.h"

namespace crt {

std::vector<std::string> SplitCommandLine(std::string_view line)
{
    std::vector<std::string> arguments;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            return arguments;
        std::string argument;
        bool quoted = false;
        // A quote that is never closed groups up to the end of the line, and a bare pair of quotes
        // yields an empty argument.
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                // Three backslashes and a quote give one backslash and a literal quote; two give
                // one backslash and toggle the grouping.
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1)
                    argument += '"';
                else
                    quoted = !quoted;
                ++i;
            } else {
                argument.append(backslashes, '\\');
                // The backslashes may have ended at a blank or at the end of the line, so both are
                // tested again.
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')))
                    argument += line[i++];
            }
        }
        arguments.push_back(std::move(argument));
    }
}

int32_t RunTitleStartup(TitleMainFunction title_main)
{
    const vell::kernel::KernelState* kernel = vell::kernel::CurrentKernelState();
    const std::vector<std::string> arguments =
        SplitCommandLine(kernel ? kernel->command_line() : std::string());

    vell::GuestMemory& memory = vell::Memory();
    std::vector<vell::GuestAddr> blocks;
    const auto argc = uint32_t(arguments.size());
    const vell::GuestAddr argv = memory.heap().alloc((argc + 1) * 4);
    if (argv != 0) {
        blocks.push_back(argv);
        for (uint32_t i = 0; i < argc; ++i) {
            const std::string& text = arguments[i];
            const vell::GuestAddr copy = memory.heap().alloc(uint32_t(text.size() + 1));
            if (copy != 0) {
                blocks.push_back(copy);
                memory.writeBytes(
                    copy, {reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1});
            }
            memory.write<uint32_t>(argv + i * 4, copy);
        }
        memory.write<uint32_t>(argv + argc * 4, 0);
    }
    const int32_t result =
        RunTitleMain([&] { return title_main(argv != 0 ? int32_t(argc) : 0, argv); });
    for (vell::GuestAddr block : blocks)
        memory.heap().free(block);
    return result;
}

} // namespace crt
