#include "launcher/launcher_main.h"

#include <csignal>
#include <string>
#include <vector>

#include "launcher/quorvandelle_app.h"
#include "runtime/cvar/cvar.h"
#include "runtime/gpu/rasteriser_threads.h"
#include "runtime/log/logging.h"
#include "runtime/ui/sdl_windowed_app_context.h"

namespace vell::launcher {

LauncherServices DefaultLauncherServices()
{
    LauncherServices services;
    services.create_context = []() -> std::unique_ptr<ui::WindowedAppContext> {
        return std::make_unique<ui::SDLWindowedAppContext>();
    };
    services.app_factory = GetAppFactory();
    return services;
}

int LauncherMain(int argc, char** argv, const LauncherServices& services)
{
    // Arguments arrive as UTF-8 already: converting them is a copy.
    std::vector<std::string> arguments(argv, argv + argc);
    std::vector<char*> c_arguments;
    for (std::string& argument : arguments)
        c_arguments.push_back(argument.data());
    c_arguments.push_back(nullptr);

    // Flags from the command line, then the environment; early logging.
    const std::vector<std::string> positional =
        cvar::Init(static_cast<int>(arguments.size()), c_arguments.data());
    cvar::ApplyEnvironment();
    InitLoggingEarly();
    // Before any window or GL context: the software rasteriser reads it as it starts.
    gpu::ChooseRasteriserThreads();
    InstallCrashFlush();
    SetTrapHandler(&ppc_trap);
    // A file size limit (ulimit -f) fails the write that reaches it, as a
    // full disk does, rather than ending the program mid-save: every writer
    // already handles a failed write.
    std::signal(SIGXFSZ, SIG_IGN);

    // The UI thread's context.
    std::unique_ptr<ui::WindowedAppContext> context = services.create_context();
    if (!context || !context->Initialize())
        return 1;

    // The application; positional arguments are paired with its names.
    std::unique_ptr<ui::WindowedApp> app = services.app_factory(*context);
    ui::PositionalArgumentMap arguments_by_name;
    const std::vector<std::string>& names = app->positional_argument_names();
    for (size_t i = 0; i < std::min(names.size(), positional.size()); ++i)
        arguments_by_name[names[i]] = positional[i];
    app->set_positional_arguments(std::move(arguments_by_name));

    // Run, then shut down even when start-up failed.
    int exit_code = app->InitializeApp() ? context->RunMainMessageLoop() : 1;
    if (exit_code == 0)
        exit_code = app->ExitCode();
    context->ExecutePendingFunctionsFromUIThread(false);
    app->ShutdownApp();
    app.reset();
    context.reset();
    return exit_code;
}

} // namespace vell::launcher
