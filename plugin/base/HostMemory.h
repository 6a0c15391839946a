// All memory the plug-in holds comes from the host. The entry point installs
// the host's buffer suite as the memory source for the duration of a call;
// tests install a counting source of their own. Nothing here allocates from
// the C++ free store.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/THostError.h"

namespace vl {

// Host error code for "no memory", thrown as THostError(kOutOfMemory).
inline constexpr long kOutOfMemory = -108;

// A source of fixed blocks. allocate returns null when no block can be had;
// release accepts null and does nothing then.
struct MemorySource {
    void* (*allocate)(void* context, std::size_t bytes);
    void (*release)(void* context, void* block);
    void* context;
};

// Installs the source used by Allocate and Release; null uninstalls it, after
// which Allocate fails. Returns the previous source so callers can nest.
const MemorySource* SetMemorySource(const MemorySource* source) noexcept;

// A block of at least bytes bytes. Throws THostError(kOutOfMemory) when the source
// has none or no source is installed. A request of 0 bytes is served as 1.
void* Allocate(std::size_t bytes);

// Returns a block to the source; null does nothing.
void Release(void* block) noexcept;

// Base of every plug-in class that is created with new: its storage comes
// from the host. Deleting through the base needs a virtual destructor in the
// derived hierarchy, as usual.
class THostObject {
public:
    static void* operator new(std::size_t bytes) { return Allocate(bytes); }
    static void* operator new[](std::size_t bytes) { return Allocate(bytes); }
    static void operator delete(void* block) noexcept { Release(block); }
    static void operator delete[](void* block) noexcept { Release(block); }
};

// Standard allocator over the host memory, for containers and buffers.
template <class T>
struct HostAllocator {
    using value_type = T;
    HostAllocator() noexcept = default;
    template <class U>
    HostAllocator(const HostAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw THostError(kOutOfMemory);
        return static_cast<T*>(Allocate(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t) noexcept { Release(block); }

    template <class U>
    bool operator==(const HostAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using HostVector = std::vector<T, HostAllocator<T>>;
using HostString = std::basic_string<char, std::char_traits<char>, HostAllocator<char>>;
using HostU16String = std::basic_string<char16_t, std::char_traits<char16_t>, HostAllocator<char16_t>>;

// Deleter for single objects made with new on a THostObject class.
template <class T>
struct HostDelete {
    void operator()(T* object) const noexcept { delete object; }
};
template <class T>
using HostPtr = std::unique_ptr<T, HostDelete<T>>;

// An owned block of raw bytes from the host, released on destruction.
class HostBuffer {
public:
    HostBuffer() noexcept = default;
    explicit HostBuffer(std::size_t bytes)
        : data_(static_cast<unsigned char*>(Allocate(bytes))), size_(bytes) {}
    HostBuffer(HostBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    HostBuffer& operator=(HostBuffer&& other) noexcept {
        if (this != &other) {
            Release(data_);
            data_ = other.data_;
            size_ = other.size_;
            other.data_ = nullptr;
            other.size_ = 0;
        }
        return *this;
    }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
    ~HostBuffer() { Release(data_); }

    unsigned char* data() noexcept { return data_; }
    const unsigned char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    explicit operator bool() const noexcept { return data_ != nullptr; }

    // Gives up ownership of the block; the caller releases it with Release.
    unsigned char* release() noexcept {
        unsigned char* block = data_;
        data_ = nullptr;
        size_ = 0;
        return block;
    }

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace vl
