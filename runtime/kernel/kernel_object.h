// Kernel objects: counted objects that guest code and the runtime wait on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace vell::kernel {

// Status words of a wait.
inline constexpr uint32_t kStatusSuccess = 0x00000000;
inline constexpr uint32_t kStatusTimeout = 0x00000102;

class KernelObject {
  public:
    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    // A new object holds one reference, its creator's.
    void Retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
    // Drops a reference; the last one deletes the object.
    void Release();

    // Waits until the object is signalled, or the timeout passes (no timeout:
    // without a limit). The wait reason, processor mode and alertable words are
    // the console's; they change nothing here. Returns kStatusSuccess or
    // kStatusTimeout.
    uint32_t Wait(uint32_t wait_reason, uint32_t processor_mode, uint32_t alertable,
                  std::optional<std::chrono::milliseconds> timeout);
    bool signalled() const;

  protected:
    virtual ~KernelObject() = default;
    void Signal();

  private:
    std::atomic<uint32_t> refs_{1};
    mutable std::mutex mutex_;
    std::condition_variable signalled_changed_;
    bool signalled_ = false;
};

// One counted reference to a kernel object, released when it goes.
template <typename T> class ObjectRef {
  public:
    ObjectRef() = default;
    // Takes over a reference the caller already holds.
    static ObjectRef Adopt(T* object)
    {
        ObjectRef ref;
        ref.object_ = object;
        return ref;
    }
    // Adds a reference of its own.
    static ObjectRef Share(T* object)
    {
        if (object)
            object->Retain();
        return Adopt(object);
    }
    ObjectRef(const ObjectRef& other) : object_(other.object_)
    {
        if (object_)
            object_->Retain();
    }
    ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ObjectRef& operator=(ObjectRef other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ObjectRef() { reset(); }

    void reset()
    {
        if (T* object = std::exchange(object_, nullptr))
            object->Release();
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    T* object_ = nullptr;
};

} // namespace vell::kernel
