/*
 * Builds the text of each system dialog from the profiles and awards, and passes it to Show, which
 * keeps it in one mutex-guarded slot. An answer, from the host's callback, the automatic default
 * or AnswerSystemDialog, is only stored in that slot. ApplyClosedDialog, registered as a step
 * hook, later empties the slot and carries out the choice, so effects happen on a service step and
 * not inside the call that answered.
 */
#include "platform/sys/sys_ui.h"

#include <cstdio>
#include <mutex>

#include "platform/sys/sys_input.h"
#include "platform/sys/sys_overlapped.h"
#include "platform/sys/sys_requests.h"
#include "platform/sys/users.h"
#include "runtime/kernel/achievement_manager.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/notifications.h"
#include "runtime/memory/guest_memory.h"

namespace vell::sys {

namespace {

enum class Kind { Signin, Achievements, PlayerCard, DeviceSelector };

// The answer is empty while the player is still choosing; once set, the dialog keeps the slot
// until the next step applies it. Only the device selector sets the two guest addresses.
struct OpenDialog {
    Kind kind;
    kernel::SystemDialog dialog;
    uint64_t serial = 0;
    std::optional<int32_t> answer;
    GuestAddr outDeviceId = 0;
    GuestAddr record = 0;
};

struct Ui {
    std::mutex mutex;
    std::optional<OpenDialog> open;
    bool autoAnswer = true;
    // 0 until the first Show registers the step hook.
    uint64_t hook = 0;
    uint64_t serial = 0;
};

Ui& TheUi()
{
    static Ui ui;
    return ui;
}

const char* StateText(uint32_t state)
{
    switch (state) {
    case kSignedInOnline:
        return "signed in online";
    case kSignedInLocally:
        return "signed in on this machine";
    default:
        return "signed out";
    }
}

// Stores the choice only while the dialog with this serial is open and unanswered, so the first
// answer wins. A late callback with serial 4 is refused once dialog 5 is open.
bool Answer(uint64_t serial, int32_t choice)
{
    Ui& ui = TheUi();
    std::lock_guard lock(ui.mutex);
    if (!ui.open || ui.open->serial != serial || ui.open->answer)
        return false;
    ui.open->answer = choice;
    return true;
}

// The service step: a dialog the player has closed takes effect.
void ApplyClosedDialog()
{
    Ui& ui = TheUi();
    OpenDialog closed;
    {
        // The dialog is moved out and the lock released before anything is applied: the mutex is
        // not recursive, so a Show reached from the effects below would otherwise deadlock.
        std::lock_guard lock(ui.mutex);
        if (!ui.open || !ui.open->answer)
            return;
        closed = std::move(*ui.open);
        ui.open.reset();
    }
    const int32_t choice = *closed.answer;
    switch (closed.kind) {
    case Kind::Signin: {
        bool changed = false;
        if (choice >= 0 && uint32_t(choice) < kUserCount) {
            const uint32_t user = uint32_t(choice);
            const uint32_t now = GetUser(user).signinState;
            changed =
                SetUserSigninState(user, now == kNotSignedIn ? kSignedInOnline : kNotSignedIn);
        }
        // SetUserSigninState has posted the change itself, with the profile's bit (user 2 gives
        // mask 4); without a change, a mask of 0 is posted so the title still hears back.
        if (!changed)
            kernel::PostNotification(kernel::kNotifySigninChanged, 0);
        break;
    }
    case Kind::DeviceSelector:
        if (choice >= 0) {
            // The id is written first, so a title that sees the record complete finds it there.
            Memory().write<uint32_t>(closed.outDeviceId, kStorageDeviceId);
            CompleteOverlapped(closed.record, 0, 1, 0);
        } else {
            // The low 16 bits of the failure give the plain error code: 0x800704C7 becomes 0x04C7,
            // or 1223.
            CompleteOverlapped(closed.record, kHresultCancelled & 0xFFFF, 0, kHresultCancelled);
        }
        break;
    case Kind::Achievements:
    case Kind::PlayerCard:
        break;
    }
    kernel::PostNotification(kernel::kNotifyGuideVisible, 0);
}

// Opens a dialog: 0, or 170 while another one is open.
uint32_t Show(Kind kind, kernel::SystemDialog dialog, int32_t defaultChoice,
              GuestAddr outDeviceId = 0, GuestAddr record = 0)
{
    Ui& ui = TheUi();
    uint64_t serial = 0;
    bool answerNow = false;
    kernel::SystemDialogHost* host = kernel::CurrentSystemDialogHost();
    {
        std::lock_guard lock(ui.mutex);
        if (ui.open)
            return kErrorBusy;
        if (ui.hook == 0)
            ui.hook = AddStepHook(ApplyClosedDialog);
        serial = ++ui.serial;
        // The dialog is copied, not moved, because the host is given it further down.
        ui.open = OpenDialog{kind, dialog, serial, std::nullopt, outDeviceId, record};
        answerNow = !host && ui.autoAnswer;
        if (answerNow)
            ui.open->answer = defaultChoice;
    }
    if (record != 0)
        BeginOverlapped(record);
    kernel::PostNotification(kernel::kNotifyGuideVisible, 1);
    // Called with the lock released, so a host that answers from within its Show can enter Answer,
    // which takes the same lock.
    if (host)
        host->Show(dialog, [serial](int32_t choice) { Answer(serial, choice); });
    return 0;
}

std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

void SetSystemDialogAutoAnswer(bool on)
{
    Ui& ui = TheUi();
    std::lock_guard lock(ui.mutex);
    ui.autoAnswer = on;
}

// An answered dialog waiting for its step is reported as none, though Show still returns busy for
// it.
std::optional<kernel::SystemDialog> OpenSystemDialog()
{
    Ui& ui = TheUi();
    std::lock_guard lock(ui.mutex);
    if (!ui.open || ui.open->answer)
        return std::nullopt;
    return ui.open->dialog;
}

bool AnswerSystemDialog(int32_t choice)
{
    uint64_t serial = 0;
    {
        Ui& ui = TheUi();
        std::lock_guard lock(ui.mutex);
        if (!ui.open)
            return false;
        // The serial is copied out because Answer locks the same mutex; should another dialog
        // replace this one in between, the serials differ and the answer is refused.
        serial = ui.open->serial;
    }
    return Answer(serial, choice);
}

} // namespace vell::sys

using namespace vell;
using namespace vell::sys;

uint32_t Sys_ShowSigninUI(uint32_t /*panes*/, uint32_t /*flags*/)
{
    kernel::SystemDialog dialog;
    dialog.title = "Sign in";
    dialog.lines.push_back("Choose a profile to sign it in or out.");
    // One choice per slot, in slot order, so the answered index is the user number
    // ApplyClosedDialog toggles.
    for (uint32_t user = 0; user < kUserCount; ++user) {
        const LocalUser u = GetUser(user);
        dialog.choices.push_back(u.name + " (" + StateText(u.signinState) + ") - " +
                                 (u.signinState == kNotSignedIn ? "sign in" : "sign out"));
    }
    dialog.closeLabel = "Close";
    return Show(Kind::Signin, std::move(dialog), kernel::kDialogClosed);
}

// Counts first, since the total heads the list; with no awards the result is the single line
// "name: 0 of 0 unlocked".
std::vector<std::string> vell::sys::AwardLines(const std::string& profileName,
                                               const std::vector<kernel::Achievement>& awards)
{
    uint32_t unlocked = 0;
    for (const kernel::Achievement& a : awards)
        unlocked += a.unlocked ? 1 : 0;
    std::vector<std::string> lines{profileName + ": " + std::to_string(unlocked) + " of " +
                                   std::to_string(awards.size()) + " unlocked"};
    for (const kernel::Achievement& a : awards) {
        std::string line =
            a.name + " - " +
            (a.unlocked ? "unlocked " + kernel::FormatUnlockTime(a.unlock_time) : "locked");
        if (!a.description.empty())
            line += ": " + a.description;
        lines.push_back(std::move(line));
    }
    return lines;
}

uint32_t Sys_ShowAchievementsUI(uint32_t user)
{
    // The title waits for the guide to open and close again whatever it
    // asked for, so any user gets a dialog.
    kernel::SystemDialog dialog;
    dialog.title = "Achievements";
    const LocalUser u = GetUser(user);
    kernel::KernelState* kernel = kernel::CurrentKernelState();
    const kernel::AchievementManager::ProfileAwards shown =
        kernel && kernel->achievement_manager() ? kernel->achievement_manager()->Current()
                                                : kernel::AchievementManager::ProfileAwards{};
    if (user >= kUserCount || u.signinState == kNotSignedIn) {
        dialog.lines.push_back("No profile is signed in on this controller.");
    } else if (!shown.signed_in || shown.user != user) {
        // The manager's current awards belong to one profile, so they are not shown under another
        // user's name.
        dialog.lines.push_back(u.name + ": no awards to show.");
    } else {
        dialog.lines = AwardLines(u.name, shown.awards);
    }
    dialog.closeLabel = "Close";
    return Show(Kind::Achievements, std::move(dialog), kernel::kDialogClosed);
}

uint32_t Sys_ShowPlayerCardUI(uint32_t user, uint64_t playerId)
{
    if (user >= kUserCount)
        return kErrorBadArguments;
    kernel::SystemDialog dialog;
    dialog.title = "Player card";
    bool found = false;
    for (uint32_t slot = 0; slot < kUserCount; ++slot) {
        const LocalUser u = GetUser(slot);
        if (u.playerId != playerId)
            continue;
        dialog.lines.push_back(u.name);
        dialog.lines.push_back("Profile " + std::to_string(slot + 1) + " of this machine, " +
                               StateText(u.signinState));
        found = true;
        break;
    }
    if (!found)
        dialog.lines.push_back("A player who is not on this machine");
    dialog.lines.push_back("Player id " + Hex(playerId));
    dialog.closeLabel = "Close";
    return Show(Kind::PlayerCard, std::move(dialog), kernel::kDialogClosed);
}

uint32_t Sys_ShowDeviceSelectorUI(uint32_t user, uint32_t /*contentType*/, uint32_t /*flags*/,
                                  uint64_t /*bytesNeeded*/, GuestAddr outDeviceId, GuestAddr record)
{
    GuestMemory& memory = Memory();
    // Both guest ranges are checked before the dialog opens because they are written on a later
    // step, after this call has returned.
    if (user >= kUserCount || !outDeviceId || !memory.span(outDeviceId, 4).data() || !record ||
        !memory.span(record, sizeof(GuestOverlapped)).data())
        return kErrorBadArguments;
    kernel::SystemDialog dialog;
    dialog.title = "Select storage device";
    dialog.lines.push_back("Choose where to save the game's data.");
    dialog.choices.push_back("Hard Drive");
    dialog.closeLabel = "Cancel";
    const uint32_t shown = Show(Kind::DeviceSelector, std::move(dialog), 0, outDeviceId, record);
    // Success becomes "pending"; when busy, 170 is returned and the record has not been begun.
    return shown == 0 ? kErrorIoPending : shown;
}
