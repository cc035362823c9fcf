// The system's user interface over the game: the sign-in, awards, player card
// and storage device dialogs. Each call opens one dialog (one at a time) and
// posts "guide visible" at once; when the player closes it, the next service
// step applies the choice, posts "sign-in changed" where profiles may have
// changed, and then "guide hidden" — always both guide notifications, in that
// order.
//
// The launcher's overlay shows the dialogs (kernel::SetSystemDialogHost).
// Without a host (headless runs) each dialog is answered on the next step with
// its default: nothing changes, and the device selector picks the first
// device. Tests turn that off and answer the dialogs themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/sys_results.h"
#include "runtime/kernel/achievement_manager.h"
#include "runtime/kernel/system_dialogs.h"
#include "runtime/memory/be.h"

namespace vell::sys {

// The one storage device of this system.
inline constexpr uint32_t kStorageDeviceId = 1;
inline constexpr const char16_t* kStorageDeviceName = u"Hard Drive";

// Whether dialogs without a host answer themselves (default true).
void SetSystemDialogAutoAnswer(bool on);
// The dialog open now, if any.
std::optional<kernel::SystemDialog> OpenSystemDialog();
// Answers the open dialog as the player would: the index of a choice, or
// kernel::kDialogClosed. False when no dialog is open.
bool AnswerSystemDialog(int32_t choice);

// The lines of the awards dialog for a profile's awards: how many are
// unlocked, then one line an award with its name, whether (and when) it was
// unlocked and what it asks.
std::vector<std::string> AwardLines(const std::string& profileName,
                                    const std::vector<kernel::Achievement>& awards);

} // namespace vell::sys

// Opens the sign-in dialog: the four local profiles, each of which the player
// signs in (online) or out. 0, or 170 while another system dialog is open.
uint32_t Sys_ShowSigninUI(uint32_t panes, uint32_t flags);
// Opens the awards of a user. 0, 170 while another dialog is open.
uint32_t Sys_ShowAchievementsUI(uint32_t user);
// Opens the card of a player. 0, 87 for a bad user, 170 while another dialog is
// open.
uint32_t Sys_ShowPlayerCardUI(uint32_t user, uint64_t playerId);
// Opens the storage device selector: 997, and the record completes when the
// player chooses (the device id written through outDeviceId) or cancels (a
// failure, extended error 0x800704C7). 87 for bad arguments, 170 while
// another dialog is open.
uint32_t Sys_ShowDeviceSelectorUI(uint32_t user, uint32_t contentType, uint32_t flags,
                                  uint64_t bytesNeeded, vell::GuestAddr outDeviceId,
                                  vell::GuestAddr record);
