#include "runtime/ui/message_box.h"

#include <string>

#include <SDL.h>

#include "runtime/log/logging.h"

namespace vell {

void ShowSimpleMessageBox(MessageBoxKind kind, std::string_view text)
{
    uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
    const char* title = "Information";
    spdlog::level::level_enum level = spdlog::level::info;
    if (kind == MessageBoxKind::Warning) {
        flags = SDL_MESSAGEBOX_WARNING;
        title = "Warning";
        level = spdlog::level::warn;
    } else if (kind == MessageBoxKind::Error) {
        flags = SDL_MESSAGEBOX_ERROR;
        title = "Error";
        level = spdlog::level::err;
    }
    const std::string message(text);
    if (SDL_ShowSimpleMessageBox(flags, title, message.c_str(), nullptr) == 0)
        return;
    static const LogCategoryId ui = RegisterLogCategory("ui");
    Log(ui, level, "Message box not shown ({}): {}", SDL_GetError(), message);
}

} // namespace vell
