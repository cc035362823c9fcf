// The 32-bit big-endian guest address space, reserved once and committed on use.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "runtime/memory/be.h"
#include "runtime/memory/guest_heap.h"
#include "runtime/memory/handle_table.h"

namespace vell {

class GuestMemory {
  public:
    static constexpr uint64_t kReserveSize = (uint64_t(1) << 32) + 4096;
    static constexpr uint32_t kPageSize = 4096;

    GuestMemory();
    ~GuestMemory();
    GuestMemory(const GuestMemory&) = delete;
    GuestMemory& operator=(const GuestMemory&) = delete;

    // The memory every guest access goes through. A test makes a fresh one
    // current per fixture; the program makes one current at start-up.
    // Inline: every guest access of the game starts here.
    static GuestMemory& Current()
    {
        GuestMemory* m = current_.load(std::memory_order_acquire);
        if (!m) [[unlikely]]
            NoCurrent();
        return *m;
    }
    static bool HasCurrent() { return current_.load(std::memory_order_acquire) != nullptr; }
    void MakeCurrent() { current_.store(this, std::memory_order_release); }

    uint8_t* base() const { return base_; }

    // Host address of a guest address: base + address, plus 4,096 above 0xDFFFFFFF.
    uint8_t* translate(GuestAddr addr) const { return base_ + HostOffset(addr); }
    static uint64_t HostOffset(GuestAddr addr)
    {
        return uint64_t(addr) + (addr > 0xDFFFFFFFu ? 4096u : 0u);
    }

    // Makes [addr, addr + size) readable and writable (whole pages). The null
    // guard range below 0x10000 is never committed.
    bool commit(GuestAddr addr, uint64_t size);
    // Returns the pages to the system; their contents read as zero when committed again.
    void decommit(GuestAddr addr, uint64_t size);
    bool isCommitted(GuestAddr addr, uint64_t size) const;

    // [addr, addr + len) as host bytes, or an empty span with a null data pointer
    // when any byte of it is not committed or the range wraps or crosses the
    // 0xE0000000 boundary. A zero-length request at a committed address gives a
    // non-null empty span.
    std::span<uint8_t> span(GuestAddr addr, uint64_t len) const;

    // Checked big-endian access; reads of uncommitted memory give 0 and return false.
    template <class T> bool read(GuestAddr addr, T& out) const
    {
        auto s = span(addr, sizeof(T));
        if (!s.data())
            return false;
        out = LoadBE<T>(s.data());
        return true;
    }
    template <class T> T read(GuestAddr addr) const
    {
        T v{};
        read(addr, v);
        return v;
    }
    template <class T> bool write(GuestAddr addr, T v)
    {
        auto s = span(addr, sizeof(T));
        if (!s.data())
            return false;
        StoreBE<T>(s.data(), v);
        return true;
    }
    bool writeBytes(GuestAddr addr, std::span<const uint8_t> bytes);
    bool readBytes(GuestAddr addr, std::span<uint8_t> out) const;

    // A NUL-terminated 8-bit text of at most maxLen characters; empty when unreadable.
    std::string readString(GuestAddr addr, size_t maxLen = 4096) const;
    // A NUL-terminated big-endian UTF-16 text of at most maxLen units.
    std::u16string readWideString(GuestAddr addr, size_t maxLen = 4096) const;

    // Typed view of a guest record at an address: T is a struct of be<> fields.
    template <class T> T* as(GuestAddr addr) const
    {
        auto s = span(addr, sizeof(T));
        return reinterpret_cast<T*>(s.data());
    }

    GuestHeap& heap() { return heap_; }
    GuestHeap& physical() { return physical_; }
    GuestHeap& platformRecords() { return platform_; }
    HandleTable& handles() { return handles_; }

  private:
    [[noreturn]] static void NoCurrent();
    void markPages(uint64_t firstPage, uint64_t lastPage, bool committed);

    uint8_t* base_ = nullptr;
    std::unique_ptr<std::atomic<uint64_t>[]> committed_; // one bit per page
    std::mutex commitMutex_;
    GuestHeap heap_;
    GuestHeap physical_;
    GuestHeap platform_;
    HandleTable handles_;
    static inline std::atomic<GuestMemory*> current_{nullptr};
};

inline GuestMemory& Memory()
{
    return GuestMemory::Current();
}

// A guest pointer stored in a record: a big-endian 32-bit address.
template <class T> struct GuestPtr {
    be<uint32_t> addr;

    GuestPtr() = default;
    GuestPtr(GuestAddr a) : addr(a) {} // NOLINT
    GuestAddr address() const { return addr; }
    explicit operator bool() const { return addr != 0u; }
    // The host address of the record, or null when the pointer is null or the
    // record is not in committed memory.
    T* get() const { return addr == 0u ? nullptr : Memory().as<T>(addr); }
    T* operator->() const { return get(); }
    GuestPtr& operator=(GuestAddr a)
    {
        addr = a;
        return *this;
    }
};
static_assert(sizeof(GuestPtr<int>) == 4);

// A typed field of a sparse guest block, by byte offset.
template <class T> struct Field {
    uint32_t offset;
};

// A fixed-size array of big-endian elements in a sparse guest block.
template <class T, uint32_t N> struct Array {
    uint32_t offset;
    static constexpr uint32_t size() { return N; }
    static constexpr uint32_t bytes() { return N * sizeof(T); }
};

// A fixed-size byte or character region (texts, raw records).
template <uint32_t N> struct Bytes {
    uint32_t offset;
    static constexpr uint32_t size() { return N; }
};

// A view of a guest array. Indexing is not checked here: callers wrap by masks or
// check against size() as the game does.
template <class T, uint32_t N> class ArrayView {
  public:
    explicit ArrayView(uint8_t* host) : host_(host) {}
    be<T>& operator[](uint32_t i) const { return reinterpret_cast<be<T>*>(host_)[i]; }
    static constexpr uint32_t size() { return N; }
    be<T>* data() const { return reinterpret_cast<be<T>*>(host_); }

  private:
    uint8_t* host_;
};

// A sparse block of guest memory addressed through Field and Array descriptors.
// The block is checked once, when the view is made; field offsets are constants
// that lie inside it by construction.
class GuestBlock {
  public:
    GuestBlock() = default;
    GuestBlock(GuestAddr addr, uint8_t* host, uint32_t size) : addr_(addr), host_(host), size_(size)
    {
    }
    static GuestBlock At(GuestAddr addr, uint32_t size)
    {
        auto s = Memory().span(addr, size);
        return s.data() ? GuestBlock(addr, s.data(), size) : GuestBlock();
    }

    explicit operator bool() const { return host_ != nullptr; }
    GuestAddr address() const { return addr_; }
    uint8_t* host() const { return host_; }
    uint32_t size() const { return size_; }

    template <class T> be<T>& operator[](Field<T> f) const
    {
        return *reinterpret_cast<be<T>*>(host_ + f.offset);
    }
    template <class T, uint32_t N> ArrayView<T, N> operator[](Array<T, N> a) const
    {
        return ArrayView<T, N>(host_ + a.offset);
    }
    template <uint32_t N> std::span<uint8_t, N> operator[](Bytes<N> b) const
    {
        return std::span<uint8_t, N>(host_ + b.offset, N);
    }
    template <class T> GuestAddr addressOf(Field<T> f) const { return addr_ + f.offset; }
    template <class T, uint32_t N> GuestAddr addressOf(Array<T, N> a) const
    {
        return addr_ + a.offset;
    }
    template <uint32_t N> GuestAddr addressOf(Bytes<N> b) const { return addr_ + b.offset; }

  private:
    GuestAddr addr_ = 0;
    uint8_t* host_ = nullptr;
    uint32_t size_ = 0;
};

} // namespace vell
