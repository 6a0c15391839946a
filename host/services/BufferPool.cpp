/*
 * Hands out free-store blocks and records each one's size by its address, which lets Dispose
 * recognise the pool's own blocks and keep the live totals right.
 */
#include "BufferPool.h"

#include <new>

namespace vl::host {

BufferPool::~BufferPool() {
    for (const auto& [block, bytes] : sizes_) ::operator delete(block);
}

void* BufferPool::New(std::size_t bytes) {
    ++requests_;
    if (failAt_ != 0 && requests_ == failAt_) {
        failAt_ = 0;
        return nullptr;
    }
    if (bytes == 0) bytes = 1;
    void* block = ::operator new(bytes, std::nothrow);
    if (!block) return nullptr;
    sizes_.emplace(block, bytes);
    liveBytes_ += bytes;
    return block;
}

bool BufferPool::Dispose(void* block) {
    const auto found = sizes_.find(block);
    if (found == sizes_.end()) return false;
    liveBytes_ -= found->second;
    sizes_.erase(found);
    ::operator delete(block);
    return true;
}

void BufferPool::FailRequest(std::uint64_t nth) {
    // Stored as an absolute count: after 5 requests, nth = 2 gives 7, and New refuses request 7
    // once.
    failAt_ = nth == 0 ? 0 : requests_ + nth;
}

}  // namespace vl::host
