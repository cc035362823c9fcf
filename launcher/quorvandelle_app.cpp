/*
 * Gives the launcher a plain function pointer that builds the application from its name, image
 * description and context.
 */
#include "launcher/quorvandelle_app.h"

namespace vell::launcher {

QuorvandelleApp::~QuorvandelleApp() = default;

std::unique_ptr<ui::WindowedApp> CreateQuorvandelleApp(ui::WindowedAppContext& context)
{
    return std::make_unique<QuorvandelleApp>(context, "quorvandelle", g_PPCImageInfo, "");
}

ui::AppFactory GetAppFactory()
{
    return &CreateQuorvandelleApp;
}

} // namespace vell::launcher
