// Start-up steps that need the window, the GPU plugin and the runtime object.
// Those arrive with the windowing layer; until then each step is a placeholder
// that reports the missing piece and fails, so start-up ends with exit code 1.
#include "launcher/vell_app.h"
#include "runtime/log/logging.h"

namespace vell::launcher {
namespace {

void ReportMissing(std::string_view what)
{
    static const LogCategoryId core = RegisterLogCategory("core");
    Log(core, spdlog::level::err, "{} is not available in this build", what);
}

} // namespace

bool VellApp::SetupPresentation()
{
    ReportMissing("Presentation (window, GPU plugin, overlays)");
    return false;
}

bool VellApp::ConstructRuntime(PathConfig)
{
    ReportMissing("The recompilation runtime");
    return false;
}

void VellApp::LaunchModule()
{
    ReportMissing("Launching the title");
    app_context().QuitFromUIThread();
}

// Both dialogs need the runtime's kernel state and the drawers, which this
// build never has.
std::unique_ptr<ui::AchievementsOverlayDialog> VellApp::CreateAchievementsOverlay()
{
    return nullptr;
}

std::unique_ptr<ui::AchievementNotificationDialog> VellApp::CreateAchievementToast()
{
    return nullptr;
}

} // namespace vell::launcher
