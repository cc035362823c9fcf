/*
 * Reserves the whole guest range as one inaccessible host mapping and opens it page by page.
 * commit and decommit change the mapping together with a bitmap of one bit per page, serialised by
 * commitMutex_; isCommitted reads that bitmap without the lock, and span is built on it. The byte
 * and string helpers go through span, so uncommitted memory gives a failure or a shorter text
 * instead of a fault. Page numbers are taken from HostOffset, not from the raw guest address.
 */
#include "runtime/memory/guest_memory.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "runtime/memory/address_map.h"
#include "runtime/memory/commit_epoch.h"

namespace vell {
namespace {

// The reserve is 4 GiB plus one page and one spare is added, so kPages is 1,048,578 and kWords
// rounds up to 16,385. Guest address 0xFFFFFFFF falls on host page 1,048,576, which needs that
// last word.
constexpr uint64_t kPages = GuestMemory::kReserveSize / GuestMemory::kPageSize + 1;
constexpr uint64_t kWords = (kPages + 63) / 64;

// Advanced by the constructor and by decommit but not by commit, which only adds accessible pages.
std::atomic<uint64_t> g_commitEpoch{1};

void NextCommitEpoch()
{
    g_commitEpoch.fetch_add(1, std::memory_order_acq_rel);
}

// A range over this line is not contiguous on the host, because HostOffset skips a page there.
// From 0xDFFFF000 a length of 0x1000 ends exactly at the line and passes; 0x1001 is refused.
bool CrossesHighBoundary(GuestAddr addr, uint64_t len)
{
    return len != 0 && addr <= 0xDFFFFFFFu && uint64_t(addr) + len > 0xE0000000u;
}

} // namespace

uint64_t CommitEpoch()
{
    return g_commitEpoch.load(std::memory_order_acquire);
}

// The three heaps receive *this before base_ is mapped, so their constructors must not touch or
// commit guest memory.
GuestMemory::GuestMemory()
    : committed_(new std::atomic<uint64_t>[kWords]),
      heap_(*this, guest_map::kHeapBegin, guest_map::kHeapEnd, 16),
      physical_(*this, guest_map::kPhysicalBegin, guest_map::kPhysicalEnd, 4096),
      platform_(*this, guest_map::kPlatformBegin, guest_map::kPlatformEnd, 16)
{
    void* p =
        mmap(nullptr, kReserveSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        std::fprintf(stderr, "guest memory: cannot reserve 4 GiB of address space\n");
        throw std::bad_alloc();
    }
    base_ = static_cast<uint8_t*>(p);
    for (uint64_t i = 0; i < kWords; ++i)
        committed_[i].store(0, std::memory_order_relaxed);
    NextCommitEpoch();
}

GuestMemory::~GuestMemory()
{
    // The objects behind handles go first, while the memory is still mapped
    // (and still current, when it is the current one): a voice's effect runs
    // guest code on the audio thread until its voice is destroyed.
    handles_.clear();
    // Clears current_ only if it still points here, so destroying an old memory leaves a newer
    // current one in place. The exchange needs a variable it can overwrite on failure, hence self.
    GuestMemory* self = this;
    current_.compare_exchange_strong(self, nullptr);
    munmap(base_, kReserveSize);
}

void GuestMemory::NoCurrent()
{
    std::fprintf(stderr, "guest memory: used before any was made current\n");
    std::abort();
}

// lastPage is inclusive. Page 70 is bit 6 of word 1. The release order pairs with the acquire load
// in isCommitted, and callers hold commitMutex_.
void GuestMemory::markPages(uint64_t firstPage, uint64_t lastPage, bool committed)
{
    for (uint64_t page = firstPage; page <= lastPage; ++page) {
        uint64_t bit = uint64_t(1) << (page & 63);
        if (committed)
            committed_[page >> 6].fetch_or(bit, std::memory_order_release);
        else
            committed_[page >> 6].fetch_and(~bit, std::memory_order_release);
    }
}

bool GuestMemory::commit(GuestAddr addr, uint64_t size)
{
    if (size == 0)
        return true;
    if (addr < guest_map::kNullGuardEnd || uint64_t(addr) + size > (uint64_t(1) << 32) ||
        CrossesHighBoundary(addr, size))
        return false;
    // Rounds outwards, so every page the range touches is opened: two bytes at 0x10FFF give
    // 0x10000 to 0x12000, two pages.
    uint64_t start = HostOffset(addr) & ~uint64_t(kPageSize - 1);
    uint64_t end = (HostOffset(addr) + size + kPageSize - 1) & ~uint64_t(kPageSize - 1);
    std::lock_guard lock(commitMutex_);
    if (isCommitted(addr, size))
        return true;
    if (mprotect(base_ + start, end - start, PROT_READ | PROT_WRITE) != 0)
        return false;
    // The bits are set only after mprotect succeeded, so whoever sees a bit set can already use
    // the page.
    markPages(start / kPageSize, end / kPageSize - 1, true);
    return true;
}

void GuestMemory::decommit(GuestAddr addr, uint64_t size)
{
    if (size == 0 || uint64_t(addr) + size > (uint64_t(1) << 32) || CrossesHighBoundary(addr, size))
        return;
    // Rounds inwards, the reverse of commit, so a page only partly covered stays committed for its
    // other users. Two bytes at 0x10FFF round to an empty range and nothing happens.
    uint64_t start = (HostOffset(addr) + kPageSize - 1) & ~uint64_t(kPageSize - 1);
    uint64_t end = (HostOffset(addr) + size) & ~uint64_t(kPageSize - 1);
    if (end <= start)
        return;
    std::lock_guard lock(commitMutex_);
    // The bits go first, so span stops handing out these pages before their mapping is replaced.
    markPages(start / kPageSize, end / kPageSize - 1, false);
    NextCommitEpoch();
    // Fresh zero pages, no longer accessible.
    mmap(base_ + start, end - start, PROT_NONE,
         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
}

bool GuestMemory::isCommitted(GuestAddr addr, uint64_t size) const
{
    if (uint64_t(addr) + size > (uint64_t(1) << 32) || CrossesHighBoundary(addr, size))
        return false;
    uint64_t first = HostOffset(addr) / kPageSize;
    // A size of 0 still tests the page holding addr.
    uint64_t last = (HostOffset(addr) + (size ? size - 1 : 0)) / kPageSize;
    // A whole word of page bits at a time: large records (the GameState spans
    // hundreds of pages) are checked on every access.
    for (uint64_t index = first >> 6; index <= last >> 6; ++index) {
        // Only the first and last words are partial. For pages 62 to 65, word 0 is tested with
        // bits 62 and 63, word 1 with bits 0 and 1.
        const uint64_t low = index == first >> 6 ? first & 63 : 0;
        const uint64_t high = index == last >> 6 ? last & 63 : 63;
        const uint64_t mask = (~uint64_t(0) >> (63 - high)) & (~uint64_t(0) << low);
        if ((committed_[index].load(std::memory_order_acquire) & mask) != mask)
            return false;
    }
    return true;
}

std::span<uint8_t> GuestMemory::span(GuestAddr addr, uint64_t len) const
{
    if (!isCommitted(addr, len))
        return {};
    return std::span<uint8_t>(translate(addr), size_t(len));
}

bool GuestMemory::writeBytes(GuestAddr addr, std::span<const uint8_t> bytes)
{
    auto s = span(addr, bytes.size());
    // Tests the pointer, not the length, so an empty write at a committed address succeeds. The
    // whole range is checked before copying; a failed write changes nothing.
    if (!s.data())
        return false;
    std::copy(bytes.begin(), bytes.end(), s.begin());
    return true;
}

bool GuestMemory::readBytes(GuestAddr addr, std::span<uint8_t> out) const
{
    auto s = span(addr, out.size());
    // On failure out keeps its previous content.
    if (!s.data())
        return false;
    std::copy(s.begin(), s.end(), out.begin());
    return true;
}

std::string GuestMemory::readString(GuestAddr addr, size_t maxLen) const
{
    std::string text;
    for (size_t i = 0; i < maxLen; ++i) {
        // Checked one byte at a time, so a text that ends just before an uncommitted page is still
        // read. An uncommitted byte ends the text as a NUL does, and reaching maxLen cuts it
        // without notice.
        auto s = span(addr + uint32_t(i), 1);
        if (!s.data() || s[0] == 0)
            break;
        text.push_back(char(s[0]));
    }
    return text;
}

std::u16string GuestMemory::readWideString(GuestAddr addr, size_t maxLen) const
{
    std::u16string text;
    for (size_t i = 0; i < maxLen; ++i) {
        auto s = span(addr + uint32_t(2 * i), 2);
        if (!s.data())
            break;
        // Guest units are big-endian: bytes 00 41 become 0x0041, 'A'.
        char16_t c = LoadBE<char16_t>(s.data());
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

} // namespace vell
