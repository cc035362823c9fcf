// The base of an application that runs on the UI thread's context.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ui/windowed_app_context.h"

namespace vell::ui {

using PositionalArgumentMap = std::map<std::string, std::string>;

class WindowedApp {
  public:
    WindowedApp(WindowedAppContext& context, std::string_view name, std::string_view description,
                std::vector<std::string> positional_argument_names = {})
        : context_(&context), name_(name), description_(description),
          positional_argument_names_(std::move(positional_argument_names))
    {
    }
    virtual ~WindowedApp() = default;
    WindowedApp(const WindowedApp&) = delete;
    WindowedApp& operator=(const WindowedApp&) = delete;

    virtual bool InitializeApp() = 0;
    virtual void ShutdownApp() {}
    // The exit code once the loop has ended: non-zero when what the
    // application ran failed (the loop itself ended in order).
    virtual int ExitCode() const { return 0; }

    WindowedAppContext& app_context() const { return *context_; }
    const std::string& name() const { return name_; }
    const std::string& description() const { return description_; }
    // Names under which positional command-line arguments are kept, by index.
    const std::vector<std::string>& positional_argument_names() const
    {
        return positional_argument_names_;
    }
    const PositionalArgumentMap& positional_arguments() const { return positional_arguments_; }
    void set_positional_arguments(PositionalArgumentMap arguments)
    {
        positional_arguments_ = std::move(arguments);
    }

  private:
    WindowedAppContext* context_;
    std::string name_;
    std::string description_;
    std::vector<std::string> positional_argument_names_;
    PositionalArgumentMap positional_arguments_;
};

// Creates the program's application object on the given context.
using AppFactory = std::unique_ptr<WindowedApp> (*)(WindowedAppContext& context);

} // namespace vell::ui
