// The memory behind the host's buffer suite: fixed blocks from the C++ free
// store, counted so that tests can check that a run gave everything back,
// and able to refuse a chosen request so that tests can drive the plug-in's
// out-of-memory paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace vl::host {

class BufferPool {
public:
    BufferPool() = default;
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;
    // Frees whatever is still outstanding.
    ~BufferPool();

    // A block of at least bytes bytes (a request of 0 is served as 1), aligned
    // for any type; null when the request is the one chosen to fail or no
    // memory is left.
    void* New(std::size_t bytes);
    // Frees a block of this pool; returns false (and frees nothing) for null or
    // a block the pool did not hand out.
    bool Dispose(void* block);

    std::size_t LiveBlocks() const { return sizes_.size(); }
    std::size_t LiveBytes() const { return liveBytes_; }
    std::uint64_t Requests() const { return requests_; }
    // Makes the nth request from now fail (1 = the next); 0 stops failing.
    void FailRequest(std::uint64_t nth);

private:
    std::unordered_map<void*, std::size_t> sizes_;
    std::size_t liveBytes_ = 0;
    std::uint64_t requests_ = 0;
    std::uint64_t failAt_ = 0;
};

}  // namespace vl::host
