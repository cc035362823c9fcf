// The program's entry: flags, early logging, the UI thread's context, the
// application's life from creation to deletion.
#pragma once

#include <functional>
#include <memory>

#include "runtime/ui/windowed_app.h"

namespace vell::launcher {

struct LauncherServices {
    // Null when no context can be made; the launcher then exits with 1.
    std::function<std::unique_ptr<ui::WindowedAppContext>()> create_context;
    ui::AppFactory app_factory = nullptr;
};

// The program's own context and application.
LauncherServices DefaultLauncherServices();

// Returns the process exit code. argv is UTF-8 on this system.
int LauncherMain(int argc, char** argv, const LauncherServices& services);

} // namespace vell::launcher
