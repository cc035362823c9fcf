/*
 * Measures resident memory in three ways: the process peak from getrusage, the current figure from
 * /proc, and the guest reservation through mincore. The two process figures are 0 when their
 * source cannot be read.
 */
#include "runtime/memory/resident.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vell {

uint64_t PeakResidentBytes()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return uint64_t(usage.ru_maxrss) * 1024; // kilobytes on Linux
}

uint64_t CurrentResidentBytes()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    unsigned long long size = 0, resident = 0;
    const bool read = std::fscanf(file, "%llu %llu", &size, &resident) == 2;
    std::fclose(file);
    // The first two fields of statm are counts of pages, so 1,000 resident pages of 4,096 bytes
    // give 4,096,000.
    return read ? resident * uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

uint64_t GuestResidentBytes(const GuestMemory& memory)
{
    // One byte per page of the reservation, a 16 MiB stretch at a time.
    constexpr uint64_t kStretch = uint64_t(16) << 20;
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages(kStretch / page);
    uint64_t resident = 0;
    for (uint64_t offset = 0; offset < GuestMemory::kReserveSize; offset += kStretch) {
        // The reservation is 256 full stretches plus 4,096 bytes, so the last pass is shorter.
        const uint64_t length = std::min(kStretch, GuestMemory::kReserveSize - offset);
        // A stretch that cannot be queried counts as not resident.
        if (mincore(memory.base() + offset, length, pages.data()) != 0)
            continue;
        // Only the low bit of each mincore byte tells whether the page is resident.
        for (uint64_t i = 0; i < (length + page - 1) / page; ++i)
            resident += pages[i] & 1;
    }
    return resident * page;
}

} // namespace vell
