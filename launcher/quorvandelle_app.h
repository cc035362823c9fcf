// The program's application: VellApp with the game's name and image description.
#pragma once

#include <memory>

#include "launcher/vell_app.h"

namespace vell::launcher {

class QuorvandelleApp final : public VellApp {
  public:
    using VellApp::VellApp;
    ~QuorvandelleApp() override;
};

std::unique_ptr<ui::WindowedApp> CreateQuorvandelleApp(ui::WindowedAppContext& context);
ui::AppFactory GetAppFactory();

} // namespace vell::launcher
