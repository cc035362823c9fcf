#include "platform/sys/sys_time.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "runtime/memory/guest_memory.h"

uint32_t Sys_GetTickCount()
{
    using namespace std::chrono;
    // The steady clock never jumps with the wall clock; its count is cut to 32
    // bits, which is where the wrap comes from.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Sys_Sleep(uint32_t milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void Sys_GetLocalTime(vell::GuestAddr localTime)
{
    auto* record = vell::Memory().as<vell::sys::GuestLocalTime>(localTime);
    if (!record)
        return;
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // std::localtime shares one result among callers: take a copy under a lock.
    static std::mutex localtimeMutex;
    std::tm local{};
    {
        std::lock_guard lock(localtimeMutex);
        local = *std::localtime(&seconds);
    }
    record->year = uint16_t(local.tm_year + 1900);
    record->month = uint16_t(local.tm_mon + 1);
    record->dayOfWeek = uint16_t(local.tm_wday);
    record->day = uint16_t(local.tm_mday);
    record->hour = uint16_t(local.tm_hour);
    record->minute = uint16_t(local.tm_min);
    record->second = uint16_t(local.tm_sec);
    record->milliseconds =
        uint16_t(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
}
