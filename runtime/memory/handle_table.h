// 32-bit handles for platform objects handed to the game.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace vell {

// Base of every object that lives behind a handle.
class HandleObject {
  public:
    virtual ~HandleObject() = default;
    // Called when the game closes the object's handle: false when closing
    // failed (a file whose last bytes could not reach the disk). The object
    // may live on a little while a call still holds it.
    virtual bool close() { return true; }
};

class HandleTable {
  public:
    static constexpr uint32_t kInvalid = 0xFFFFFFFF;

    // Never returns 0 or kInvalid.
    uint32_t add(std::shared_ptr<HandleObject> object);
    template <class T> std::shared_ptr<T> get(uint32_t handle) const
    {
        return std::dynamic_pointer_cast<T>(find(handle));
    }
    std::shared_ptr<HandleObject> find(uint32_t handle) const;
    // False when the handle is not open.
    bool remove(uint32_t handle);
    // Removes the handle and hands back its object; null when it is not open.
    std::shared_ptr<HandleObject> take(uint32_t handle);
    // Closes every handle; the objects are released after the table's lock is
    // let go (a releasing object may call into the table).
    void clear();
    size_t count() const;

    // A number no other table has, and how many handles this one has closed:
    // an object looked up in a table whose count has not moved since is still
    // the one behind its handle (handles are only ever reused after a remove).
    uint64_t id() const { return id_; }
    uint64_t removals() const { return removals_.load(std::memory_order_acquire); }

  private:
    static uint64_t NextId();
    const uint64_t id_ = NextId();
    std::atomic<uint64_t> removals_{0};
    mutable std::mutex mutex_;
    std::unordered_map<uint32_t, std::shared_ptr<HandleObject>> objects_;
    uint32_t next_ = 0x1000;
};

} // namespace vell
