/*
 * Puts the runtime's notification listeners behind guest handles. Creation wraps a listener in a
 * handle object, and reading looks that object up again by handle and type before taking a
 * notification from it.
 */
#include "platform/sys/sys_notify.h"

#include <memory>

#include "runtime/kernel/notifications.h"
#include "runtime/memory/guest_memory.h"

namespace {

// The handle object of a listener; closing the handle ends the listener.
struct ListenerObject : vell::HandleObject {
    std::shared_ptr<vell::kernel::NotificationListener> listener;
};

} // namespace

uint32_t Sys_CreateNotificationListener(uint64_t areaMask)
{
    auto object = std::make_shared<ListenerObject>();
    // The cast keeps the low 32 bits of the mask; higher area bits are dropped.
    object->listener = vell::kernel::CreateNotificationListener(uint32_t(areaMask));
    return vell::Memory().handles().add(std::move(object));
}

uint32_t Sys_NotifyGetNext(uint32_t listener, uint32_t wantedId, vell::GuestAddr outId,
                           vell::GuestAddr outParam)
{
    vell::GuestMemory& memory = vell::Memory();
    auto object = memory.handles().get<ListenerObject>(listener);
    if (!object)
        return 0;
    vell::kernel::Notification n;
    if (!object->listener->next(wantedId, n))
        return 0;
    // The notification has already left the listener here, so a word whose pointer is 0 is lost to
    // the caller.
    if (outId)
        memory.write<uint32_t>(outId, n.id);
    if (outParam)
        memory.write<uint32_t>(outParam, n.param);
    return 1;
}

void Sys_NotifyPositionUI(uint32_t position)
{
    vell::kernel::SetNotificationPosition(position);
}
