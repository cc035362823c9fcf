// The system's own dialogs (sign-in, awards, player card, storage device)
// shown over the game. The platform layer decides what a dialog says and what
// a choice does; a host shows it and reports the player's choice. The
// launcher's overlay is the host; without one the platform answers the
// dialogs itself (see platform/sys/sys_ui.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vell::kernel {

struct SystemDialog {
    std::string title;
    std::vector<std::string> lines;   // text shown above the choices
    std::vector<std::string> choices; // one button each, in order
    std::string closeLabel;           // the button that closes without a choice
};

// The choice of a dialog closed without one.
inline constexpr int32_t kDialogClosed = -1;

class SystemDialogHost {
  public:
    virtual ~SystemDialogHost() = default;
    // Shows the dialog (any thread). The host calls closed exactly once, from
    // any thread, with the index of the choice or kDialogClosed.
    virtual void Show(const SystemDialog& dialog, std::function<void(int32_t)> closed) = 0;
};

// The host that shows the system's dialogs; null when there is none.
void SetSystemDialogHost(SystemDialogHost* host);
SystemDialogHost* CurrentSystemDialogHost();

} // namespace vell::kernel
